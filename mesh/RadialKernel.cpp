// The radial (bloat, pucker) and twirl kernels: a velocity field from the gradient of the
// brush falloff, integrated with one explicit step over the node window.
#include <algorithm>

#include "mesh/DabKernels.h"

namespace smudra {

namespace {

// One velocity pair per window node; a window is at most 40 × 40 nodes (brush size 150).
constexpr std::int32_t kMaxWindowNodes = 2048;

enum class Flow { Outward, Inward, CounterClockwise, Clockwise };

// Where a node lies along one axis of the window. At the window's edges the missing neighbour
// is extrapolated from inside the window (2·own − opposite); a window one node wide or high
// has no opposite either, and both neighbours are then taken equal to the node's own value.
enum class Edge { Only, First, Inner, Last };

template <Edge edge>
inline void neighbours(const float* at, std::ptrdiff_t step, float& before, float& after) {
    const float own = *at;
    if constexpr (edge == Edge::Only) {
        before = own;
        after = own;
    } else if constexpr (edge == Edge::First) {
        after = at[step];
        before = 2.0f * own - after;
    } else if constexpr (edge == Edge::Last) {
        before = at[-step];
        after = 2.0f * own - before;
    } else {
        before = at[-step];
        after = at[step];
    }
}

// One window row as the passes see it.
struct FlowRow {
    float* grid;                // node of window column 0
    const std::uint8_t* mask;   // mask byte of window column 0; one node is `spacing` bytes
    const float* weights;       // falloff entry of window column 0
    float (*velocity)[2];       // scratch pair of window column 0
    std::ptrdiff_t gridStride;  // floats per grid row
    std::int32_t tableSize;     // falloff entries per table row
    std::int32_t spacing;
    float s;
    float h;
};

// Pass 1 at one node: reads the grid only.
template <Flow flow, Edge column, Edge row>
inline void velocityAt(const FlowRow& k, std::int32_t t) {
    const float* weight = k.weights + t * k.spacing;
    const float w = *weight;
    const float m = static_cast<float>(k.mask[t * k.spacing]);
    const float strengthI = m * w * k.s * 0.2f;
    const float strengthQ = m * (1.0f - w) * k.s * 0.02f;

    float wl, wr, wu, wd;
    neighbours<column>(weight, 1, wl, wr);
    neighbours<row>(weight, k.tableSize, wu, wd);
    const float ex = wr - wl;  // points up the falloff, towards the centre
    const float ey = wd - wu;
    float gx, gy;
    if constexpr (flow == Flow::Outward) {
        gx = strengthI * ex;
        gy = strengthI * ey;
    } else if constexpr (flow == Flow::Inward) {
        gx = -strengthI * ex;
        gy = -strengthI * ey;
    } else if constexpr (flow == Flow::CounterClockwise) {
        gx = strengthI * ey;
        gy = -strengthI * ex;
    } else {
        gx = -strengthI * ey;
        gy = strengthI * ex;
    }

    const float* node = k.grid + 2 * t;
    float lx, rx, ux, dx, ly, ry, uy, dy;
    neighbours<column>(node, 2, lx, rx);
    neighbours<row>(node, k.gridStride, ux, dx);
    neighbours<column>(node + 1, 2, ly, ry);
    neighbours<row>(node + 1, k.gridStride, uy, dy);
    // The mapping's difference quotients applied to (gx, gy); 2c is the distance between the
    // two neighbours' positions. Q pulls towards the neighbours' average, most strongly where
    // the brush weight is small.
    const float twoC = 2.0f * static_cast<float>(k.spacing);
    float* out = k.velocity[t];
    out[0] = strengthQ * ((lx + rx + ux + dx) / 4.0f - node[0]) + gx * (rx - lx + twoC) +
             gy * (dx - ux);
    out[1] = strengthQ * ((ly + ry + uy + dy) / 4.0f - node[1]) + gy * (dy - uy + twoC) +
             gx * (ry - ly);
}

// Pass 2 of the radial kernel at one node, in place: the left and upper neighbours already
// hold their new values. The freeze mask protects a node from this smoothing as from pass 1:
// a fully frozen node keeps its displacement, and a partly frozen one takes the smoothing
// scaled by its share of freedom m / 255 (exactly 1 for a free node). The velocity already
// carries the mask byte from pass 1.
template <Edge column, Edge row>
inline void smoothStepAt(const FlowRow& k, std::int32_t t) {
    const std::uint8_t m = k.mask[t * k.spacing];
    if (m == 0) return;
    const float p = 0.1f * k.weights[t * k.spacing] * (static_cast<float>(m) / 255.0f);
    float* node = k.grid + 2 * t;
    const float* v = k.velocity[t];
    float l, r, u, d;
    neighbours<column>(node, 2, l, r);
    neighbours<row>(node, k.gridStride, u, d);
    node[0] = node[0] + 0.51f * p * (d + r + u + l - 4.0f * node[0]) + k.h * v[0];
    neighbours<column>(node + 1, 2, l, r);
    neighbours<row>(node + 1, k.gridStride, u, d);
    node[1] = node[1] + 0.51f * p * (d + r + u + l - 4.0f * node[1]) + k.h * v[1];
}

template <Flow flow, Edge row>
void velocityRow(const FlowRow& k, std::int32_t wn) {
    if (wn == 1) {
        velocityAt<flow, Edge::Only, row>(k, 0);
        return;
    }
    velocityAt<flow, Edge::First, row>(k, 0);
    for (std::int32_t t = 1; t < wn - 1; ++t) velocityAt<flow, Edge::Inner, row>(k, t);
    velocityAt<flow, Edge::Last, row>(k, wn - 1);
}

template <Edge row>
void smoothRow(const FlowRow& k, std::int32_t wn) {
    if (wn == 1) {
        smoothStepAt<Edge::Only, row>(k, 0);
        return;
    }
    smoothStepAt<Edge::First, row>(k, 0);
    for (std::int32_t t = 1; t < wn - 1; ++t) smoothStepAt<Edge::Inner, row>(k, t);
    smoothStepAt<Edge::Last, row>(k, wn - 1);
}

Edge rowEdge(std::int32_t r, std::int32_t hn) {
    if (hn == 1) return Edge::Only;
    if (r == 0) return Edge::First;
    if (r == hn - 1) return Edge::Last;
    return Edge::Inner;
}

// The smallest rectangle holding the window nodes whose mask byte is not zero: the nodes the
// radial flows' second pass writes. Each side is searched inward and stops at its first free
// node, so a free mask costs four reads.
Rect unfrozenBounds(const MaskView& mask, const Rect& window) {
    const auto freeAt = [&](std::int32_t i, std::int32_t j) {
        return mask.row(j * kNodeSpacing)[i * kNodeSpacing] != 0;
    };
    const auto rowHasFree = [&](std::int32_t j) {
        for (std::int32_t i = window.x; i < window.right(); ++i)
            if (freeAt(i, j)) return true;
        return false;
    };
    std::int32_t top = window.y;
    while (top < window.bottom() && !rowHasFree(top)) ++top;
    if (top == window.bottom()) return Rect{};
    std::int32_t bottom = window.bottom() - 1;
    while (!rowHasFree(bottom)) --bottom;
    const auto columnHasFree = [&](std::int32_t i) {
        for (std::int32_t j = top; j <= bottom; ++j)
            if (freeAt(i, j)) return true;
        return false;
    };
    std::int32_t left = window.x;
    while (!columnHasFree(left)) ++left;
    std::int32_t right = window.right() - 1;
    while (!columnHasFree(right)) --right;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

// Pass 1 builds the velocities; pass 2 integrates them, with smoothing for the radial flows.
template <Flow flow>
Rect flowKernel(const NodeView& grid, const MaskView& mask, const WeightView& weights,
                const Rect& window, float s) {
    const std::int32_t wn = window.width;
    const std::int32_t hn = window.height;
    if (wn <= 0 || hn <= 0) return Rect{};
    if (window.x < 0 || window.y < 0 || window.x + wn > grid.width - 1 ||
        window.y + hn > grid.height - 1 || wn * hn > kMaxWindowNodes)
        return Rect{};

    constexpr std::int32_t c = kNodeSpacing;
    const std::int32_t d = weights.tableSize;
    float velocity[kMaxWindowNodes][2];
    const auto rowOf = [&](std::int32_t r) {
        const std::int32_t j = window.y + r;
        FlowRow k;
        k.gridStride = grid.rowFloats();
        k.grid = grid.node(window.x, j);
        k.mask = mask.row(j * c) + window.x * c;
        k.weights = weights.first + r * c * d;
        k.velocity = velocity + r * wn;
        k.tableSize = d;
        k.spacing = c;
        k.s = s;
        k.h = static_cast<float>(d * d) * 0.00005f * 0.05f;
        return k;
    };

    for (std::int32_t r = 0; r < hn; ++r) {
        const FlowRow k = rowOf(r);
        switch (rowEdge(r, hn)) {
            case Edge::Only: velocityRow<flow, Edge::Only>(k, wn); break;
            case Edge::First: velocityRow<flow, Edge::First>(k, wn); break;
            case Edge::Inner: velocityRow<flow, Edge::Inner>(k, wn); break;
            case Edge::Last: velocityRow<flow, Edge::Last>(k, wn); break;
        }
    }

    for (std::int32_t r = 0; r < hn; ++r) {
        const FlowRow k = rowOf(r);
        if constexpr (flow == Flow::Outward || flow == Flow::Inward) {
            switch (rowEdge(r, hn)) {
                case Edge::Only: smoothRow<Edge::Only>(k, wn); break;
                case Edge::First: smoothRow<Edge::First>(k, wn); break;
                case Edge::Inner: smoothRow<Edge::Inner>(k, wn); break;
                case Edge::Last: smoothRow<Edge::Last>(k, wn); break;
            }
        } else {
            for (std::int32_t t = 0; t < wn; ++t) {
                k.grid[2 * t] += k.h * k.velocity[t][0];
                k.grid[2 * t + 1] += k.h * k.velocity[t][1];
            }
        }
    }
    if constexpr (flow == Flow::Outward || flow == Flow::Inward)
        return mask.allFree ? window : unfrozenBounds(mask, window);
    else
        return window;
}

}  // namespace

Rect radialKernel(const NodeView& grid, const MaskView& mask, const WeightView& weights,
                  const Rect& window, float strength, bool outward) {
    return outward ? flowKernel<Flow::Outward>(grid, mask, weights, window, strength)
                   : flowKernel<Flow::Inward>(grid, mask, weights, window, strength);
}

Rect twirlKernel(const NodeView& grid, const MaskView& mask, const WeightView& weights,
                 const Rect& window, float strength, bool counterClockwise) {
    return counterClockwise
               ? flowKernel<Flow::CounterClockwise>(grid, mask, weights, window, strength)
               : flowKernel<Flow::Clockwise>(grid, mask, weights, window, strength);
}

}  // namespace smudra
