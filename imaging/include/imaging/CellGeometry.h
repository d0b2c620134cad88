// Where the full-resolution cells come from: corner positions of 4-pixel image cells derived
// from the proxy mesh's grid, and the quad a cell reads.
#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "imaging/Resample.h"

namespace smudra {

// The mesh as the apply sees it: the grid in proxy pixels and the proxy's scale.
struct ApplyGrid {
    const float* grid = nullptr;  // (dx, dy) per node, row-major
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;
    std::int32_t scaleFactor = 1;
    bool magnified = false;
};

struct CornerPosition {
    Point position;  // relative to the filter rectangle's origin, image pixels
    bool displaced = false;
};

// Source position of the corner of full-resolution cell column a, row b (4-pixel steps from
// the filter rectangle's origin). Node indices are kept inside the grid.
CornerPosition cornerPosition(const ApplyGrid& grid, std::int32_t a, std::int32_t b);

// cornerPosition of corners (a0 + k, b) for k = 0 … count − 1, moved by (originX, originY):
// positions into x and y, displaced flags (0 or 1) into `displaced`.
void cornerRow(const ApplyGrid& grid, std::int32_t a0, std::int32_t b, std::int32_t count, float originX,
               float originY, float* x, float* y, std::uint8_t* displaced);

// Whether any node (a0 + c, b0 + r), c < columns, r < rows (clamped to the grid), holds anything
// but ±0; NaN counts as something.
bool anyNodeMoves(const ApplyGrid& grid, std::int32_t a0, std::int32_t b0, std::int32_t columns, std::int32_t rows);

// Whether any corner (a0 + c, b0 + r), c < columns, r < rows, is displaced.
bool anyCornerDisplaced(const ApplyGrid& grid, std::int32_t a0, std::int32_t b0, std::int32_t columns, std::int32_t rows);

struct CellCorners {
    Point corners[4];  // top-left, top-right, bottom-left, bottom-right
    bool displaced = false;
};

CellCorners cellCorners(const ApplyGrid& grid, std::int32_t column, std::int32_t row);

// Where one 4 × 4 cell reads from: its corners in image coordinates and their bounding box.
struct CellQuad {
    Point corners[4];
    Rect box;            // floor of the minimum to ceiling of the maximum
    double realBox[4];   // min x, min y, max x − min x, max y − min y

    explicit CellQuad(const Point (&cornerPositions)[4]);
};

// Intersection of two rectangles; width and height 0 when they do not meet.
Rect intersect(const Rect& a, const Rect& b);

}  // namespace smudra
