// The entry point's selector dispatch and failure rules, driven through a fake host.
#include <gtest/gtest.h>

#include "FakeHost.h"
#include "core/ErrData.h"
#include "host/DialogParts.h"
#include "imaging/Palette.h"
#include "tools/BrushTools.h"
#include "tools/CommandTools.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"
#include "platform/InputDriver.h"
#include "platform/Window.h"
#include "platform/controls/Controls.h"
#include "support/PluginSupport.h"
#include "ui/DialogState.h"
#include "ui/MainWindow.h"
#include "ui/UiFonts.h"

namespace smudra::testing {
namespace {

class EntryPointTest : public PluginTest {
protected:
    FakeHost host;
};

TEST_F(EntryPointTest, SelectorsOutsideTheProtocolAreBadParametersAndKeepTheDataValue) {
    for (int16_t selector : {int16_t{6}, int16_t{-1}, int16_t{32767}}) {
        support::DialogSupportCounts before = support::dialogSupportCounts();
        intptr_t data = 0x1234;
        EXPECT_EQ(host.call(selector, data), -30100) << selector;
        EXPECT_EQ(data, 0x1234) << selector;
        EXPECT_EQ(FakeHost::penAcquired, FakeHost::penReleased) << selector;
        support::DialogSupportCounts after = support::dialogSupportCounts();
        EXPECT_EQ(after.active, before.active) << selector;
    }
}

TEST_F(EntryPointTest, PrepareAsksForNoBufferSpace) {
    host.record.bufferSpace = 999999;
    intptr_t data = 0;
    EXPECT_EQ(host.call(2, data), 0);
    EXPECT_EQ(host.record.bufferSpace, 0);
}

TEST_F(EntryPointTest, ContinueZeroesAllTwelveRectangleCoordinates) {
    host.record.inRect = Rect16{1, 2, 3, 4};
    host.record.outRect = Rect16{5, 6, 7, 8};
    host.record.maskRect = Rect16{9, 10, 11, 12};
    host.record.filterRect = Rect16{0, 0, 40, 60};
    intptr_t data = 0;
    EXPECT_EQ(host.call(4, data), 0);
    for (const Rect16& rect : {host.record.inRect, host.record.outRect, host.record.maskRect}) {
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.bottom, 0);
        EXPECT_EQ(rect.right, 0);
    }
    EXPECT_EQ(host.record.filterRect.right, 60);  // not one of the three
}

TEST_F(EntryPointTest, ParametersAndFinishDoNothingAndSucceed) {
    for (int16_t selector : {int16_t{1}, int16_t{5}}) {
        FilterRecord before = host.record;
        intptr_t data = 0x77;
        EXPECT_EQ(host.call(selector, data), 0);
        EXPECT_EQ(data, 0x77);
        EXPECT_EQ(host.record.bufferSpace, before.bufferSpace);
    }
}

TEST_F(EntryPointTest, RefusedDialogSupportGivesHostServiceMissingAndStillDeinitialises) {
    host.record.basicSuite = nullptr;  // dialog support cannot start without a basic suite
    support::DialogSupportCounts before = support::dialogSupportCounts();
    int dialogsRan = 0;
    static int* ran;
    ran = &dialogsRan;
    gTestRun.runMainWindow = [] { ++*ran; };
    intptr_t data = 0;
    EXPECT_EQ(host.call(3, data), -30900);
    EXPECT_EQ(dialogsRan, 0);
    EXPECT_EQ(FakeHost::penAcquired, 0);
    support::DialogSupportCounts after = support::dialogSupportCounts();
    EXPECT_EQ(after.refused - before.refused, 1);
    EXPECT_EQ(after.deinitialised - before.deinitialised, 1);
    EXPECT_EQ(after.active, before.active);
}

TEST_F(EntryPointTest, PenSuiteIsAcquiredForTheCallAndItsAnswerKept) {
    static std::uint8_t seen;
    static bool held;
    gTestRun.runMainWindow = [] {
        seen = gModule.penPressureAvailable;
        held = gModule.penSuiteHeld;
    };
    FakeHost::penAvailable = 1;
    intptr_t data = 0;
    ParamBlock block{};
    data = reinterpret_cast<intptr_t>(&block);
    EXPECT_EQ(host.call(3, data), 0);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(held);
    EXPECT_EQ(FakeHost::penAcquired, 1);
    EXPECT_EQ(FakeHost::penReleased, 1);
    EXPECT_FALSE(gModule.penSuiteHeld);
}

TEST_F(EntryPointTest, WithoutThePenSuiteTheRunStillHappens) {
    FakeHost::penSuitePresent = false;
    static int dialogs;
    static bool held;
    dialogs = 0;
    gTestRun.runMainWindow = [] {
        ++dialogs;
        held = gModule.penSuiteHeld;
    };
    ParamBlock block{};
    intptr_t data = reinterpret_cast<intptr_t>(&block);
    EXPECT_EQ(host.call(3, data), 0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(held);
    EXPECT_EQ(gModule.penPressureAvailable, 0);
    EXPECT_EQ(FakeHost::penReleased, 0);  // nothing acquired, nothing released
}

// A failure that escapes a selector: −30100, suite released, dialog support ended, and the
// data value the host passed in left as it was.
TEST_F(EntryPointTest, AnEscapingFailureReleasesEverythingAndLeavesTheDataValue) {
    gTestRun.createMesh = [] { throw 7; };  // not an ErrData: the run does not catch it
    support::DialogSupportCounts before = support::dialogSupportCounts();
    ParamBlock block{};
    const intptr_t passed = reinterpret_cast<intptr_t>(&block);
    intptr_t data = passed;
    EXPECT_EQ(host.call(3, data), -30100);
    EXPECT_EQ(data, passed);
    EXPECT_EQ(FakeHost::penAcquired, 1);
    EXPECT_EQ(FakeHost::penReleased, 1);
    EXPECT_EQ(support::dialogSupportCounts().active, before.active);
    EXPECT_EQ(dialogState().fonts.small, nullptr);  // the run deleted the dialog fonts
}

// The about box: no filter record while it is up, centred on the screen, closed by a press of
// any mouse button inside it.
TEST_F(EntryPointTest, AboutShowsTheCentredBoxUntilAnyButtonIsPressedInIt) {
    using platform::input::Button;
    host.platformData.hostWindow = 0;  // no host window: the box has no owner
    for (Button button : {Button::Left, Button::Right, Button::Middle}) {
        static platform::Bounds box;
        static bool recordCleared, fontsMade;
        static Button pressed;
        box = platform::Bounds{};
        recordCleared = fontsMade = false;
        pressed = button;
        uint32_t exhausted = platform::input::scriptExhaustedCount();
        platform::input::wait(20);
        platform::input::callback([] {
            platform::WindowHandle dialog = platform::findWindow(platform::kDialogClass, nullptr);
            ASSERT_NE(dialog, nullptr);
            platform::getWindowBounds(dialog, &box);
            recordCleared = gModule.filterRecord == nullptr;
            fontsMade = dialogState().fonts.small != nullptr;
            platform::input::pointerMove(box.left + 10, box.top + 10);
            platform::input::buttonDown(pressed);
            platform::input::buttonUp(pressed);
        });
        intptr_t data = 0;
        EXPECT_EQ(host.call(0, data), 0);
        EXPECT_EQ(platform::input::scriptExhaustedCount(), exhausted) << "closed by the press";
        EXPECT_TRUE(recordCleared);
        EXPECT_TRUE(fontsMade);
        EXPECT_EQ(dialogState().fonts.small, nullptr);
        EXPECT_EQ(platform::findWindow(platform::kDialogClass, nullptr), nullptr);
        platform::Size screen = platform::input::screenSize();
        EXPECT_EQ(box.left, screen.width / 2 - box.width() / 2);
        EXPECT_EQ(box.top, screen.height / 2 - box.height() / 2);
        platform::input::clearEvents();
    }
}

TEST_F(EntryPointTest, LibraryEntryRegistersTheMainWindowClassForTheLoadedLifetime) {
    platform::WindowClass found;
    ASSERT_EQ(ModuleEntry(module, kModuleAttach), 1);
    EXPECT_EQ(gModule.instance, module);
    EXPECT_EQ(ModuleResources(), resources::directory());
    ASSERT_TRUE(platform::findClass(kMainWindowClass, module, &found));
    EXPECT_NE(found.procedure, nullptr);
    EXPECT_EQ(found.style, platform::kClassRedrawHorizontal | platform::kClassRedrawVertical);
    EXPECT_EQ(found.windowExtraBytes, 0);
    EXPECT_EQ(found.background, platform::kNoBackground);
    EXPECT_EQ(found.cursor, platform::loadCursor(nullptr, platform::kCursorArrow));
    EXPECT_EQ(ModuleEntry(module, kModuleDetach), 1);
    EXPECT_FALSE(platform::findClass(kMainWindowClass, module, &found));
}

// The start of the run's parts registers every tool under its own id and builds the display
// palette; their end empties the registry again.
TEST_F(EntryPointTest, TheDialogPartsRegisterEveryToolAtTheStartAndEmptyTheRegistryAtTheEnd) {
    startDialogParts(nullptr);
    // Selecting a tool shows its cursor and presses its button: the dialog's roles, as while
    // the main window exists.
    installDialogRoles(dialogRolesOfMainWindow());
    for (std::int32_t id : kCommandIdsInOrder) {
        SCOPED_TRACE(id);
        selectToolById(id);
        EXPECT_EQ(currentTool(), commandTool(id));
        EXPECT_EQ(commandTool(id)->commandId, id);
    }
    for (std::int32_t id : kBrushToolIdsInOrder) {
        SCOPED_TRACE(id);
        selectToolById(id);
        EXPECT_EQ(currentTool(), brushTool(id));
    }
    selectTool(nullptr);
    clearDialogRoles();
    // Built: interface colour 1 (the default grey without a host record), nudged off the
    // static colours by at most a step or two.
    const platform::PaletteEntry& face = paletteEntries()[kInterfaceColourBase + 1];
    for (int channel : {face.red, face.green, face.blue}) EXPECT_NEAR(channel, 192, 2);

    endDialogParts();
    EXPECT_FALSE(invokeCommand(kCommandDelete, 0)) << "the registry is empty after the run";
}

}  // namespace
}  // namespace smudra::testing
