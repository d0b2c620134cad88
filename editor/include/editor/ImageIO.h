// Reading image files into documents and writing documents back, through libvips: PNG, JPEG,
// TIFF and WebP at 8 bits per channel; grey, RGB, CMYK and 8-bit CIELAB.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/Document.h"

namespace smudra::editor {

// Starts libvips once per process; safe to call repeatedly.
void initImageLibrary();

// The largest picture the editor opens, in pixels (100 megapixels): a document holds each
// channel as a plane, and a small file can claim a huge picture. Checked from the file's
// header before anything is decoded.
inline constexpr int64_t kMaxDocumentPixels = 100'000'000;

// Opens `path` as a document (filter rectangle = whole image). On refusal (not a regular file,
// damaged, unreadable, not 8-bit, too large for 16-bit coordinates or the pixel budget,
// unsupported format or layout) returns null and says which file and why in `error`. A
// decoding failure or a JPEG decoder warning counts as damage: a damaged file is never read
// as black.
std::unique_ptr<Document> loadDocument(const std::string& path, std::string& error);

// Reads a grey mask of exactly width × height pixels (colour files are reduced to their
// luminance; an alpha band is ignored).
bool loadMask(const std::string& path, int32_t width, int32_t height, std::vector<uint8_t>& mask,
              std::string& error);

// The format an output path asks for by its extension; false when the extension is unknown.
bool formatForPath(const std::string& path, FileFormat& format);

// Whether `format` can hold every saved channel of the document without loss of channels.
bool canSave(const Document& document, FileFormat format, std::string& error);

// Encodes the document's saved channels as `format`, keeping its ICC profile and resolution.
// `saveOptions` are libvips save options ("Q=85,strip") applied after the editor's defaults.
bool encodeDocument(const Document& document, FileFormat format, const std::string& saveOptions,
                    std::vector<uint8_t>& bytes, std::string& error);

// Writes the document's saved channels to `path` in `format`, keeping its ICC profile. The
// file is replaced atomically: on failure an existing file is left as it was.
bool saveDocument(const Document& document, const std::string& path, FileFormat format,
                  std::string& error, const std::string& saveOptions = "");

// Writes `bytes` to `path` through a temporary file in the same folder and a rename. An existing
// file's mode is kept; the temporary is removed on failure and on SIGINT, SIGTERM or SIGHUP.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size,
                         std::string& error);
// The same with the content written by `fill` into the temporary file's descriptor; when it
// fails it says why in its second argument and nothing is replaced.
bool writeFileAtomically(const std::string& path, const std::function<bool(int, std::string&)>& fill,
                         std::string& error);

const char* formatName(FileFormat format);

}  // namespace smudra::editor
