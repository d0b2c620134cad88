// A headless layer, the plug-in's resources as the module, the main window class, the dialog's
// fonts and layout, the OK, Cancel and Reset tools, and a host window the dialog disables:
// what a run of the main window needs, without the rest of the filtering run.
#pragma once

#include <gtest/gtest.h>

#include "core/ErrData.h"
#include "ui/Messages.h"
#include "module/ModuleState.h"
#include "module/ParamBlock.h"
#include "platform/Platform.h"
#include "platform/controls/Controls.h"
#include "resources/Resources.h"
#include "sdk/FilterRecord.h"
#include "tools/CommandTools.h"
#include "tools/DialogRoles.h"
#include "tools/KeyState.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"
#include "ui/DialogState.h"
#include "ui/Layout.h"
#include "ui/MainWindow.h"
#include "ui/UiFonts.h"

namespace smudra::dialogtest {


using platform::input::callback;
using platform::input::wait;

constexpr std::uint32_t kMainStyle = platform::kStylePopup | platform::kStyleVisible | platform::kStyleCaption;
constexpr std::int32_t kFailingCommand = 4242;
constexpr std::int32_t kFailingWithoutCode = 4243;

class CountingHost final : public MainWindowHost {
public:
    void systemColoursChanged() override { ++colourChanges; }
    int colourChanges = 0;
};

// A command whose handler fails, as one running out of memory would.
class FailingTool final : public Tool {
public:
    void invoke(std::int32_t, std::int32_t) override { throw ErrData{-108}; }
};
inline FailingTool gFailing;

// A failure whose code has nothing in its low 16 bits, which the host would read as success.
class FailingWithoutCode final : public Tool {
public:
    void invoke(std::int32_t, std::int32_t) override { throw ErrData{0x10000}; }
};
inline FailingWithoutCode gFailingWithoutCode;

// A tool that fails the window's creation when it hears of it.
class FailingAtCreation final : public Tool {
public:
    void updateUi(std::uint32_t bits) override {
        if ((bits & kUpdateWindowCreated) != 0) throw ErrData{-108};
    }
};
inline FailingAtCreation gFailingAtCreation;

inline platform::MsgResult plainProcedure(platform::WindowHandle window, std::uint32_t message, platform::MsgWord word,
                                   platform::MsgLong param) {
    return platform::defaultWindowProc(window, message, word, param);
}

inline void pressKey(std::uint32_t key) {
    platform::input::keyDown(key);
    platform::input::keyUp(key);
}

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::PlatformConfig config;
        config.backend = platform::Backend::Headless;
        ASSERT_TRUE(platform::initialise(config));
        platform::WindowClass hostClass;
        hostClass.name = "TestHostWindow";
        hostClass.procedure = &plainProcedure;
        platform::registerClass(hostClass);
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    void SetUp() override {
        module_ = platform::registerModule(resources::directory());
        gModule = ModuleState{};
        gModule.instance = module_;
        registerMainWindowClass(module_);
        createUiFonts();
        loadLayout();
        design_ = dialogState().layout;
        gSettings = ParamBlock{};
        loadDefaults(gSettings);
        for (std::int32_t id : {kCommandOk, kCommandCancel, kCommandReset}) registerTool(id, *commandTool(id));
        registerTool(kFailingCommand, gFailing);
        registerTool(kFailingWithoutCode, gFailingWithoutCode);

        hostWindow_ = platform::createWindow(0, "TestHostWindow", "host", platform::kStylePopup | platform::kStyleVisible,
                                             0, 0, 200, 100, nullptr, 0, nullptr, nullptr);
        ASSERT_NE(hostWindow_, nullptr);
        platformData_.hostWindow = reinterpret_cast<intptr_t>(hostWindow_);
        record_.platformData = &platformData_;
        gModule.filterRecord = &record_;
        exhausted_ = platform::input::scriptExhaustedCount();
    }
    void TearDown() override {
        platform::input::clearEvents();
        platform::destroyWindow(hostWindow_);
        clearToolRegistry();
        selectTool(nullptr);
        deleteUiFonts();
        unregisterMainWindowClass(module_);
        gModule = ModuleState{};
        platform::unregisterModule(module_);
    }

    // Runs the dialog over the queued input; says whether it ended before the input ran out.
    bool runDialog() {
        runMainWindow(host_);
        return platform::input::scriptExhaustedCount() == exhausted_;
    }
    // The main window's outer rectangle, read while the dialog is open.
    void recordBounds(platform::Bounds& bounds) {
        callback([&bounds] { platform::getWindowBounds(mainWindow(), &bounds); });
    }
    // After every way out: no main window, host enabled, no roles and no keys left behind.
    void expectClosed() {
        EXPECT_EQ(mainWindow(), nullptr);
        EXPECT_EQ(platform::findWindow("WarpMainClass", nullptr), nullptr);
        EXPECT_TRUE(platform::isWindowEnabled(hostWindow_));
        const KeyState keys = currentKeyState();
        EXPECT_FALSE(keys.altDown || keys.shiftDown || keys.leftButtonDown);
    }

    ModuleHandle module_ = nullptr;
    LayoutTable design_{};
    CountingHost host_;
    platform::WindowHandle hostWindow_ = nullptr;
    PlatformData platformData_{};
    FilterRecord record_{};
    std::uint32_t exhausted_ = 0;
};

}  // namespace smudra::dialogtest
