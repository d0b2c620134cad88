// The editor on the platform's headless backend: a session's events reach the windows they
// name (found when the script reaches them, coordinates relative to their client areas), keys
// held before the first wait are down before anything runs, screenshots land in the given
// folder, display pixels draw into a context, and a recording parses back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/Screen.h"
#include "platform/Platform.h"
#include "tests/editor/TestSupport.h"

namespace smudra::editor {
namespace {

// A screen on the headless backend, or null with the reason reported through the test.
std::unique_ptr<Screen> headlessScreen(const std::string& session = "") {
    Options options;
    options.session = session;
    options.backend = BackendChoice::Headless;
    std::string error;
    auto screen = openScreen(options, error);
    EXPECT_TRUE(screen) << error;
    return screen;
}

struct Seen {
    std::string window;
    uint32_t message;
    int32_t x, y;
};
std::vector<Seen> gSeen;

platform::MsgResult recordingProc(platform::WindowHandle window, uint32_t message, platform::MsgWord word,
                                  platform::MsgLong param) {
    char name[64] = {};
    platform::getClassName(window, name, sizeof name);
    switch (message) {
    case platform::kMsgLeftButtonDown:
    case platform::kMsgLeftButtonUp:
        gSeen.push_back({name, message, platform::lowSigned(param), platform::highSigned(param)});
        return 0;
    case platform::kMsgChar:
        gSeen.push_back({name, message, int32_t(word), 0});
        return 0;
    default: return platform::defaultWindowProc(window, message, word, param);
    }
}

TEST(PlatformScreenTest, EventsReachTheirTargetsInOrder) {
    testing::ScratchFolder scratch;
    auto screen = headlessScreen("test");
    ASSERT_TRUE(screen);
    std::string error;
    ASSERT_TRUE(screen->headless());

    for (const char* name : {"PlaybackTopClass", "PlaybackChildClass"}) {
        platform::WindowClass windowClass;
        windowClass.name = name;
        windowClass.procedure = recordingProc;
        ASSERT_TRUE(platform::registerClass(windowClass));
    }
    platform::WindowHandle top = platform::createWindow(
        0, "PlaybackTopClass", "Dialog", platform::kStylePopup | platform::kStyleVisible, 100, 80, 300,
        200, reinterpret_cast<platform::WindowHandle>(screen->hostWindow()), 0, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    platform::WindowHandle child = platform::createWindow(
        0, "PlaybackChildClass", "", platform::kStyleChild | platform::kStyleVisible, 20, 30, 50, 40, top,
        77, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    platform::setActiveWindow(top);
    platform::setFocus(top);

    Session session;
    ASSERT_TRUE(parseSession("key Shift down\n"
                             "wait 10\n"
                             "click 5 6 @#77\n"
                             "click @#77\n"
                             "key Shift up\n"
                             "click 7 8 @PlaybackTopClass\n"
                             "type ok\n"
                             "click 1 1 @#999\n"
                             "screenshot shot.png\n",
                             session, error))
        << error;
    gSeen.clear();
    screen->holdKeys(session);
    EXPECT_TRUE(platform::getAsyncKeyState(platform::kKeyShift) & 0x8000);
    EXPECT_TRUE(gSeen.empty());

    screen->playSession(session, scratch.path());
    platform::Message message;
    while (platform::getMessage(&message, nullptr, 0, 0)) {
        platform::translateMessage(&message);
        platform::dispatchMessage(&message);
    }
    EXPECT_FALSE(platform::getAsyncKeyState(platform::kKeyShift) & 0x8000);

    std::vector<std::string> downs;
    std::string typed;
    for (const Seen& seen : gSeen) {
        if (seen.message == platform::kMsgLeftButtonDown)
            downs.push_back(seen.window + " " + std::to_string(seen.x) + "," + std::to_string(seen.y));
        if (seen.message == platform::kMsgChar) typed += char(seen.x);
    }
    // The second click has no coordinates: the control's centre.
    EXPECT_EQ(downs, (std::vector<std::string>{"PlaybackChildClass 5,6", "PlaybackChildClass 25,20",
                                               "PlaybackTopClass 7,8"}));
    EXPECT_EQ(typed, "ok");
    const auto problems = screen->sessionProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("line 8: no window", 0), 0u) << problems[0];
    EXPECT_EQ(screen->screenshots(), std::vector<std::string>{scratch.file("shot.png")});
    EXPECT_TRUE(std::filesystem::exists(scratch.file("shot.png")));

    platform::destroyWindow(top);
    platform::unregisterClass("PlaybackChildClass", nullptr);
    platform::unregisterClass("PlaybackTopClass", nullptr);
}

TEST(PlatformScreenTest, DisplayPixelsDrawsAnRgbMapIntoAContext) {
    auto screen = headlessScreen();
    ASSERT_TRUE(screen);
    platform::WindowClass windowClass;
    windowClass.name = "PixelsTargetClass";
    windowClass.procedure = platform::defaultWindowProc;
    ASSERT_TRUE(platform::registerClass(windowClass));
    platform::WindowHandle window = platform::createWindow(
        0, "PixelsTargetClass", "", platform::kStylePopup | platform::kStyleVisible, 50, 60, 40, 30,
        nullptr, 0, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    platform::updateWindow(window);

    // Two columns of a 3 × 2 map (red, green, blue, alpha per pixel), from column 1.
    uint8_t pixels[2][3][4] = {{{1, 2, 3, 255}, {200, 10, 20, 255}, {30, 40, 50, 255}},
                               {{9, 9, 9, 255}, {60, 70, 80, 255}, {90, 100, 110, 255}}};
    const PixelMap map{1, Rect32{0, 0, 2, 3}, kModeRGBColor, 12, 4, 1, pixels, pixels, nullptr};
    const Rect32 part{0, 1, 2, 3};
    platform::ContextHandle context = platform::getContext(window);
    EXPECT_EQ(screen->displayPixels()(&map, &part, 5, 7, context), kResultNoError);
    const PixelMap grey{1, Rect32{0, 0, 2, 3}, kModeGrayScale, 12, 4, 1, pixels, pixels, nullptr};
    EXPECT_NE(screen->displayPixels()(&grey, &part, 5, 7, context), kResultNoError);
    platform::releaseContext(window, context);

    platform::Point origin{0, 0};
    platform::clientToScreen(window, &origin);
    const platform::Size size = platform::input::screenSize();
    const std::vector<uint32_t> shown = platform::input::readScreen();
    auto at = [&](int32_t x, int32_t y) { return shown[size_t(origin.y + y) * size.width + origin.x + x]; };
    EXPECT_EQ(at(7, 5), 0xC80A14u);
    EXPECT_EQ(at(8, 5), 0x1E2832u);
    EXPECT_EQ(at(8, 6), 0x5A646Eu);

    platform::destroyWindow(window);
    platform::unregisterClass("PixelsTargetClass", nullptr);
}

// Records a headless screen while `sessionText` plays to its end, and returns what was
// written ("" after a failure, reported through the test).
std::string recordWhilePlaying(const char* sessionText) {
    testing::ScratchFolder scratch;
    auto screen = headlessScreen();
    if (!screen) return "";
    std::string error;
    const std::string recorded = scratch.file("recorded.session");
    Session session;
    if (!screen->startRecording(recorded, error) || !parseSession(sessionText, session, error)) {
        ADD_FAILURE() << error;
        return "";
    }
    screen->playSession(session, scratch.path());
    platform::Message message;
    while (platform::getMessage(&message, nullptr, 0, 0)) platform::dispatchMessage(&message);
    if (!screen->finishRecording(error)) {
        ADD_FAILURE() << error;
        return "";
    }
    return testing::fileText(recorded);
}

TEST(PlatformScreenTest, RecordingWritesASessionThatParses) {
    const std::string text = recordWhilePlaying("wait 50\nmove 10 20\nwait 30\ndown left\nwait 20\nup left\n"
                                                "key W down\nwait 20\nkey W up\npressure 255\nwait 20\n");
    ASSERT_FALSE(text.empty());
    std::string error;
    Session replay;
    ASSERT_TRUE(parseSession(text, replay, error)) << error << "\n" << text;
    // What happened comes back in order, with the waits between the changes.
    std::string order;
    int32_t waited = 0;
    for (const SessionEvent& event : replay.events) {
        switch (event.action) {
        case SessionAction::Wait: waited += event.ms; break;
        case SessionAction::Move: order += "move " + std::to_string(event.x1) + "," + std::to_string(event.y1) + ";"; break;
        case SessionAction::Down: order += "down;"; break;
        case SessionAction::Up: order += "up;"; break;
        case SessionAction::Key: order += event.motion == KeyMotion::Down ? "W down;" : "W up;"; break;
        case SessionAction::Pressure: order += "pressure " + std::to_string(event.pressure) + ";"; break;
        default: break;
        }
    }
    EXPECT_NE(order.find("move 10,20;down;up;W down;W up;pressure 255;"), std::string::npos) << text;
    EXPECT_GE(waited, 100) << text;
    EXPECT_LE(waited, 160) << text;
}

// The key that closes the filter comes between two samples; the last sample taken when the
// recording ends keeps it.
TEST(PlatformScreenTest, RecordingKeepsTheLastChangeBeforeTheEnd) {
    const std::string text = recordWhilePlaying("wait 35\nkey Enter down\n");
    EXPECT_NE(text.find("key Enter down"), std::string::npos) << text;
}

// A stand-in for the filter's dialog: a top-level window with a preview window of the class the
// filter uses, whose presses are seen by recordingProc. The preview's client area is 300 x 200.
struct PreviewStandIn {
    platform::WindowHandle top = nullptr, view = nullptr;
    PreviewStandIn(Screen& screen) {
        for (const char* name : {"StandInDialogClass", "WarpViewClass"}) {
            platform::WindowClass windowClass;
            windowClass.name = name;
            windowClass.procedure = recordingProc;
            EXPECT_TRUE(platform::registerClass(windowClass));
        }
        top = platform::createWindow(0, "StandInDialogClass", "Dialog", platform::kStylePopup | platform::kStyleVisible,
                                     200, 100, 500, 400, reinterpret_cast<platform::WindowHandle>(screen.hostWindow()),
                                     0, nullptr, nullptr);
        view = platform::createWindow(0, "WarpViewClass", "", platform::kStyleChild | platform::kStyleVisible, 30, 40,
                                      300, 200, top, 0, nullptr, nullptr);
        platform::setActiveWindow(top);
    }
    ~PreviewStandIn() {
        platform::destroyWindow(top);
        platform::unregisterClass("WarpViewClass", nullptr);
        platform::unregisterClass("StandInDialogClass", nullptr);
    }
    platform::Point screenOf(int32_t clientX, int32_t clientY) const {
        platform::Point point{clientX, clientY};
        platform::clientToScreen(view, &point);
        return point;
    }
};

void runUntilTheScriptEnds() {
    platform::Message message;
    while (platform::getMessage(&message, nullptr, 0, 0)) platform::dispatchMessage(&message);
}

// A 64 x 48 picture shown four times enlarged (256 x 192) in a 300 x 200 preview window: the
// picture starts at client (22, 4), and picture pixel (x, y) is client (22 + 4x, 4 + 4y).
TEST(PlatformScreenTest, ImagePositionsLandOnThePreviewPictureWhereItIsShown) {
    testing::ScratchFolder scratch;
    auto screen = headlessScreen();
    ASSERT_TRUE(screen);
    std::string error;
    PreviewStandIn dialog(*screen);
    const Rect32 filter{0, 0, 48, 64};
    PreviewGeometry geometry(filter);
    Session session;
    ASSERT_TRUE(parseSession("wait 10\n"
                             "click 2 3 @image\n"          // no preview known yet
                             "wait 10\n"
                             "click 10.5 3.25 @image\n"
                             "click @image\n"              // the picture's centre
                             "click -1 0 @image\n"         // left of the picture, in the band
                             "drag 0 0 8 0 steps 2 @image\n",
                             session, error))
        << error;
    screen->followPreview(&geometry);
    gSeen.clear();
    screen->playSession(session, scratch.path());
    // The geometry becomes known while the session runs (queued behind line 2, which is the
    // first line the session resolves), as when the filter builds its preview.
    platform::input::callback([&] { geometry.noteRead(filter, Rect32{0, 0, 192, 256}); });
    runUntilTheScriptEnds();

    std::vector<std::string> downs;
    for (const Seen& seen : gSeen)
        if (seen.message == platform::kMsgLeftButtonDown)
            downs.push_back(seen.window + " " + std::to_string(seen.x) + "," + std::to_string(seen.y));
    EXPECT_EQ(downs, (std::vector<std::string>{"WarpViewClass 64,17", "WarpViewClass 150,100",
                                               "WarpViewClass 18,4", "WarpViewClass 22,4"}));
    const auto problems = screen->sessionProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "line 2: no preview of the picture to place @image positions in");
    screen->followPreview(nullptr);
}

// Recording over the same stand-in: positions over the preview come out as picture positions,
// the rest in screen pixels, and a click that happens in one instant is kept whole (a press
// and release between two samples of the button state would have been lost).
TEST(PlatformScreenTest, RecordingWritesStrokesOverThePreviewAsPicturePositions) {
    testing::ScratchFolder scratch;
    auto screen = headlessScreen();
    ASSERT_TRUE(screen);
    std::string error;
    PreviewStandIn dialog(*screen);
    const Rect32 filter{0, 0, 48, 64};
    PreviewGeometry geometry(filter);
    geometry.noteRead(filter, Rect32{0, 0, 192, 256});
    screen->followPreview(&geometry);
    const platform::Point inside = dialog.screenOf(24, 11), outside = dialog.screenOf(-10, -10);
    const std::string recorded = scratch.file("recorded.session");
    ASSERT_TRUE(screen->startRecording(recorded, error)) << error;
    Session session;
    ASSERT_TRUE(parseSession("wait 20\nclick 24 11 @WarpViewClass\nwait 15\nmove 25 11 @WarpViewClass\n"
                             "wait 5\nmove " + std::to_string(outside.x) + " " + std::to_string(outside.y) +
                                 "\nkey Enter\n",
                             session, error))
        << error;
    screen->playSession(session, scratch.path());
    runUntilTheScriptEnds();
    ASSERT_TRUE(screen->finishRecording(error)) << error;
    screen->followPreview(nullptr);

    const std::string text = testing::fileText(recorded);
    // Client (24, 11) is preview (2, 7): picture (0.5, 1.75); (25, 11) is (0.75, 1.75).
    EXPECT_NE(text.find("wait 20\nmove 0.5 1.75 @image\ndown left\nup left\nwait 15\nmove 0.75 1.75 @image\n"
                        "wait 5\nmove " + std::to_string(outside.x) + " " + std::to_string(outside.y) +
                        "\nkey Enter down\nkey Enter up\n"),
              std::string::npos)
        << text;
    // Played back, the picture positions land on the same screen points.
    Session replay;
    ASSERT_TRUE(parseSession(text, replay, error)) << error << "\n" << text;
    int32_t x = 0, y = 0;
    ASSERT_TRUE(geometry.imageToPreview(500, 1750, x, y));
    EXPECT_EQ(dialog.screenOf(22 + x, 4 + y), inside);
}

// The apply draws its progress into the editor's window while no messages are handled.
TEST(PlatformScreenTest, TheApplysProgressShowsInTheHostWindow) {
    auto screen = headlessScreen();
    ASSERT_TRUE(screen);
    auto window = reinterpret_cast<platform::WindowHandle>(screen->hostWindow());
    platform::Bounds client;
    ASSERT_TRUE(platform::getClientBounds(window, &client));
    platform::Point origin{0, 0};
    platform::clientToScreen(window, &origin);
    const platform::Size size = platform::input::screenSize();
    auto bottomPixel = [&](double across) {
        const std::vector<uint32_t> pixels = platform::input::readScreen();
        const int32_t x = origin.x + int32_t(client.width() * across);
        const int32_t y = origin.y + client.height() - 2;
        return pixels[size_t(y) * size_t(size.width) + size_t(x)];
    };
    constexpr uint32_t kBar = 0x40A0FF, kTrack = 0x202020;
    screen->showProgress(1, 4);
    EXPECT_EQ(bottomPixel(0.1), kBar);
    EXPECT_EQ(bottomPixel(0.9), kTrack);
    screen->showProgress(4, 4);
    EXPECT_EQ(bottomPixel(0.9), kBar);
}

}  // namespace
}  // namespace smudra::editor
