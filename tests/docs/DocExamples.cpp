// Extraction of a document's example blocks and their example comments.
#include "tests/docs/DocExamples.h"

#include <sstream>

namespace smudra::docs {
namespace {

// Strips spaces, tabs and carriage returns from both ends, so lines of a CRLF document compare
// like LF ones; an empty or all-whitespace line gives "".
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool blank(const std::string& line) { return trimmed(line).empty(); }

// Three leading spaces are not enough: only four spaces or a tab make a line indented.
bool indented(const std::string& line) { return line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0; }

// Removes one tab or four characters; a blank line shorter than four characters becomes "".
std::string unindented(const std::string& line) {
    if (line.rfind("\t", 0) == 0) return line.substr(1);
    return line.size() >= 4 ? line.substr(4) : "";
}

// "- item", "* item", "+ item" or "1. item", indented by at most three spaces.
bool listItem(const std::string& line) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || start > 3) return false;
    const std::string rest = line.substr(start);
    if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') && rest[1] == ' ') return true;
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // An ordered item needs at least one digit, then ". ": "12. x" has digits = 2, with '.' at 2
    // and ' ' at 3, while a bare "1." fails the size test.
    return digits > 0 && rest.size() > digits + 1 && rest[digits] == '.' && rest[digits + 1] == ' ';
}

// A name the runner may create in its folder: relative, without "..".
bool plainName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    std::istringstream parts(name);
    // An empty segment refuses doubled slashes such as "a//b".
    for (std::string part; std::getline(parts, part, '/');)
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

constexpr const char* kMarkerStart = "<!-- example:";
constexpr const char* kMarkerEnd = "-->";

// Reads the comment into `block`; problems are said with the comment's line.
void readMarker(const std::string& comment, int line, ExampleBlock& block, std::vector<std::string>& problems) {
    // The caller has checked that `comment` starts with kMarkerStart and ends with kMarkerEnd, so
    // the cut below stays inside it.
    const std::string where = "line " + std::to_string(line) + ": ";
    std::string body = trimmed(comment.substr(std::string(kMarkerStart).size(),
                                              comment.size() - std::string(kMarkerStart).size() -
                                                  std::string(kMarkerEnd).size()));
    // "skip" counts only as a whole word: "skipping it" falls through to the clauses and is
    // reported as unknown.
    if (body.rfind("skip", 0) == 0 && (body.size() == 4 || body[4] == ' ')) {
        // The reason is free text, semicolons included.
        block.skip = true;
        block.reason = trimmed(body.substr(4));
        if (block.reason.empty()) problems.push_back(where + "a skipped example must say why it is not run");
        return;
    }
    std::istringstream clauses(body);
    for (std::string clause; std::getline(clauses, clause, ';');) {
        std::istringstream words(trimmed(clause));
        std::string word;
        words >> word;
        if (word == "needs") {
            std::string name;
            bool named = false;
            while (words >> name) {
                named = true;
                if (plainName(name)) block.needs.push_back(name);
                else problems.push_back(where + "\"" + name + "\" is not a plain name in the example's folder");
            }
            if (!named) problems.push_back(where + "needs names no picture");
        } else if (word == "file") {
            std::string name, extra;
            words >> name;
            // A missing name leaves `name` empty, which plainName refuses, so both too few and too
            // many names give this one problem.
            if (!plainName(name) || (words >> extra)) problems.push_back(where + "file wants one plain name");
            else block.file = name;
        } else {
            problems.push_back(where + "unknown clause \"" + trimmed(clause) +
                               "\" (needs PICTURE..., file NAME or skip REASON)");
        }
    }
}

}  // namespace

ExtractedExamples extractExamples(const std::string& markdown) {
    std::vector<std::string> lines;
    std::istringstream stream(markdown);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);

    ExtractedExamples result;
    std::string marker;
    int markerLine = 0;
    bool inList = false;
    // Hands the pending comment, if any, to the block just found and forgets it either way.
    auto takeMarker = [&](ExampleBlock& block) {
        if (!marker.empty()) readMarker(marker, markerLine, block, result.problems);
        marker.clear();
    };
    // Any pending comment not followed directly by a block is reported here.
    auto strayMarker = [&] {
        if (!marker.empty())
            result.problems.push_back("line " + std::to_string(markerLine) +
                                      ": an example comment must stand right above its block");
        marker.clear();
    };

    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string text = trimmed(line);
        if (text.rfind("```", 0) == 0) {
            ExampleBlock block;
            block.line = static_cast<int>(i) + 2;
            takeMarker(block);
            size_t end = i + 1;
            while (end < lines.size() && trimmed(lines[end]).rfind("```", 0) != 0) block.text += lines[end++] + "\n";
            result.blocks.push_back(block);
            i = end;
            inList = false;
            continue;
        }
        const bool afterBlank = i == 0 || blank(lines[i - 1]);
        // Requiring a blank line before, and no list in progress, keeps indented paragraph and
        // list-item continuations from being taken as blocks.
        if (indented(line) && !blank(line) && afterBlank && !inList) {
            ExampleBlock block;
            block.line = static_cast<int>(i) + 1;
            takeMarker(block);
            size_t end = i;
            while (end < lines.size() && (blank(lines[end]) || indented(lines[end]))) ++end;
            size_t last = end;
            while (last > i && blank(lines[last - 1])) --last;
            for (size_t k = i; k < last; ++k) block.text += unindented(lines[k]) + "\n";
            result.blocks.push_back(block);
            i = last - 1;
            continue;
        }
        // Blank lines neither report a pending comment nor end a list, so a comment may stand
        // several blank lines above its block.
        if (blank(line)) continue;
        if (text.rfind(kMarkerStart, 0) == 0) {
            strayMarker();
            if (text.size() < std::string(kMarkerStart).size() + 3 ||
                text.compare(text.size() - 3, 3, kMarkerEnd) != 0) {
                // A comment spread over lines is refused; its later "-->" line then meets an empty
                // marker and raises no second problem.
                result.problems.push_back("line " + std::to_string(i + 1) + ": an example comment ends on its own line with -->");
                continue;
            }
            // A second comment before any block has already reported the first through
            // strayMarker.
            marker = text;
            markerLine = static_cast<int>(i) + 1;
            // A list ends here so that an indented block right under a comment is still found.
            inList = false;
            continue;
        }
        strayMarker();
        // A list lasts over its items' indented continuations; other text at the margin ends it.
        if (listItem(line)) inList = true;
        else if (!indented(line)) inList = false;
    }
    // A comment left at the end of the document has no block below it.
    strayMarker();
    return result;
}

}  // namespace smudra::docs
