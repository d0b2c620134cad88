/*
 * Builds a test harness on the platform layer and routes scripted input through it. SetUp
 * initialises the platform with a headless or SDL backend and registers the standard controls. It
 * then creates a parent window whose procedure writes command notifications, owner-draw requests
 * and left presses into one process-wide Recorder. Tests add children with makeControl, queue
 * pointer and key events with the queue helpers, and call pump to dispatch them. They then read
 * results from the recorder or from screen pixels, and TearDown drops leftover input and shuts the
 * platform down.
 */
#include "ControlsFixture.h"

#include <cstdlib>
#include <cstring>

namespace controls_test {

// A function-local static, built on first use and shared by every test; SetUp resets it by
// assignment.
Recorder& recorder()
{
    static Recorder instance;
    return instance;
}

namespace {

MsgResult parentProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    switch (message) {
    case kMsgCommand:
        // The low word is the control id, narrowed through int16_t so an id of -1 (0xFFFF) is
        // recorded as -1 rather than 65535; the high word is the notification code and the long
        // parameter the sending control.
        recorder().commands.push_back(
            {int32_t(int16_t(lowWord(word))), highWord(word), reinterpret_cast<WindowHandle>(param)});
        return 0;
    case kMsgDrawItem: {
        const auto* item = reinterpret_cast<const DrawItemInfo*>(param);
        // The struct is copied, so tests can inspect it after the message returns.
        recorder().drawItems.push_back(*item);
        // Painting the item's bounds green (0,128,0) lets a test confirm by pixel that owner
        // drawing reached the screen.
        fillBounds(item->context, item->bounds, rgb(0, 128, 0));
        return 1;
    }
    case kMsgLeftButtonDown:
        ++recorder().leftPresses;
        return 0;
    default:
        return defaultWindowProc(window, message, word, param);
    }
}

}  // namespace

void ControlsTest::SetUp()
{
    PlatformConfig config;
    const char* backend = std::getenv("SMUDRA_BACKEND");
    // An unset variable, or any value other than exactly "sdl", selects the headless backend.
    config.backend = backend != nullptr && std::strcmp(backend, "sdl") == 0 ? Backend::Sdl
                                                                            : Backend::Headless;
    config.screenWidth = 640;
    config.screenHeight = 480;
    std::string whyNot;
    ASSERT_TRUE(initialise(config, &whyNot)) << whyNot;
    ASSERT_TRUE(registerStandardControls());
    WindowClass parentClass;
    parentClass.name = "ControlsTestParent";
    parentClass.procedure = parentProc;
    parentClass.background = systemColorBackground(kColorFace);
    ASSERT_TRUE(registerClass(parentClass));
    // The 600 by 420 popup at (20,20) lies inside the configured 640 by 480 screen.
    parent_ = createWindow(0, "ControlsTestParent", "Kontroller",
                           kStylePopup | kStyleVisible | kStyleCaption, 20, 20, 600, 420, nullptr,
                           0, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    recorder() = Recorder{};
    // A real display reports the real pointer once its window appears; let that pass before
    // the scripted pointer takes over.
    if (activeBackend() == Backend::Sdl)
        input::wait(300);
    pump();
    // Cleared again after the pump, so messages handled during startup never count toward a test.
    recorder() = Recorder{};
}

void ControlsTest::TearDown()
{
    // Queued input a test never pumped is discarded before shutdown.
    input::clearEvents();
    shutdown();
}

WindowHandle ControlsTest::makeControl(const char* className, const char* text, uint32_t style,
                                       int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t id)
{
    WindowHandle control = createWindow(0, className, text, kStyleChild | kStyleVisible | style,
                                        x, y, width, height, parent_, id, nullptr, nullptr);
    // EXPECT rather than ASSERT: the test keeps running and the caller receives null.
    EXPECT_NE(control, nullptr) << className;
    return control;
}

void pump()
{
    // Dispatches until the queue is empty. It returns on a quit message, or once the input driver
    // has nothing pending; otherwise waitMessage blocks until the driver produces more.
    for (;;) {
        Message message;
        while (peekMessage(&message, nullptr, 0, 0, kPeekRemove)) {
            if (message.message == kMsgQuit)
                return;
            translateMessage(&message);
            dispatchMessage(&message);
        }
        if (input::pendingEvents() == 0)
            return;
        waitMessage();
    }
}

void queueMove(WindowHandle window, int32_t x, int32_t y)
{
    Point p{x, y};
    // The driver takes screen coordinates, so the client point is converted first; each event is
    // followed by a 10 ms wait.
    clientToScreen(window, &p);
    input::pointerMove(p.x, p.y);
    input::wait(10);
}

void queuePress(WindowHandle window, int32_t x, int32_t y)
{
    queueMove(window, x, y);
    input::buttonDown(input::Button::Left);
    input::wait(10);
}

void queueRelease(WindowHandle window, int32_t x, int32_t y)
{
    queueMove(window, x, y);
    input::buttonUp(input::Button::Left);
    input::wait(10);
}

void queueClick(WindowHandle window, int32_t x, int32_t y)
{
    // Press and release happen at one point, because no second move precedes the button-up.
    queuePress(window, x, y);
    input::buttonUp(input::Button::Left);
    input::wait(10);
}

void queueKey(uint32_t key)
{
    input::keyDown(key);
    input::keyUp(key);
    input::wait(10);
}

void queueChord(uint32_t modifier, uint32_t key)
{
    // The modifier goes down before the key and comes up after it, so the key is pressed while the
    // modifier is held.
    input::keyDown(modifier);
    input::keyDown(key);
    input::keyUp(key);
    input::keyUp(modifier);
    input::wait(10);
}

std::string textOf(WindowHandle window)
{
    // A zeroed 256-byte buffer, so the returned string ends at the first NUL the window text
    // leaves.
    char buffer[256] = {};
    getWindowText(window, buffer, int(sizeof buffer));
    return buffer;
}

std::vector<Notification> commandsFrom(WindowHandle control)
{
    std::vector<Notification> out;
    // Keeps the recorded order.
    for (const Notification& n : recorder().commands)
        if (n.control == control)
            out.push_back(n);
    return out;
}

}  // namespace controls_test

namespace controls_test {

uint32_t screenPixel(WindowHandle window, int32_t x, int32_t y)
{
    Point p{x, y};
    clientToScreen(window, &p);
    // A one-pixel snapshot.
    return input::ScreenSnapshot(Bounds{p.x, p.y, p.x + 1, p.y + 1}).pixel(p.x, p.y);
}

Point ClientPixels::originOf(WindowHandle window)
{
    Point origin{0, 0};
    clientToScreen(window, &origin);
    return origin;
}

// origin_ is declared before shot_, so it is already set when the lambda runs. Reordering those
// members would read an uninitialised origin. Both the snapshot and operator() work in screen
// coordinates, reading client point (x,y) at origin_ plus (x,y).
ClientPixels::ClientPixels(WindowHandle window)
    : origin_(originOf(window)), shot_([&] {
          Bounds client;
          getClientBounds(window, &client);
          return offsetBounds(client, origin_.x, origin_.y);
      }())
{
}

}  // namespace controls_test
