// The explorer's page, and the same capture as text.

#include "page.h"

#include "embedded_files.h"
#include "kind_looks.h"
#include "lifelines.h"
#include "svg_picture.h"
#include "trace_line.h"
#include "trace_text.h"
#include "utf8.h"

#include <array>
#include <sstream>

namespace explore {

namespace {

using trace::none;

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// JSON in small pieces, strings always through jsonString.
class Json
{
public:
    explicit Json(std::string& out) : out_(out) {}
    Json& raw(std::string_view text)
    {
        out_.append(text);
        return *this;
    }
    Json& string(std::string_view text)
    {
        out_.append(jsonString(text));
        return *this;
    }
    Json& number(long long value)
    {
        out_.append(std::to_string(value));
        return *this;
    }
    Json& key(std::string_view name) { return raw("\"").raw(name).raw("\":"); }

private:
    std::string& out_;
};

std::string captureJson(const Capture& capture, const Sources& sources, const trace::TraceText& text,
                        const trace::Lifelines& lifelines, const std::string& program,
                        const std::vector<std::string>& arguments)
{
    std::string out;
    Json json(out);
    json.raw("{").key("program").string(sources.shown(program)).raw(",").key("arguments").raw("[");
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        json.raw(i > 0 ? "," : "").string(arguments[i]);
    }
    json.raw("],").key("ending").string(endingText(capture, baseName(program)));
    json.raw(",").key("debug").raw(capture.debugInformation ? "true" : "false");
    json.raw(",").key("sourceRoot").string(sources.rootShown());
    json.raw(",\n").key("files").raw("[");
    for (std::size_t f = 0; f < sources.files().size(); ++f) {
        const SourceFile& source = sources.files()[f];
        json.raw(f > 0 ? ",\n" : "").raw("{").key("name").string(source.shown).raw(",").key("embedded");
        json.raw(source.embedded ? "true" : "false").raw(",").key("whyNot").string(source.whyNot);
        json.raw(",").key("stale").raw(source.stale ? "true" : "false").raw(",").key("lines").raw("[");
        for (std::size_t l = 0; l < source.lines.size(); ++l) {
            json.raw(l > 0 ? "," : "").string(source.lines[l]);
        }
        json.raw("]}");
    }
    json.raw("],\n").key("frames").raw("[");
    for (std::size_t i = 0; i < capture.frames.size(); ++i) {
        const Frame& frame = capture.frames[i];
        json.raw(i > 0 ? "," : "").raw("[").number(frame.file).raw(",").number(frame.line).raw(",");
        json.string(frame.function).raw("]");
    }
    json.raw("],\n").key("chains").raw("[");
    for (std::size_t i = 0; i < capture.chains.size(); ++i) {
        json.raw(i > 0 ? "," : "").raw("[");
        const std::vector<std::uint32_t> frames = capture.framesOf(static_cast<std::uint32_t>(i));
        for (std::size_t j = 0; j < frames.size(); ++j) {
            json.raw(j > 0 ? "," : "").number(frames[j]);
        }
        json.raw("]");
    }
    json.raw("],\n").key("lineChains").raw("[");
    for (std::size_t row = 0; row < lifelines.lineCount(); ++row) {
        const std::uint32_t chain = row < capture.lineChains.size() ? capture.lineChains[row] : noChain;
        json.raw(row > 0 ? "," : "").number(chain == noChain ? -1 : static_cast<long long>(chain));
    }
    // Where each line came from, when not the program's standard output: stderr, a child, a thread.
    json.raw("],\n").key("lineOrigins").raw("[");
    for (std::size_t row = 0; row < lifelines.lineCount(); ++row) {
        json.raw(row > 0 ? "," : "").string(capture.originOf(row));
    }
    const auto mapOf = [&capture](std::size_t row) {
        return row < capture.lineMaps.size() ? capture.lineMaps[row] : noChain;
    };

    // Per line, its addresses and their regions; per object, its history as it changed.
    json.raw("],\n").key("lineAddresses").raw("[");
    std::vector<std::vector<std::pair<std::uint32_t, std::string>>> histories(lifelines.objects().size());
    text.forEachLine([&](std::size_t row, std::string_view line) {
        json.raw(row > 0 ? "," : "").raw("[");
        bool first = true;
        trace::forEachAddress(line, [&](std::uint64_t address, std::size_t, std::size_t) {
            json.raw(first ? "[" : ",[").string(trace::addressText(address)).raw(",");
            json.string(capture.regionOf(address, mapOf(row))).raw("]");
            first = false;
        });
        json.raw("]");
        const std::uint32_t object = lifelines.objectOnRow(static_cast<std::uint32_t>(row));
        if (object != none) {
            const std::string history(trace::parseLine(line).history);
            auto& changes = histories[object];
            if (changes.empty() || changes.back().second != history) {
                changes.emplace_back(static_cast<std::uint32_t>(row), history);
            }
        }
    });
    // Per object, the label it goes by from each line on: "#9 fkt", then "#9 Vier (made as fkt)".
    std::vector<std::vector<std::pair<std::uint32_t, std::string>>> labels(lifelines.objects().size());
    for (std::uint32_t o = 0; o < lifelines.objects().size(); ++o) {
        labels[o].emplace_back(lifelines.objects()[o].bornRow, lifelines.label(o));
    }
    for (const trace::Rename& rename : lifelines.renames()) {
        labels[rename.object].emplace_back(rename.row, lifelines.labelAs(rename.object, rename.name));
    }
    json.raw("],\n").key("objects").raw("[");
    for (std::uint32_t o = 0; o < lifelines.objects().size(); ++o) {
        const trace::Object& object = lifelines.objects()[o];
        json.raw(o > 0 ? ",\n" : "").raw("{").key("label").string(lifelines.label(o)).raw(",").key("labels").raw("[");
        for (std::size_t i = 0; i < labels[o].size(); ++i) {
            json.raw(i > 0 ? ",[" : "[").number(labels[o][i].first + 1LL).raw(",").string(labels[o][i].second).raw("]");
        }
        json.raw("],");
        json.key("address").string(trace::addressText(object.address)).raw(",");
        json.key("region").string(capture.regionOf(object.address, mapOf(object.bornRow))).raw(",");
        json.key("made").number(static_cast<long long>(trace::indexOf(object.made))).raw(",");
        json.key("born").number(object.bornRow + 1LL).raw(",").key("died");
        if (object.diedRow == none) {
            json.raw("null");
        } else {
            json.number(object.diedRow + 1LL);
        }
        json.raw(",").key("histories").raw("[");
        for (std::size_t i = 0; i < histories[o].size(); ++i) {
            json.raw(i > 0 ? ",[" : "[").number(histories[o][i].first + 1LL).raw(",").string(histories[o][i].second);
            json.raw("]");
        }
        json.raw("]}");
    }
    // The looks of the objects' bars, by the kind that made an object (its "made").
    json.raw("],\n").key("kinds").raw("[");
    for (const lifelines::KindLook& look : lifelines::kindLooks) {
        const lifelines::MarkLook& bar = lifelines::lookOf(look.bar);
        json.raw(&look == lifelines::kindLooks.data() ? "{" : ",{").key("name").string(look.events).raw(",");
        json.key("class").string(bar.cssClass).raw(",").key("colour").string(bar.colour).raw(",");
        json.key("birth").string(lifelines::birthText(look.kind)).raw(",").key("page").string(look.page).raw("}");
    }
    json.raw("]}");
    return out;
}

std::string pictureOf(const trace::TraceText& text, const trace::Lifelines& lifelines)
{
    std::ostringstream svg;
    lifelines::DrawOptions everyRow;
    everyRow.everyRow = true;
    lifelines::drawPicture(svg, text, lifelines, everyRow);
    std::string picture = svg.str();
    // The XML declaration has no place inside an HTML page.
    if (picture.rfind("<?xml", 0) == 0) {
        picture.erase(0, picture.find('\n') + 1);
    }
    return picture;
}

}  // namespace

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        switch (text[at]) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '<':  // neither </script> nor <!-- can end or change the script element
            out += "\\u003c";
            continue;
        case '>':
            out += "\\u003e";
            continue;
        case '&':
            out += "\\u0026";
            continue;
        default:
            break;
        }
        if (byte < 0x20) {
            constexpr std::array<char, 16> hex{'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
            out += "\\u00";
            out += hex[byte >> 4U];
            out += hex[byte & 0xfU];
        } else if (byte < 0x80) {
            out += text[at];
        } else if (const std::size_t length = trace::utf8SequenceAt(text, at); length > 0) {
            const std::string_view sequence = text.substr(at, length);
            out += sequence == "\xe2\x80\xa8"   ? "\\u2028"
                   : sequence == "\xe2\x80\xa9" ? "\\u2029"
                                                : std::string(sequence);
            at += length - 1;
        } else {
            out += "\\ufffd";
        }
    }
    return out + "\"";
}

std::string endingText(const Capture& capture, const std::string& program)
{
    const auto where = [&capture]() -> std::string {
        if (capture.signalChain < capture.chains.size()) {
            const Frame& frame = capture.frames[capture.chains[capture.signalChain].frame];
            std::string at = " at " + baseName(capture.files[frame.file]) + ":" + std::to_string(frame.line);
            // A chain cut short (a stack that overflowed) says how deep it was.
            std::uint64_t depth = 0;
            std::uint64_t leftOut = 0;
            for (std::uint32_t c = capture.signalChain; c < capture.chains.size(); c = capture.chains[c].parent) {
                ++depth;
                leftOut += capture.chains[c].leftOut;
            }
            if (leftOut > 0) {
                at += ", " + std::to_string(depth + leftOut) + " frames deep, " + std::to_string(leftOut) +
                      " of them left out";
            }
            return at;
        }
        return "";
    };
    switch (capture.ending) {
    case Ending::exited:
        return program + " exited with " + std::to_string(capture.exitStatus);
    case Ending::signal:
        return program + " was ended by " + capture.signalName + (capture.stackOverflow ? " (stack overflow)" : "") +
               where() + "; the trace shows what it wrote until then";
    case Ending::timeout:
        return program + " did not end and was stopped after the timeout" + where() +
               "; the trace shows what it wrote until then";
    case Ending::lineLimit:
        return program + " was stopped after " + std::to_string(capture.outputLimit) + " lines" + where() +
               "; the trace shows those lines";
    case Ending::byteLimit:
        return program + " was stopped after " + std::to_string(capture.outputLimit) + " bytes of output" + where() +
               "; the trace shows those bytes";
    case Ending::refused:
    case Ending::failed:
        break;
    }
    return program + " could not be traced: " + capture.message;
}

bool endedBadly(const Capture& capture)
{
    return capture.ending != Ending::exited || capture.exitStatus != 0;
}

void writePage(std::ostream& out, const Capture& capture, const Sources& sources, const std::string& program,
               const std::vector<std::string>& arguments)
{
    trace::TraceText text;
    text.append(capture.output);
    const trace::Lifelines lifelines(text);
    const std::string name = baseName(program);

    std::string command = sources.shown(program);
    for (const std::string& argument : arguments) {
        command += " " + argument;
    }
    out << "<!DOCTYPE html>\n<html lang='en'>\n<head>\n<meta charset='utf-8'>\n"
        // Nothing of this page comes from anywhere else, and nothing may.
        // The page's script runs by its digest, taken when it was embedded: no other script does. The picture
        // carries a style sheet of its own, written with the page, so styles stay inline.
        << "<meta http-equiv='Content-Security-Policy' content=\"default-src 'none'; style-src 'unsafe-inline'; "
        << "script-src 'sha256-" << embedded::pageJsSha256 << "'; img-src data:\">\n"
        << "<title>" << lifelines::xmlEscaped(name) << ": waypoint-explore</title>\n<style>\n"
        << embedded::pageCss << "</style>\n</head>\n<body>\n<header>\n<h1>" << lifelines::xmlEscaped(command)
        << "</h1>\n<p class='" << (endedBadly(capture) ? "ending trouble" : "ending") << "'>"
        << lifelines::xmlEscaped(endingText(capture, name)) << ". " << text.lineCount() << " lines, "
        << lifelines::xmlEscaped(lifelines.summary()) << ".</p>\n";
    if (!capture.debugInformation) {
        out << "<p class='trouble'>No debug information: the trace and the picture are here, but tying lines to "
               "the source needs a program built with -g.</p>\n";
    }
    // The trace and the selection are Tab stops, from which the keys scroll them; so is each source file.
    out << "</header>\n<main>\n<section id='sources' aria-label='sources'></section>\n"
        << "<section id='trace' aria-label='trace' tabindex='0'>\n"
        << pictureOf(text, lifelines)
        << "</section>\n</main>\n<section id='details' aria-label='selection' tabindex='0'></section>\n"
        << "<script type='application/json' id='capture'>"
        << captureJson(capture, sources, text, lifelines, program, arguments) << "</script>\n<script>"
        << embedded::pageJs << "</script>\n</body>\n</html>\n";
}

void writeText(std::ostream& out, const Capture& capture, const Sources& sources)
{
    trace::TraceText text;
    text.append(capture.output);
    text.forEachLine([&](std::size_t row, std::string_view line) {
        const std::string origin = capture.originOf(row);
        out << row + 1 << (origin.empty() ? "" : " (" + origin + ")") << ": " << line << '\n';
        // A line that several statements wrote: where each one's bytes begin.
        if (row < capture.linePieces.size() && capture.linePieces[row].size() > 1) {
            for (const Piece& piece : capture.linePieces[row]) {
                out << "    from byte " << piece.column + 1 << ": ";
                if (piece.chain >= capture.chains.size()) {
                    out << "no statement of the program's own\n";
                    continue;
                }
                const Frame& frame = capture.frames[capture.chains[piece.chain].frame];
                out << sources.files()[frame.file].shown << ':' << frame.line << '\n';
            }
        }
        const std::uint32_t chain = row < capture.lineChains.size() ? capture.lineChains[row] : noChain;
        for (std::uint32_t at = chain; at < capture.chains.size(); at = capture.chains[at].parent) {
            const Frame& frame = capture.frames[capture.chains[at].frame];
            const SourceFile& source = sources.files()[frame.file];
            out << "    at " << source.shown << ':' << frame.line << " in " << frame.function;
            if (frame.line >= 1 && frame.line <= source.lines.size()) {
                out << ": " << trimmed(source.lines[frame.line - 1]);
            }
            out << '\n';
            if (capture.chains[at].leftOut > 0) {
                out << "    ... " << capture.chains[at].leftOut << " more frames of the program's own\n";
            }
        }
    });
}

}  // namespace explore
