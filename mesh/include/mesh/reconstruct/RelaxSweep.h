// One in-place Gauss-Seidel sweep of the smooth or loose stencil over a node window: rows top
// to bottom, columns left to right, every update written at once.
//
// The sweep is restructured for speed without changing a single result. When a row starts,
// the rows above are final for this sweep and everything to the right and below is still
// untouched, so each node's stencil minus its same-row left taps (the "partial") is already
// determined; the partials of a run of nodes are computed four floats at a time. The left
// taps, which the sweep itself keeps changing, are then added node by node from registers in
// the same order the plain per-node expression uses. Every node therefore sees the same
// operands in the same order as in the straightforward sweep.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Rect.h"
#include "mesh/reconstruct/NodeGrid.h"
#include "mesh/reconstruct/Stencils.h"

namespace smudra::reconstruct {

struct SmoothStencil {
    static constexpr int kReach = 2;  // left taps: one and two columns away
    template <class T>
    static T partial(const float* p, std::ptrdiff_t row) {
        return smoothPartial<T>(p, row);
    }
    template <class T>
    static T tail(T partial, const std::array<T, kReach>& left) {
        return smoothTail<T>(partial, left[0], left[1]);
    }
};

struct LooseStencil {
    static constexpr int kReach = 4;  // left taps: one to four columns away
    template <class T>
    static T partial(const float* p, std::ptrdiff_t row) {
        return loosePartial<T>(p, row);
    }
    template <class T>
    static T tail(T partial, const std::array<T, kReach>& left) {
        return looseTail<T>(partial, left[0], left[1], left[2], left[3]);
    }
};

// Nodes handled per batch of partials; a row of any width is processed in such runs.
inline constexpr std::int32_t kRunNodes = 64;

// Node factors of one run: `active` nodes get u + factor · stencil(u), the others stay.
struct RunFactors {
    std::array<float, kRunNodes> factor;
    std::array<bool, kRunNodes> active;
};

// `fill(j, i0, n, run)` supplies the factors of the n nodes from column i0 of row j;
// `rowDone(j)` is called once row j is complete. The window must keep the stencil's reach
// inside the grid on every side.
template <class Stencil, class FillFactors, class RowDone>
void relaxSweep(const NodeGrid& grid, const Rect& window, FillFactors&& fill, RowDone&& rowDone) {
    constexpr int reach = Stencil::kReach;
    assert((window.empty() || (window.x >= reach && window.y >= reach &&
                               window.right() <= grid.width - reach &&
                               window.bottom() <= grid.height - reach)) &&
           "the stencil must stay inside the grid: inset the window first");
    const std::ptrdiff_t row = grid.rowFloats();
    RunFactors run;
    alignas(16) float partials[2 * kRunNodes];

    for (std::int32_t j = window.y; j < window.bottom(); ++j) {
        // Left taps of the row's first node, nearest first; dx and dy side by side.
        std::array<Float2, reach> left;
        for (int q = 0; q < reach; ++q) left[q] = loadAt<Float2>(grid.node(window.x - 1 - q, j));
        for (std::int32_t first = window.x; first < window.right(); first += kRunNodes) {
            const std::int32_t count = std::min(kRunNodes, window.right() - first);
            float* base = grid.node(first, j);

            // dx and dy interleave and share the stencil, so the partials of a run are one
            // contiguous stretch of 2·count floats.
            const std::int32_t floats = 2 * count;
            std::int32_t f = 0;
            for (; f + 4 <= floats; f += 4) {
                const Float4 value = Stencil::template partial<Float4>(base + f, row);
                std::memcpy(partials + f, &value, sizeof value);
            }
            for (; f < floats; ++f) partials[f] = Stencil::template partial<float>(base + f, row);

            fill(j, first, count, run);

            for (std::int32_t t = 0; t < count; ++t) {
                float* node = base + 2 * t;
                Float2 u = loadAt<Float2>(node);
                if (run.active[t]) {
                    const Float2 stencil =
                        Stencil::template tail<Float2>(loadAt<Float2>(partials + 2 * t), left);
                    u = u + run.factor[t] * stencil;
                    std::memcpy(node, &u, sizeof u);
                }
                for (int q = reach - 1; q > 0; --q) left[q] = left[q - 1];
                left[0] = u;
            }
        }
        rowDone(j);
    }
}

template <class Stencil, class FillFactors>
void relaxSweep(const NodeGrid& grid, const Rect& window, FillFactors&& fill) {
    relaxSweep<Stencil>(grid, window, fill, [](std::int32_t) {});
}

}  // namespace smudra::reconstruct
