// The explorer's page, and the same capture as text.

#include "page.h"

#include "embedded_files.h"
#include "lifelines.h"
#include "page_data.h"
#include "svg_picture.h"
#include "trace_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace explore {

namespace {

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The page's names of its rows, as #line= links them: a line of standard
// output by its number N, any other row as N+K, the K-th since line N; a
// row past the last (the ending's) as the next such row.
class RowNames
{
public:
    RowNames(const Capture& capture, std::size_t rows)
    {
        line_.reserve(rows);
        since_.reserve(rows);
        std::uint32_t line = 0;
        std::uint32_t since = 0;
        for (std::size_t row = 0; row < rows; ++row) {
            if (row >= capture.lineStreams.size() || capture.lineStreams[row] == Stream::output) {
                ++line;
                since = 0;
            } else {
                ++since;
            }
            line_.push_back(line);
            since_.push_back(since);
        }
    }

    std::string operator()(std::uint32_t row) const
    {
        if (row >= line_.size()) {
            const std::uint32_t last = line_.empty() ? 0 : line_.back();
            const std::uint64_t since = (since_.empty() ? 0 : since_.back()) + 1U + (row - line_.size());
            return std::to_string(last) + "+" + std::to_string(since);
        }
        return since_[row] == 0 ? std::to_string(line_[row])
                                : std::to_string(line_[row]) + "+" + std::to_string(since_[row]);
    }

private:
    std::vector<std::uint32_t> line_;   // of each row, the line it is or follows
    std::vector<std::uint32_t> since_;  // 0 for a line, else K
};

}  // namespace

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string jsonString(std::string_view text)
{
    std::string out;
    writeJsonString(out, text);
    return out;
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
               const std::vector<std::string>& arguments, const CallRows* calls)
{
    trace::TraceText text;
    text.append(capture.output);
    // The model reads the rows as the trace they are, as the calls' rows tell them, or both.
    trace::TraceText modelText;
    const bool ownModel = calls != nullptr && !calls->modelText.empty();
    if (ownModel) {
        modelText.append(calls->modelText);
    }
    trace::Lifelines lifelines = calls == nullptr ? trace::Lifelines(text)
                                 : calls->format == trace::InputFormat::both
                                     ? trace::Lifelines(modelText, calls->modelCalls)
                                     : trace::Lifelines(ownModel ? modelText : text, calls->format);
    if (capture.ending == Ending::signal) {
        lifelines.endedByCrash(static_cast<std::uint32_t>(text.lineCount()));
    }
    // A warning names other rows as the page does: "made on line 2+1".
    const RowNames names(capture, text.lineCount());
    lifelines.nameRowsBy([&names](std::uint32_t row) { return names(row); });
    out << "<!DOCTYPE html>\n<html lang='en'>\n<head>\n<meta charset='utf-8'>\n"
        // Nothing of this page comes from anywhere else, and nothing may.
        // The page's style and script apply by their digests, taken when they were embedded: no other style or
        // script does. Its data is base64 in a script element of a type no browser runs.
        << "<meta http-equiv='Content-Security-Policy' content=\"default-src 'none'; style-src 'sha256-"
        << embedded::pageCssSha256 << "'; script-src 'sha256-" << embedded::pageJsSha256 << "'; img-src data:\">\n"
        << "<title>" << lifelines::xmlEscaped(baseName(program)) << ": waypoint-explore</title>\n<style>"
        << embedded::pageCss
        << "</style>\n</head>\n<body>\n"
        // The script fills every part from the data block; the parts are here so that the page's outline is.
        << "<header id='header'></header>\n<main>\n<section id='sources' aria-label='sources'></section>\n"
        << "<section id='trace' aria-label='trace'></section>\n</main>\n"
        << "<section id='details' aria-label='selection'></section>\n"
        << "<script type='application/octet-stream' id='waypoint-data'>";
    writePageData(out, capture, sources, text, lifelines, program, arguments, calls);
    out << "</script>\n<script>" << embedded::pageJs << "</script>\n</body>\n</html>\n";
}

void writeText(std::ostream& out, const Capture& capture, const Sources& sources, const std::string& program)
{
    const auto writeChain = [&](std::uint32_t chain) {
        for (std::uint32_t at = chain; at < capture.chains.size(); at = capture.chains[at].parent) {
            const Frame& frame = capture.frames[capture.chains[at].frame];
            const SourceFile& source = sources.files()[frame.file];
            out << "    at " << source.shown << ':' << frame.line;
            if (!frame.function.empty()) {  // a call's statement is known by its line alone
                out << " in " << frame.function;
            }
            if (frame.line >= 1 && frame.line <= source.lines.size()) {
                out << ": " << trimmed(source.lines[frame.line - 1]);
            }
            out << '\n';
            if (capture.chains[at].leftOut > 0) {
                out << "    ... " << capture.chains[at].leftOut << " more frames of the program's own\n";
            }
        }
    };
    trace::TraceText text;
    text.append(capture.output);
    // Rows are named as the page's #line= names them.
    const RowNames names(capture, text.lineCount());
    text.forEachLine([&](std::size_t row, std::string_view written) {
        const std::string origin = capture.originOf(row);
        out << names(static_cast<std::uint32_t>(row)) << (origin.empty() ? "" : " (" + origin + ")") << ": " << written
            << '\n';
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
        writeChain(row < capture.lineChains.size() ? capture.lineChains[row] : noChain);
    });
    // A run that did not end by itself ends in a row of its own, where the page shows it.
    if (capture.ending != Ending::exited) {
        out << names(static_cast<std::uint32_t>(text.lineCount()))
            << " (end): " << endingText(capture, baseName(program)) << '\n';
        writeChain(capture.signalChain);
    }
}

}  // namespace explore
