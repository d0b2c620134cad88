// Per-dab time including the preview re-render of the touched cells and the view
// invalidation, on a 1680 × 968 proxy built through the imaging hooks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/ImagingServices.h"
#include "imaging/Pic.h"
#include "mesh/Mesh.h"

namespace smudra {
namespace {

// Imaging hooks with a synthetic proxy instead of one read from a host document.
class SyntheticProxyServices : public ImagingServices {
public:
    bool buildProxy(Mesh& mesh, ProxyGeometry& geometry) override {
        auto* proxy = new Pic(false);
        mesh.proxyPic = ObjHandle<Pic>(proxy);
        proxy->createDib(32, Rect{0, 0, 1680, 966});
        proxy->imageRect = Rect{0, 0, 1680, 966};
        for (std::int32_t y = 0; y < proxy->height; ++y)
            for (std::int32_t x = 0; x < proxy->width; ++x) {
                std::uint8_t* p = proxy->pixelAt(x, y);
                p[0] = static_cast<std::uint8_t>(x * 7 + y);
                p[1] = static_cast<std::uint8_t>(x ^ y);
                p[2] = static_cast<std::uint8_t>(y * 3);
                p[3] = 255;
            }
        geometry.width = proxy->width;
        geometry.height = proxy->height;
        geometry.imageRect = proxy->imageRect;
        return true;
    }
    std::int32_t reconstructionIndex() const override { return methodIndex; }
    std::int32_t methodIndex = 2;
};

struct MeshReleaser {
    void operator()(Mesh* mesh) const { mesh->release(); }
};

void runRenderedDabs(benchmark::State& state, std::int32_t mode, bool showFrozen) {
    SyntheticProxyServices services;
    MeshSettings settings;
    settings.showFrozen = showFrozen ? 1 : 0;
    settings.brushSize = static_cast<std::int32_t>(state.range(0));
    settings.brushPressure = 60;
    std::unique_ptr<Mesh, MeshReleaser> mesh(new Mesh(&services, settings));
    mesh->initForImage();
    mesh->mode = mode;
    std::int32_t step = 0;
    for (auto _ : state) {
        const float angle = 0.01f * static_cast<float>(step++ % 628);
        const std::int32_t x = 840 + static_cast<std::int32_t>(300.0f * std::cos(angle));
        const std::int32_t y = 484 + static_cast<std::int32_t>(200.0f * std::sin(angle));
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
                                         runRenderedDabs(state, m.mode, m.mode == DabMode::Freeze);
                                     })
            ->ArgName("size")
            ->Arg(22)
            ->Arg(64)
            ->Arg(150)
            ->Unit(benchmark::kMicrosecond);
}

}  // namespace smudra
