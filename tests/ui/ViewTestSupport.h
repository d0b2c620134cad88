// A headless screen with the plug-in's resources as the module, a parent window standing in for
// the main window, and a small mesh whose display picture holds a known pattern, for the view
// and outline tests. Also a host record that answers the paint-cursor preference.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/Palette.h"
#include "imaging/Pic.h"
#include "mesh/Mesh.h"
#include "module/ModuleState.h"
#include "platform/InputDriver.h"
#include "platform/Module.h"
#include "platform/Platform.h"
#include "resources/Resources.h"
#include "sdk/FilterRecord.h"
#include "tools/DialogRoles.h"
#include "tools/ToolRegistry.h"
#include "ui/BrushOutline.h"
#include "ui/MainWindow.h"
#include "ui/ViewTool.h"

namespace smudra::viewtest {

// The display picture's pattern: red and green follow the position, blue is fixed.
inline std::uint32_t patternAt(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint32_t>(10 + x % 200) << 16) |
           (static_cast<std::uint32_t>(20 + y % 200) << 8) | 200u;
}

// A platform colour (red in the low byte) as the screen reads it (red in the high byte).
inline std::uint32_t screenColour(platform::Color colour) {
    return (static_cast<std::uint32_t>(platform::redOf(colour)) << 16) |
           (static_cast<std::uint32_t>(platform::greenOf(colour)) << 8) | platform::blueOf(colour);
}

// Ends the view it holds; the display picture is the fixture's, the rest of the mesh is plain
// memory.
class PictureServices : public MeshServices {
public:
    void destroyView(ViewTool* view) override { destroyViewTool(view); }
    void invalidateView(const Rect& pixels) override {
        if (gCurrentMesh != nullptr && gCurrentMesh->view != nullptr)
            gCurrentMesh->view->invalidateImageRect(pixels);
    }
};

struct MeshReleaser {
    void operator()(Mesh* mesh) const { mesh->release(); }
};

// The host's answer to the paint-cursor property; 0 means the host does not answer.
inline std::int32_t gPaintCursorAnswer = 0;
inline HostResult answerPaintCursor(FourCC signature, FourCC key, std::int32_t, intptr_t* value,
                                    HostHandle*) {
    if (gPaintCursorAnswer == 0 || signature != SDK_SIGNATURE || key != SDK_PROP_PAINT_CURSOR_KIND)
        return kResultBadParameters;
    *value = gPaintCursorAnswer;
    return kResultNoError;
}

class ViewFixture : public ::testing::Test {
protected:
    static constexpr std::int32_t kImageWidth = 120;
    static constexpr std::int32_t kImageHeight = 80;

    void SetUp() override {
        platform::PlatformConfig config;
        config.backend = platform::Backend::Headless;
        config.screenWidth = 400;
        config.screenHeight = 300;
        config.bitsPerPixel = bitsPerPixel;
        std::string whyNot;
        ASSERT_TRUE(platform::initialise(config, &whyNot)) << whyNot;
        module = platform::registerModule(resources::directory());
        gModule.instance = module;
        properties.getPropertyProc = &answerPaintCursor;
        record.propertyProcs = &properties;
        gModule.filterRecord = &record;
        gPaintCursorAnswer = 0;
        refreshInterfaceColours(nullptr);

        platform::WindowClass parentClass;
        parentClass.name = "ViewTestParent";
        parentClass.procedure = &platform::defaultWindowProc;
        parentClass.background = platform::rgb(0, 90, 0);
        ASSERT_TRUE(platform::registerClass(parentClass));
        parent = platform::createWindow(0, "ViewTestParent", "Förhandsvisning",
                                        platform::kStylePopup | platform::kStyleVisible, 20, 20,
                                        360, 260, nullptr, 0, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        previewViewStage(1);

        mesh.reset(new Mesh(&services));
        ProxyGeometry proxy;
        proxy.width = kImageWidth;
        proxy.height = kImageHeight;
        proxy.imageRect = Rect{0, 0, kImageWidth, kImageHeight};
        mesh->setupGeometry(proxy);
        mesh->createBrush(20, 100);
        mesh->displayPic = ObjHandle<Pic>(new Pic());
        mesh->displayPic->createDib(32, Rect{0, 0, kImageWidth, kImageHeight});
        Pic& picture = *mesh->displayPic;
        for (std::int32_t y = 0; y < kImageHeight; ++y)
            for (std::int32_t x = 0; x < kImageWidth; ++x) {
                std::uint8_t* p = picture.pixelAt(x, y);
                const std::uint32_t rgb = patternAt(x, y);
                p[picture.redPosition] = static_cast<std::uint8_t>(rgb >> 16);
                p[picture.greenPosition] = static_cast<std::uint8_t>(rgb >> 8);
                p[picture.bluePosition] = static_cast<std::uint8_t>(rgb);
                p[picture.alphaPosition] = 255;
            }
        gCurrentMesh = mesh.get();
        // As the dialog does while its main window exists.
        installDialogRoles(dialogRolesOfMainWindow());
    }

    void TearDown() override {
        stopOutline();
        selectTool(nullptr);
        clearToolRegistry();
        clearDialogRoles();
        gCurrentMesh = nullptr;
        mesh.reset();
        previewViewStage(2);
        platform::input::clearEvents();
        gModule.filterRecord = nullptr;
        gModule.instance = nullptr;
        platform::unregisterModule(module);
        platform::shutdown();
    }

    // The view as the mesh keeps it, at `rect` in the parent's client area.
    ViewTool& openView(const Rect& rect) {
        mesh->view = mesh->holdView(createViewToolIn(*mesh, parent, rect));
        EXPECT_NE(mesh->view, nullptr);
        pump();
        return *mesh->view;
    }

    // Runs the queued input and every message it causes; never waits for more.
    static void pump() {
        for (;;) {
            platform::Message message;
            while (platform::peekMessage(&message, nullptr, 0, 0, platform::kPeekRemove)) {
                if (message.message == platform::kMsgQuit) return;
                platform::translateMessage(&message);
                platform::dispatchMessage(&message);
            }
            if (platform::input::pendingEvents() == 0) return;
            platform::waitMessage();
        }
    }
    // The pointer to a client point of `window`.
    static void moveTo(platform::WindowHandle window, std::int32_t x, std::int32_t y) {
        platform::Point p{x, y};
        platform::clientToScreen(window, &p);
        platform::input::pointerMove(p.x, p.y);
    }
    static platform::Point screenOf(platform::WindowHandle window, std::int32_t x, std::int32_t y) {
        platform::Point p{x, y};
        platform::clientToScreen(window, &p);
        return p;
    }

    std::int32_t bitsPerPixel = 32;
    ModuleHandle module = nullptr;
    PropertyProcs properties{};
    FilterRecord record{};
    platform::WindowHandle parent = nullptr;
    PictureServices services;
    std::unique_ptr<Mesh, MeshReleaser> mesh;
};

}  // namespace smudra::viewtest
