// The two steps of the rigid relaxation at one node, shared by the brush kernel and the
// whole-mesh pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/reconstruct/Stencils.h"

namespace smudra::reconstruct {

// Which neighbour a difference quotient is taken towards: the one before the node (left or
// above), the one after it (right or below), or both (central, doubled).
enum class Side { Before, After, Central };

// Mask bytes above this value take the rigidity step as well as the smoothing.
inline constexpr std::uint8_t kRigidThreshold = 250;

// Rigidity step with factor r: a + b and e + f vanish for a rotation with a uniform scale, so
// the step pulls the local map towards one. `u` points at the node's dx; `row` is the grid's
// row length in floats.
inline void rigidityStep(float* u, std::ptrdiff_t row, Side xSide, Side ySide, float r) {
    const float* left = u - 2;
    const float* right = u + 2;
    const float* up = u - row;
    const float* down = u + row;
    float a, e;
    switch (xSide) {
        case Side::Before: a = u[0] - left[0]; e = left[1] - u[1]; break;
        case Side::After: a = right[0] - u[0]; e = u[1] - right[1]; break;
        default: a = right[0] - left[0]; e = left[1] - right[1]; break;
    }
    float b;
    switch (ySide) {
        case Side::Before: b = up[1] - u[1]; break;
        case Side::After: b = u[1] - down[1]; break;
        default: b = up[1] - down[1]; break;
    }
    u[0] = u[0] + r * (a + b);
    float f;  // from the dx just written
    switch (ySide) {
        case Side::Before: f = up[0] - u[0]; break;
        case Side::After: f = u[0] - down[0]; break;
        default: f = up[0] - down[0]; break;
    }
    u[1] = u[1] + r * (f + e);
}

// Smoothing step: 0.3 of the 5-node Laplacian, dx first, each from the current neighbours.
inline void rigidSmoothing(float* u, std::ptrdiff_t row) {
    u[0] = u[0] + 0.3f * (neighbourSum(u, row) - 4.0f * u[0]);
    u[1] = u[1] + 0.3f * (neighbourSum(u + 1, row) - 4.0f * u[1]);
}

}  // namespace smudra::reconstruct
