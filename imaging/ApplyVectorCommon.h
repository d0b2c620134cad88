// Scalar pieces shared by the apply's vector cell loops (16 and 8 lanes): the rounding slack
// of derived positions and the corner-box tests that decide which path a cell takes.
#pragma once

#include <algorithm>
#include <cmath>

#include "imaging/Resample.h"

namespace smudra {

// True when every position in (minX, minY) … (maxX, maxY), widened by `margin`, samples inside
// the window without clamps. `Window` is a level's window description with the inside bounds.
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
