// The example blocks of a Markdown document and what each needs, as the comment line above it
// says: `<!-- example: needs PICTURE...; file NAME -->` or `<!-- example: skip REASON -->`.
#pragma once

#include <string>
#include <vector>

namespace smudra::docs {

struct ExampleBlock {
    int line = 0;                     // the block's first line in the document, from 1
    std::string text;                 // its lines without the indentation, ending in a newline
    std::vector<std::string> needs;   // pictures to make before it runs
    std::string file;                 // non-empty: the block is this file's text, not a command
    bool skip = false;
    std::string reason;               // why a skipped block is not run
};

struct ExtractedExamples {
    std::vector<ExampleBlock> blocks;
    std::vector<std::string> problems;  // "line N: ..." for markers that cannot be followed
};

// Finds the code blocks (indented by four spaces or a tab after a blank line, or fenced with
// ```) and the example comment right above each. A list item's indented continuation is not a
// block.
ExtractedExamples extractExamples(const std::string& markdown);

}  // namespace smudra::docs
