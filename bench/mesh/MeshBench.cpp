// Per-dab time of every dab mode (kernel, dispatch and guard, without rendering) on the mesh of
// a 1680 × 968 proxy, for brush sizes 22, 64 and 150, with a partly frozen mask.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "mesh/Mesh.h"

namespace smudra {

#ifdef SMUDRA_BENCH_RENDER
// Defined in DabRenderBench.cpp and linked in only when SMUDRA_BENCH_RENDER is set, which is why
// both this declaration and the call in main sit behind the same macro.
void registerRenderBenchmarks();
#endif

namespace {

// Mesh services whose only override is the reconstruction method index, which runDabs sets for
// each mode.
class BenchServices : public MeshServices {
public:
    std::int32_t reconstructionIndex() const override { return methodIndex; }
    std::int32_t methodIndex = 2;
};

struct MeshReleaser {
    void operator()(Mesh* mesh) const { mesh->release(); }
};

// A smooth distortion and a freeze mask with a frozen band, a half-frozen band and free
// ground, so that every kernel meets every kind of node.
std::unique_ptr<Mesh, MeshReleaser> makeBenchMesh(BenchServices& services, std::int32_t size) {
    // The mesh keeps the services' address, so callers declare the services before the mesh and
    // the mesh is destroyed first.
    std::unique_ptr<Mesh, MeshReleaser> mesh(new Mesh(&services));
    ProxyGeometry proxy;
    proxy.width = 1680;
    proxy.height = 968;
    proxy.imageRect = Rect{0, 0, proxy.width, proxy.height};
    mesh->setupGeometry(proxy);
    mesh->createBrush(size, 60);
    for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
        for (std::int32_t i = 0; i < mesh->gridWidth; ++i) {
            // Each node is two floats, row by row over gridWidth nodes, and the smooth waves keep
            // both offsets within ±3.
            float* node = mesh->grid + 2 * (j * mesh->gridWidth + i);
            node[0] = 3.0f * std::sin(0.05f * static_cast<float>(i + 2 * j));
            node[1] = 3.0f * std::cos(0.07f * static_cast<float>(2 * i - j));
        }
    // Runs the guard over the whole grid once, so the timed dabs start from a field it has already
    // passed.
    mesh->sanitizeWindow(Rect{0, 0, mesh->gridWidth, mesh->gridHeight});
    Mask& mask = *mesh->freezeMask;
    for (std::int32_t y = 0; y < mask.height; ++y)
        for (std::int32_t x = 0; x < mask.width; ++x) {
            // Diagonal stripes of 40 × 56-pixel tiles: one band in six is set to 0, one to 140 and
            // four to 255. At x = 45, y = 60 the band is (1 + 1) % 6 = 2, so the value is 255.
            const std::int32_t band = (x / 40 + y / 56) % 6;
            mask.row(y)[x] = band == 0 ? 0 : (band == 1 ? 140 : 255);
        }
    // Cleared after the writes so the mask is not treated as wholly free.
    mask.allFree = 0;
    mesh->setWarped(true);
    return mesh;
}

void runDabs(benchmark::State& state, std::int32_t mode, std::int32_t methodIndex) {
    BenchServices services;
    services.methodIndex = methodIndex;
    const auto size = static_cast<std::int32_t>(state.range(0));
    auto mesh = makeBenchMesh(services, size);
    mesh->mode = mode;
    // Only Reconstruct samples an anchor, taken at the loop's centre before timing starts.
    if (mode == DabMode::Reconstruct) mesh->sampleAnchor(840.0, 484.0, 0.0);
    // Dabs walk a loop around the middle of the picture, one 4-pixel step at a time.
    std::int32_t step = 0;
    for (auto _ : state) {
        const float angle = 0.01f * static_cast<float>(step++ % 628);
        const std::int32_t x = 840 + static_cast<std::int32_t>(300.0f * std::cos(angle));
        const std::int32_t y = 484 + static_cast<std::int32_t>(200.0f * std::sin(angle));
        // DoNotOptimize on applyDab's return keeps the call from being dropped, and ClobberMemory
        // makes the grid writes count as visible.
        benchmark::DoNotOptimize(mesh->applyDab(x, y, -4.0f * std::sin(angle), 4.0f * std::cos(angle)));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The guard alone over the widened node window of a dab.
void runGuard(benchmark::State& state) {
    BenchServices services;
    const auto size = static_cast<std::int32_t>(state.range(0));
    auto mesh = makeBenchMesh(services, size);
    // Planned once at the picture's centre, so every timed pass guards the same node window.
    const DabWindows plan = mesh->planDab(840, 484);
    for (auto _ : state) {
        mesh->sanitizeWindow(plan.nodes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void registerAll() {
    benchmark::RegisterBenchmark("Guard", runGuard)
        ->ArgName("size")
        ->Arg(22)
        ->Arg(64)
        ->Arg(150)
        ->Unit(benchmark::kMicrosecond);
    struct Mode {
        const char* name;
        std::int32_t mode;
        std::int32_t methodIndex;
    };
    // Reconstruct is listed eight times, with method indices 0 to 7; the other modes keep index 0.
    static const Mode modes[] = {
        {"Warp", DabMode::Warp, 0},
        {"ShiftPixels", DabMode::ShiftPixels, 0},
        {"Reflect", DabMode::Reflect, 0},
        {"Pucker", DabMode::Pucker, 0},
        {"Bloat", DabMode::Bloat, 0},
        {"TwirlCounterClockwise", DabMode::TwirlCounterClockwise, 0},
        {"TwirlClockwise", DabMode::TwirlClockwise, 0},
        {"Freeze", DabMode::Freeze, 0},
        {"Thaw", DabMode::Thaw, 0},
        {"Reconstruct/Revert", DabMode::Reconstruct, 0},
        {"Reconstruct/Rigid", DabMode::Reconstruct, 1},
        {"Reconstruct/Stiff", DabMode::Reconstruct, 2},
        {"Reconstruct/Smooth", DabMode::Reconstruct, 3},
        {"Reconstruct/Loose", DabMode::Reconstruct, 4},
        {"Reconstruct/Displace", DabMode::Reconstruct, 5},
        {"Reconstruct/Amplitwist", DabMode::Reconstruct, 6},
        {"Reconstruct/Affine", DabMode::Reconstruct, 7},
    };
    // Each name becomes Dab/<name> with a size suffix, such as Dab/Reconstruct/Stiff/size:64.
    for (const Mode& m : modes) {
        benchmark::RegisterBenchmark((std::string("Dab/") + m.name).c_str(),
                                     [m](benchmark::State& state) {
                                         runDabs(state, m.mode, m.methodIndex);
                                     })
            ->ArgName("size")
            ->Arg(22)
            ->Arg(64)
            ->Arg(150)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace
}  // namespace smudra

// Benchmarks are registered at run time, before Initialize reads the flags and before anything
// runs.
int main(int argc, char** argv) {
    smudra::registerAll();
#ifdef SMUDRA_BENCH_RENDER
    smudra::registerRenderBenchmarks();
#endif
    benchmark::Initialize(&argc, argv);
    // An unknown flag ends the run with status 1 before any benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
