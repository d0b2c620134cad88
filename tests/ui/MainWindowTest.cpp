// The main window and its modal loop on the headless layer: where it opens, how the layout
// follows its size, and every way out (OK, Cancel, the close box, Reset with Alt, a failing
// command, a failing creation, a quit message), each leaving the host window enabled and no
// main window behind.
#include <functional>
#include <vector>

#include "imaging/Palette.h"

#include "tests/ui/DialogFixture.h"

namespace smudra {
namespace {

using namespace dialogtest;
using platform::input::callback;
using platform::input::wait;

using MainWindowTest = DialogTest;

// Rect here is x, y, width, height. The cases fix the rule at 100 visible pixels each way. On the
// 1280 × 800 screen, x 1180 leaves 1280 − 1180 = 100 columns and y 700 leaves 800 − 700 = 100
// rows, so that rectangle is kept. x 1181 or y 701 leaves only 99, and the fallback is used.
TEST(MainWindowRect, TheSavedRectangleIsUsedWhileEnoughOfItIsOnTheScreen) {
    const Rect screen{0, 0, 1280, 800};
    // The fallback sits 20 pixels inside every edge: 1280 − 40 = 1240 wide and 800 − 40 = 760
    // high.
    const Rect fallback{20, 20, 1240, 760};
    const struct {
        const char* name;
        bool haveSaved;
        Rect saved;
        Rect expected;
    } cases[] = {
        {"none saved", false, {}, fallback},
        {"inside the screen", true, {100, 50, 700, 600}, {100, 50, 700, 600}},
        {"partly off, 100 x 100 still on", true, {1180, 700, 700, 600}, {1180, 700, 700, 600}},
        {"99 pixels left on the right", true, {1181, 10, 700, 600}, fallback},
        {"99 pixels left at the bottom", true, {10, 701, 700, 600}, fallback},
        {"off the left edge", true, {-650, 10, 700, 600}, fallback},
        {"above the screen", true, {10, -1000, 700, 600}, fallback},
    };
    for (const auto& c : cases) {
        // One assertion serves every case, so the trace names the case when it fails.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mainWindowRect(c.haveSaved, c.saved, screen), c.expected);
    }
}

// The wait, recordBounds, callback and pressKey calls only queue a script. runDialog plays it
// while the main window's loop runs, so the captured values are checked after it returns.
TEST_F(MainWindowTest, AFreshBlockOpensTwentyPixelsInAndTheMoveIsSaved) {
    platform::Bounds opened;
    bool hostDisabled = false;
    wait(20);
    recordBounds(opened);
    // Sampled inside the loop, because the host is only expected to be disabled while the main
    // window is modal.
    callback([&] { hostDisabled = !platform::isWindowEnabled(hostWindow_); });
    pressKey(platform::kKeyEnter);
    ASSERT_TRUE(runDialog());
    const Rect& screen = dialogState().fonts.screen;
    // Bounds are left, top, right, bottom, so opening 20 pixels in from each edge gives right =
    // screen.width − 20.
    EXPECT_EQ(opened, (platform::Bounds{20, 20, screen.width - 20, screen.height - 20}));
    EXPECT_TRUE(hostDisabled);
    EXPECT_EQ(gModule.resultCode, 0);
    Rect saved;
    ASSERT_TRUE(savedWindowRect(saved));
    // The same placement, stored after the run in x, y, width, height form: (screen.width − 20) −
    // 20 = screen.width − 40.
    EXPECT_EQ(saved, (Rect{20, 20, screen.width - 40, screen.height - 40}));
    expectClosed();
}

// Both cases share one fixture. The saved rectangle is written into gSettings before each run, so
// whatever the first run stored does not reach the second.
TEST_F(MainWindowTest, TheNextRunOpensAtTheSavedRectangleUnlessItIsOffTheScreen) {
    const Rect& screen = dialogState().fonts.screen;
    const struct {
        const char* name;
        Rect saved;
        platform::Bounds expected;
    } cases[] = {
        {"on the screen", {100, 50, 700, 600}, {100, 50, 800, 650}},
        {"lost to the right", {screen.width - 50, 50, 700, 600}, {20, 20, screen.width - 20, screen.height - 20}},
    };
    // On the screen, {100, 50, 700, 600} opens as Bounds {100, 50, 800, 650}, with right = 100 +
    // 700 and bottom = 50 + 600. At x = screen.width − 50 only 50 columns stay visible, below the
    // 100 needed, so the 20-pixel fallback is used.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.windowX = c.saved.x;
        gSettings.windowY = c.saved.y;
        gSettings.windowWidth = c.saved.width;
        gSettings.windowHeight = c.saved.height;
        platform::Bounds opened;
        wait(20);
        recordBounds(opened);
        pressKey(platform::kKeyEnter);
        ASSERT_TRUE(runDialog());
        EXPECT_EQ(opened, c.expected);
    }
}

// The settings hold the outer window size, so the design client size plus 100 × 30 is converted
// through adjustBoundsForStyle with the main window's styles. The window then opens with a client
// exactly 100 wider and 30 taller than the design.
TEST_F(MainWindowTest, AWiderClientMovesTheRightColumnAndWidensTheView) {
    const Rect& design = design_.w[0];
    const platform::Bounds outer = platform::adjustBoundsForStyle(
        platform::Bounds{0, 0, design.width + 100, design.height + 30}, kMainStyle, platform::kExStyleModalFrame);
    gSettings.windowX = 10;
    gSettings.windowY = 10;
    gSettings.windowWidth = outer.width();
    gSettings.windowHeight = outer.height();
    LayoutTable adapted{};
    wait(20);
    // Copied while the window is open, so it is the layout the running dialog actually uses.
    callback([&adapted] { adapted = dialogState().layout; });
    pressKey(platform::kKeyEnter);
    ASSERT_TRUE(runDialog());

    // Entry 0 is the client area itself, now at the full new size.
    EXPECT_EQ(adapted.w[0], (Rect{0, 0, design.width + 100, design.height + 30}));
    EXPECT_EQ(adapted.w[1], design_.w[1]) << "the tool bar stays";
    const Rect& view = design_.w[2];
    // The view takes both extra amounts, width + 100 and height + 30, at its design position.
    EXPECT_EQ(adapted.w[2], (Rect{view.x, view.y, view.width + 100, view.height + 30}));
    // Every entry from 3 on moves right by the 100 extra pixels and keeps its y and size, even
    // though the client also grew 30 pixels taller.
    for (int entry = 3; entry < kLayoutEntries; ++entry) {
        SCOPED_TRACE(entry);
        const Rect& was = design_.w[entry];
        EXPECT_EQ(adapted.w[entry], (Rect{was.x + 100, was.y, was.width, was.height}));
    }
}

// Every way out of the loop, by what the user (or the system) did.
TEST_F(MainWindowTest, EveryWayOutEndsTheDialogWithItsCode) {
    // Each input lambda queues the script for one case, and result is the code expected in gModule
    // afterwards.
    const struct {
        const char* name;
        std::function<void()> input;
        std::int16_t result;
    } cases[] = {
        {"Enter confirms", [] { pressKey(platform::kKeyEnter); }, 0},
        {"Escape cancels", [] { pressKey(platform::kKeyEscape); }, kResultUserCanceled},
        {"the close box cancels",
         [] {
             callback([] {
                 platform::postMessage(mainWindow(), platform::kMsgSystemCommand, platform::kSysCommandClose, 0);
             });
         },
         kResultUserCanceled},
        {"a failing command ends with its code",
         [] {
             callback([] {
                 platform::postMessage(mainWindow(), platform::kMsgCommand, platform::packWords(kFailingCommand, 0), 0);
             });
         },
         kResultOutOfMemory},
        {"a failure without a 16-bit code is no success",
         [] {
             // This command fails without a 16-bit code of its own; the loop must still end with a
             // failure code, kResultBadParameters, and not with 0.
             callback([] {
                 platform::postMessage(mainWindow(), platform::kMsgCommand, platform::packWords(kFailingWithoutCode, 0), 0);
             });
         },
         kResultBadParameters},
        {"a quit message leaves the code as it is", [] { callback([] { platform::postQuitMessage(0); }); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset on each pass because the cases share the fixture, and the quit case expects the
        // code to be untouched, still 0.
        gModule.resultCode = 0;
        wait(20);
        c.input();
        // runMainWindow is called directly so a thrown ErrData would show. None of these exits
        // throws, the failing commands included, unlike a failing creation.
        ASSERT_NO_THROW(runMainWindow(host_));
        // The fixture's exhausted_ value is the baseline. If the count had grown, the loop would
        // only have ended because the script ran dry, not on the case's own input.
        EXPECT_EQ(platform::input::scriptExhaustedCount(), exhausted_) << "ended by its input";
        EXPECT_EQ(gModule.resultCode, c.result);
        expectClosed();
    }
}

// Alt is held across the close command, so the close box resets instead of cancelling.
TEST_F(MainWindowTest, TheCloseBoxWithAltHeldResetsAndKeepsTheWindowOpen) {
    // Non-default values, so the reset back to 64 and 0 can be seen.
    gSettings.brushSize = 20;
    gSettings.showMesh = 1;
    bool openAfterReset = false;
    wait(20);
    platform::input::keyDown(platform::kKeyAlt);
    wait(20);
    callback([] { platform::postMessage(mainWindow(), platform::kMsgSystemCommand, platform::kSysCommandClose, 0); });
    wait(20);
    // Read on a later pass while Alt is still down: the main window must still exist after the
    // reset.
    callback([&] { openAfterReset = mainWindow() != nullptr && platform::isWindow(mainWindow()); });
    // Released before Escape, so Escape ends the dialog with its plain cancel code.
    platform::input::keyUp(platform::kKeyAlt);
    wait(20);
    pressKey(platform::kKeyEscape);
    ASSERT_TRUE(runDialog());
    EXPECT_TRUE(openAfterReset);
    EXPECT_EQ(gSettings.brushSize, 64) << "the settings are back at their defaults";
    EXPECT_EQ(gSettings.showMesh, 0);
    EXPECT_EQ(gModule.resultCode, kResultUserCanceled) << "Escape without Alt cancels";
    expectClosed();
}

// Shift goes down before the callback and comes up only after runDialog returns. currentKeyState,
// read inside the loop, must therefore report Shift held and Alt not held.
TEST_F(MainWindowTest, TheLoopSamplesTheKeysPerPassAndForgetsThemAtTheEnd) {
    KeyState seen;
    wait(20);
    platform::input::keyDown(platform::kKeyShift);
    wait(20);
    callback([&seen] { seen = currentKeyState(); });
    pressKey(platform::kKeyEnter);
    ASSERT_TRUE(runDialog());
    platform::input::keyUp(platform::kKeyShift);
    EXPECT_TRUE(seen.shiftDown);
    EXPECT_FALSE(seen.altDown);
    expectClosed();
}

// Registering gFailingAtCreation for kToolWarp makes building the window fail, which runMainWindow
// reports by throwing rather than by ending a loop.
TEST_F(MainWindowTest, AFailingCreationThrowsItsCodeAndLeavesNothingOpen) {
    registerTool(kToolWarp, gFailingAtCreation);
    // The inner catch checks the code and then rethrows, so EXPECT_THROW still sees the ErrData.
    EXPECT_THROW(
        {
            try {
                runMainWindow(host_);
            } catch (const ErrData& failure) {
                EXPECT_EQ(failure.code, kResultOutOfMemory);
                throw;
            }
        },
        ErrData);
    // The thrown code is also left in gModule.resultCode.
    EXPECT_EQ(gModule.resultCode, kResultOutOfMemory);
    expectClosed();
}

// The notification is raised inside the loop. By the time Enter ends the dialog,
// host_.colourChanges must show exactly one colour stage.
TEST_F(MainWindowTest, ASystemColourChangeRunsTheColourStageAtTheNextErase) {
    wait(20);
    callback([] { platform::notifySystemColorChange(); });
    wait(20);
    pressKey(platform::kKeyEnter);
    ASSERT_TRUE(runDialog());
    EXPECT_EQ(host_.colourChanges, 1);
}

TEST_F(MainWindowTest, TheDialogRolesLiveAsLongAsTheWindow) {
    bool endsTheDialog = false;
    wait(20);
    // While the window is open, the tools' end of the dialog is the main window's.
    callback([&endsTheDialog] {
        // Ending through the role closes the main window at once: mainWindow() is already null on
        // the next line, within the same callback.
        dialogRole().endDialog(kResultUserCanceled);
        endsTheDialog = mainWindow() == nullptr;
    });
    ASSERT_TRUE(runDialog());
    EXPECT_TRUE(endsTheDialog);
    EXPECT_EQ(gModule.resultCode, kResultUserCanceled);
    // Afterwards no role is installed: reaching one would be a fault, never a skipped step.
    EXPECT_FALSE(dialogRolesInstalled());
    expectClosed();
}

// The background erase fills the client area with the interface face colour everywhere but on
// the view's rectangle, which the view paints itself.
TEST_F(MainWindowTest, TheBackgroundEraseLeavesTheViewRectangleAlone) {
    // A colour the erase does not paint, so any pixel still holding it was left untouched.
    constexpr platform::Color kMarker = platform::rgb(1, 2, 3);
    platform::Bounds client{};
    Rect view{};
    std::vector<platform::Color> row;  // one row through the middle of the view
    wait(20);
    // The erase is sent into a memory bitmap of the client's size that is prefilled with the
    // marker. One row through the view's vertical middle is then read back, all while the window
    // exists.
    callback([&] {
        platform::WindowHandle window = mainWindow();
        platform::getClientBounds(window, &client);
        view = dialogState().layout.w[2];
        platform::ContextHandle screen = platform::getContext(window);
        platform::ContextHandle memory = platform::createCompatibleContext(screen);
        platform::BitmapHandle bitmap = platform::createCompatibleBitmap(screen, client.width(), client.height());
        platform::GraphicsObject previous = platform::selectObject(memory, bitmap);
        platform::fillBounds(memory, client, kMarker);
        // The memory context travels as the message's first parameter, so the erase draws into the
        // bitmap and not onto the screen.
        platform::sendMessage(window, platform::kMsgEraseBackground, reinterpret_cast<platform::MsgWord>(memory), 0);
        for (std::int32_t x = 0; x < client.width(); ++x)
            row.push_back(platform::getPixel(memory, x, view.y + view.height / 2));
        // Released in reverse order: the previous object goes back into the context before the
        // bitmap is deleted.
        platform::selectObject(memory, previous);
        platform::deleteObject(bitmap);
        platform::deleteContext(memory);
        platform::releaseContext(window, screen);
    });
    pressKey(platform::kKeyEnter);
    ASSERT_TRUE(runDialog());
    // Guards against a loop that checks nothing. An empty row means the callback never ran, and a
    // view of width 0 would hold no marker pixel.
    ASSERT_EQ(row.size(), static_cast<std::size_t>(client.width()));
    ASSERT_GT(view.width, 0);
    const platform::Color face = interfaceColour(1);
    for (std::int32_t x = 0; x < client.width(); ++x) {
        // The view's columns form a half-open range: x = view.x is inside, and x = view.x +
        // view.width is not.
        const bool inView = x >= view.x && x < view.x + view.width;
        ASSERT_EQ(row[static_cast<std::size_t>(x)], inView ? kMarker : face) << "x " << x;
    }
}

// "Rekonstruera" gives the keyboard to the preview view, in each dialog of the module's life:
// the view found in one dialog is forgotten with its main window.
TEST_F(MainWindowTest, ReconstructAllLeavesTheFocusOnTheView) {
    // The view class is registered once for both runs and unregistered after them, so later tests
    // do not find it.
    platform::WindowClass viewClass;
    viewClass.name = "warpviewclass";  // compared without regard to case
    viewClass.procedure = &plainProcedure;
    viewClass.module = module_;
    ASSERT_TRUE(platform::registerClass(viewClass));
    // Two runs in one module. The second dialog must focus its own new view, not a handle kept
    // from the first run, whose window was destroyed with its main window.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        platform::WindowHandle view = nullptr, focused = nullptr;
        wait(20);
        callback([this, &view] {
            // A sibling first, so the view is not simply the first child.
            platform::createWindow(0, "TestHostWindow", "", platform::kStyleChild | platform::kStyleVisible, 0, 0, 10,
                                   10, mainWindow(), 1, nullptr, nullptr);
            view = platform::createWindow(0, "warpviewclass", "", platform::kStyleChild | platform::kStyleVisible, 20,
                                          20, 50, 50, mainWindow(), 2, module_, nullptr);
            // Posted, not sent, so the command is handled on a later pass, after both children
            // exist.
            platform::postMessage(mainWindow(), platform::kMsgCommand,
                                  platform::packWords(kCommandReconstructAll, 0), 0);
        });
        wait(20);
        // Read on a later pass, after the posted command has been handled.
        callback([&focused] { focused = platform::getFocus(); });
        pressKey(platform::kKeyEnter);
        ASSERT_TRUE(runDialog());
        // The callback must have run; otherwise two null handles would make the focus comparison
        // pass.
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(focused, view);
    }
    platform::unregisterClass("warpviewclass", module_);
}

// A message box shown while the dialog is open belongs to the main window; afterwards to none.
TEST_F(MainWindowTest, MessageBoxesAreOwnedByTheMainWindowWhileItIsOpen) {
    platform::WindowHandle boxOwner = nullptr, dialogWindow = nullptr;
    wait(20);
    callback([&dialogWindow] {
        dialogWindow = mainWindow();
        // showMessage runs its own loop until the box is answered. The queued script keeps playing
        // inside that loop, which is how the next callback finds the box.
        showMessage(kMessageIconError, 656);  // waits for the box's own Enter below
    });
    wait(20);
    // The box is found by the dialog class, and its owner is compared with the main window
    // captured before it opened.
    callback([&boxOwner] { boxOwner = platform::getOwner(platform::findWindow(platform::kDialogClass, nullptr)); });
    pressKey(platform::kKeyEnter);  // the box
    wait(20);
    pressKey(platform::kKeyEnter);  // the dialog
    ASSERT_TRUE(runDialog());
    EXPECT_NE(dialogWindow, nullptr);
    EXPECT_EQ(boxOwner, dialogWindow);
    // Once the dialog has closed, the message owner names no window.
    EXPECT_EQ(messageOwner().ownerWindow(), nullptr);
}

}  // namespace
}  // namespace smudra
