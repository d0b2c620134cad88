// Plain-memory views the reconstruction kernels work on: the displacement grid as interleaved
// (dx, dy) floats, the freeze byte of each node and the brush weight of each window node.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "mesh/Mesh.h"

namespace smudra::reconstruct {

// Mask bytes from this value up leave a node free enough to relax.
inline constexpr std::uint8_t kRelaxThreshold = 128;

// The grid as the kernels see it: node (i, j) holds dx at index 2·(j·width + i) and dy right
// after it, so one row is 2·width floats.
struct NodeGrid {
    float* nodes = nullptr;
    std::int32_t width = 0;   // node columns N
    std::int32_t height = 0;  // node rows M
    const std::uint8_t* mask = nullptr;
    std::int32_t maskWidth = 0;
    std::int32_t maskHeight = 0;

    explicit NodeGrid(Mesh& mesh)
        : nodes(mesh.grid),
          width(mesh.gridWidth),
          height(mesh.gridHeight),
          mask(mesh.freezeMask->data),
          maskWidth(mesh.freezeMask->width),
          maskHeight(mesh.freezeMask->height) {}

    std::ptrdiff_t rowFloats() const { return 2 * static_cast<std::ptrdiff_t>(width); }
    float* node(std::int32_t i, std::int32_t j) const {
        return nodes + static_cast<std::ptrdiff_t>(j) * rowFloats() + 2 * i;
    }

    // The node's freeze byte, at pixel (4i, 4j). When the picture's width or height is a
    // multiple of 4 the grid's last column or row lies one pixel beyond the mask, so the
    // pixel is clamped into it: that node shares the byte of the picture's edge.
    std::uint8_t maskAt(std::int32_t i, std::int32_t j) const {
        const std::int32_t x = std::min(i * Mesh::kSpacing, maskWidth - 1);
        const std::int32_t y = std::min(j * Mesh::kSpacing, maskHeight - 1);
        return mask[static_cast<std::ptrdiff_t>(y) * maskWidth + x];
    }
};

// Brush weights of a node window: the weight cursor designates the table entry of the window's
// first node; one node column is 4 table columns, one node row 4 table rows.
struct WindowWeights {
    const float* first = nullptr;
    std::ptrdiff_t rowStep = 0;

    WindowWeights(const Brush& brush, std::int32_t cursor)
        : first(brush.falloff + cursor),
          rowStep(static_cast<std::ptrdiff_t>(Mesh::kSpacing) * brush.builtTableSize) {}

    // Weight of the node in window column t and row r.
    float at(std::int32_t t, std::int32_t r) const {
        return first[r * rowStep + static_cast<std::ptrdiff_t>(t) * Mesh::kSpacing];
    }
};

}  // namespace smudra::reconstruct
