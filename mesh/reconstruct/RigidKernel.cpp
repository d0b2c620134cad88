// The rigid brush kernel: pulls the mesh under the brush towards a rotation with uniform
// scale, sweeping the window in the direction of the stroke's motion, then smooths it.
#include <cassert>

#include "mesh/Mesh.h"
#include "mesh/reconstruct/NodeGrid.h"
#include "mesh/reconstruct/RigidNode.h"

namespace smudra {

using namespace reconstruct;

namespace {
constexpr int kRigidPasses = 14;
constexpr float kMinWeight = 0.1f;
}  // namespace

void Mesh::rigidKernel(std::int32_t cursor, const Rect& window, float s, float vx, float vy) {
    if (window.empty()) return;
    assert(window.x >= 1 && window.y >= 1 && window.right() <= gridWidth - 1 &&
           window.bottom() <= gridHeight - 1 && "the window must be inset by one node");
    const NodeGrid nodes(*this);
    const WindowWeights weights(*brush, cursor);
    const std::ptrdiff_t row = nodes.rowFloats();
    const float r = s + 0.15f;

    // The sweep runs with the motion, and each node differences towards the neighbour the
    // sweep has already visited. A pointer at rest uses central differences. A step with one
    // zero component counts that component as positive, so a purely horizontal or vertical
    // stroke reconstructs like its neighbours rather than not at all.
    const bool atRest = vx == 0.0f && vy == 0.0f;
    const bool forwardX = atRest || vx >= 0.0f;
    const bool forwardY = atRest || vy >= 0.0f;
    const Side xSide = atRest ? Side::Central : forwardX ? Side::Before : Side::After;
    const Side ySide = atRest ? Side::Central : forwardY ? Side::Before : Side::After;

    for (int pass = 0; pass < kRigidPasses; ++pass) {
        for (std::int32_t rr = 0; rr < window.height; ++rr) {
            const std::int32_t r0 = forwardY ? rr : window.height - 1 - rr;
            const std::int32_t j = window.y + r0;
            for (std::int32_t tt = 0; tt < window.width; ++tt) {
                const std::int32_t t = forwardX ? tt : window.width - 1 - tt;
                const std::int32_t i = window.x + t;
                const std::uint8_t m = nodes.maskAt(i, j);
                if (m < kRelaxThreshold || !(weights.at(t, r0) > kMinWeight)) continue;
                float* u = nodes.node(i, j);
                if (m > kRigidThreshold) rigidityStep(u, row, xSide, ySide, r);
                rigidSmoothing(u, row);
            }
        }
    }
}

}  // namespace smudra
