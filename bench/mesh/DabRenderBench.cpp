// Per-dab time including the preview re-render of the touched cells and the view
// invalidation, on a 1680 × 968 proxy built through the imaging hooks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "SyntheticProxy.h"
#include "imaging/ImagingServices.h"
#include "mesh/Mesh.h"

namespace smudra {
namespace {

// Imaging hooks with a synthetic proxy instead of one read from a host document.
class SyntheticProxyServices : public ImagingServices {
public:
    // Passes on the helper's result, so a proxy that cannot be built comes back as false.
    bool buildProxy(Mesh& mesh, ProxyGeometry& geometry) override {
        return bench::buildSyntheticProxy(mesh, geometry, 1680, 966);
    }
    // The mesh reads this through the hooks; it returns methodIndex, which no render benchmark
    // changes from 2.
    std::int32_t reconstructionIndex() const override { return methodIndex; }
    RenderSettings renderSettings() const override { return display; }
    std::int32_t methodIndex = 2;
    RenderSettings display;
};

// Deleter for unique_ptr: the mesh is ended through its release method, not through delete.
struct MeshReleaser {
    void operator()(Mesh* mesh) const { mesh->release(); }
};

// The services live on this stack frame and are declared before the mesh, so they outlive it while
// the mesh holds their address.
void runRenderedDabs(benchmark::State& state, std::int32_t mode, bool showFrozen) {
    SyntheticProxyServices services;
    services.display.showFrozen = showFrozen;
    MeshSettings settings;
    // Brush size comes from the benchmark argument, which is 22, 64 or 150.
    settings.brushSize = static_cast<std::int32_t>(state.range(0));
    settings.brushPressure = 60;
    std::unique_ptr<Mesh, MeshReleaser> mesh(new Mesh(&services, settings));
    mesh->initForImage();
    mesh->mode = mode;
    std::int32_t step = 0;
    for (auto _ : state) {
        // The angle grows by 0.01 radian a dab and wraps after 628 dabs, close to one turn; step
        // 157 gives angle 1.57 and a dab at (840, 683), on a 300 × 200 ellipse round (840, 484).
        const float angle = 0.01f * static_cast<float>(step++ % 628);
        const std::int32_t x = 840 + static_cast<std::int32_t>(300.0f * std::cos(angle));
        const std::int32_t y = 484 + static_cast<std::int32_t>(200.0f * std::sin(angle));
        // The last two arguments form a vector of length 4 at right angles to the angle's
        // direction.
        mesh->dabAt(x, y, -4.0f * std::sin(angle), 4.0f * std::cos(angle));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

void registerRenderBenchmarks() {
    struct Mode {
        const char* name;
        std::int32_t mode;
    };
    static const Mode modes[] = {{"Warp", DabMode::Warp},
                                 {"Bloat", DabMode::Bloat},
                                 {"TwirlClockwise", DabMode::TwirlClockwise},
                                 {"Freeze", DabMode::Freeze}};
    for (const Mode& m : modes)
        benchmark::RegisterBenchmark((std::string("DabAndRender/") + m.name).c_str(),
                                     [m](benchmark::State& state) {
                                         // The frozen overlay is shown only for the Freeze mode.
                                         runRenderedDabs(state, m.mode, m.mode == DabMode::Freeze);
                                     })
            ->ArgName("size")
            ->Arg(22)
            ->Arg(64)
            ->Arg(150)
            ->Unit(benchmark::kMicrosecond);
}

}  // namespace smudra
