// The anchored reconstruction: the mesh samples its local transform at the press point (the
// anchor), optionally reduces it to a translation or to a rotation with uniform scale, and the
// brush pulls the nodes under it towards the continuation of that transform.
#include <algorithm>
#include <cmath>

#include "mesh/Mesh.h"
#include "mesh/reconstruct/AnchorMath.h"
#include "mesh/reconstruct/NodeGrid.h"

namespace smudra {

using namespace reconstruct;

namespace {

constexpr int kAnchorPasses = 3;
// At m = 255 and w = 1 one pass moves a node 0.09945·s of the way to its target.
constexpr float kAnchorRate = 0.00039f;
constexpr float kJumpStrength = 0.99f;

// A node index from a position in node units, truncated toward zero and clamped into 0..n − 1.
std::int32_t clampedIndex(double position, std::int32_t n) {
    if (!(position > 0.0)) return 0;
    if (position >= static_cast<double>(n - 1)) return n - 1;
    return static_cast<std::int32_t>(position);
}

// The frame of node (i, j): its displacement and the differences towards its right neighbour
// and the node below. In the grid's last column or row that neighbour is clamped into the grid
// (the node itself), so the map there takes no difference along that axis.
void sampleFrameAt(const NodeGrid& nodes, std::int32_t i, std::int32_t j, AnchorFrame& frame) {
    const float* q = nodes.node(i, j);
    const float* right = nodes.node(std::min(i + 1, nodes.width - 1), j);
    const float* down = nodes.node(i, std::min(j + 1, nodes.height - 1));
    const float c = static_cast<float>(Mesh::kSpacing);
    frame.ox = q[0];
    frame.oy = q[1];
    frame.jxx = right[0] - q[0] + c;
    frame.jyx = right[1] - q[1];
    frame.jxy = down[0] - q[0];
    frame.jyy = down[1] - q[1] + c;
}

}  // namespace

void Mesh::sampleAnchor(double x, double y, double) {
    if (gridWidth <= 0 || gridHeight <= 0) return;
    const NodeGrid nodes(*this);
    const double u = x * 0.25;
    const double v = y * 0.25;
    sampleFrameAt(nodes, clampedIndex(u, gridWidth), clampedIndex(v, gridHeight), anchor);
    // The offset comes from the node at or up-left of the press; the target is anchored at the
    // exact press position.
    anchor.u = u;
    anchor.v = v;
}

void Mesh::anchorKernel(std::int32_t cursor, const Rect& window, float s, float, float,
                        AnchorProjection projection, bool sampleAtCentre) {
    // With Alt the anchor comes from the window's centre node; an empty window has none, and
    // the dab then leaves the anchor and the grid alone.
    if (sampleAtCentre && window.empty()) return;
    if (!sampleAtCentre) projectFrame(anchor, projection);

    if (!window.empty()) {
        const NodeGrid nodes(*this);
        const WindowWeights weights(*brush, cursor);
        const std::int32_t centreX = window.x + (window.width + 1) / 2;
        const std::int32_t centreY = window.y + (window.height + 1) / 2;

        for (int pass = 0; pass < kAnchorPasses; ++pass) {
            if (sampleAtCentre) {
                // The centre of a window one node wide or high lies just outside it; it is
                // still a grid node, since windows never hold the last column or row.
                sampleFrameAt(nodes, std::clamp(centreX, 0, gridWidth - 1),
                              std::clamp(centreY, 0, gridHeight - 1), anchor);
                anchor.u = static_cast<double>(centreX);
                anchor.v = static_cast<double>(centreY);
                projectFrame(anchor, projection);
            }
            const AnchorTarget target(anchor);
            for (std::int32_t r = 0; r < window.height; ++r) {
                const std::int32_t j = window.y + r;
                for (std::int32_t t = 0; t < window.width; ++t) {
                    const std::int32_t i = window.x + t;
                    // The mask enters only through k: no threshold at 128 here.
                    const float k = static_cast<float>(nodes.maskAt(i, j)) * weights.at(t, r) *
                                    s * kAnchorRate;
                    if (k == 0.0f) continue;
                    float* u = nodes.node(i, j);
                    float tx, ty;
                    target.at(i, j, tx, ty);
                    float nx = tx;
                    float ny = ty;
                    if (s < kJumpStrength) {
                        nx = u[0] + k * (tx - u[0]);
                        ny = u[1] + k * (ty - u[1]);
                    }
                    // The window holds the grid's first column and row; like the edge-follow
                    // rule on the last ones, the pull may bring them towards rest, never away.
                    if (onGridEdge(i, j) && furtherFromRest(nx, ny, u)) continue;
                    u[0] = nx;
                    u[1] = ny;
                }
            }
        }
    }
    sanitizeWindow(window);
}

}  // namespace smudra
