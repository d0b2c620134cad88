// The preview warp renderer: maps every 4 × 4 mesh cell of the display picture back into the
// source picture, samples it in 8-bit fixed point and composites checkerboard, frozen tint and
// mesh lines. Works on plain memory only; the mesh adapter fills a RenderParams.
#pragma once

#include <cstdint>

#include "core/Rect.h"

namespace smudra {

// Byte offsets of the colour components inside a 32-bit pixel.
struct ComponentOrder {
    std::uint8_t red = 2;
    std::uint8_t green = 1;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 3;
};

// Everything one render call reads and writes. Source and display pictures share size, stride
// and component order; the freeze mask has one byte per picture pixel, row length maskWidth.
struct RenderParams {
    const float* grid = nullptr;  // (dx, dy) per node, row-major, proxy pixels
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;

    const std::uint8_t* source = nullptr;  // 32-bit pixels, `stride` pixels a row
    std::uint8_t* display = nullptr;       // 32-bit pixels, same layout
    std::int32_t width = 0;                // picture width and height (spare rows included)
    std::int32_t height = 0;
    std::int32_t stride = 0;  // pixels per row
    ComponentOrder order;
    bool sourceHasTransparency = false;

    const std::uint8_t* freezeMask = nullptr;  // null counts as all free
    std::int32_t maskWidth = 0;
    std::int32_t maskHeight = 0;
    bool maskAllFree = true;

    bool showFrozen = true;
    bool showImage = true;
    bool showMesh = false;
    bool transparencyLocked = false;
    bool paletteDisplay = false;
    std::uint8_t freezeColour[3] = {255, 0, 0};  // red, green, blue
    std::uint8_t meshColour[3] = {0, 0, 0};
    std::int32_t meshSizeIndex = 1;  // mesh line period 4 << index
};

// The seven colour choices of the freeze and mesh colour settings (red … grey); an index out
// of range gives the last entry.
void colourForIndex(std::int32_t index, std::uint8_t rgb[3]);

// Which per-cell path the options select (exposed so tests can pin the choice).
enum class RenderPath { General, TransparentShortcut, OpaqueShortcut };
RenderPath choosePath(const RenderParams& params);

// Renders the cells (first column, first row, column count, row count; in cells) into the
// display picture. Cells outside 0 … gridWidth − 2 / gridHeight − 2, or outside the pictures
// or the mask, are skipped.
void renderCells(const RenderParams& params, const Rect& cells);

// Renders cells (0, 0) to (gridWidth − 2, gridHeight − 2).
void renderAllCells(const RenderParams& params);

}  // namespace smudra
