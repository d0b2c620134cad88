// Text pixel art to resource bytes: the cursors and the tool-button faces of resources/art/,
// and a contact sheet that shows all of them enlarged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// One CURSOR resource: width, height, hot spot x and y (16-bit little endian each), then one
// byte per pixel, 0 transparent, 1 black, 2 white, 3 inverted.
struct CursorArt {
    std::uint32_t id = 0;
    std::string name;   // from the comment on its header line, for the contact sheet
    std::vector<std::uint8_t> bytes;
};

// Tool faces: 24 x 20 cells, three faces (normal, down, disabled) side by side, one row of
// cells per tool image (row 0 unused), as a bottom-up 4-bit BMP file.
constexpr int kFaceWidth = 24;
constexpr int kFaceHeight = 20;
constexpr int kFaceColumns = 3;
constexpr int kToolCount = 10;
constexpr int kToolFacesWidth = kFaceWidth * kFaceColumns;         // 72
constexpr int kToolFacesHeight = kFaceHeight * (kToolCount + 1);   // 220
static_assert(kToolFacesWidth == 72 && kToolFacesHeight == 220, "the tool bar's bitmap layout");

// Both throw std::runtime_error naming the file and line of a malformed input.
std::vector<CursorArt> compileCursors(const std::string& text, const std::string& path);
std::vector<std::uint8_t> compileToolFaces(const std::string& text, const std::string& path);

// A PNG showing every cursor (on a grey checker, so halos and transparency show) and the tool
// faces, each pixel as a scale x scale block.
std::vector<std::uint8_t> contactSheet(const std::vector<CursorArt>& cursors,
                                       const std::vector<std::uint8_t>& toolFaces, int scale);

}  // namespace art
