// Corner positions of full-resolution cells from the proxy grid, for magnified and reduced
// proxies, and the bounding box of a cell's quad.
#include "imaging/CellGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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
