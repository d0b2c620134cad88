// Scalar pieces of the apply's vector kernels: the window's geometry, the rounding slack of
// derived positions and the corner-box tests that decide which path a cell takes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/Resample.h"

namespace smudra {

// What the vector kernels derive from the source window and the filter rectangle. Checked
// samples clamp to the filter rectangle and count as misses where the clamped pixel, or the
// neighbour it needs, lies outside the window's valid rectangle; samples inside the bounds
// below need no clamp at all.
struct WindowGeometry {
    // The address of image position (0, 0) in the paired window (outside it; only ever offset
    // back inside), so a pixel's pair is at y · row length + x from there.
    std::uintptr_t imageOrigin;
    std::int32_t filterLastX, filterLastY;
    // The last valid column (row) whose right (lower) neighbour is at hand, less the first.
    std::int32_t spanX, spanY;
    // Positions inside these bounds have their pixel and its neighbours in the valid rectangle
    // (all −1 and 0 when no position qualifies).
    float insideLeft, insideTop, insideRight, insideBottom;
};

inline WindowGeometry windowGeometry(const SourceView& view, const std::uint16_t* pairs, const Rect& filter) {
    const std::int32_t validLastX = view.valid.x + view.valid.width - 1;
    const std::int32_t validLastY = view.valid.y + view.valid.height - 1;
    WindowGeometry g{};
    g.imageOrigin = reinterpret_cast<std::uintptr_t>(pairs) -
                    2 * (static_cast<std::uintptr_t>(static_cast<std::intptr_t>(view.originY) * view.rowBytes) +
                         static_cast<std::uintptr_t>(static_cast<std::intptr_t>(view.originX)));
    g.filterLastX = filter.x + filter.width - 1;
    g.filterLastY = filter.y + filter.height - 1;
    // Below the filter rectangle's last column the right neighbour is read too, so it must be
    // inside the window; at the last column it is the column itself.
    g.spanX = (validLastX == g.filterLastX ? validLastX : validLastX - 1) - view.valid.x;
    g.spanY = (validLastY == g.filterLastY ? validLastY : validLastY - 1) - view.valid.y;
    g.insideLeft = 0.0f, g.insideTop = 0.0f, g.insideRight = -1.0f, g.insideBottom = -1.0f;
    // A position x ≥ first column (which is not negative) truncates to its floor; the floor
    // and the next column must both be valid columns, so x < last valid column. The valid
    // rectangle lies inside the filter rectangle, so no clamp acts there.
    if (view.valid.x >= filter.x && view.valid.y >= filter.y && view.valid.x >= 0 && view.valid.y >= 0) {
        g.insideLeft = static_cast<float>(view.valid.x);
        g.insideTop = static_cast<float>(view.valid.y);
        g.insideRight = static_cast<float>(validLastX);
        g.insideBottom = static_cast<float>(validLastY);
    }
    return g;
}

// One 128-bit block of a byte shuffle control that fills the four bytes of every 32-bit lane
// from its bytes b0 … b3 (−1 for zero); byte shuffles index within each block, so wider
// controls repeat it.
struct ShuffleBlock {
    alignas(16) std::uint8_t bytes[16];
};

inline ShuffleBlock shuffleBlock(int b0, int b1, int b2, int b3) {
    ShuffleBlock block{};
    const int from[4] = {b0, b1, b2, b3};
    for (int k = 0; k < 16; ++k) block.bytes[k] = from[k % 4] < 0 ? 0x80 : static_cast<std::uint8_t>(k - k % 4 + from[k % 4]);
    return block;
}

// True when every position in (minX, minY) … (maxX, maxY), widened by `margin`, samples inside
// the window without clamps. `Window` is the kernels' window description with the inside bounds.
template <class Window>
inline bool insideWindow(const Window& w, float minX, float minY, float maxX, float maxY, float margin) {
    return minX - margin >= w.insideLeft && minY - margin >= w.insideTop && maxX + margin < w.insideRight &&
           maxY + margin < w.insideBottom;
}

// Rounding slack for positions derived from coordinates up to `magnitude`: the dozen or so
// single-precision roundings (each at most half a unit in the last place of values up to twice
// that size, 2^-23 of it) stay below this.
inline float roundingMargin(float magnitude) { return magnitude * (1.0f / 262144.0f) + (1.0f / 1024.0f); }

// Slack for a footprint size taken as a difference of two such positions.
inline float sizeMargin(float magnitude) { return magnitude * (1.0f / 131072.0f) + (1.0f / 256.0f); }

// The corners' bounding box and whether no pixel of the cell can take the filtered sample. A
// pixel's footprint spans a quarter of the cell's top or bottom edge and a quarter of its left
// or right edge (in exact arithmetic), so along x it is at most a quarter of the larger left or
// right edge's x plus a quarter of the larger top or bottom edge's x (half when those two point
// opposite ways); likewise along y. Cells near √2 are left to the exact test.
struct CellBounds {
    float minX, minY, maxX, maxY, margin;
    bool bilinearOnly;
};

inline CellBounds cellBounds(const Point (&p)[4]) {
    CellBounds b;
    b.minX = std::min(std::min(p[0].x, p[1].x), std::min(p[2].x, p[3].x));
    b.maxX = std::max(std::max(p[0].x, p[1].x), std::max(p[2].x, p[3].x));
    b.minY = std::min(std::min(p[0].y, p[1].y), std::min(p[2].y, p[3].y));
    b.maxY = std::max(std::max(p[0].y, p[1].y), std::max(p[2].y, p[3].y));
    const float magnitude = std::max(std::max(std::fabs(b.minX), std::fabs(b.maxX)), std::max(std::fabs(b.minY), std::fabs(b.maxY)));
    b.margin = roundingMargin(magnitude);
    const float slack = sizeMargin(magnitude);
    auto along = [](float top, float bottom, float left, float right) {
        const float across = std::max(std::fabs(top), std::fabs(bottom));
        return 0.25f * std::max(std::fabs(left), std::fabs(right)) + (top * bottom >= 0.0f ? 0.25f : 0.5f) * across;
    };
    const float sizeX = along(p[1].x - p[0].x, p[3].x - p[2].x, p[2].x - p[0].x, p[3].x - p[1].x);
    const float sizeY = along(p[2].y - p[0].y, p[3].y - p[1].y, p[1].y - p[0].y, p[3].y - p[2].y);
    const float limit = kBilinearFootprint - slack;
    b.bilinearOnly = sizeX < limit && sizeY < limit;
    return b;
}

}  // namespace smudra
