// The radial (bloat, pucker) and twirl kernels: a velocity field from the gradient of the
// brush falloff, integrated with one explicit step over the node window.
#include <algorithm>

#include "mesh/Mesh.h"

namespace smudra {

namespace {

// One velocity pair per window node; a window is at most 40 × 40 nodes (brush size 150).
constexpr std::int32_t kMaxWindowNodes = 2048;

enum class Flow { Outward, Inward, CounterClockwise, Clockwise };

// The four neighbours of a window node. At the window's edges the missing side is
// extrapolated from inside the window (2·own − opposite); a window one node wide or high has
// no opposite either, and both sides are then taken equal to the node's own value.
struct Neighbours {
    float l, r, u, d;
};

inline Neighbours around(const float* at, std::int32_t t, std::int32_t wn, std::int32_t r,
                         std::int32_t hn, std::ptrdiff_t stepX, std::ptrdiff_t stepY) {
    const float own = *at;
    Neighbours n;
    if (wn == 1) {
        n.l = own;
        n.r = own;
    } else if (t == 0) {
        n.r = at[stepX];
        n.l = 2.0f * own - n.r;
    } else if (t == wn - 1) {
        n.l = at[-stepX];
        n.r = 2.0f * own - n.l;
    } else {
        n.l = at[-stepX];
        n.r = at[stepX];
    }
    if (hn == 1) {
        n.u = own;
        n.d = own;
    } else if (r == 0) {
        n.d = at[stepY];
        n.u = 2.0f * own - n.d;
    } else if (r == hn - 1) {
        n.u = at[-stepY];
        n.d = 2.0f * own - n.u;
    } else {
        n.u = at[-stepY];
        n.d = at[stepY];
    }
    return n;
}

// Pass 1 builds the velocities; pass 2 integrates them, with smoothing for the radial flows.
void flowKernel(Mesh& mesh, std::int32_t cursor, const Rect& window, float s, Flow flow) {
    const std::int32_t wn = window.width;
    const std::int32_t hn = window.height;
    if (wn <= 0 || hn <= 0) return;
    if (window.x < 0 || window.y < 0 || window.x + wn > mesh.gridWidth - 1 ||
        window.y + hn > mesh.gridHeight - 1 || wn * hn > kMaxWindowNodes)
        return;

    const std::int32_t c = mesh.spacing;
    const float twoC = 2.0f * static_cast<float>(c);
    const std::int32_t d = mesh.brush->tableSize();
    const float* falloff = mesh.brush->falloff;
    const float h = static_cast<float>(d * d) * 0.00005f * 0.05f;
    const std::ptrdiff_t rowStride = 2 * static_cast<std::ptrdiff_t>(mesh.gridWidth);
    float velocity[kMaxWindowNodes][2];

    // Pass 1 reads the grid only.
    for (std::int32_t r = 0; r < hn; ++r) {
        const std::int32_t j = window.y + r;
        const std::uint8_t* maskRow = mesh.freezeMask->row(j * c);
        float* gridRow = mesh.grid + j * rowStride;
        for (std::int32_t t = 0; t < wn; ++t) {
            const std::int32_t i = window.x + t;
            const float* weight = falloff + cursor + r * c * d + t * c;
            const float w = *weight;
            const float m = static_cast<float>(maskRow[i * c]);
            const float strengthI = m * w * s * 0.2f;
            const float strengthQ = m * (1.0f - w) * s * 0.02f;

            const Neighbours wt = around(weight, t, wn, r, hn, 1, d);
            const float ex = wt.r - wt.l;  // points up the falloff, towards the centre
            const float ey = wt.d - wt.u;
            float gx = 0.0f;
            float gy = 0.0f;
            switch (flow) {
                case Flow::Outward: gx = strengthI * ex; gy = strengthI * ey; break;
                case Flow::Inward: gx = -strengthI * ex; gy = -strengthI * ey; break;
                case Flow::CounterClockwise: gx = strengthI * ey; gy = -strengthI * ex; break;
                case Flow::Clockwise: gx = -strengthI * ey; gy = strengthI * ex; break;
            }

            const float* node = gridRow + 2 * i;
            const Neighbours nx = around(node, t, wn, r, hn, 2, rowStride);
            const Neighbours ny = around(node + 1, t, wn, r, hn, 2, rowStride);
            // The mapping's difference quotients applied to (gx, gy), plus a pull towards
            // the neighbours' average that is strongest where the brush weight is small.
            float* out = velocity[r * wn + t];
            out[0] = strengthQ * ((nx.l + nx.r + nx.u + nx.d) / 4.0f - node[0]) +
                     gx * (nx.r - nx.l + twoC) + gy * (nx.d - nx.u);
            out[1] = strengthQ * ((ny.l + ny.r + ny.u + ny.d) / 4.0f - node[1]) +
                     gy * (ny.d - ny.u + twoC) + gx * (ny.r - ny.l);
        }
    }

    // Pass 2 in place: left and upper neighbours already hold their new values.
    const bool radial = flow == Flow::Outward || flow == Flow::Inward;
    for (std::int32_t r = 0; r < hn; ++r) {
        const std::int32_t j = window.y + r;
        float* gridRow = mesh.grid + j * rowStride;
        for (std::int32_t t = 0; t < wn; ++t) {
            float* node = gridRow + 2 * (window.x + t);
            const float* v = velocity[r * wn + t];
            if (radial) {
                // Smoothing weighted by the brush only; the freeze mask does not enter it.
                const float p = 0.1f * falloff[cursor + r * c * d + t * c];
                const Neighbours nx = around(node, t, wn, r, hn, 2, rowStride);
                node[0] = node[0] + 0.51f * p * (nx.d + nx.r + nx.u + nx.l - 4.0f * node[0]) +
                          h * v[0];
                const Neighbours ny = around(node + 1, t, wn, r, hn, 2, rowStride);
                node[1] = node[1] + 0.51f * p * (ny.d + ny.r + ny.u + ny.l - 4.0f * node[1]) +
                          h * v[1];
            } else {
                node[0] += h * v[0];
                node[1] += h * v[1];
            }
        }
    }
}

}  // namespace

void Mesh::radialKernel(std::int32_t cursor, const Rect& window, float s, bool outward) {
    flowKernel(*this, cursor, window, s, outward ? Flow::Outward : Flow::Inward);
}

void Mesh::twirlKernel(std::int32_t cursor, const Rect& window, float s, bool counterClockwise) {
    flowKernel(*this, cursor, window, s,
               counterClockwise ? Flow::CounterClockwise : Flow::Clockwise);
}

}  // namespace smudra
