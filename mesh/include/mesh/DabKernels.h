// The brushes' displacement and freeze kernels as free functions over plain views: the node
// grid, the freeze mask and the brush weights under a window. Each kernel reports what it
// wrote, so the caller decides what to guard, snapshot and redraw.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/Rect.h"

namespace smudra {

// Pixels between neighbouring nodes; the mask byte of node (i, j) is the one at pixel (4i, 4j).
inline constexpr std::int32_t kNodeSpacing = 4;

// The displacement grid: node (i, j) holds dx at index 2·(j·width + i) and dy right after it,
// so one row is 2·width floats. Displacements are in proxy pixels.
struct NodeView {
    float* nodes = nullptr;
    std::int32_t width = 0;   // node columns
    std::int32_t height = 0;  // node rows

    std::ptrdiff_t rowFloats() const { return 2 * static_cast<std::ptrdiff_t>(width); }
    float* node(std::int32_t i, std::int32_t j) const {
        return nodes + static_cast<std::ptrdiff_t>(j) * rowFloats() + 2 * i;
    }
};

// A byte per proxy pixel, row-major, `width` bytes a row (255 free, 0 fully frozen).
template <class Byte>
struct BasicMaskView {
    Byte* bytes = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // True only when every byte is 255 (the mask's own hint): a kernel need not look for
    // frozen nodes then.
    bool allFree = false;

    Byte* row(std::int32_t y) const { return bytes + static_cast<std::ptrdiff_t>(y) * width; }
    // The freeze byte of node (i, j). The grid's last column (row) lies one pixel beyond the
    // picture when its width (height) is a multiple of 4, so the pixel is clamped into the mask.
    std::uint8_t atNode(std::int32_t i, std::int32_t j) const {
        return row(std::min(j * kNodeSpacing, height - 1))[std::min(i * kNodeSpacing, width - 1)];
    }
};
using MaskView = BasicMaskView<const std::uint8_t>;  // read by the displacement kernels
using MaskPlane = BasicMaskView<std::uint8_t>;       // painted by freeze and thaw

// Brush weights out of the square falloff table: `first` is the weight under the window's
// first node (or pixel), one table row is `tableSize` weights. The weight of window node
// (t, r) is first[4·r·tableSize + 4·t], of window pixel (t, r) first[r·tableSize + t].
struct WeightView {
    const float* first = nullptr;
    std::int32_t tableSize = 0;
};

// What one dab changed, for the caller to snapshot and redraw.
struct DabChange {
    // Every node whose displacement the dab may have changed. For push, radial and twirl the
    // smallest rectangle holding every node the kernel wrote (a written node may keep its
    // value); for the reconstruction brushes their node window, widened to the grid's last
    // column or row where the edge follow-up reaches it. The guard after the kernel changes
    // only nodes out of range, and only a kernel puts a node out of range. Empty when no node
    // was written.
    Rect nodes;
    bool warped = false;       // a displacement brush ran: the mesh now counts as warped
    bool maskChanged = false;  // some freeze byte took a new value
    bool missed = false;       // the footprint missed the picture and nothing ran
};

// What one freeze or thaw kernel did to the mask.
struct MaskChange {
    bool changed = false;  // some byte took a new value
    // The brush moved some byte before the base limit applied: a hand edit of the mask even
    // where the limit put the byte back.
    bool brushed = false;
    bool differsFromBase = false;  // freeze: some byte it wrote differs from the base mask
};

// The displacement kernels answer the smallest node rectangle holding every node they wrote
// (empty when none).
//
// Push (warp, shift pixels, reflection): semi-Lagrangian advection of the displacements along
// the motion (vx, vy), in place. `strength` in 0…1; a negative strength reflects: it samples
// twice as far at double strength, capped at 1. The window must keep clear of the grid's last
// column and row (the sweep reads one node beyond it); otherwise nothing is written. Where the
// window reaches the grid's first or last-but-one column (row), strongly pushed nodes copy
// onto the node beyond it, so the change may reach one node outside the window.
Rect pushKernel(const NodeView& grid, const MaskView& mask, const WeightView& weights,
                const Rect& window, float strength, float vx, float vy);

// Bloat (outward) and pucker: a velocity field from the falloff's gradient, integrated in one
// explicit step with smoothing; nodes with a zero mask byte keep their value. Same window
// rule as the push, and at most 2048 window nodes.
Rect radialKernel(const NodeView& grid, const MaskView& mask, const WeightView& weights,
                  const Rect& window, float strength, bool outward);

// Twirl: the falloff's gradient turned a quarter, integrated in one explicit step without
// smoothing; every window node is written. Same window rules as the radial kernel.
Rect twirlKernel(const NodeView& grid, const MaskView& mask, const WeightView& weights,
                 const Rect& window, float strength, bool counterClockwise);

// Freeze: lowers each mask byte of the pixel window by (255·strength + 1)·weight, truncated,
// never below 0. `base` is read to tell whether the result still equals it.
MaskChange freezeKernel(const MaskPlane& mask, const MaskView& base, const WeightView& weights,
                        const Rect& pixels, float strength);

// Thaw: raises each byte by the same amount, never above 255 nor above the base mask's byte.
MaskChange thawKernel(const MaskPlane& mask, const MaskView& base, const WeightView& weights,
                      const Rect& pixels, float strength);

}  // namespace smudra
