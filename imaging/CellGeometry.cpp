// Corner positions of full-resolution cells from the proxy grid, for magnified and reduced
// proxies, and the bounding box of a cell's quad.
#include "imaging/CellGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace smudra {
namespace {

// Beyond this the positions would overflow the 8-bit fixed point of the samples; a sound grid
// stays far inside (the dab guard keeps every node inside the image).
constexpr float kPositionLimit = 1048576.0f;

float keepFinite(float value) {
    if (!(value > -kPositionLimit)) return value != value ? 0.0f : -kPositionLimit;
    return value < kPositionLimit ? value : kPositionLimit;
}

Point nodeAt(const ApplyGrid& grid, std::int32_t column, std::int32_t row) {
    column = std::clamp(column, 0, grid.gridWidth - 1);
    row = std::clamp(row, 0, grid.gridHeight - 1);
    const float* node = grid.grid + 2 * (static_cast<std::ptrdiff_t>(row) * grid.gridWidth + column);
    return Point{node[0], node[1]};
}

// cornerRow of an enlarged proxy: cornerPosition's node at (s·a, s·b) for each corner, the
// row of nodes taken once.
void magnifiedCornerRow(const ApplyGrid& grid, std::int32_t a0, std::int32_t b, std::int32_t count, float originX,
                        float originY, float* x, float* y, std::uint8_t* displaced) {
    const std::int32_t s = grid.scaleFactor > 0 ? grid.scaleFactor : 1;
    const float scale = static_cast<float>(s);
    const float* row = grid.grid + 2 * static_cast<std::ptrdiff_t>(std::clamp(s * b, 0, grid.gridHeight - 1)) * grid.gridWidth;
    const float rowY = static_cast<float>(4 * b);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t a = a0 + k;
        const float* node = row + 2 * std::clamp(s * a, 0, grid.gridWidth - 1);
        const Point d{node[0] / scale, node[1] / scale};
        x[k] = keepFinite(static_cast<float>(4 * a) + d.x) + originX;
        y[k] = keepFinite(rowY + d.y) + originY;
        displaced[k] = (d.x != 0.0f || d.y != 0.0f) ? 1 : 0;
    }
}

// cornerRow of a reduced proxy (scale s > 1), with cornerPosition's arithmetic: the corners of a
// row share its two rows of nodes and its vertical fraction, so each grid column is blended
// vertically once and serves the s corners to its right and the s to its left.
void reducedCornerRow(const ApplyGrid& grid, std::int32_t a0, std::int32_t b, std::int32_t count, float originX,
                      float originY, float* x, float* y, std::uint8_t* displaced) {
    const std::int32_t s = grid.scaleFactor;
    const float scale = static_cast<float>(s);
    const float nearNode = 1.0f / (2.0f * scale);
    const std::int32_t lastColumn = grid.gridWidth - 1;
    const std::int32_t row = b / s;
    float l = static_cast<float>(b % s) / scale;
    if (l < nearNode) l = 0.0f;
    const std::int32_t nextRow = l != 0.0f ? row + 1 : row;
    const float* upper = grid.grid + 2 * static_cast<std::ptrdiff_t>(std::clamp(row, 0, grid.gridHeight - 1)) * grid.gridWidth;
    const float* lower = grid.grid + 2 * static_cast<std::ptrdiff_t>(std::clamp(nextRow, 0, grid.gridHeight - 1)) * grid.gridWidth;
    // The vertical blend at a grid column; NaN and ±inf nodes blend too when l is 0.
    auto blend = [&](std::int32_t column) {
        const std::ptrdiff_t at = 2 * std::clamp(column, 0, lastColumn);
        return Point{upper[at] + l * (lower[at] - upper[at]), upper[at + 1] + l * (lower[at + 1] - upper[at + 1])};
    };
    const float rowY = static_cast<float>(4 * b);
    // The blends at `column` and `column + 1`, kept while the corners stay in that column.
    std::int32_t blended = 0;
    bool anyBlended = false;
    Point left, right;
    std::int32_t column = a0 / s;
    std::int32_t remainder = a0 % s;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t a = a0 + k;
        if (k > 0) {
            // Division truncates towards zero: left of the grid the steps differ, so divide there.
            if (a <= 0) {
                column = a / s;
                remainder = a % s;
            } else if (++remainder == s) {
                remainder = 0;
                ++column;
            }
        }
        float f = static_cast<float>(remainder) / scale;
        if (f < nearNode) f = 0.0f;
        Point d;
        if (f == 0.0f && l == 0.0f) {
            // On a node: the node itself, not a blend of it.
            const float* node = upper + 2 * std::clamp(column, 0, lastColumn);
            d = Point{scale * node[0], scale * node[1]};
            displaced[k] = (d.x != 0.0f || d.y != 0.0f) ? 1 : 0;
        } else {
            if (!anyBlended || column != blended) {
                left = anyBlended && column == blended + 1 ? right : blend(column);
                right = blend(column + 1);
                blended = column;
                anyBlended = true;
            }
            // On a column of nodes the right-hand blend is the left one.
            const Point to = f != 0.0f ? right : left;
            d = Point{scale * (left.x + f * (to.x - left.x)), scale * (left.y + f * (to.y - left.y))};
            displaced[k] = 1;
        }
        x[k] = keepFinite(static_cast<float>(4 * a) + d.x) + originX;
        y[k] = keepFinite(rowY + d.y) + originY;
    }
}

}  // namespace

CornerPosition cornerPosition(const ApplyGrid& grid, std::int32_t a, std::int32_t b) {
    const std::int32_t s = grid.scaleFactor > 0 ? grid.scaleFactor : 1;
    const float scale = static_cast<float>(s);
    Point d;
    bool displaced = false;
    if (grid.magnified) {
        // Every image corner is a node of the enlarged proxy.
        const Point node = nodeAt(grid, s * a, s * b);
        d = Point{node.x / scale, node.y / scale};
        displaced = d.x != 0.0f || d.y != 0.0f;
    } else if (s == 1) {
        // Every corner is a node.
        const Point node = nodeAt(grid, a, b);
        d = Point{scale * node.x, scale * node.y};
        displaced = d.x != 0.0f || d.y != 0.0f;
    } else {
        const std::int32_t column = a / s;
        const std::int32_t row = b / s;
        float f = static_cast<float>(a % s) / scale;
        float l = static_cast<float>(b % s) / scale;
        const float nearNode = 1.0f / (2.0f * scale);
        if (f < nearNode) f = 0.0f;
        if (l < nearNode) l = 0.0f;
        const Point n00 = nodeAt(grid, column, row);
        if (f == 0.0f && l == 0.0f) {
            d = Point{scale * n00.x, scale * n00.y};
            displaced = d.x != 0.0f || d.y != 0.0f;
        } else {
            // Between nodes: interpolate the four surrounding displacements.
            const std::int32_t nextColumn = f != 0.0f ? column + 1 : column;
            const std::int32_t nextRow = l != 0.0f ? row + 1 : row;
            const Point n10 = nodeAt(grid, nextColumn, row);
            const Point n01 = nodeAt(grid, column, nextRow);
            const Point n11 = nodeAt(grid, nextColumn, nextRow);
            const Point left{n00.x + l * (n01.x - n00.x), n00.y + l * (n01.y - n00.y)};
            const Point right{n10.x + l * (n11.x - n10.x), n10.y + l * (n11.y - n10.y)};
            d = Point{scale * (left.x + f * (right.x - left.x)),
                      scale * (left.y + f * (right.y - left.y))};
            displaced = true;
        }
    }
    const Point position{keepFinite(static_cast<float>(4 * a) + d.x),
                         keepFinite(static_cast<float>(4 * b) + d.y)};
    return CornerPosition{position, displaced};
}

void cornerRow(const ApplyGrid& grid, std::int32_t a0, std::int32_t b, std::int32_t count, float originX,
               float originY, float* x, float* y, std::uint8_t* displaced) {
    if (grid.magnified) {
        magnifiedCornerRow(grid, a0, b, count, originX, originY, x, y, displaced);
        return;
    }
    if (grid.scaleFactor > 1) {
        reducedCornerRow(grid, a0, b, count, originX, originY, x, y, displaced);
        return;
    }
    // At scale 1 every corner is a node and its displacement the node's (scale × d = d, NaN
    // included): the whole row is one pass over a row of the grid.
    const float* row = grid.grid + 2 * static_cast<std::ptrdiff_t>(std::clamp(b, 0, grid.gridHeight - 1)) * grid.gridWidth;
    const float rowY = static_cast<float>(4 * b);
    // Without branches where the nodes are finite, which is nearly always.
    auto limited = [](float v) { return v < kPositionLimit ? (v > -kPositionLimit ? v : -kPositionLimit) : kPositionLimit; };
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t a = a0 + k;
        const float* node = row + 2 * std::clamp(a, 0, grid.gridWidth - 1);
        const float px = static_cast<float>(4 * a) + node[0];
        const float py = rowY + node[1];
        if (px != px || py != py) {
            x[k] = keepFinite(px) + originX;
            y[k] = keepFinite(py) + originY;
        } else {
            x[k] = limited(px) + originX;
            y[k] = limited(py) + originY;
        }
        displaced[k] = (node[0] != 0.0f || node[1] != 0.0f) ? 1 : 0;
    }
}

bool anyCornerDisplaced(const ApplyGrid& grid, std::int32_t a0, std::int32_t b0, std::int32_t columns, std::int32_t rows) {
    if (grid.magnified || grid.scaleFactor > 1) {
        // The flags cornerRow gives, a stretch of a row at a time.
        constexpr std::int32_t kStretch = 64;
        float x[kStretch], y[kStretch];
        std::uint8_t displaced[kStretch];
        for (std::int32_t r = 0; r < rows; ++r) {
            for (std::int32_t c = 0; c < columns; c += kStretch) {
                const std::int32_t count = std::min(kStretch, columns - c);
                cornerRow(grid, a0 + c, b0 + r, count, 0.0f, 0.0f, x, y, displaced);
                for (std::int32_t k = 0; k < count; ++k)
                    if (displaced[k] != 0) return true;
            }
        }
        return false;
    }
    // At scale 1 a corner is displaced when its node holds anything but ±0 (NaN included); the
    // corners beyond the grid repeat its edge nodes, which lie in the clamped range.
    return anyNodeMoves(grid, a0, b0, columns, rows);
}

bool anyNodeMoves(const ApplyGrid& grid, std::int32_t a0, std::int32_t b0, std::int32_t columns, std::int32_t rows) {
    const std::int32_t firstColumn = std::clamp(a0, 0, grid.gridWidth - 1);
    const std::int32_t lastColumn = std::clamp(a0 + columns - 1, 0, grid.gridWidth - 1);
    const std::int32_t firstRow = std::clamp(b0, 0, grid.gridHeight - 1);
    const std::int32_t lastRow = std::clamp(b0 + rows - 1, 0, grid.gridHeight - 1);
    const std::size_t length = 2 * static_cast<std::size_t>(lastColumn - firstColumn + 1);
    for (std::int32_t r = firstRow; r <= lastRow; ++r) {
        const float* node = grid.grid + 2 * (static_cast<std::ptrdiff_t>(r) * grid.gridWidth + firstColumn);
        std::uint32_t bits = 0;
        for (std::size_t k = 0; k < length; ++k) {
            std::uint32_t word;
            std::memcpy(&word, node + k, 4);
            bits |= word & 0x7fffffffu;
        }
        if (bits != 0) return true;
    }
    return false;
}

CellCorners cellCorners(const ApplyGrid& grid, std::int32_t column, std::int32_t row) {
    const CornerPosition corners[4] = {
        cornerPosition(grid, column, row),
        cornerPosition(grid, column + 1, row),
        cornerPosition(grid, column, row + 1),
        cornerPosition(grid, column + 1, row + 1),
    };
    CellCorners cell;
    for (int k = 0; k < 4; ++k) {
        cell.corners[k] = corners[k].position;
        cell.displaced = cell.displaced || corners[k].displaced;
    }
    return cell;
}

CellQuad::CellQuad(const Point (&cornerPositions)[4]) {
    float minX = cornerPositions[0].x, maxX = minX;
    float minY = cornerPositions[0].y, maxY = minY;
    for (int k = 0; k < 4; ++k) {
        corners[k] = cornerPositions[k];
        minX = std::min(minX, corners[k].x);
        maxX = std::max(maxX, corners[k].x);
        minY = std::min(minY, corners[k].y);
        maxY = std::max(maxY, corners[k].y);
    }
    box.x = static_cast<std::int32_t>(std::floor(minX));
    box.y = static_cast<std::int32_t>(std::floor(minY));
    box.width = static_cast<std::int32_t>(std::ceil(maxX)) - box.x;
    box.height = static_cast<std::int32_t>(std::ceil(maxY)) - box.y;
    realBox[0] = minX;
    realBox[1] = minY;
    realBox[2] = static_cast<double>(maxX) - minX;
    realBox[3] = static_cast<double>(maxY) - minY;
}

Rect intersect(const Rect& a, const Rect& b) {
    const std::int32_t left = std::max(a.x, b.x);
    const std::int32_t top = std::max(a.y, b.y);
    const std::int32_t right = std::min(a.right(), b.right());
    const std::int32_t bottom = std::min(a.bottom(), b.bottom());
    return Rect{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

}  // namespace smudra
