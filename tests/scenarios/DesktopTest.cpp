// The desktop run: smudra on a real X display (an Xvfb of our own, so a developer's desktop
// never gets a window) with the SDL backend plays the same session as the headless run and
// must show the same dialog and write the same picture. Skipped, saying why, without Xvfb.
#include <gtest/gtest.h>


#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/ImageIO.h"
#include "tests/integration/IntegrationSupport.h"

namespace smudra::integration {
namespace {

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        skipReason_ = xserver_.start();
        display_ = xserver_.name();
    }
    static void TearDownTestSuite() { xserver_.stop(); }
    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    }

    static inline PrivateDisplay xserver_;
    static inline std::string display_;
    static inline std::string skipReason_;
    ScratchFolder scratch;
};

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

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

// What is done on the display is recorded as it is delivered, strokes over the preview in the
// picture's pixels; the recording played headless writes the very same file. (The session run
// on the display stands in for a person: the recorder sees its events exactly as it would see
// the device's.)
TEST_F(DesktopTest, ARecordingPlaysBackToTheSameBytes) {
    std::string error;
    ASSERT_TRUE(editor::saveDocument(*patternDocument(64, 48), scratch.file("in.png"), editor::FileFormat::Png, error))
        << error;
    const std::map<std::string, std::string> environment{{"DISPLAY", display_},
                                                         {"XDG_CONFIG_HOME", scratch.file("config")}};
    const std::string recording = scratch.file("recorded.session");
    const CommandResult recorded = runProgram(
        SMUDRA_PROGRAM,
        {scratch.file("in.png"), "-o", scratch.file("recorded.png"), "--session",
         std::string(SCENARIO_SESSIONS) + "/warp-image.session", "--screen", "--record", recording, "--fresh", "--quiet"},
        environment, scratch);
    ASSERT_EQ(recorded.status, 0) << recorded.errors;
    const std::string text = fileText(recording);
    EXPECT_NE(text.find(" @image\n"), std::string::npos) << text;
    EXPECT_NE(text.find("key Enter down\n"), std::string::npos) << "the closing key is kept\n" << text;

    const CommandResult replayed =
        runProgram(SMUDRA_PROGRAM,
                   {scratch.file("in.png"), "-o", scratch.file("replayed.png"), "--session", recording, "--headless",
                    "--fresh", "--quiet"},
                   environment, scratch);
    ASSERT_EQ(replayed.status, 0) << replayed.errors << "\n" << text;
    const std::string original = fileText(scratch.file("recorded.png"));
    EXPECT_NE(planesOf(scratch.file("recorded.png")), planesOf(scratch.file("in.png"))) << "the stroke warped the picture";
    EXPECT_TRUE(original == fileText(scratch.file("replayed.png"))) << "the replay wrote other bytes\n" << text;
}

// A stored mesh with nothing to play is a batch run on a desktop too: no window opens, so a
// loop over many pictures needs no one at the screen. (The run is bounded: a window waiting
// for a person would otherwise keep it forever.)
TEST_F(DesktopTest, AStoredMeshAppliesWithoutAWindow) {
    std::string error;
    ASSERT_TRUE(editor::saveDocument(*patternDocument(64, 48), scratch.file("in.png"), editor::FileFormat::Png, error))
        << error;
    const std::map<std::string, std::string> environment{{"DISPLAY", display_},
                                                         {"XDG_CACHE_HOME", scratch.file("cache")},
                                                         {"XDG_CONFIG_HOME", scratch.file("config")}};
    const std::string mesh = scratch.file("warp.smudramesh");
    const CommandResult made = runProgram(
        SMUDRA_PROGRAM,
        {scratch.file("in.png"), "-o", scratch.file("made.png"), "--session",
         std::string(SCENARIO_SESSIONS) + "/warp-image.session", "--mesh-out", mesh, "--fresh", "--quiet"},
        environment, scratch);
    ASSERT_EQ(made.status, 0) << made.errors;

    const CommandResult batch =
        runProgram("/usr/bin/timeout", {"60", SMUDRA_PROGRAM, scratch.file("in.png"), "-o", scratch.file("batch.png"),
                                        "--mesh-in", mesh, "--quiet"},
                   environment, scratch);
    ASSERT_EQ(batch.status, 0) << batch.errors;
    EXPECT_EQ(planesOf(scratch.file("batch.png")), planesOf(scratch.file("made.png")));

}

}  // namespace
}  // namespace smudra::integration
