// The desktop run: smudra on a real X display (an Xvfb of our own, so a developer's desktop
// never gets a window) with the SDL backend plays the same session as the headless run and
// must show the same dialog and write the same picture. Skipped, saying why, without Xvfb.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "editor/ImageIO.h"
#include "tests/integration/IntegrationSupport.h"

namespace smudra::integration {
namespace {

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int channel[2];
        if (::pipe(channel) != 0) {
            skipReason_ = "cannot make a pipe for Xvfb";
            return;
        }
        xvfb_ = ::fork();
        if (xvfb_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a killed test run
            ::close(channel[0]);
            const std::string fd = std::to_string(channel[1]);
            if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(channel[1]);
        // Xvfb writes the display number it chose once it accepts connections; nothing comes
        // when it could not be started (not installed).
        std::string number;
        pollfd waiting{channel[0], POLLIN, 0};
        while (::poll(&waiting, 1, 15000) == 1) {
            char c;
            if (::read(channel[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(channel[0]);
        if (xvfb_ < 0 || number.empty()) skipReason_ = "Xvfb did not start (apt-get install xvfb)";
        else display_ = ":" + number;
    }
    static void TearDownTestSuite() {
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            ::waitpid(xvfb_, nullptr, 0);
        }
        xvfb_ = -1;
    }
    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    }

    static inline pid_t xvfb_ = -1;
    static inline std::string display_;
    static inline std::string skipReason_;
    ScratchFolder scratch;
};

std::vector<std::vector<std::uint8_t>> planesOf(const std::string& path) {
    std::string error;
    auto document = editor::loadDocument(path, error);
    EXPECT_NE(document, nullptr) << error;
    return document ? compositePlanes(*document) : std::vector<std::vector<std::uint8_t>>{};
}

TEST_F(DesktopTest, TheDialogOnTheDisplayLooksAsItDoesHeadless) {
    std::string error;
    ASSERT_TRUE(editor::saveDocument(*patternDocument(64, 48), scratch.file("in.png"), editor::FileFormat::Png, error))
        << error;
    const std::string session = std::string(SCENARIO_SESSIONS) + "/pointer-over-view-ok.session";
    const struct {
        const char* folder;
        const char* display;  // option that picks it
    } runs[] = {{"desktop", "--screen"}, {"headless", "--headless"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.folder);
        std::filesystem::create_directories(scratch.file(run.folder));
        const std::string out = scratch.file(std::string(run.folder) + "/out.png");
        const CommandResult result =
            runProgram(SMUDRA_PROGRAM, {scratch.file("in.png"), "-o", out, "--session", session, run.display, "--fresh", "--quiet"},
                       {{"DISPLAY", display_}, {"XDG_CONFIG_HOME", scratch.file("config")}}, scratch);
        ASSERT_EQ(result.status, 0) << result.errors;
    }
    // The screenshot the session took while the dialog waited (the pointer placed by the session,
    // since a real display starts it elsewhere than the headless one), and the confirmed picture.
    EXPECT_EQ(planesOf(scratch.file("desktop/opened.png")), planesOf(scratch.file("headless/opened.png")));
    EXPECT_EQ(planesOf(scratch.file("desktop/out.png")), planesOf(scratch.file("headless/out.png")));
}

}  // namespace
}  // namespace smudra::integration
