// Timings of the reconstruction brush (kernel and guard, one dab) for every method and brush
// size, and of one whole-mesh pass for every method that has one, on a 1680 × 968 proxy
// (421 × 243 nodes) with a distorted, partly frozen mesh.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "mesh/Mesh.h"
#include "mesh/reconstruct/Stencils.h"
#include "mesh/reconstruct/WholeMesh.h"

namespace smudra {
namespace {

constexpr std::int32_t kProxyWidth = 1680;
constexpr std::int32_t kProxyHeight = 968;

class BenchServices : public MeshServices {
public:
    std::int32_t reconstructionIndex() const override { return methodIndex; }
    bool isAltDown() const override { return alt; }
    std::int32_t methodIndex = 2;
    bool alt = false;
};

struct MeshReleaser {
    void operator()(Mesh* mesh) const { mesh->release(); }
};

// The mesh, a random distortion inside the picture and a mask with a frozen left quarter, a
// half-free band (m = 200: relaxed, but no rigidity step) and a free rest.
struct Scene {
    BenchServices services;
    std::unique_ptr<Mesh, MeshReleaser> mesh;
    std::vector<float> field;

    explicit Scene(std::int32_t brushSize) : mesh(new Mesh(&services)) {
        ProxyGeometry proxy;
        proxy.width = kProxyWidth;
        proxy.height = kProxyHeight;
        proxy.imageRect = {0, 0, kProxyWidth, kProxyHeight};
        mesh->setupGeometry(proxy);
        mesh->createBrush(brushSize, 50);
        mesh->mode = DabMode::Reconstruct;

        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-6.0f, 6.0f);
        const std::size_t floats = 2 * static_cast<std::size_t>(mesh->gridWidth) * mesh->gridHeight;
        for (std::size_t e = 0; e < floats; ++e) mesh->grid[e] = value(random);
        mesh->sanitizeWindow({0, 0, mesh->gridWidth, mesh->gridHeight});
        field.assign(mesh->grid.get(), mesh->grid.get() + floats);

        Mask& mask = *mesh->freezeMask;
        for (std::int32_t y = 0; y < mask.height; ++y)
            for (std::int32_t x = 0; x < mask.width; ++x)
                mask.row(y)[x] = x < mask.width / 4 ? 0 : x < mask.width / 2 ? 200 : 255;
        mask.allFree = 0;
    }

    void restore() { std::memcpy(mesh->grid, field.data(), field.size() * sizeof(float)); }
};

const char* const kMethodNames[] = {"revert",   "rigid",      "stiff",  "smooth",
                                    "loose",    "displace",   "amplitwist", "affine"};

// One reconstruction dab (kernel and guard) at size `range(1)` for method `range(0)`, centred
// on the boundary between the half-free band and the free rest, moving right and down. The
// field is laid again every 64 dabs so revert never sinks into denormals.
void reconstructDab(benchmark::State& state) {
    const std::int32_t method = static_cast<std::int32_t>(state.range(0));
    Scene scene(static_cast<std::int32_t>(state.range(1)));
    scene.services.methodIndex = method;
    scene.mesh->sampleAnchor(kProxyWidth / 2, kProxyHeight / 2, 0.0);
    std::int64_t dabs = 0;
    for (auto _ : state) {
        scene.mesh->applyDab(kProxyWidth / 2, kProxyHeight / 2, 2.0f, 1.0f);
        if (++dabs % 64 == 0) {
            state.PauseTiming();
            scene.restore();
            state.ResumeTiming();
        }
    }
    state.SetLabel(kMethodNames[method]);
}

void dabArguments(benchmark::internal::Benchmark* b) {
    for (std::int64_t method = 0; method < 8; ++method)
        for (std::int64_t size : {22, 64, 150}) b->Args({method, size});
}
BENCHMARK(reconstructDab)->Apply(dabArguments)->Unit(benchmark::kMicrosecond);

// One whole-mesh pass (all its iterations and the guard) of method `range(0)`.
void wholeMeshPass(benchmark::State& state) {
    const std::int32_t method = static_cast<std::int32_t>(state.range(0));
    const std::int32_t code = Mesh::reconstructionCode(method);
    Scene scene(64);
    for (auto _ : state) {
        state.PauseTiming();
        scene.restore();
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.mesh->reconstructPass(code));
    }
    state.SetLabel(kMethodNames[method]);
}
BENCHMARK(wholeMeshPass)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// For comparison: the same iterations as the plain node-by-node sweep (same results bit for
// bit, see the tests), stiff (`range(0)` = 2) and loose (4), without the final guard.
void wholeMeshPlainSweep(benchmark::State& state) {
    const std::int32_t method = static_cast<std::int32_t>(state.range(0));
    const std::int32_t code = Mesh::reconstructionCode(method);
    const reconstruct::WholeMeshMethod plan = reconstruct::wholeMeshMethod(code);
    Scene scene(64);
    Mesh& mesh = *scene.mesh;
    const std::ptrdiff_t row = 2 * mesh.gridWidth;
    for (auto _ : state) {
        state.PauseTiming();
        scene.restore();
        state.ResumeTiming();
        for (std::int32_t n = 0; n < plan.iterations; ++n)
            for (std::int32_t j = plan.margin; j < mesh.gridHeight - plan.margin; ++j)
                for (std::int32_t i = plan.margin; i < mesh.gridWidth - plan.margin; ++i) {
                    if (mesh.nodeMask(i, j) < 128) continue;
                    float* u = mesh.grid + j * row + 2 * i;
                    for (int c = 0; c < 2; ++c) {
                        u[c] = code == ReconstructionCode::Stiff
                                   ? u[c] + 0.408f * (reconstruct::neighbourSum(u + c, row) -
                                                      4.0f * u[c])
                                   : u[c] + 0.00292f * reconstruct::looseStencil(u + c, row);
                    }
                }
        benchmark::ClobberMemory();
    }
    state.SetLabel(kMethodNames[method]);
}
BENCHMARK(wholeMeshPlainSweep)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace smudra

BENCHMARK_MAIN();
