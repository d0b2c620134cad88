// The stiff, smooth and loose brush kernels: a fixed number of in-place relaxation passes of a
// polyharmonic stencil (harmonic, biharmonic, 4-harmonic), each node weighted by its brush
// weight, the strength and a cap that keeps the explicit passes stable.
#include <algorithm>
#include <cassert>

#include "mesh/Mesh.h"
#include "mesh/reconstruct/NodeGrid.h"
#include "mesh/reconstruct/RelaxSweep.h"
#include "mesh/reconstruct/Stencils.h"

namespace smudra {

using namespace reconstruct;

namespace {

constexpr int kStiffPasses = 10;
constexpr int kSmoothPasses = 20;
constexpr int kLoosePasses = 100;

// Nodes at most this heavy in the brush are left alone by the relaxing kernels.
constexpr float kMinWeight = 0.1f;

// Factors of the dab's window nodes: k = coefficient · s · w, capped, for nodes free enough
// (m ≥ 128) and heavy enough (w > 0.1) in the brush.
struct DabFactors {
    const NodeGrid& grid;
    const WindowWeights& weights;
    const Rect& window;
    float coefficient;
    float cap;
    float s;

    void operator()(std::int32_t j, std::int32_t first, std::int32_t count, RunFactors& run) const {
        const std::int32_t r = j - window.y;
        for (std::int32_t t = 0; t < count; ++t) {
            const std::int32_t i = first + t;
            const float w = weights.at(i - window.x, r);
            const bool active = grid.maskAt(i, j) >= kRelaxThreshold && w > kMinWeight;
            float k = coefficient * s * w;
            if (k > cap) k = cap;
            run.active[t] = active;
            run.factor[t] = k;
        }
    }
};

}  // namespace

void Mesh::stiffKernel(std::int32_t cursor, const Rect& window, float s, float, float) {
    if (window.empty()) return;
    assert(window.x >= 1 && window.y >= 1 && window.right() <= gridWidth - 1 &&
           window.bottom() <= gridHeight - 1 && "the window must be inset by one node");
    const NodeGrid nodes(*this);
    const WindowWeights weights(*brush, cursor);
    const std::ptrdiff_t row = nodes.rowFloats();

    for (int pass = 0; pass < kStiffPasses; ++pass) {
        for (std::int32_t r = 0; r < window.height; ++r) {
            const std::int32_t j = window.y + r;
            for (std::int32_t t = 0; t < window.width; ++t) {
                const std::int32_t i = window.x + t;
                const float w = weights.at(t, r);
                if (nodes.maskAt(i, j) < kRelaxThreshold || !(w > kMinWeight)) continue;
                // The update is kept in its three-term form, 0.51·k′·(sum − 4u) + k′·u +
                // (1 − k′)·u, whose rounding differs from u + 0.51·k′·(sum − 4u).
                const float kPrime = s * w;
                float* u = nodes.node(i, j);
                for (int c = 0; c < 2; ++c) {
                    const float laplacian = neighbourSum(u + c, row) - 4.0f * u[c];
                    u[c] = (0.51f * kPrime * laplacian + kPrime * u[c]) + (1.0f - kPrime) * u[c];
                }
            }
        }
    }
}

void Mesh::smoothKernel(std::int32_t cursor, const Rect& window, float s, float, float) {
    if (window.empty()) return;
    const NodeGrid nodes(*this);
    const WindowWeights weights(*brush, cursor);
    const DabFactors factors{nodes, weights, window, 0.2f, 0.092f, s};
    for (int pass = 0; pass < kSmoothPasses; ++pass) {
        relaxSweep<SmoothStencil>(nodes, window, factors);
    }
}

void Mesh::looseKernel(std::int32_t cursor, const Rect& window, float s, float, float) {
    if (window.empty()) return;
    const NodeGrid nodes(*this);
    const WindowWeights weights(*brush, cursor);
    const DabFactors factors{nodes, weights, window, 0.06f, 0.00292f, s};
    for (int pass = 0; pass < kLoosePasses; ++pass) {
        relaxSweep<LooseStencil>(nodes, window, factors);
    }
}

}  // namespace smudra
