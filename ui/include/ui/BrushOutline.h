// The brush outline drawn by its own thread over the preview view: started and stopped with the
// dialog, resized by the brush, hidden around every paint and parked before long computations.
// Everything but the start and stop may be called whether or not the thread runs; without it
// they do nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/BlockAllocator.h"
#include "platform/Types.h"
#include "tools/DialogRoles.h"

namespace smudra {

// Asks the host for its paint-cursor preference (1 standard, 2 precise, 3 brush size); false
// when the host has no answer. An answer outside the three kinds reads as standard.
bool hostPaintCursorKind(std::int32_t& kind);

void startOutline();
// Ends the thread (waiting for its last pass, so the lock is never left held) and frees the
// shape; the circle is erased first.
void stopOutline();
// Whether the outline thread runs (the host asked for brush-size cursors, or did not answer).
bool isOutlineRunning();
// The window the outline draws over (the preview view, at its creation); null: none.
void setOutlineTarget(platform::WindowHandle window);
// The brush's footprint diameter in pixels (its table size).
void setOutlineSize(std::int32_t diameter);
// Around every paint of the view: hide erases the outline, show draws it again at the pointer.
void hideOutline();
void showOutline();
// Draws the outline at the pointer if it is over the view and none is drawn.
void redrawOutline();
// Erases the outline if one is drawn.
void eraseOutline();
// Suspends the thread and erases the outline until the next setOutlineSize.
void parkOutline();

// The circle for one diameter: a square one-bit bitmap, leftmost pixel in the top bit of each
// byte, and where it lies relative to the pointer (the pixel (-left, -top) is under it).
struct OutlineShape {
    std::vector<std::uint8_t, BlockAllocator<std::uint8_t>> bits;
    std::int32_t rowBytes = 0;
    std::int32_t rows = 0;
    std::int32_t top = 0;  // relative to the pointer; bottom and right exclusive
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool isSet(std::int32_t x, std::int32_t y) const {
        return (bits[static_cast<std::size_t>(y) * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0;
    }
};
// Rebuilds `shape` for `diameter` in place (its buffer is kept when the size is unchanged).
void buildOutlineShape(std::int32_t diameter, OutlineShape& shape);
// The checksum that lets an unchanged shape skip its rebuild.
std::uint32_t outlineChecksum(const std::uint8_t* bits, std::size_t byteCount);

// The outline as the tools see it.
OutlineRole& brushOutlineRole();

}  // namespace smudra
