// The history of steps as a user meets it: strokes and whole-mesh commands played through the
// smudra command, stepped back and forward with Ctrl+Alt+Z and Ctrl+Shift+Z and toggled with
// Ctrl+Z, judged on the pixels OK writes against the same edits made without stepping.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/CommandLine.h"
#include "editor/ImageIO.h"
#include "tests/integration/IntegrationSupport.h"

namespace smudra::integration {
namespace {

using Planes = std::vector<std::vector<std::uint8_t>>;

// Four warp strokes at different places of the 64 x 48 picture, so each step changes its own
// nodes and a step applied on the wrong state shows.
const char* const kStroke[] = {
    "drag 10 12 22 12 steps 10 ms 200 @image\n",
    "drag 40 30 40 42 steps 10 ms 200 @image\n",
    "drag 50 10 36 18 steps 10 ms 200 @image\n",
    "drag 14 36 26 28 steps 10 ms 200 @image\n",
};
const char* const kOtherStroke = "drag 30 6 30 20 steps 10 ms 200 @image\n";
const char* const kBack = "key Ctrl+Alt+Z\nwait 20\n";
const char* const kForward = "key Ctrl+Shift+Z\nwait 20\n";
const char* const kToggle = "key Ctrl+Z\nwait 20\n";

std::string repeat(const char* text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}
std::string strokes(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += kStroke[i];
    return out;
}

struct HistoryTest : ::testing::Test {
    ScratchFolder scratch;
    std::map<std::string, std::string> environment{{"XDG_CACHE_HOME", scratch.file("cache")},
                                                   {"XDG_CONFIG_HOME", scratch.file("config")},
                                                   {"LANG", "C"}};
    std::string in;
    int runs = 0;

    void SetUp() override {
        std::string error;
        in = scratch.file("in.png");
        ASSERT_TRUE(editor::saveDocument(*patternDocument(64, 48), in, editor::FileFormat::Png, error)) << error;
    }
    Planes planesOf(const std::string& path) {
        std::string error;
        auto document = editor::loadDocument(path, error);
        EXPECT_NE(document, nullptr) << error;
        return document ? compositePlanes(*document) : Planes{};
    }
    // Plays `events` (the warp brush chosen first, Enter last) and returns the written pixels.
    Planes play(const std::string& events, std::vector<std::string> extra = {}) {
        const std::string session = scratch.file("s" + std::to_string(runs) + ".session");
        const std::string out = scratch.file("out" + std::to_string(runs) + ".png");
        ++runs;
        std::ofstream(session) << "wait 100\nkey W\n" << events << "wait 50\nkey Enter\n";
        std::vector<std::string> arguments = {in, "-o", out, "--session", session, "--quiet", "--fresh"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const CommandResult result = runProgram(SMUDRA_PROGRAM, arguments, environment, scratch);
        EXPECT_EQ(result.status, 0) << result.errors;
        return planesOf(out);
    }
};

// Each case: what is done with stepping, and the same picture made without it.
struct StepCase {
    const char* name;
    std::string withSteps;
    std::string reference;
};

TEST_F(HistoryTest, SteppingGivesThePictureOfTheEditsItStopsAt) {
    const StepCase cases[] = {
        {"four strokes then four back is the input", strokes(4) + repeat(kBack, 4), ""},
        {"back past the first step does nothing more", strokes(2) + repeat(kBack, 5), ""},
        {"four back then four forward is no stepping", strokes(4) + repeat(kBack, 4) + repeat(kForward, 4), strokes(4)},
        {"forward with nothing undone does nothing", strokes(2) + repeat(kForward, 2), strokes(2)},
        {"back 3, a new stroke, then forward does nothing",
         strokes(4) + repeat(kBack, 3) + kOtherStroke + repeat(kForward, 3), strokes(1) + kOtherStroke},
        {"back 2 then forward 1", strokes(4) + repeat(kBack, 2) + kForward, strokes(3)},
        // Ctrl+Z and the history agree: stepping starts from the state on the screen.
        {"Ctrl+Z alone undoes the last stroke", strokes(3) + kToggle, strokes(2)},
        {"Ctrl+Z twice keeps the last stroke", strokes(3) + repeat(kToggle, 2), strokes(3)},
        {"Ctrl+Z then back", strokes(3) + kToggle + kBack, strokes(1)},
        {"Ctrl+Z then forward redoes that stroke", strokes(3) + kToggle + kForward, strokes(3)},
        {"back then Ctrl+Z redoes the step", strokes(3) + kBack + kToggle, strokes(3)},
        {"forward then Ctrl+Z undoes it again", strokes(3) + repeat(kBack, 2) + kForward + kToggle, strokes(1)},
        {"Ctrl+Z twice then back", strokes(3) + repeat(kToggle, 2) + kBack, strokes(2)},
        {"Ctrl+Z after back 2 then back", strokes(3) + repeat(kBack, 2) + kToggle + kBack, strokes(1)},
    };
    const Planes input = planesOf(in);
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Planes expected = c.reference.empty() ? input : play(c.reference);
        EXPECT_EQ(play(c.withSteps), expected);
    }
}

// Whole-mesh commands are steps too: reverting, a reconstruction stopped with the space bar,
// inverting and thawing the freeze mask each go back as one step.
TEST_F(HistoryTest, WholeMeshCommandsAreOneStepEach) {
    const std::string revert = "click @#40022\nwait 50\n";
    const std::string stoppedReconstruction =
        "click @ComboBox:1\nwait 50\nclick 25 30 @ComboBox:1\nwait 50\nkey Space down\nclick @#162\nkey Space up\nwait 50\n";
    // A frozen patch, then inverted: the stroke after it moves only where the patch was.
    const std::string freeze = "key F\nmove 516 351 @WarpViewClass\ndown\nwait 300\nup\nkey W\n";
    const std::string invert = "click @#157\nwait 50\n";
    const StepCase cases[] = {
        // A stroke after each command, so going back over the command takes a second step.
        {"revert, a stroke, back twice", strokes(2) + revert + kStroke[2] + repeat(kBack, 2), strokes(2)},
        {"revert, back, forward", strokes(2) + revert + kBack + kForward, ""},
        {"stopped reconstruction, a stroke, back twice", strokes(2) + stoppedReconstruction + kStroke[2] + repeat(kBack, 2),
         strokes(2)},
        {"stopped reconstruction, back twice", strokes(2) + stoppedReconstruction + repeat(kBack, 2), strokes(1)},
        {"invert, a stroke, back twice, then strokes", freeze + invert + kStroke[2] + repeat(kBack, 2) + kStroke[0] + kStroke[1],
         freeze + kStroke[0] + kStroke[1]},
        {"freeze stroke, a stroke, back twice, then a stroke", freeze + kStroke[0] + repeat(kBack, 2) + kStroke[1], kStroke[1]},
    };
    const Planes input = planesOf(in);
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Planes expected = c.reference.empty() ? input : play(c.reference);
        EXPECT_EQ(play(c.withSteps), expected);
    }
}

// Past its budget the history drops its oldest steps and still steps through the rest. Each of
// these strokes keeps about 4 KB, so 12K holds the last two of four: four steps back stop
// after the two it kept. A budget that is not a size leaves the 256 MB default.
TEST_F(HistoryTest, TheBudgetDropsTheOldestSteps) {
    struct BudgetCase {
        const char* budget;
        std::string withSteps;
        std::string reference;
    };
    const BudgetCase cases[] = {
        {"12K", strokes(4) + repeat(kBack, 4), strokes(2)},
        {"12K", strokes(4) + repeat(kBack, 4) + repeat(kForward, 2), strokes(4)},
        {"12K", strokes(4) + repeat(kBack, 4) + kForward, strokes(3)},
        {"12", strokes(4) + repeat(kBack, 4), ""},
        {"12X", strokes(4) + repeat(kBack, 4), ""},
    };
    const Planes input = planesOf(in);
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(std::string("budget ") + c.budget + ": " + c.withSteps);
        const Planes expected = c.reference.empty() ? input : play(c.reference);
        environment["SMUDRA_HISTORY_BUDGET"] = c.budget;
        EXPECT_EQ(play(c.withSteps), expected);
        environment.erase("SMUDRA_HISTORY_BUDGET");
    }
}

}  // namespace
}  // namespace smudra::integration
