// Where and how the result is written, worked out and checked before the filter starts, so
// that no output problem is found after the user's interactive work is done.
#pragma once

#include <sys/types.h>

#include <string>

#include "editor/Document.h"

namespace smudra::editor {

struct OutputTarget {
    std::string path;         // the file as named, without bracketed save options; "-" = stdout
    std::string writePath;    // where the bytes land: a symbolic link's target, else `path`
    std::string saveOptions;  // libvips save options from "out.jpg[Q=85]", without brackets
    FileFormat format = FileFormat::Png;
    bool toStandardOutput = false;
};

// Checks the output argument of `-o` against every rule, before anything runs:
//  - "-" writes to standard output in the format `formatName` names (else `inputFormat`),
//    and is refused when standard output is a terminal;
//  - a path's extension names the format (png, jpg/jpeg, tif/tiff, webp); one the editor
//    cannot write is refused, and a path without an extension takes `inputFormat`;
//  - "[...]" after the name holds libvips save options, tried out on a one-pixel picture;
//  - a symbolic link is written through: its target is replaced and the link stays (a link
//    to nothing is refused);
//  - a folder, a FIFO or a device, a read-only file and a folder we cannot write into are
//    refused.
// `formatName` is the --format value ("" when not given; only allowed with "-").
bool prepareOutput(const std::string& argument, const std::string& formatName,
                   FileFormat inputFormat, OutputTarget& target, std::string& error);

// The format a --format value or an extension names (case-insensitive, without the dot).
bool formatForName(const std::string& name, FileFormat& format);

}  // namespace smudra::editor
