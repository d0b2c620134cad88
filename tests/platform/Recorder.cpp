// Shared fixture for the window-system tests.
#include "Recorder.h"

namespace testing_support {

using namespace platform;

// A function-local static built on first use. All recording windows append to it; SetUp and
// TearDown clear it.
std::vector<Received>& received()
{
    static std::vector<Received> log;
    return log;
}

namespace {

// Logs every message before handling it. Paint is answered here with a beginPaint and endPaint
// pair and returns 0. Everything else goes to defaultWindowProc.
MsgResult recorderProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    received().push_back({window, message, word, param});
    if (message == kMsgPaint) {
        PaintInfo info;
        beginPaint(window, &info);
        endPaint(window, &info);
        return 0;
    }
    return defaultWindowProc(window, message, word, param);
}

// Gives "?" when getWindowText copies nothing, for example for an untitled or destroyed window.
std::string titleOf(WindowHandle window)
{
    char title[64];
    if (getWindowText(window, title, sizeof title) > 0)
        return title;
    return "?";
}

}  // namespace

// The name cache is a static, so it lives across calls and across tests.
std::vector<std::string> trace(const std::vector<uint32_t>& ids)
{
    // Names are looked up now, so record names of windows that still exist; dead ones are
    // remembered from an earlier sighting.
    static std::vector<std::pair<WindowHandle, std::string>> names;
    std::vector<std::string> out;
    // Must be a copy: getWindowText sends messages to recording windows, which append to
    // received() and could invalidate iterators over the live vector.
    const std::vector<Received> log = received();   // looking up names sends messages too
    for (const Received& r : log) {
        bool wanted = false;
        for (uint32_t id : ids)
            wanted = wanted || id == r.message;
        if (!wanted)
            continue;
        std::string name;
        // No break, so the latest entry for a handle wins. A reused handle therefore takes the
        // name it was last cached under.
        for (auto& [w, n] : names)
            if (w == r.window)
                name = n;
        // titleOf never returns empty, so each window is cached at most once, "?" included.
        if (name.empty()) {
            name = titleOf(r.window);
            names.emplace_back(r.window, name);
        }
        // A window titled "main" receiving message 5 yields "main:5".
        out.push_back(name + ":" + std::to_string(r.message));
    }
    return out;
}

void HeadlessTest::SetUp()
{
    // Drops any layer still running, such as one left by a test that calls SetUp again by hand,
    // before initialising a fresh one.
    shutdown();
    PlatformConfig config;
    config.backend = Backend::Headless;
    config.screenWidth = 320;
    config.screenHeight = 200;
    std::string why;
    ASSERT_TRUE(initialise(config, &why)) << why;
    WindowClass recorder;
    recorder.name = kRecorderClass;
    recorder.procedure = recorderProc;
    // Two pointer-sized slots of extra storage per window.
    recorder.windowExtraBytes = 2 * sizeof(intptr_t);
    recorder.background = rgb(10, 20, 30);
    ASSERT_TRUE(registerClass(recorder));
    // Cleared after setup so the log holds only messages the test itself causes.
    received().clear();
}

void HeadlessTest::TearDown()
{
    shutdown();
    received().clear();
}

WindowHandle HeadlessTest::makeTopLevel(const char* title, Bounds outer, uint32_t style,
                                        uint32_t exStyle, WindowHandle owner)
{
    return createWindow(exStyle, kRecorderClass, title, style, outer.left, outer.top,
                        outer.width(), outer.height(), owner, 0, nullptr, nullptr);
}

WindowHandle HeadlessTest::makeChild(WindowHandle parent, const char* title, Bounds outer,
                                     int32_t id)
{
    return createWindow(0, kRecorderClass, title, kStyleChild | kStyleVisible, outer.left,
                        outer.top, outer.width(), outer.height(), parent, id, nullptr, nullptr);
}

int HeadlessTest::pumpAll()
{
    int count = 0;
    Message message;
    // Filters of 0, 0 take any message. A quit message is removed but neither dispatched nor
    // counted, and it ends the pump.
    while (peekMessage(&message, nullptr, 0, 0, kPeekRemove)) {
        if (message.message == kMsgQuit)
            break;
        translateMessage(&message);
        dispatchMessage(&message);
        ++count;
    }
    return count;
}

std::vector<Message> HeadlessTest::runUntilQuit()
{
    std::vector<Message> taken;
    Message message;
    // The loop ends when getMessage returns false, which happens on the quit message. That message
    // is not added to the result.
    while (getMessage(&message, nullptr, 0, 0)) {
        taken.push_back(message);
        translateMessage(&message);
        dispatchMessage(&message);
    }
    return taken;
}

}  // namespace testing_support
