// Whole-mesh reconstruction: one pass of a method over every node it can reach, with fixed
// coefficients, the freeze mask protecting nodes as it does for the brush and the space bar
// polled so the user can stop a long command between iterations.
#include <algorithm>

#include "mesh/Mesh.h"
#include "mesh/reconstruct/NodeGrid.h"
#include "mesh/reconstruct/RelaxSweep.h"
#include "mesh/reconstruct/RigidNode.h"
#include "mesh/reconstruct/StiffSweep.h"
#include "mesh/reconstruct/WholeMesh.h"

namespace smudra {

using namespace reconstruct;

namespace reconstruct {

WholeMeshMethod wholeMeshMethod(std::int32_t code) {
    switch (code) {
        case ReconstructionCode::Revert: return {20, 1, 0};
        case ReconstructionCode::Rigid: return {30, 8, 1};
        case ReconstructionCode::Stiff: return {20, 10, 1};
        case ReconstructionCode::Smooth: return {30, 40, 2};
        case ReconstructionCode::Loose: return {20, 80, 4};
        default: return {};
    }
}

Rect wholeMeshRange(const WholeMeshMethod& method, std::int32_t gridWidth,
                    std::int32_t gridHeight) {
    const std::int32_t a = method.margin;
    return {a, a, std::max(0, gridWidth - 2 * a), std::max(0, gridHeight - 2 * a)};
}

}  // namespace reconstruct

namespace {

// At m = 255 one pass keeps 70.1 % of a displacement, at m = 128 85 %.
constexpr float kWholeRevertRate = 0.001171875f;
constexpr float kWholeSmoothFactor = 0.092f;
constexpr float kWholeLooseFactor = 0.00292f;
// The space bar is polled at every visited node of every 16th column.
constexpr std::int32_t kPollColumns = 16;

// The space-bar poll: one query for every visited node whose column index is 15 modulo 16,
// made as each row is completed. A pressed bar only takes effect once the iteration is
// complete, so the mesh is never left half-swept.
class SpacePoll {
public:
    SpacePoll(const MeshServices& services, const Rect& range)
        : services_(services),
          first_(range.x + (kPollColumns - 1 - range.x % kPollColumns) % kPollColumns),
          end_(range.right()) {}

    void operator()(std::int32_t) {
        for (std::int32_t i = first_; i < end_; i += kPollColumns)
            if (services_.isSpaceDown()) stop = true;
    }

    bool stop = false;

private:
    const MeshServices& services_;
    std::int32_t first_;
    std::int32_t end_;
};

void revertIteration(const NodeGrid& nodes, const Rect& range, SpacePoll& poll) {
    for (std::int32_t j = range.y; j < range.bottom(); ++j) {
        for (std::int32_t i = range.x; i < range.right(); ++i) {
            const std::uint8_t m = nodes.maskAt(i, j);
            if (m < kRelaxThreshold) continue;
            const float k = static_cast<float>(m) * kWholeRevertRate;
            float* u = nodes.node(i, j);
            u[0] = u[0] - k * u[0];
            u[1] = u[1] - k * u[1];
        }
        poll(j);
    }
}

// Rigid with central differences and rigidity factor 1, written out term by term.
void rigidIteration(const NodeGrid& nodes, const Rect& range, SpacePoll& poll) {
    const std::ptrdiff_t row = nodes.rowFloats();
    for (std::int32_t j = range.y; j < range.bottom(); ++j) {
        for (std::int32_t i = range.x; i < range.right(); ++i) {
            const std::uint8_t m = nodes.maskAt(i, j);
            if (m < kRelaxThreshold) continue;
            float* u = nodes.node(i, j);
            if (m > kRigidThreshold) {
                const float* left = u - 2;
                const float* right = u + 2;
                const float* up = u - row;
                const float* down = u + row;
                u[0] = (u[0] + (right[0] - left[0])) + (up[1] - down[1]);
                u[1] = (u[1] + (up[0] - down[0])) + (left[1] - right[1]);
            }
            rigidSmoothing(u, row);
        }
        poll(j);
    }
}

struct WholeFactors {
    const NodeGrid& grid;
    float factor;

    void operator()(std::int32_t j, std::int32_t first, std::int32_t count, RunFactors& run) const {
        for (std::int32_t t = 0; t < count; ++t) {
            run.active[t] = grid.maskAt(first + t, j) >= kRelaxThreshold;
            run.factor[t] = factor;
        }
    }
};

}  // namespace

bool Mesh::reconstructPass(std::int32_t code) {
    const WholeMeshMethod method = wholeMeshMethod(code);
    if (method.iterations == 0) return false;
    const NodeGrid nodes(*this);
    const Rect range = wholeMeshRange(method, gridWidth, gridHeight);

    SpacePoll poll(services(), range);
    for (std::int32_t iteration = 0; iteration < method.iterations && !poll.stop; ++iteration) {
        if (range.empty()) continue;
        switch (code) {
            case ReconstructionCode::Revert: revertIteration(nodes, range, poll); break;
            case ReconstructionCode::Rigid: rigidIteration(nodes, range, poll); break;
            case ReconstructionCode::Stiff: stiffIteration(nodes, range, poll); break;
            case ReconstructionCode::Smooth:
                relaxSweep<SmoothStencil>(nodes, range, WholeFactors{nodes, kWholeSmoothFactor},
                                          poll);
                break;
            default:
                relaxSweep<LooseStencil>(nodes, range, WholeFactors{nodes, kWholeLooseFactor},
                                         poll);
                break;
        }
    }

    dirtyNodes = {0, 0, gridWidth, gridHeight};
    if (code != ReconstructionCode::Revert) sanitizeWindow({0, 0, gridWidth, gridHeight});
    return poll.stop;
}

bool Mesh::supportsWholeMesh(std::int32_t methodIndex) {
    return wholeMeshMethod(reconstructionCode(methodIndex)).iterations > 0;
}

}  // namespace smudra
