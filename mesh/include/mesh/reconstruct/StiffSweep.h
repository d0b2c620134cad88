// One whole-mesh iteration of the stiff relaxation, u + 0.408 · (L + R + U + Dn − 4u), over
// a range of interior nodes, in place, with the result of the plain row-by-row sweep.
//
// In the plain sweep each node waits for the one to its left, so a row is a single chain of
// dependent float operations. A node (i, j) only needs (i − 1, j) and (i, j − 1) updated and
// (i + 1, j) and (i, j + 1) not yet updated, so a band of rows can advance as a wavefront:
// row j + r of the band handles column i + t − r at step t. Every node then reads exactly the
// values it reads in the plain sweep, and the rows of a band give independent chains that the
// processor overlaps. dx and dy share one two-lane register; each lane does exactly the
// scalar arithmetic.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Rect.h"
#include "mesh/reconstruct/NodeGrid.h"
#include "mesh/reconstruct/Stencils.h"

namespace smudra::reconstruct {

inline constexpr float kWholeStiffFactor = 0.408f;

// The update of one node, dx and dy at once; `u` points at its dx.
inline void stiffNode(float* u, std::ptrdiff_t row) {
    const Float2 centre = loadAt<Float2>(u);
    const Float2 sum = ((loadAt<Float2>(u - 2) + loadAt<Float2>(u + 2)) + loadAt<Float2>(u - row)) + loadAt<Float2>(u + row);
    const Float2 result = centre + kWholeStiffFactor * (sum - 4.0f * centre);
    std::memcpy(u, &result, sizeof result);
}

// The range must stay one node away from every border of the grid. `rowDone(j)` is called
// for each row once it is complete.
template <class RowDone>
void stiffIteration(const NodeGrid& grid, const Rect& range, RowDone&& rowDone) {
    assert(range.empty() || (range.x >= 1 && range.y >= 1 && range.right() <= grid.width - 1 &&
                             range.bottom() <= grid.height - 1));
    constexpr std::int32_t kBand = 8;
    const std::ptrdiff_t row = grid.rowFloats();
    const std::ptrdiff_t maskRow = static_cast<std::ptrdiff_t>(grid.maskWidth) * 4;
    const std::int32_t width = range.width;

    for (std::int32_t top = range.y; top < range.bottom(); top += kBand) {
        const std::int32_t rows = std::min(kBand, range.bottom() - top);
        // Interior nodes lie at pixels inside the mask, so their bytes are read directly.
        float* first[kBand];
        const std::uint8_t* firstMask[kBand];
        for (std::int32_t r = 0; r < rows; ++r) {
            first[r] = grid.node(range.x, top + r);
            firstMask[r] = grid.mask + (top + r) * maskRow + range.x * 4;
        }
        const auto visit = [&](std::int32_t r, std::int32_t t) {
            if (firstMask[r][4 * t] >= kRelaxThreshold) stiffNode(first[r] + 2 * t, row);
        };
        const auto partialStep = [&](std::int32_t step) {
            const std::int32_t lowest = std::max(0, step - (width - 1));
            const std::int32_t highest = std::min(rows - 1, step);
            for (std::int32_t r = lowest; r <= highest; ++r) visit(r, step - r);
        };
        std::int32_t step = 0;
        if (rows == kBand) {
            // Ramp in, then every row of the band at each step, then ramp out.
            for (; step < std::min(kBand - 1, width); ++step) partialStep(step);
            for (; step < width; ++step) {
#pragma GCC unroll 8
                for (std::int32_t r = 0; r < kBand; ++r) visit(r, step - r);
            }
        }
        for (; step < width + rows - 1; ++step) partialStep(step);
        for (std::int32_t r = 0; r < rows; ++r) rowDone(top + r);
    }
}

}  // namespace smudra::reconstruct
