// The felt latency of painting, single thread on the headless screen: from a pointer-move
// message in the preview view (size-150 warp dab, re-render of the touched cells, paint of the
// dirty rectangle to the screen surface), and a full repaint of the view, over a 1680 × 968
// proxy. A 1000 Hz pointer never queues work while a move costs well under a millisecond.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "SyntheticProxy.h"
#include "imaging/ImagingServices.h"
#include "imaging/Palette.h"
#include "mesh/Mesh.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "tools/BrushTools.h"
#include "tools/DialogRoles.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"
#include "ui/MainWindow.h"
#include "ui/ViewTool.h"

namespace smudra {
namespace {

constexpr std::int32_t kProxyWidth = 1680;
constexpr std::int32_t kProxyHeight = 968;

// The imaging hooks over a synthetic proxy, with the view wired in as the run wires it.
class ViewServices : public ImagingServices {
public:
    bool buildProxy(Mesh& mesh, ProxyGeometry& geometry) override {
        return bench::buildSyntheticProxy(mesh, geometry, kProxyWidth, kProxyHeight);
    }
    void destroyView(ViewTool* view) override { destroyViewTool(view); }
    void invalidateView(const Rect& pixels) override {
        if (gCurrentMesh != nullptr && gCurrentMesh->view != nullptr)
            gCurrentMesh->view->invalidateImageRect(pixels);
    }
    void paintView() override {
        if (gCurrentMesh != nullptr && gCurrentMesh->view != nullptr) gCurrentMesh->view->paint();
    }
};

struct MeshReleaser {
    void operator()(Mesh* mesh) const { mesh->release(); }
};

// A dialog-sized screen, a parent window, the mesh with its view, and the warp tool current.
class PaintingSetup {
public:
    PaintingSetup() {
        platform::PlatformConfig config;
        config.backend = platform::Backend::Headless;
        config.screenWidth = 1800;
        config.screenHeight = 1100;
        platform::initialise(config);
        refreshInterfaceColours(nullptr);
        platform::WindowClass parentClass;
        parentClass.name = "BenchParent";
        parentClass.procedure = &platform::defaultWindowProc;
        platform::registerClass(parentClass);
        parent = platform::createWindow(0, "BenchParent", "", platform::kStylePopup | platform::kStyleVisible,
                                        0, 0, 1760, 1040, nullptr, 0, nullptr, nullptr);
        previewViewStage(1);
        MeshSettings settings;
        settings.brushSize = 150;
        settings.brushPressure = 60;
        mesh.reset(new Mesh(&services, settings));
        gCurrentMesh = mesh.get();
        mesh->initForImage();
        mesh->view = mesh->holdView(createViewToolIn(*mesh, parent, Rect{20, 20, kProxyWidth + 40, kProxyHeight + 40}));
        registerTool(kToolWarp, *brushTool(kToolWarp));
        // The tools reach the dialog's roles as while the main window exists.
        installDialogRoles(dialogRolesOfMainWindow());
        invokeCommand(kToolWarp, 0);
        drainQueue();
    }
    ~PaintingSetup() {
        selectTool(nullptr);
        clearToolRegistry();
        clearDialogRoles();
        gCurrentMesh = nullptr;
        mesh.reset();
        previewViewStage(2);
        platform::shutdown();
    }
    static void drainQueue() {
        platform::Message message;
        while (platform::peekMessage(&message, nullptr, 0, 0, platform::kPeekRemove))
            platform::dispatchMessage(&message);
    }

    ViewServices services;
    platform::WindowHandle parent = nullptr;
    std::unique_ptr<Mesh, MeshReleaser> mesh;
};

void BM_PointerMoveWarpDabToScreen(benchmark::State& state) {
    PaintingSetup setup;
    ViewTool& view = *setup.mesh->view;
    const platform::Point o = view.imageOrigin();
    const auto at = [&o](std::int32_t step) {
        // Round a circle, 4 pixels a move: one size-150 dab per move.
        const double angle = static_cast<double>(step) * 4.0 / 300.0;
        return platform::packPoint(o.x + 840 + static_cast<std::int32_t>(300.0 * std::cos(angle)),
                                   o.y + 484 + static_cast<std::int32_t>(300.0 * std::sin(angle)));
    };
    platform::sendMessage(view.window, platform::kMsgLeftButtonDown, platform::kMouseLeftFlag, at(0));
    platform::updateWindow(view.window);
    std::int32_t step = 1;
    for (auto _ : state) {
        platform::sendMessage(view.window, platform::kMsgMouseMove, platform::kMouseLeftFlag, at(step++));
        // What the loop does once the queue is empty: paint the dirty rectangle.
        platform::updateWindow(view.window);
    }
    platform::sendMessage(view.window, platform::kMsgLeftButtonUp, 0, at(step));
    state.SetItemsProcessed(state.iterations());
    // 1 when the moves really warped the mesh (the warp tool took the stroke).
    state.counters["warped"] = setup.mesh->warped;
}
BENCHMARK(BM_PointerMoveWarpDabToScreen)->Unit(benchmark::kMicrosecond);

void BM_FullViewRepaint(benchmark::State& state) {
    PaintingSetup setup;
    ViewTool& view = *setup.mesh->view;
    for (auto _ : state) {
        view.invalidateAll();
        platform::updateWindow(view.window);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullViewRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace smudra

BENCHMARK_MAIN();
