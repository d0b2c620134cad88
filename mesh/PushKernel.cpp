// The push kernel behind warp, shift pixels and reflection: semi-Lagrangian advection of the
// displacement field along the step's motion, in place.
#include <algorithm>
#include <cmath>

#include "mesh/DabKernels.h"

namespace smudra {

namespace {

// The bounds of the nodes written so far, in grid columns and rows.
struct WrittenBounds {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = -1;  // inclusive; right < left while nothing is written
    std::int32_t bottom = -1;

    void include(std::int32_t i0, std::int32_t i1, std::int32_t j) {
        if (right < left) {
            left = i0;
            right = i1;
            top = j;
            bottom = j;
            return;
        }
        left = std::min(left, i0);
        right = std::max(right, i1);
        top = std::min(top, j);
        bottom = std::max(bottom, j);
    }
    Rect rect() const {
        return right < left ? Rect{} : Rect{left, top, right - left + 1, bottom - top + 1};
    }
};

}  // namespace

Rect pushKernel(const NodeView& grid, const MaskView& mask, const WeightView& weights,
                const Rect& window, float strength, float vx, float vy) {
    if (vx == 0.0f && vy == 0.0f) return Rect{};
    const std::int32_t wn = window.width;
    const std::int32_t hn = window.height;
    if (wn <= 0 || hn <= 0) return Rect{};
    // The dab never hands over a window touching the last column or row; the sweep against
    // the motion reaches exactly one node beyond the window on the upstream side.
    if (window.x < 0 || window.y < 0 || window.x + wn > grid.width - 1 ||
        window.y + hn > grid.height - 1)
        return Rect{};

    constexpr std::int32_t spacing = kNodeSpacing;
    const float c = static_cast<float>(spacing);
    // One mask byte moves a node by at most 1/255 of a cell: 1 / (255 · spacing).
    const float maskFactor = 1.0f / (255.0f * c);
    // Reflection passes a negative strength: it samples twice as far (C = 2c), at double
    // strength capped at 1.
    float k;
    float reach;
    if (strength >= 0.0f) {
        k = strength;
        reach = c;
    } else {
        k = -2.0f * strength;
        if (k > 1.0f) k = 1.0f;
        reach = 2.0f * c;
    }

    // Sweep against the motion so every upstream neighbour is still unchanged when it is
    // read; a sweep from the far side visits the nodes one further on and reads their weights
    // one window column (row) back.
    const bool leftToRight = vx <= 0.0f;
    const bool topToBottom = vy <= 0.0f;
    const std::int32_t stepX = leftToRight ? 1 : -1;  // direction of the sweep
    const std::int32_t stepY = topToBottom ? 1 : -1;
    const std::int32_t upX = leftToRight ? 1 : -1;  // upstream neighbour offset
    const std::int32_t upY = topToBottom ? 1 : -1;
    const float ex = leftToRight ? reach : -reach;
    const float ey = topToBottom ? reach : -reach;
    const std::int32_t firstColumn = leftToRight ? window.x : window.x + wn;
    const std::int32_t firstRow = topToBottom ? window.y : window.y + hn;

    // At most one cell per dab; shortening keeps the direction.
    float ax = std::fabs(vx);
    float ay = std::fabs(vy);
    if (ax > c) {
        ay = ay * c / ax;
        ax = c;
    }
    if (ay > c) {
        ax = ax * c / ay;
        ay = c;
    }
    const float qx = ax * maskFactor;
    const float qy = ay * maskFactor;

    const std::int32_t d = weights.tableSize;
    const std::ptrdiff_t rowStride = grid.rowFloats();
    const float twoK = 2.0f * k;
    const bool copyRows = window.y == 0 || window.y + hn + 1 == grid.height;
    const bool copyColumns = window.x == 0 || window.x + wn + 1 == grid.width;
    WrittenBounds written;

    for (std::int32_t rowIndex = 0; rowIndex < hn; ++rowIndex) {
        const std::int32_t j = firstRow + rowIndex * stepY;
        const std::int32_t weightRow = topToBottom ? j - window.y : j - window.y - 1;
        const float* rowWeights = weights.first + weightRow * spacing * d;
        const std::uint8_t* maskRow = mask.row(std::min(j * spacing, mask.height - 1));
        float* gridRow = grid.nodes + static_cast<std::ptrdiff_t>(j) * rowStride;
        const bool lastRow = rowIndex == hn - 1;
        // First and last column index of the row written, in sweep order; -1 while none.
        std::int32_t firstWritten = -1;
        std::int32_t lastWritten = -1;
        bool copiedBeside = false;
        for (std::int32_t columnIndex = 0; columnIndex < wn; ++columnIndex) {
            const std::int32_t i = firstColumn + columnIndex * stepX;
            const std::int32_t weightColumn = leftToRight ? i - window.x : i - window.x - 1;
            const float w = rowWeights[weightColumn * spacing];
            const float m = static_cast<float>(maskRow[std::min(i * spacing, mask.width - 1)]);
            float p = m * w * twoK;
            if (p > 255.0f)
                p = 255.0f;
            else if (p == 0.0f)
                continue;
            const float fx = p * qx;
            const float fy = p * qy;

            float* node = gridRow + 2 * i;
            float* b = node + 2 * upX;              // upstream in x
            float* v = node + upY * rowStride;      // upstream in y
            float* g = v + 2 * upX;                 // upstream in both
            const float w00 = (1.0f - fx) * (1.0f - fy);
            const float w10 = fx * (1.0f - fy);
            const float w01 = (1.0f - fx) * fy;
            const float w11 = fx * fy;
            const float newDx = w00 * node[0] + w10 * (b[0] + ex) + w01 * v[0] + w11 * (g[0] + ex);
            const float newDy = w00 * node[1] + w10 * b[1] + w01 * (v[1] + ey) + w11 * (g[1] + ey);
            node[0] = newDx;
            node[1] = newDy;
            if (firstWritten < 0) firstWritten = columnIndex;
            lastWritten = columnIndex;

            // At the grid's edge the node beyond the last swept row or column would keep a
            // stale displacement and tear the picture; it follows where the push is strong.
            if (lastRow && p > 64.0f && copyRows) {
                v[0] = newDx;
                v[1] = newDy;
                written.include(i, i, j + upY);
            }
            if (columnIndex == wn - 1 && p > 64.0f && copyColumns) {
                b[0] = newDx;
                b[1] = newDy;
                copiedBeside = true;
            }
        }
        if (firstWritten >= 0) {
            const std::int32_t i0 = firstColumn + firstWritten * stepX;
            const std::int32_t i1 = firstColumn + lastWritten * stepX;
            written.include(std::min(i0, i1), std::max(i0, i1), j);
        }
        if (copiedBeside) {
            const std::int32_t beside = firstColumn + (wn - 1) * stepX + upX;
            written.include(beside, beside, j);
        }
    }
    return written.rect();
}

}  // namespace smudra
