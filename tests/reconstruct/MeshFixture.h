// A small mesh built through the mesh's own geometry set-up, with helpers to lay displacement
// fields and freeze bytes on its nodes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/Mesh.h"

namespace smudra::testing {

// Services whose space bar goes down after a given number of queries (never when negative),
// with a settable Alt state and reconstruction method.
class ScriptedServices : public MeshServices {
public:
    bool isSpaceDown() const override {
        ++spaceQueries;
        return spaceAfter >= 0 && spaceQueries > spaceAfter;
    }
    bool isAltDown() const override { return alt; }
    std::int32_t reconstructionIndex() const override { return methodIndex; }

    mutable std::int64_t spaceQueries = 0;
    std::int64_t spaceAfter = -1;
    bool alt = false;
    std::int32_t methodIndex = 2;
};

struct MeshReleaser {
    void operator()(Mesh* mesh) const { mesh->release(); }
};
using MeshPtr = std::unique_ptr<Mesh, MeshReleaser>;

// A mesh for a proxy of width × height pixels with a brush of the given size.
inline MeshPtr makeMesh(MeshServices& services, std::int32_t width, std::int32_t height,
                        std::int32_t brushSize = 64) {
    MeshPtr mesh(new Mesh(&services));
    ProxyGeometry proxy;
    proxy.width = width;
    proxy.height = height;
    proxy.imageRect = {0, 0, width, height};
    mesh->setupGeometry(proxy);
    mesh->createBrush(brushSize, 50);
    return mesh;
}

inline float* nodeOf(Mesh& mesh, std::int32_t i, std::int32_t j) {
    return mesh.grid + 2 * (static_cast<std::ptrdiff_t>(j) * mesh.gridWidth + i);
}

inline void setNodeMask(Mesh& mesh, std::int32_t i, std::int32_t j, std::uint8_t m) {
    Mask& mask = *mesh.freezeMask;
    mask.row(std::min(4 * j, mask.height - 1))[std::min(4 * i, mask.width - 1)] = m;
    mask.allFree = 0;
}

// Lays (dx, dy) = field(i, j) on every node.
inline void fillField(Mesh& mesh, const std::function<void(int, int, float&, float&)>& field) {
    for (int j = 0; j < mesh.gridHeight; ++j)
        for (int i = 0; i < mesh.gridWidth; ++i) {
            float* u = nodeOf(mesh, i, j);
            field(i, j, u[0], u[1]);
        }
}

// Random displacements in [-amplitude, amplitude], reproducible from the seed.
inline void fillRandom(Mesh& mesh, unsigned seed, float amplitude = 6.0f) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-amplitude, amplitude);
    fillField(mesh, [&](int, int, float& dx, float& dy) {
        dx = value(random);
        dy = value(random);
    });
}

// Freezes about a third of the nodes, with bytes on both sides of the thresholds.
inline void freezeRandomly(Mesh& mesh, unsigned seed) {
    static const std::uint8_t bytes[] = {0, 60, 127, 128, 200, 250, 251, 255, 255, 255};
    std::mt19937 random(seed);
    for (int j = 0; j < mesh.gridHeight; ++j)
        for (int i = 0; i < mesh.gridWidth; ++i)
            setNodeMask(mesh, i, j, bytes[random() % 10]);
}

inline std::vector<float> gridCopy(const Mesh& mesh) {
    return std::vector<float>(mesh.grid.get(), mesh.grid.get() + 2 * mesh.gridWidth * mesh.gridHeight);
}

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Cursor of the table entry a window's first node takes for a brush centred on node (ci, cj):
// node (ci, cj) sits on the footprint's centre pixel.
inline std::int32_t cursorFor(const Mesh& mesh, const Rect& window, int ci, int cj) {
    const std::int32_t d = mesh.brush->builtTableSize;
    const std::int32_t r = mesh.brush->radius();
    return (r + 4 * (window.y - cj)) * d + (r + 4 * (window.x - ci));
}

// Sets every table entry of the brush to `weight`.
inline void flattenBrush(Mesh& mesh, float weight) {
    const std::int32_t d = mesh.brush->builtTableSize;
    for (std::int32_t e = 0; e < d * d; ++e) mesh.brush->falloff[e] = weight;
}

}  // namespace smudra::testing
