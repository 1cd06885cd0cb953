// Reading a picture back with libxml2.

#include "svg_document.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <stdexcept>

// Parses a picture into a libxml2 tree that lives as long as its SvgDocument, and answers XPath
// queries on it. Results are copied into plain strings, so they outlive the tree. Text that does
// not parse fails the test, and queries on a null document_ give empty results.
struct SvgDocument::Document {
    xmlDocPtr xml = nullptr;
};

namespace {

// libxml2 allocates the content, so it is copied before being freed. A null node, as for an
// attribute with an empty value, gives an empty string.
std::string textOf(xmlNodePtr node)
{
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// The node must be an element, since other node types lack these fields. Attributes are stored by
// local name, without their prefix.
SvgElement elementOf(xmlNodePtr node)
{
    SvgElement element;
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        element.attributes[reinterpret_cast<const char*>(attribute->name)] = textOf(attribute->children);
    }
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(child->name)) == "title") {
            element.title = textOf(child);
        }
    }
    // This takes in the text of all descendants, the title included: a title "a" followed by "b"
    // gives "ab".
    element.text = textOf(node);
    return element;
}

}  // namespace

// Throws on a missing attribute, so that it can't pass for 0. Reading stops at the first character
// that is not a digit: "12.5" gives 12.
long long SvgElement::number(const std::string& attribute) const
{
    const auto found = attributes.find(attribute);
    if (found == attributes.end()) {
        throw std::out_of_range("no attribute " + attribute);
    }
    return std::stoll(found->second);
}

std::string SvgElement::operator[](const std::string& attribute) const
{
    const auto found = attributes.find(attribute);
    return found == attributes.end() ? "" : found->second;
}

SvgDocument::SvgDocument(const std::string& svg)
{
    xmlDocPtr xml = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "picture.svg", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    EXPECT_NE(xml, nullptr) << "the picture is not well-formed XML";
    if (xml != nullptr) {
        document_ = new Document{xml};
    }
}

SvgDocument::~SvgDocument()
{
    if (document_ != nullptr) {
        xmlFreeDoc(document_->xml);
        delete document_;
    }
}

std::vector<SvgElement> SvgDocument::find(const std::string& xpath) const
{
    std::vector<SvgElement> found;
    if (document_ == nullptr) {
        return found;
    }
    xmlXPathContextPtr context = xmlXPathNewContext(document_->xml);
    // XPath 1.0 matches unprefixed names only outside any namespace, so queries must write
    // svg:rect, not rect.
    xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>("svg"),
                       reinterpret_cast<const xmlChar*>("http://www.w3.org/2000/svg"));
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context);
    EXPECT_NE(result, nullptr) << "not an XPath: " << xpath;
    // An expression that yields a number or a string has no node set.
    if (result != nullptr && result->nodesetval != nullptr) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            found.push_back(elementOf(result->nodesetval->nodeTab[i]));
        }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return found;
}

SvgElement SvgDocument::root() const
{
    return document_ != nullptr ? elementOf(xmlDocGetRootElement(document_->xml)) : SvgElement{};
}
