// The history of steps: capturing a size-150 warp stroke, stepping back and forward over it on
// the dab benchmarks' 1680 × 968 proxy and on a 1280 × 800 one (the step alone, and as the
// dialog does it through the mesh), and the memory that 200 such strokes hold (the counters of
// History/Memory200Strokes).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "mesh/History.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHistory.h"

namespace smudra {
namespace {

struct MeshReleaser {
    void operator()(Mesh* mesh) const { mesh->release(); }
};
using MeshPtr = std::unique_ptr<Mesh, MeshReleaser>;

MeshPtr makeMesh(std::int32_t width, std::int32_t height) {
    MeshPtr mesh(new Mesh());
    ProxyGeometry proxy;
    proxy.width = width;
    proxy.height = height;
    proxy.imageRect = Rect{0, 0, width, height};
    mesh->setupGeometry(proxy);
    mesh->createBrush(150, 60);
    mesh->mode = DabMode::Warp;
    return mesh;
}

GridView gridOf(Mesh& mesh, bool undo) {
    return GridView{undo ? mesh.undoGrid.get() : mesh.grid.get(), mesh.gridWidth, mesh.gridHeight};
}

// The mesh's mask flags stay with the mesh here: these strokes never touch the mask.
MaskState maskOf(Mask& mask) { return MaskState{mask.data, mask.width, mask.height, nullptr}; }

// Stroke n: a 300-pixel warp drag in 4-pixel steps, its start and direction varying with n so
// strokes overlap as a retoucher's do. Returns the step it made.
Step paintStroke(Mesh& mesh, int n) {
    mesh.beginStroke();
    const float angle = 0.7f * static_cast<float>(n);
    const float cx = 0.5f * static_cast<float>(mesh.proxyWidth) + 0.3f * mesh.proxyWidth * std::cos(0.37f * n);
    const float cy = 0.5f * static_cast<float>(mesh.proxyHeight) + 0.3f * mesh.proxyHeight * std::sin(0.23f * n);
    const float vx = 4.0f * std::cos(angle), vy = 4.0f * std::sin(angle);
    for (int k = 0; k < 75; ++k)
        mesh.dabAt(static_cast<std::int32_t>(cx + (k - 37) * vx), static_cast<std::int32_t>(cy + (k - 37) * vy), vx, vy);
    return Step::capture(gridOf(mesh, true), gridOf(mesh, false), mesh.dirtyNodes, maskOf(*mesh.undoMask),
                         maskOf(*mesh.freezeMask));
}

void captureStroke(benchmark::State& state) {
    MeshPtr mesh = makeMesh(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    paintStroke(*mesh, 1);
    // Capture alone, over the stroke just painted: the grid and masks stay as they are.
    const Rect dirty = mesh->dirtyNodes;
    for (auto _ : state) {
        Step step = Step::capture(gridOf(*mesh, true), gridOf(*mesh, false), dirty, maskOf(*mesh->undoMask),
                                  maskOf(*mesh->freezeMask));
        benchmark::DoNotOptimize(step);
    }
}

void stepBackAndForward(benchmark::State& state) {
    MeshPtr mesh = makeMesh(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    History history;
    for (int n = 0; n < 3; ++n) history.push(paintStroke(*mesh, n));
    const GridView grid = gridOf(*mesh, false);
    const MaskState mask = maskOf(*mesh->freezeMask);
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.back(grid, mask));
        benchmark::DoNotOptimize(history.forward(grid, mask));
        benchmark::ClobberMemory();
    }
    // Two steps an iteration: the time per step is half the iteration's.
    state.SetItemsProcessed(2 * state.iterations());
}

// As the dialog steps: the mesh's undo snapshot, the step, the warped flag (no preview render).
void meshBackAndForward(benchmark::State& state) {
    MeshPtr mesh = makeMesh(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    MeshHistory history;
    for (int n = 0; n < 3; ++n) {
        paintStroke(*mesh, n);
        history.recordChange(*mesh);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.back(*mesh));
        benchmark::DoNotOptimize(history.forward(*mesh));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2 * state.iterations());
}

void memory200Strokes(benchmark::State& state) {
    for (auto _ : state) {
        MeshPtr mesh = makeMesh(1280, 800);
        History history;
        std::size_t nodesKept = 0;
        for (int n = 0; n < 200; ++n) {
            const Step step = paintStroke(*mesh, n);
            nodesKept += static_cast<std::size_t>(step.nodes().width) * step.nodes().height;
            history.push(step);
        }
        state.counters["steps"] = static_cast<double>(history.stepsBehind());
        state.counters["MB"] = static_cast<double>(history.heapBytes()) / (1024.0 * 1024.0);
        state.counters["rawMB"] = static_cast<double>(nodesKept * 16) / (1024.0 * 1024.0);
    }
}

BENCHMARK(captureStroke)->Name("History/CaptureStroke150")->Args({1680, 968})->Args({1280, 800})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(stepBackAndForward)->Name("History/BackAndForwardStroke150")->Args({1680, 968})->Args({1280, 800})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(meshBackAndForward)->Name("History/MeshBackAndForwardStroke150")->Args({1680, 968})->Args({1280, 800})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(memory200Strokes)->Name("History/Memory200Strokes/1280x800")->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace smudra

BENCHMARK_MAIN();
