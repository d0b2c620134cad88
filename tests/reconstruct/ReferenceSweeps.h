// Plain, node-by-node sweeps of the relaxations: rows top to bottom, columns left to right,
// each node evaluating its stencil expression in place. The kernels' restructured sweeps must
// give these results bit for bit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "mesh/Mesh.h"
#include "mesh/reconstruct/Stencils.h"
#include "tests/reconstruct/MeshFixture.h"

namespace smudra::testing {

using StencilFunction = float (*)(const float*, std::ptrdiff_t);

// One whole-mesh iteration of u + factor · stencil(u) over the nodes `margin` away from the
// border, for nodes with m ≥ 128.
inline void plainWholeIteration(Mesh& mesh, std::int32_t margin, float factor,
                                StencilFunction stencil) {
    const std::ptrdiff_t row = 2 * mesh.gridWidth;
    for (int j = margin; j < mesh.gridHeight - margin; ++j)
        for (int i = margin; i < mesh.gridWidth - margin; ++i) {
            if (mesh.nodeMask(i, j) < 128) continue;
            float* u = nodeOf(mesh, i, j);
            u[0] = u[0] + factor * stencil(u, row);
            u[1] = u[1] + factor * stencil(u + 1, row);
        }
}

inline float laplacian(const float* u, std::ptrdiff_t row) {
    return reconstruct::neighbourSum(u, row) - 4.0f * u[0];
}

inline void plainStiffIteration(Mesh& mesh) { plainWholeIteration(mesh, 1, 0.408f, laplacian); }
inline void plainSmoothIteration(Mesh& mesh) {
    plainWholeIteration(mesh, 2, 0.092f, reconstruct::smoothStencil);
}
inline void plainLooseIteration(Mesh& mesh) {
    plainWholeIteration(mesh, 4, 0.00292f, reconstruct::looseStencil);
}

// One dab pass of u + min(coefficient · s · w, cap) · stencil(u) over a window, for nodes with
// m ≥ 128 and w > 0.1.
inline void plainDabPass(Mesh& mesh, std::int32_t cursor, const Rect& window, float s,
                         float coefficient, float cap, StencilFunction stencil) {
    const std::ptrdiff_t row = 2 * mesh.gridWidth;
    const std::int32_t d = mesh.brush->builtTableSize;
    for (int r = 0; r < window.height; ++r)
        for (int t = 0; t < window.width; ++t) {
            const int i = window.x + t;
            const int j = window.y + r;
            const float w = mesh.brush->falloff[cursor + r * 4 * d + t * 4];
            if (mesh.nodeMask(i, j) < 128 || !(w > 0.1f)) continue;
            const float k = std::min(coefficient * s * w, cap);
            float* u = nodeOf(mesh, i, j);
            u[0] = u[0] + k * stencil(u, row);
            u[1] = u[1] + k * stencil(u + 1, row);
        }
}

}  // namespace smudra::testing
