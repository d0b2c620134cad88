// The SDL backend under a real X server: Xvfb is started for the run when no display is set,
// and every test is skipped, saying why, when Xvfb is not installed.
#include "platform/Platform.h"
#include "platform/src/SdlScreen.h"

#include <SDL.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace platform;

std::string gSkipReason;
pid_t gXvfb = -1;

bool onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string entries = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos)
            end = entries.size();
        std::string candidate = entries.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") != nullptr)
            return;
        if (!onPath("Xvfb")) {
            gSkipReason = "no DISPLAY and Xvfb is not installed (apt-get install xvfb)";
            return;
        }
        int channel[2];
        if (pipe(channel) != 0) {
            gSkipReason = "cannot make a pipe for Xvfb";
            return;
        }
        gXvfb = fork();
        if (gXvfb == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);   // never outlive a killed test run
            close(channel[0]);
            std::string fd = std::to_string(channel[1]);
            freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(channel[1]);
        // Xvfb writes the display number it chose once it accepts connections.
        std::string number;
        pollfd waiting{channel[0], POLLIN, 0};
        while (poll(&waiting, 1, 15000) == 1) {
            char c;
            if (read(channel[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(channel[0]);
        if (gXvfb < 0 || number.empty()) {
            gSkipReason = "Xvfb did not start";
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    void TearDown() override
    {
        if (gXvfb > 0) {
            kill(gXvfb, SIGTERM);
            waitpid(gXvfb, nullptr, 0);
        }
    }
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

std::vector<Message> gSeen;

MsgResult recordingProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    Message m;
    m.window = window;
    m.message = message;
    m.word = word;
    m.param = param;
    gSeen.push_back(m);
    return defaultWindowProc(window, message, word, param);
}

class SdlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gSkipReason.empty())
            GTEST_SKIP() << gSkipReason;
        shutdown();
        PlatformConfig config;
        config.backend = Backend::Sdl;
        config.screenWidth = 320;
        config.screenHeight = 240;
        std::string why;
        ASSERT_TRUE(initialise(config, &why)) << why;
        WindowClass recorder;
        recorder.name = "SdlRecorder";
        recorder.procedure = recordingProc;
        recorder.background = rgb(0, 0, 80);
        ASSERT_TRUE(registerClass(recorder));
        gSeen.clear();
    }
    void TearDown() override { shutdown(); }

    WindowHandle window()
    {
        return createWindow(0, "SdlRecorder", "sdl", kStylePopup | kStyleVisible, 0, 0, 200,
                            150, nullptr, 0, nullptr, nullptr);
    }

    // Pumps until `done` says so; a quit message also ends it.
    template <typename Done>
    void pumpUntil(Done done)
    {
        Message m;
        while (!done() && getMessage(&m, nullptr, 0, 0)) {
            translateMessage(&m);
            dispatchMessage(&m);
        }
    }

    // The desktop window showing desktop point (x, y), by SDL's own geometry: the last made
    // of those that cover it, as later windows lie above earlier ones.
    static SDL_Window* desktopWindowAt(int x, int y)
    {
        SDL_Window* found = nullptr;
        for (Uint32 id = 1; id < 256; ++id) {
            SDL_Window* shown = SDL_GetWindowFromID(id);
            if (shown == nullptr || (SDL_GetWindowFlags(shown) & SDL_WINDOW_SHOWN) == 0)
                continue;
            int left = 0, top = 0, width = 0, height = 0;
            SDL_GetWindowPosition(shown, &left, &top);
            SDL_GetWindowSize(shown, &width, &height);
            if (x >= left && y >= top && x < left + width && y < top + height)
                found = shown;
        }
        return found;
    }

    static Uint32 desktopWindowIdAt(int x, int y)
    {
        SDL_Window* shown = desktopWindowAt(x, y);
        return shown != nullptr ? SDL_GetWindowID(shown) : 0;
    }

    // The pixel the desktop shows at (x, y): a window's surface keeps its presented frame.
    static uint32_t shownAt(int x, int y)
    {
        SDL_Window* shown = desktopWindowAt(x, y);
        SDL_Surface* surface = shown != nullptr ? SDL_GetWindowSurface(shown) : nullptr;
        if (surface == nullptr)
            return 0xFFFFFFFFu;
        int left = 0, top = 0;
        SDL_GetWindowPosition(shown, &left, &top);
        uint32_t pixel = 0;
        SDL_ConvertPixels(1, 1, surface->format->format,
                          static_cast<uint8_t*>(surface->pixels) + size_t(y - top) * surface->pitch +
                              size_t(x - left) * surface->format->BytesPerPixel,
                          surface->pitch, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        return pixel & 0xFFFFFFu;
    }

    // Lets the loop run for `ms` of real time, dispatching what comes; a hidden window's timer
    // wakes it when nothing else does.
    static void runFor(uint32_t ms)
    {
        WindowHandle ticker = createWindow(0, "SdlRecorder", "ticker", kStylePopup, 0, 0, 1, 1, nullptr, 0,
                                           nullptr, nullptr);
        setTimer(ticker, 99, 10);
        const uint32_t start = tickCount();
        Message m;
        while (tickCount() - start < ms && getMessage(&m, nullptr, 0, 0)) {
            translateMessage(&m);
            dispatchMessage(&m);
        }
        destroyWindow(ticker);
    }

    static Window x11WindowOf(SDL_Window* window)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
            info.subsystem != SDL_SYSWM_X11)
            return 0;
        return info.info.x11.window;
    }

    // The X window `window` is transient for, 0 for none.
    static Window transientFor(SDL_Window* window)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
            info.subsystem != SDL_SYSWM_X11)
            return 0;
        Window owner = 0;
        if (XGetTransientForHint(info.info.x11.display, info.info.x11.window, &owner) == 0)
            return 0;
        return owner;
    }

    size_t count(uint32_t message) const
    {
        size_t n = 0;
        for (const Message& m : gSeen)
            n += m.message == message ? 1 : 0;
        return n;
    }
};

// On a desktop the layer's screen is the display's usable area, whatever size was asked for,
// so a window sized to the screen lies on the display and under none of its panels.
TEST_F(SdlTest, TheScreenIsTheDisplaysUsableArea)
{
    EXPECT_EQ(activeBackend(), Backend::Sdl);
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    ContextHandle screen = getContext(nullptr);
    EXPECT_EQ(getDeviceCaps(screen, kCapWidth), usable.w / interfaceScale());
    EXPECT_EQ(getDeviceCaps(screen, kCapHeight), usable.h / interfaceScale());
    EXPECT_EQ(getDeviceCaps(screen, kCapBitsPerPixel), 32);
    releaseContext(nullptr, screen);
}

TEST_F(SdlTest, TimersFireOnTheRealClock)
{
    WindowHandle w = window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(setTimer(w, 7, 10));
    std::vector<uint32_t> times;
    Message m;
    while (times.size() < 5 && getMessage(&m, nullptr, 0, 0)) {
        if (m.message == kMsgTimer)
            times.push_back(m.time);
        dispatchMessage(&m);
    }
    ASSERT_EQ(times.size(), 5u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 10u);   // never before its period
}

TEST_F(SdlTest, DriverEventsRunInRealTime)
{
    WindowHandle w = window();
    ASSERT_NE(w, nullptr);
    bool ran = false;
    input::pointerMove(30, 40);
    input::buttonDown(input::Button::Left);
    input::buttonUp(input::Button::Left);
    input::wait(20);
    input::callback([&] {
        ran = true;
        postMessage(w, kMsgUser, 0, 0);   // wakes the loop at once
    });
    pumpUntil([&] { return ran && count(kMsgLeftButtonUp) > 0; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(count(kMsgLeftButtonDown), 1u);
    // The real pointer may move too; the scripted press still lands where it was scripted.
    for (const Message& m : gSeen) {
        if (m.message == kMsgLeftButtonDown) {
            EXPECT_EQ(m.param, packPoint(30, 40));
        }
    }
}

TEST_F(SdlTest, WaitEndsWhenTheScriptEndsWithoutAMessage)
{
    // A press on a child, its capture handed to the parent by a callback, the release, and a
    // last callback that only sends: nothing is left to queue when the script ends, and the
    // wait must not go on waiting for real input.
    WindowHandle w = window();
    ASSERT_NE(w, nullptr);
    WindowHandle child = createWindow(0, "SdlRecorder", "child", kStyleChild | kStyleVisible,
                                      10, 10, 50, 40, w, 1, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // A safety net far beyond the script: if the wait hangs, this timer ends it instead.
    ASSERT_TRUE(setTimer(w, 9, 3000));
    Message m;
    auto runScript = [&m] {
        for (;;) {
            while (peekMessage(&m, nullptr, 0, 0, kPeekRemove))
                dispatchMessage(&m);
            if (input::pendingEvents() == 0)
                return;
            waitMessage();
        }
    };
    // The display reports its own pointer events when the window appears; let them pass.
    input::wait(300);
    input::callback([] {});
    runScript();
    gSeen.clear();
    input::pointerMove(30, 30);
    input::buttonDown(input::Button::Left);
    input::callback([child] { setCapture(child); });
    input::callback([w] { setCapture(w); });
    input::buttonUp(input::Button::Left);
    input::callback([] { releaseCapture(); });
    runScript();
    EXPECT_EQ(count(kMsgTimer), 0u) << "the wait outlived the script";
    EXPECT_EQ(count(kMsgLeftButtonUp), 1u);
    EXPECT_TRUE(isWindow(w));
    EXPECT_TRUE(isWindow(child));
    EXPECT_EQ(getCapture(), nullptr);
    EXPECT_NE(createWindow(0, "SdlRecorder", "next", kStylePopup, 0, 0, 10, 10, nullptr, 0,
                           nullptr, nullptr),
              nullptr);
}

TEST_F(SdlTest, RealEventsBecomeMessages)
{
    WindowHandle w = window();
    ASSERT_NE(w, nullptr);
    setFocus(w);
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = desktopWindowIdAt(50, 60);
    event.motion.x = 50;
    event.motion.y = 60;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.windowID = desktopWindowIdAt(50, 60);
    event.button.x = 50;
    event.button.y = 60;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_w;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "w\xC3\xA4");   // w is typed already
    SDL_PushEvent(&event);
    pumpUntil([&] { return count(kMsgChar) > 1; });
    EXPECT_EQ(count(kMsgLeftButtonDown), 1u);
    EXPECT_EQ(getAsyncKeyState(kKeyLeftButton) < 0, true);
    EXPECT_EQ(getAsyncKeyState('W') < 0, true);
    std::vector<MsgWord> characters;
    for (const Message& m : gSeen) {
        if (m.message == kMsgChar) {
            characters.push_back(m.word);
        } else if (m.message == kMsgLeftButtonDown) {
            EXPECT_EQ(m.param, packPoint(50, 60));
        }
    }
    EXPECT_EQ(characters, (std::vector<MsgWord>{'w', 0xE4}));
}

// A loop that paints and polls the keyboard without dispatching (a whole-mesh pass, the apply)
// still shows each pass on the real screen and sees a key pressed meanwhile; the pointer input
// that arrives waits for the next real wait instead of running window procedures in the loop.
TEST_F(SdlTest, BusyLoopShowsItsFramesAndSeesItsKeys)
{
    WindowHandle w = window();
    ASSERT_NE(w, nullptr);
    setFocus(w);
    Message pending;
    while (peekMessage(&pending, nullptr, 0, 0, kPeekRemove))
        dispatchMessage(&pending);
    auto busyFor = [](uint64_t ms, auto stop) {
        const uint64_t start = SDL_GetTicks64();
        while (SDL_GetTicks64() - start < ms && !stop())
            SDL_Delay(1);
    };

    gSeen.clear();
    ContextHandle context = getContext(w);
    ASSERT_NE(context, nullptr);
    const Color passes[] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)};
    std::vector<uint32_t> shown;
    for (Color colour : passes) {
        fillBounds(context, Bounds{0, 0, 100, 100}, colour);
        busyFor(80, [] { return getAsyncKeyState(kKeySpace) < 0; });
        shown.push_back(shownAt(10, 10));
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{0xFF0000u, 0x00FF00u, 0x0000FFu}));

    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = desktopWindowIdAt(40, 40);
    event.motion.x = 40;
    event.motion.y = 40;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&event);
    bool spaceSeen = false;
    busyFor(2000, [&] { return spaceSeen = getAsyncKeyState(kKeySpace) < 0; });
    EXPECT_TRUE(spaceSeen);
    releaseContext(w, context);
    EXPECT_TRUE(gSeen.empty()) << "a window procedure ran inside the busy loop";
    // The pointer move is still there for the next real wait.
    pumpUntil([this] { return count(kMsgMouseMove) > 0; });
    EXPECT_EQ(count(kMsgKeyDown), 1u);
}

// A loop that waits with nothing changing gives the display no frames, however often a timer
// wakes it; a drawing gives it exactly one, and so does a window the display exposed again.
TEST_F(SdlTest, TheDisplayGetsAFrameOnlyWhenSomethingChanged)
{
    WindowHandle w = window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(setTimer(w, 5, 5));   // wakes the loop about 200 times a second
    auto runFor = [](uint32_t ms) {
        const uint32_t start = tickCount();
        Message m;
        while (tickCount() - start < ms && getMessage(&m, nullptr, 0, 0)) {
            translateMessage(&m);
            dispatchMessage(&m);
        }
    };
    runFor(300);   // painted and shown
    const uint64_t shown = input::presentedFrames();
    ASSERT_GT(shown, 0u);
    EXPECT_EQ(shownAt(10, 10), 0x000050u);

    runFor(500);
    EXPECT_EQ(input::presentedFrames(), shown) << "frames of an unchanged screen";

    ContextHandle context = getContext(w);
    ASSERT_NE(context, nullptr);
    fillBounds(context, Bounds{0, 0, 100, 100}, rgb(255, 0, 0));
    releaseContext(w, context);
    runFor(200);
    EXPECT_EQ(input::presentedFrames(), shown + 1);
    EXPECT_EQ(shownAt(10, 10), 0xFF0000u);

    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_EXPOSED;
    event.window.windowID = desktopWindowIdAt(10, 10);
    SDL_PushEvent(&event);
    runFor(200);
    EXPECT_EQ(input::presentedFrames(), shown + 2);
}

TEST_F(SdlTest, EnvironmentChoosesTheBackend)
{
    shutdown();
    setenv("SMUDRA_BACKEND", "sdl", 1);
    ASSERT_TRUE(initialise());
    EXPECT_EQ(activeBackend(), Backend::Sdl);
    shutdown();
    setenv("SMUDRA_BACKEND", "headless", 1);
    ASSERT_TRUE(initialise());
    EXPECT_EQ(activeBackend(), Backend::Headless);
    unsetenv("SMUDRA_BACKEND");
}

TEST_F(SdlTest, DemoRunsUnderSdl)
{
    shutdown();
    std::string command = std::string("'") + PLATFORM_DEMO_PATH + "' --backend sdl --ticks 4";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output, "sdl backend, 4 ticks\n");
}

// Every shown top-level window of the layer is a desktop window of its own, placed and sized
// as the layer has it; popups that never activate are the desktop's popup windows, a tool tip
// (topmost, no tool frame) as one; hidden windows show nothing.
TEST_F(SdlTest, EachTopLevelWindowIsADesktopWindowOfItsKind)
{
    const struct {
        const char* name;
        uint32_t exStyle;
        Uint32 kind;   // the SDL window kind it must have, 0 for a plain window
    } cases[] = {
        {"plain", 0, 0},
        {"topmost but activating", kExStyleTopmost, 0},
        {"tool tip", kExStyleNoActivate | kExStyleTopmost, SDL_WINDOW_TOOLTIP},
        {"drop-down list", kExStyleNoActivate | kExStyleToolWindow | kExStyleTopmost, SDL_WINDOW_POPUP_MENU},
        {"popup slider", kExStyleNoActivate, SDL_WINDOW_POPUP_MENU},
    };
    std::vector<WindowHandle> made;
    int32_t x = 10;
    for (const auto& c : cases) {
        made.push_back(createWindow(c.exStyle, "SdlRecorder", c.name, kStylePopup | kStyleVisible, x, 20,
                                    50, 40, nullptr, 0, nullptr, nullptr));
        ASSERT_NE(made.back(), nullptr) << c.name;
        x += 60;
    }
    WindowHandle hidden = createWindow(0, "SdlRecorder", "hidden", kStylePopup, 10, 100, 50, 40,
                                       nullptr, 0, nullptr, nullptr);
    ASSERT_NE(hidden, nullptr);
    runFor(300);
    x = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Window* shown = desktopWindowAt(x + 1, 21);
        x += 60;
        ASSERT_NE(shown, nullptr);
        int left = 0, top = 0, width = 0, height = 0;
        SDL_GetWindowPosition(shown, &left, &top);
        SDL_GetWindowSize(shown, &width, &height);
        EXPECT_EQ((std::vector<int>{left, top, width, height}), (std::vector<int>{x - 60, 20, 50, 40}));
        EXPECT_EQ(SDL_GetWindowFlags(shown) & (SDL_WINDOW_TOOLTIP | SDL_WINDOW_POPUP_MENU), c.kind);
        EXPECT_STREQ(SDL_GetWindowTitle(shown), c.name);
    }
    EXPECT_EQ(desktopWindowAt(11, 101), nullptr) << "a hidden window showed";

    showWindow(made[0], Show::Hide);
    destroyWindow(made[1]);
    runFor(200);
    EXPECT_EQ(desktopWindowAt(11, 21), nullptr) << "the hidden window still shows";
    EXPECT_EQ(desktopWindowAt(71, 21), nullptr) << "the destroyed window still shows";
    showWindow(hidden, Show::Normal);
    moveWindow(made[2], 300, 200, 70, 30, true);
    runFor(200);
    EXPECT_NE(desktopWindowAt(11, 101), nullptr) << "the window shown later";
    SDL_Window* moved = desktopWindowAt(301, 201);
    ASSERT_NE(moved, nullptr) << "the moved window";
    int width = 0, height = 0;
    SDL_GetWindowSize(moved, &width, &height);
    EXPECT_EQ((std::vector<int>{width, height}), (std::vector<int>{70, 30}));
}

// An owned window (the dialog of the editor's window, a message box of the dialog) stays above
// its owner on the desktop; an unowned one belongs to no window.
TEST_F(SdlTest, OwnedWindowsAreTransientForTheirOwners)
{
    WindowHandle editor = createWindow(0, "SdlRecorder", "editor", kStylePopup | kStyleVisible, 0, 0, 400,
                                       300, nullptr, 0, nullptr, nullptr);
    WindowHandle dialog = createWindow(0, "SdlRecorder", "dialog", kStylePopup | kStyleVisible, 20, 20, 300,
                                       200, editor, 0, nullptr, nullptr);
    WindowHandle box = createWindow(0, "SdlRecorder", "box", kStylePopup | kStyleVisible, 60, 60, 100, 50,
                                    dialog, 0, nullptr, nullptr);
    ASSERT_TRUE(editor != nullptr && dialog != nullptr && box != nullptr);
    runFor(300);
    SDL_Window* editorShown = desktopWindowAt(5, 5);
    SDL_Window* dialogShown = desktopWindowAt(25, 25);
    SDL_Window* boxShown = desktopWindowAt(65, 65);
    ASSERT_TRUE(editorShown != nullptr && dialogShown != nullptr && boxShown != nullptr);
    ASSERT_NE(x11WindowOf(editorShown), 0u) << "SDL does not run on X11 here";
    // SDL may name the root window for an unowned one: it belongs to no window of ours.
    const Window unowned = transientFor(editorShown);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(editorShown, &info), SDL_TRUE);
    EXPECT_TRUE(unowned == 0 || unowned == DefaultRootWindow(info.info.x11.display)) << unowned;
    EXPECT_EQ(transientFor(dialogShown), x11WindowOf(editorShown));
    EXPECT_EQ(transientFor(boxShown), x11WindowOf(dialogShown));
}

// A window whose owner is not shown (the host shows the picture in a window of its own) stays
// above the other program's window the layer was given instead.
TEST_F(SdlTest, WindowsOfAHiddenOwnerBelongToTheHostsWindow)
{
    // The host's window: a plain X window of another client.
    Display* host = XOpenDisplay(nullptr);
    ASSERT_NE(host, nullptr);
    const Window hostWindow = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(host, hostWindow);
    XSync(host, False);
    shutdown();
    PlatformConfig config;
    config.backend = Backend::Sdl;
    config.desktopOwner = hostWindow;
    std::string why;
    ASSERT_TRUE(initialise(config, &why)) << why;
    WindowClass recorder;
    recorder.name = "SdlRecorder";
    recorder.procedure = recordingProc;
    ASSERT_TRUE(registerClass(recorder));
    WindowHandle editor = createWindow(0, "SdlRecorder", "editor", kStylePopup, 0, 0, 400, 300, nullptr, 0,
                                       nullptr, nullptr);
    WindowHandle dialog = createWindow(0, "SdlRecorder", "dialog", kStylePopup | kStyleVisible, 20, 20, 300,
                                       200, editor, 0, nullptr, nullptr);
    ASSERT_TRUE(editor != nullptr && dialog != nullptr);
    runFor(300);
    EXPECT_EQ(transientFor(desktopWindowAt(25, 25)), hostWindow);
    XDestroyWindow(host, hostWindow);
    XCloseDisplay(host);
}

// Several windows idle: no frames at all; a drawing in one gives that window one frame and
// leaves the others alone.
TEST_F(SdlTest, OnlyAWindowThatChangedGetsAFrame)
{
    WindowHandle first = window();
    WindowHandle second = createWindow(0, "SdlRecorder", "second", kStylePopup | kStyleVisible, 300, 0, 100,
                                       100, nullptr, 0, nullptr, nullptr);
    WindowHandle tip = createWindow(kExStyleNoActivate | kExStyleTopmost, "SdlRecorder", "tip",
                                    kStylePopup | kStyleVisible, 450, 0, 60, 20, nullptr, 0, nullptr, nullptr);
    ASSERT_TRUE(first != nullptr && second != nullptr && tip != nullptr);
    ASSERT_TRUE(setTimer(first, 5, 5));   // wakes the loop about 200 times a second
    runFor(300);
    const uint64_t shown = input::presentedFrames();
    ASSERT_GE(shown, 3u) << "each window shows its first frame";
    runFor(2000);
    EXPECT_EQ(input::presentedFrames(), shown) << "frames while nothing changed";

    ContextHandle context = getContext(second);
    ASSERT_NE(context, nullptr);
    fillBounds(context, Bounds{0, 0, 10, 10}, rgb(0, 255, 0));
    releaseContext(second, context);
    runFor(200);
    EXPECT_EQ(input::presentedFrames(), shown + 1);
    EXPECT_EQ(shownAt(305, 5), 0x00FF00u);
    EXPECT_EQ(shownAt(10, 10), 0x000050u);
}

// At scale 2 the layer's screen is half the display each way; every layer pixel shows as a
// 2 x 2 block, and a press on the desktop reaches the window at the layer pixel under it.
TEST_F(SdlTest, TheInterfaceScaleShowsBlocksAndMapsThePointerBack)
{
    shutdown();
    PlatformConfig config;
    config.backend = Backend::Sdl;
    config.interfaceScale = 2;
    std::string why;
    ASSERT_TRUE(initialise(config, &why)) << why;
    EXPECT_EQ(interfaceScale(), 2);
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    EXPECT_EQ(input::screenSize().width, usable.w / 2);
    EXPECT_EQ(input::screenSize().height, usable.h / 2);
    WindowClass recorder;
    recorder.name = "SdlRecorder";
    recorder.procedure = recordingProc;
    recorder.background = rgb(0, 0, 80);
    ASSERT_TRUE(registerClass(recorder));
    WindowHandle w = createWindow(0, "SdlRecorder", "scaled", kStylePopup | kStyleVisible, 10, 20, 100, 80,
                                  nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    runFor(200);
    ContextHandle context = getContext(w);
    ASSERT_NE(context, nullptr);
    fillBounds(context, Bounds{5, 5, 6, 6}, rgb(255, 0, 0));
    releaseContext(w, context);
    runFor(200);
    SDL_Window* shown = desktopWindowAt(usable.x + 21, usable.y + 41);
    ASSERT_NE(shown, nullptr);
    int left = 0, top = 0, width = 0, height = 0;
    SDL_GetWindowPosition(shown, &left, &top);
    SDL_GetWindowSize(shown, &width, &height);
    EXPECT_EQ((std::vector<int>{left, top, width, height}),
              (std::vector<int>{usable.x + 20, usable.y + 40, 200, 160}));
    // The window's pixel (5, 5) is desktop pixels 10-11 by 10-11 of its desktop window.
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            EXPECT_EQ(shownAt(left + 10 + dx, top + 10 + dy), 0xFF0000u) << dx << "," << dy;
    EXPECT_EQ(shownAt(left + 12, top + 10), 0x000050u);
    EXPECT_EQ(shownAt(left + 10, top + 12), 0x000050u);
    EXPECT_EQ(shownAt(left + 9, top + 9), 0x000050u);

    gSeen.clear();
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.windowID = SDL_GetWindowID(shown);
    event.button.x = 11;
    event.button.y = 13;
    SDL_PushEvent(&event);
    pumpUntil([this] { return count(kMsgLeftButtonDown) > 0; });
    for (const Message& m : gSeen) {
        if (m.message == kMsgLeftButtonDown) {
            EXPECT_EQ(m.param, packPoint(5, 6));
        }
    }
}

// The desktop's close command (a window manager's key or menu) closes the window it names as
// its close box would; one a modal dialog disabled passes it to the dialog.
TEST_F(SdlTest, TheDesktopsCloseCommandReachesTheActiveDialog)
{
    const struct {
        const char* name;
        int x, y;   // a point of the desktop window that gets the command
    } cases[] = {{"the dialog's", 25, 25}, {"the disabled editor's", 5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHandle editor = createWindow(0, "SdlRecorder", "editor", kStylePopup | kStyleVisible, 0, 0,
                                           400, 300, nullptr, 0, nullptr, nullptr);
        WindowHandle dialog = createWindow(0, "SdlRecorder", "dialog", kStylePopup | kStyleVisible, 20, 20,
                                           300, 200, editor, 0, nullptr, nullptr);
        ASSERT_TRUE(editor != nullptr && dialog != nullptr);
        enableWindow(editor, false);
        setActiveWindow(dialog);
        runFor(200);
        gSeen.clear();
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        event.window.windowID = desktopWindowIdAt(c.x, c.y);
        ASSERT_NE(event.window.windowID, 0u);
        SDL_PushEvent(&event);
        pumpUntil([this] { return count(kMsgSystemCommand) > 0; });
        for (const Message& m : gSeen) {
            if (m.message == kMsgSystemCommand) {
                EXPECT_EQ(m.window, dialog);
                EXPECT_EQ(m.word, MsgWord(kSysCommandClose));
            }
        }
        destroyWindow(editor);
        destroyWindow(dialog);
        runFor(100);
    }
}

// The scale chosen from what SDL reports, case by case: Xvfb reports no dense drawable, so the
// rule is checked here on its own.
TEST(SdlInterfaceScale, ChosenFromTheRequestTheDrawableTheDpiAndTheWidth)
{
    using platform::detail::ScaleEvidence;
    const struct {
        const char* name;
        ScaleEvidence evidence;   // requested, usable width, window w × h, drawable w × h, DPI
        int32_t scale, density;
    } cases[] = {
        {"plain display", {0, 1920, 64, 64, 64, 64, 96}, 1, 1},
        {"wide display", {0, 2560, 64, 64, 64, 64, 96}, 2, 1},
        {"just narrower", {0, 2559, 64, 64, 64, 64, 96}, 1, 1},
        {"drawable twice the window", {0, 1440, 64, 64, 128, 128, 96}, 2, 2},
        {"drawable twice one way only", {0, 1440, 64, 64, 128, 64, 96}, 1, 1},
        {"drawable one and a half times", {0, 1440, 64, 64, 96, 96, 96}, 1, 1},
        {"drawable three times", {0, 1440, 64, 64, 192, 192, 96}, 3, 3},
        {"dense DPI", {0, 1920, 64, 64, 64, 64, 192}, 2, 1},
        {"DPI just under dense", {0, 1920, 64, 64, 64, 64, 191.5f}, 1, 1},
        {"nothing known", {0, 1920, 0, 0, 0, 0, 0}, 1, 1},
        {"asked for, on a plain display", {3, 1920, 64, 64, 64, 64, 96}, 3, 1},
        {"asked for 1 on a wide display", {1, 3840, 64, 64, 64, 64, 96}, 1, 1},
        {"asked beyond the largest", {9, 1920, 64, 64, 64, 64, 96}, 4, 1},
        {"asked for 1 on a dense drawable", {1, 1440, 64, 64, 128, 128, 96}, 2, 2},
        {"asked for 3 on a dense drawable", {3, 1440, 64, 64, 128, 128, 96}, 4, 2},
    };
    for (const auto& c : cases) {
        const platform::detail::InterfaceScale chosen = platform::detail::chooseInterfaceScale(c.evidence);
        EXPECT_EQ(chosen.scale, c.scale) << c.name;
        EXPECT_EQ(chosen.density, c.density) << c.name;
    }
}

}  // namespace
