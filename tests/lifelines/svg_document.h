// A drawn picture read back with libxml2, so that tests can ask for its
// elements by XPath and read their attributes and hover texts.

#ifndef TESTS_LIFELINES_SVG_DOCUMENT_H
#define TESTS_LIFELINES_SVG_DOCUMENT_H

#include <map>
#include <memory>
#include <string>
#include <vector>

struct SvgElement {
    std::map<std::string, std::string> attributes;
    std::string title;                                                   // the text of its <title>, the hover text
    std::string text;                                                    // all the text inside it, the title's included
    [[nodiscard]] long long number(const std::string& attribute) const;  // throws when it is missing
    [[nodiscard]] std::string operator[](const std::string& attribute) const;  // empty when missing
};

class SvgDocument
{
public:
    // Fails the calling test when `svg` is not well-formed.
    explicit SvgDocument(const std::string& svg);
    ~SvgDocument();
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    // Elements matching an XPath; the SVG namespace's prefix is svg:, as in //svg:rect.
    [[nodiscard]] std::vector<SvgElement> find(const std::string& xpath) const;
    [[nodiscard]] SvgElement root() const;

private:
    struct Document;
    Document* document_ = nullptr;
};

#endif
