// The revert brush kernel: pulls every displacement under the brush towards rest, three times
// per dab, in proportion to freedom, brush weight and strength.
#include "mesh/Mesh.h"
#include "mesh/reconstruct/NodeGrid.h"

namespace smudra {

using namespace reconstruct;

namespace {
constexpr int kRevertPasses = 3;
// At m = 255 and w = 1 one pass keeps 1 − 0.298·s of a displacement.
constexpr float kRevertRate = 0.00117f;
// From this strength on the brush puts nodes back to rest at once.
constexpr float kJumpStrength = 0.99f;
}  // namespace

void Mesh::revertKernel(std::int32_t cursor, const Rect& window, float s, float, float) {
    if (window.empty()) return;
    const NodeGrid nodes(*this);
    const WindowWeights weights(*brush, cursor);

    for (int pass = 0; pass < kRevertPasses; ++pass) {
        for (std::int32_t r = 0; r < window.height; ++r) {
            const std::int32_t j = window.y + r;
            for (std::int32_t t = 0; t < window.width; ++t) {
                const std::int32_t i = window.x + t;
                const std::uint8_t m = nodes.maskAt(i, j);
                if (m < kRelaxThreshold) continue;
                const float k = static_cast<float>(m) * weights.at(t, r) * s * kRevertRate;
                if (k == 0.0f) continue;
                float* u = nodes.node(i, j);
                if (s >= kJumpStrength) {
                    u[0] = 0.0f;
                    u[1] = 0.0f;
                } else {
                    u[0] = u[0] - k * u[0];
                    u[1] = u[1] - k * u[1];
                }
            }
        }
    }
}

}  // namespace smudra
