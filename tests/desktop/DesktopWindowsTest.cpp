// smudra on a desktop: a private X display of a given size with a window manager (openbox),
// the filter's windows read back through X11 (where they lie, whom they belong to, what kind
// they are) and the pictures the runs write compared with headless runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "editor/ImageIO.h"
#include "tests/integration/IntegrationSupport.h"

// After everything else: Xlib's macros (None, Bool, Status) would break other headers.
#include "tests/desktop/Desktop.h"

namespace smudra::integration {
namespace {

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

constexpr const char* kDialogName = "T\xC3\xA4njverk";
constexpr const char* kEditorName = "Smudra - ";  // and the picture's path

class DesktopWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(editor::saveDocument(*patternDocument(64, 48), scratch.file("in.png"), editor::FileFormat::Png,
                                         error))
            << error;
    }

    // Starts smudra on the desktop with `arguments` after the input and output; the run goes on
    // in the background while the test looks at the display.
    std::future<CommandResult> startOnDesktop(const std::string& output, std::vector<std::string> arguments,
                                              std::map<std::string, std::string> environment = {}) {
        arguments.insert(arguments.begin(), {scratch.file("in.png"), "-o", output, "--screen", "--fresh", "--quiet"});
        environment["DISPLAY"] = desktop.name();
        environment["XDG_CONFIG_HOME"] = scratch.file("config");
        return std::async(std::launch::async, [this, arguments, environment] {
            return runProgram("/usr/bin/timeout", [&] {
                std::vector<std::string> all{"120", SMUDRA_PROGRAM};
                all.insert(all.end(), arguments.begin(), arguments.end());
                return all;
            }(), environment, scratch);
        });
    }

    CommandResult runHeadless(const std::string& output, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {scratch.file("in.png"), "-o", output, "--headless", "--fresh", "--quiet"});
        return runProgram(SMUDRA_PROGRAM, arguments, {{"XDG_CONFIG_HOME", scratch.file("config")}}, scratch);
    }

    ScratchFolder scratch;
    Desktop desktop;
};

// The dialog is the screen less 40 pixels each way, centred, in the layer's pixels: on the
// desktop it lies inside the work area at every display size and scale, its pixels the scale's
// multiple, and it belongs to the editor's window.
TEST_F(DesktopWindowsTest, TheDialogFitsTheWorkAreaAndBelongsToTheEditorsWindow) {
    const struct {
        const char* screen;
        std::vector<std::string> options;
        std::map<std::string, std::string> environment;
        int scale;  // the one the run must use
    } cases[] = {
        {"1366x768x24", {}, {}, 1},
        {"1366x768x24", {"--ui-scale", "2"}, {}, 2},
        {"3840x2160x24", {}, {}, 2},
        {"3840x2160x24", {}, {{"SMUDRA_UI_SCALE", "1"}}, 1},
    };
    writeText(scratch.file("wait.session"), "wait 4000\nkey Enter\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " at scale " + std::to_string(c.scale));
        ASSERT_EQ(desktop.start(c.screen), "");
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--session", scratch.file("wait.session")});
        auto run = startOnDesktop(scratch.file("out.png"), options, c.environment);
        ShownWindow dialog, editorWindow;
        const bool shown = desktop.waitFor(kDialogName, dialog) && desktop.waitFor(kEditorName, editorWindow);
        const std::vector<long> area = desktop.workArea();
        const CommandResult result = run.get();
        desktop.stop();
        ASSERT_TRUE(shown) << result.errors;
        EXPECT_EQ(result.status, 0) << result.errors;
        const long n = c.scale, width = area[2] / n, height = area[3] / n;
        EXPECT_EQ((std::vector<long>{dialog.x, dialog.y, dialog.width, dialog.height}),
                  (std::vector<long>{area[0] + 20 * n, area[1] + 20 * n, (width - 40) * n, (height - 40) * n}));
        EXPECT_EQ((std::vector<long>{editorWindow.x, editorWindow.y, editorWindow.width, editorWindow.height}),
                  (std::vector<long>{area[0], area[1], width * n, height * n}));
        EXPECT_EQ(dialog.transientFor, editorWindow.id);
    }
}

// Tool tips and drop-down lists are the desktop's popup windows: a window manager neither frames
// nor focuses them, and they stay with the dialog.
TEST_F(DesktopWindowsTest, PopupsArePopupWindowsOfTheDesktop) {
    const struct {
        const char* name;
        const char* session;
        const char* type;
    } cases[] = {
        {"tool tip", "wait 300\nmove 12 12 @WarpToolbarClass\nwait 5000\nkey Enter\n", "_NET_WM_WINDOW_TYPE_TOOLTIP"},
        {"drop-down list", "wait 300\nclick @ComboBox:1\nwait 5000\nclick 20 60 @ComboDropList\nkey Enter\n",
         "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
    };
    ASSERT_EQ(desktop.start("1366x768x24"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(scratch.file("popup.session"), c.session);
        auto run = startOnDesktop(scratch.file("out.png"), {"--session", scratch.file("popup.session")});
        ShownWindow popup, dialog;
        const bool shown = desktop.waitForType(c.type, popup) && desktop.waitFor(kDialogName, dialog);
        const CommandResult result = run.get();
        EXPECT_TRUE(shown) << result.errors;
        EXPECT_EQ(result.status, 0) << result.errors;
        if (shown) {
            EXPECT_EQ(popup.transientFor, dialog.id);
        }
    }
}

// The message a wrong field brings up stays above the dialog, as the dialog stays above the
// editor's window.
TEST_F(DesktopWindowsTest, AMessageBoxBelongsToTheDialog) {
    writeText(scratch.file("message.session"),
              "wait 100\nclick @#136\nkey Home\nkey Shift+End\ntype x\nwait 5000\nkey Enter\nwait 50\n"
              "key Enter\nwait 50\nkey Enter\nwait 50\ntype 20\nwait 50\nkey Enter\n");
    ASSERT_EQ(desktop.start("1366x768x24"), "");
    auto run = startOnDesktop(scratch.file("out.png"), {"--session", scratch.file("message.session")});
    ShownWindow dialog, box;
    const bool shown = desktop.waitFor(kDialogName, dialog) && desktop.waitForOwned(dialog.id, box);
    const CommandResult result = run.get();
    EXPECT_TRUE(shown) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(box.types.empty() || box.types[0] == "_NET_WM_WINDOW_TYPE_NORMAL") << box.name;
}

// A session plays on the desktop as it does headless on a screen of the desktop's layer size:
// the same picture, byte for byte, at scale 1 and at scale 2.
TEST_F(DesktopWindowsTest, ASessionOnTheDesktopWritesTheBytesItWritesHeadless) {
    const struct {
        const char* screen;
        const char* headlessScreen;  // the desktop's layer screen: the display over the scale
    } cases[] = {{"1366x768x24", "1366x768"}, {"3840x2160x24", "1920x1080"}};
    const std::string session = std::string(SCENARIO_SESSIONS) + "/warp-image.session";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        ASSERT_EQ(desktop.start(c.screen), "");
        const CommandResult onDesktop = startOnDesktop(scratch.file("desktop.png"), {"--session", session}).get();
        desktop.stop();
        ASSERT_EQ(onDesktop.status, 0) << onDesktop.errors;
        const CommandResult headless =
            runHeadless(scratch.file("headless.png"), {"--session", session, "--screen", c.headlessScreen});
        ASSERT_EQ(headless.status, 0) << headless.errors;
        EXPECT_NE(fileText(scratch.file("desktop.png")), fileText(scratch.file("in.png")));
        EXPECT_TRUE(fileText(scratch.file("desktop.png")) == fileText(scratch.file("headless.png")));
    }
}

// What is recorded at scale 2 on a display twice the size is what is recorded at scale 1:
// both recordings replay headless to the same bytes.
TEST_F(DesktopWindowsTest, RecordingsAtScaleOneAndTwoReplayAlike) {
    const struct {
        const char* screen;
        const char* name;
    } cases[] = {{"1366x768x24", "one"}, {"2732x1536x24", "two"}};
    const std::string session = std::string(SCENARIO_SESSIONS) + "/warp-image.session";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(desktop.start(c.screen), "");
        const CommandResult recorded =
            startOnDesktop(scratch.file(std::string(c.name) + "-recorded.png"),
                           {"--session", session, "--record", scratch.file(std::string(c.name) + ".session")})
                .get();
        desktop.stop();
        ASSERT_EQ(recorded.status, 0) << recorded.errors;
        const CommandResult replayed =
            runHeadless(scratch.file(std::string(c.name) + ".png"),
                        {"--session", scratch.file(std::string(c.name) + ".session"), "--screen", "1366x768"});
        ASSERT_EQ(replayed.status, 0) << replayed.errors;
    }
    const std::string one = fileText(scratch.file("one.png"));
    EXPECT_NE(one, fileText(scratch.file("in.png"))) << "the stroke warped the picture";
    EXPECT_TRUE(one == fileText(scratch.file("two.png"))) << "the recordings replay differently";
    EXPECT_TRUE(one == fileText(scratch.file("one-recorded.png")));
}

}  // namespace
}  // namespace smudra::integration
