// The apply's tile corners from a reduced or enlarged proxy mesh: the corners of a
// 6000 × 4000 picture, taken tile by tile as the apply takes them. The real command applies a
// stored mesh to such a picture from a scale-6 proxy (251 × 168 nodes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/CellGeometry.h"

namespace {

using namespace smudra;

constexpr int kPictureWidth = 6000;
constexpr int kPictureHeight = 4000;
constexpr int kCellsPerTile = 64;  // 256-pixel tiles of 4-pixel cells

// A smooth swirl over the proxy of the picture at `scale` (reduced) or enlarged `scale` times.
struct ProxyMesh {
    int width = 0, height = 0;  // nodes
    int scale = 1;
    bool magnified = false;
    std::vector<float> nodes;
    ApplyGrid view() const { return ApplyGrid{nodes.data(), width, height, scale, magnified}; }
};

ProxyMesh proxyMesh(int scale, bool magnified) {
    ProxyMesh mesh;
    mesh.scale = scale;
    mesh.magnified = magnified;
    const int proxyWidth = magnified ? kPictureWidth * scale : (kPictureWidth + scale - 1) / scale;
    const int proxyHeight = magnified ? kPictureHeight * scale : (kPictureHeight + scale - 1) / scale;
    // Enough 4-pixel cells to cover the proxy, and their far corners.
    mesh.width = (proxyWidth + 3) / 4 + 1;
    mesh.height = (proxyHeight + 3) / 4 + 1;
    mesh.nodes.assign(static_cast<std::size_t>(mesh.width) * mesh.height * 2, 0.0f);
    const float cx = 2.0f * proxyWidth, cy = 2.0f * proxyHeight, radius = 1.5f * std::min(cx, cy);
    for (int row = 0; row < mesh.height; ++row)
        for (int column = 0; column < mesh.width; ++column) {
            const float x = 4.0f * column - cx, y = 4.0f * row - cy;
            const float r = std::sqrt(x * x + y * y);
            if (r >= radius) continue;
            const float a = 0.8f * (1.0f - r / radius) * (1.0f - r / radius);
            float* n = &mesh.nodes[(static_cast<std::size_t>(row) * mesh.width + column) * 2];
            n[0] = x * std::cos(a) - y * std::sin(a) - x;
            n[1] = x * std::sin(a) + y * std::cos(a) - y;
        }
    return mesh;
}

// Every tile's 65 × 65 corners (fewer at the picture's right and bottom edges), row by row
// through cornerRow or corner by corner through cornerPosition.
template <bool kByRow>
void cornersBench(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const bool magnified = state.range(1) != 0;
    const ProxyMesh mesh = proxyMesh(scale, magnified);
    const ApplyGrid grid = mesh.view();
    state.SetLabel(std::string(magnified ? "enlarged " : "reduced ") + std::to_string(scale) + "×, " +
                   std::to_string(mesh.width) + " × " + std::to_string(mesh.height) + " nodes");
    const int cellColumns = kPictureWidth / 4, cellRows = kPictureHeight / 4;
    float x[kCellsPerTile + 1], y[kCellsPerTile + 1];
    std::uint8_t displaced[kCellsPerTile + 1];
    std::int64_t corners = 0;
    for (auto _ : state) {
        for (int firstRow = 0; firstRow < cellRows; firstRow += kCellsPerTile)
            for (int firstColumn = 0; firstColumn < cellColumns; firstColumn += kCellsPerTile) {
                const int columns = std::min(kCellsPerTile, cellColumns - firstColumn);
                const int rows = std::min(kCellsPerTile, cellRows - firstRow);
                for (int r = 0; r <= rows; ++r) {
                    if constexpr (kByRow) {
                        cornerRow(grid, firstColumn, firstRow + r, columns + 1, 0.0f, 0.0f, x, y, displaced);
                    } else {
                        for (int c = 0; c <= columns; ++c) {
                            const CornerPosition corner = cornerPosition(grid, firstColumn + c, firstRow + r);
                            x[c] = corner.position.x;
                            y[c] = corner.position.y;
                            displaced[c] = corner.displaced ? 1 : 0;
                        }
                    }
                    benchmark::DoNotOptimize(x);
                    benchmark::DoNotOptimize(y);
                    benchmark::DoNotOptimize(displaced);
                    benchmark::ClobberMemory();
                    corners += columns + 1;
                }
            }
    }
    state.SetItemsProcessed(corners);
}

void BM_CornerRowProxy(benchmark::State& state) { cornersBench<true>(state); }
void BM_CornerPositionProxy(benchmark::State& state) { cornersBench<false>(state); }
BENCHMARK(BM_CornerRowProxy)
    ->ArgNames({"scale", "magnified"})
    ->Args({6, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CornerPositionProxy)->ArgNames({"scale", "magnified"})->Args({6, 0})->Unit(benchmark::kMillisecond);

}  // namespace
