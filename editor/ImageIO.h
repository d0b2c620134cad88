// Reading image files into documents and writing documents back, through libvips: PNG, JPEG,
// TIFF and WebP at 8 bits per channel; grey, RGB, CMYK and 8-bit CIELAB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/Document.h"

namespace smudra::editor {

// Starts libvips once per process; safe to call repeatedly.
void initImageLibrary();

// Opens `path` as a document (filter rectangle = whole image). On refusal (unreadable, not
// 8-bit, too large for 16-bit coordinates, unsupported format or layout) returns null and says
// why in `error`.
std::unique_ptr<Document> loadDocument(const std::string& path, std::string& error);

// Reads a grey mask of exactly width × height pixels (colour files are reduced to their
// luminance; an alpha band is ignored).
bool loadMask(const std::string& path, int32_t width, int32_t height, std::vector<uint8_t>& mask,
              std::string& error);

// The format an output path asks for by its extension; false when the extension is unknown.
bool formatForPath(const std::string& path, FileFormat& format);

// Whether `format` can hold every saved channel of the document without loss of channels.
bool canSave(const Document& document, FileFormat format, std::string& error);

// Writes the document's saved channels to `path` in `format`, keeping its ICC profile. The
// file is replaced atomically: on failure an existing file is left as it was.
bool saveDocument(const Document& document, const std::string& path, FileFormat format,
                  std::string& error);

// Writes `bytes` to `path` through a temporary file in the same folder and a rename.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size,
                         std::string& error);

const char* formatName(FileFormat format);

}  // namespace smudra::editor
