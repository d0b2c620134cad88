// The options panel, the tool bar and the popup slider end to end: `smudra` runs the filter on a
// generated picture under a scripted session, headless, and what the user would see is judged
// on the session's screenshots, with the exit status and the written picture.
//
// The screen is sized so that the filter's window, opened at (20, 20) with the screen less 40
// pixels, has the design client area of 620 × 572: every control sits at its design place.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "editor/ImageIO.h"
#include "platform/Platform.h"
#include "tests/integration/IntegrationSupport.h"

namespace smudra::integration {
namespace {

constexpr std::int32_t kDesignWidth = 620, kDesignHeight = 572;

// Where the main window's client area starts on the screen, and the screen that gives it the
// design size: the frame of the filter's window comes from the platform's own metrics.
struct ScreenPlan {
    std::int32_t originX = 0, originY = 0;
    std::int32_t screenWidth = 0, screenHeight = 0;
};

ScreenPlan designScreen() {
    platform::PlatformConfig config;
    config.backend = platform::Backend::Headless;
    platform::initialise(config);
    const platform::Bounds client{100, 100, 400, 400};
    const platform::Bounds outer = platform::adjustBoundsForStyle(
        client, platform::kStylePopup | platform::kStyleCaption, platform::kExStyleModalFrame);
    platform::shutdown();
    ScreenPlan plan;
    plan.originX = 20 + (client.left - outer.left);
    plan.originY = 20 + (client.top - outer.top);
    plan.screenWidth = kDesignWidth + 40 + (outer.width() - client.width());
    plan.screenHeight = kDesignHeight + 40 + (outer.height() - client.height());
    return plan;
}

// A rectangle in client coordinates of the filter's window: x, y, width, height.
struct Box {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Box& b) {
        return out << "(" << b.x << ", " << b.y << ", " << b.width << ", " << b.height << ")";
    }
};

// A screenshot as 0x00RRGGBB words.
struct Shot {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(std::int32_t x, std::int32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

Shot loadShot(const std::string& path) {
    std::string error;
    auto document = editor::loadDocument(path, error);
    EXPECT_NE(document, nullptr) << path << ": " << error;
    Shot shot;
    if (document == nullptr) return shot;
    const auto planes = compositePlanes(*document);
    shot.width = document->width;
    shot.height = document->height;
    shot.pixels.resize(planes[0].size());
    for (std::size_t k = 0; k < planes[0].size(); ++k)
        shot.pixels[k] = std::uint32_t(planes[0][k]) << 16 | std::uint32_t(planes[1][k]) << 8 | planes[2][k];
    return shot;
}

// The right edge of the group box around the number fields, w6 (468, 70, 144, 84).
constexpr Box kGroupEdge{610, 70, 2, 84};

bool contains(const Box& outer, std::int32_t x, std::int32_t y) {
    return x >= outer.x && x < outer.x + outer.width && y >= outer.y && y < outer.y + outer.height;
}

bool withinGroupEdge(const Box& changed) {
    return changed == Box{} ||
           (contains(kGroupEdge, changed.x, changed.y) &&
            contains(kGroupEdge, changed.x + changed.width - 1, changed.y + changed.height - 1));
}

// The smallest rectangle (x, y, width, height in client coordinates of the filter's window)
// holding every pixel that differs between two screenshots, leaving out `ignored`; empty when
// they are equal.
Box changedArea(const Shot& a, const Shot& b, const ScreenPlan& plan, const Box& ignored = Box{}) {
    std::int32_t left = a.width, top = a.height, right = -1, bottom = -1;
    for (std::int32_t y = 0; y < a.height; ++y)
        for (std::int32_t x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y) && !contains(ignored, x - plan.originX, y - plan.originY)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return Box{};
    return Box{left - plan.originX, top - plan.originY, right - left + 1, bottom - top + 1};
}


struct SessionRun {
    CommandResult result;
    std::string folder;
};

class PanelSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        plan_ = designScreen();
        auto input = patternDocument(96, 64);
        std::string error;
        ASSERT_TRUE(editor::saveDocument(*input, scratch_.file("in.png"), editor::FileFormat::Png, error)) << error;
    }

    // Runs `session` (with `extra` options); screenshots land in the scratch folder.
    CommandResult run(const std::string& session, const std::vector<std::string>& extra = {}) {
        {
            std::ofstream file(scratch_.file("panel.session"));
            file << session;
        }
        std::vector<std::string> arguments = {scratch_.file("in.png"),
                                              "-o",
                                              scratch_.file("out.png"),
                                              "--session",
                                              scratch_.file("panel.session"),
                                              "--quiet",
                                              "--screen",
                                              std::to_string(plan_.screenWidth) + "x" +
                                                  std::to_string(plan_.screenHeight)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runProgram(SMUDRA_PROGRAM, arguments,
                          {{"XDG_CACHE_HOME", scratch_.file("cache")}, {"XDG_CONFIG_HOME", scratch_.file("config")}},
                          scratch_);
    }
    Shot shot(const std::string& name) { return loadShot(scratch_.file(name)); }
    // A session line that moves to a point of the filter's client area.
    std::string at(std::int32_t x, std::int32_t y) const {
        return std::to_string(plan_.originX + x) + " " + std::to_string(plan_.originY + y);
    }

    ScratchFolder scratch_;
    ScreenPlan plan_;
};

TEST_F(PanelSessionTest, SizeSliderOpensAtItsDesignPlaceAndEscapeLeavesNoTrace) {
    const CommandResult result = run("wait 400\n"
                                     "screenshot before.png\n"
                                     "click @#141\n"
                                     "wait 100\n"
                                     "screenshot open.png\n"
                                     "key Escape\n"
                                     "wait 100\n"
                                     "screenshot closed.png\n"
                                     "key Escape\n");
    EXPECT_EQ(result.status, 1) << result.errors;  // the second Escape cancels the filter
    const Shot before = shot("before.png"), open = shot("open.png"), closed = shot("closed.png");
    ASSERT_FALSE(before.pixels.empty());
    // The slider (496, 101, 116, 19) and the pressed face of its button (586, 86, 14, 17),
    // which differs from the normal face from its third row on.
    EXPECT_EQ(changedArea(before, open, plan_), (Box{496, 88, 116, 32}));
    // Closed again, the screen is as it was, but for the right edge of the group box around
    // the fields (x 610-611): the platform draws that frame only where something above it
    // went away, never when the window first appears.
    EXPECT_TRUE(withinGroupEdge(changedArea(before, closed, plan_)));
}

TEST_F(PanelSessionTest, DraggingTheSliderMovesTheSizeAndEscapeRestoresIt) {
    // Pressed on the slider button and dragged along the scale like a menu, released at the
    // far end: the size field shows 150. A second open and Escape after a drag restores it.
    const std::string session = "wait 400\n"
                                "screenshot before.png\n"
                                "move " + at(592, 94) + "\n"
                                "down\n"
                                "wait 50\n"
                                "move " + at(500, 110) + "\n"
                                "wait 50\n"
                                "move " + at(610, 110) + "\n"
                                "wait 50\n"
                                "up\n"
                                "wait 100\n"
                                "screenshot dragged.png\n"
                                "click @#141\n"
                                "drag " + at(600, 110) + " " + at(504, 110) + " steps 4 ms 100\n"
                                "key Escape\n"
                                "wait 100\n"
                                "screenshot restored.png\n"
                                "key Escape\n";
    const CommandResult result = run(session);
    EXPECT_EQ(result.status, 1) << result.errors;
    const Shot before = shot("before.png"), dragged = shot("dragged.png"), restored = shot("restored.png");
    ASSERT_FALSE(before.pixels.empty());
    // Only the size field's text changed, from 64 to 150 (the field is w9 at 559, 86, 28, 17),
    // besides the group box edge the closed slider uncovered.
    const Box changed = changedArea(before, dragged, plan_, kGroupEdge);
    EXPECT_GE(changed.x, 559);
    EXPECT_LE(changed.x + changed.width, 559 + 28);
    EXPECT_GE(changed.y, 86);
    EXPECT_LE(changed.y + changed.height, 86 + 17);
    EXPECT_GT(changed.width, 0);
    // Back at the start value (150 again), the screen is what it was after the first drag.
    EXPECT_EQ(changedArea(dragged, restored, plan_), Box{});
}

TEST_F(PanelSessionTest, HoldingAltTurnsCancelIntoResetOnScreen) {
    const CommandResult result = run("wait 400\n"
                                     "screenshot before.png\n"
                                     "key Alt down\n"
                                     "wait 100\n"
                                     "screenshot alt.png\n"
                                     "key Alt up\n"
                                     "wait 100\n"
                                     "screenshot after.png\n"
                                     "key Escape\n");
    EXPECT_EQ(result.status, 1) << result.errors;
    const Shot before = shot("before.png"), alt = shot("alt.png"), after = shot("after.png");
    ASSERT_FALSE(before.pixels.empty());
    // Only the caption inside the Cancel button (503, 40, 74, 20) changes.
    const Box changed = changedArea(before, alt, plan_);
    EXPECT_GT(changed.width, 0);
    EXPECT_GT(changed.x, 503);
    EXPECT_LT(changed.x + changed.width, 503 + 74);
    EXPECT_GT(changed.y, 40);
    EXPECT_LT(changed.y + changed.height, 40 + 20);
    EXPECT_EQ(changedArea(before, after, plan_), Box{});
}

TEST_F(PanelSessionTest, TipAppearsBelowThePointerUnlessTheHostSaysNo) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool shown;
    };
    const Case cases[] = {{"tips on", {}, true}, {"--no-tooltips", {"--no-tooltips"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Over the warp button (tool bar at 5, 13; the button at 2, 2 in it).
        const CommandResult result = run("wait 400\n"
                                         "move " + at(5 + 12, 13 + 8) + "\n"
                                         "wait 100\n"
                                         "screenshot before.png\n"
                                         "wait 2100\n"
                                         "screenshot tip.png\n"
                                         "key Escape\n",
                                         c.options);
        EXPECT_EQ(result.status, 1) << result.errors;
        const Box changed = changedArea(shot("before.png"), shot("tip.png"), plan_);
        if (!c.shown) {
            EXPECT_EQ(changed, Box{});
            continue;
        }
        // The tip's top-left corner is 14 pixels below the pointer.
        EXPECT_EQ(changed.x, 5 + 12);
        EXPECT_EQ(changed.y, 13 + 8 + 14);
        EXPECT_GT(changed.width, 40);
    }
}

TEST_F(PanelSessionTest, AToolButtonDraggedOffAndReleasedStaysUp) {
    // Pressed on the clockwise twirl (tool bar at 5, 13; the button at 2, 28 in it), dragged
    // off the bar and released below the preview: no tool is chosen, every button is as it was.
    const CommandResult result = run("move " + at(300, 562) + "\n"
                                     "wait 400\n"
                                     "screenshot before.png\n"
                                     "drag " + at(5 + 12, 13 + 36) + " " + at(300, 562) + " steps 6 ms 120\n"
                                     "wait 100\n"
                                     "screenshot after.png\n"
                                     "key Escape\n");
    EXPECT_EQ(result.status, 1) << result.errors;
    const Shot before = shot("before.png"), after = shot("after.png");
    ASSERT_FALSE(before.pixels.empty());
    EXPECT_EQ(changedArea(before, after, plan_), Box{});
}

TEST_F(PanelSessionTest, AZeroSizeIsAnsweredAndTheDialogStillConfirms) {
    // The size field, all its text selected, takes a 0: the message box comes up; Enter closes
    // it, and Enter again, with the field active, confirms the dialog.
    // The pointer rests off the preview, where the brush outline would follow the new size.
    const CommandResult result = run("move " + at(540, 560) + "\n"
                                     "wait 400\n"
                                     "key Alt+S\n"
                                     "wait 50\n"
                                     "screenshot before.png\n"
                                     "type 0\n"
                                     "wait 100\n"
                                     "screenshot message.png\n"
                                     "key Enter\n"
                                     "wait 100\n"
                                     "screenshot answered.png\n"
                                     "key Enter\n");
    ASSERT_EQ(result.status, 0) << result.errors;
    const Shot before = shot("before.png"), message = shot("message.png"), answered = shot("answered.png");
    ASSERT_FALSE(before.pixels.empty());
    // The box covers part of the window; once answered, the only change in the column of
    // controls (right of the preview's frame at x 459) is the field's text.
    const Box box = changedArea(before, message, plan_);
    EXPECT_GT(box.width, 100);
    EXPECT_GT(box.height, 40);
    const Box field = changedArea(before, answered, plan_, Box{0, 0, 462, kDesignHeight});
    EXPECT_GT(field.width, 0);
    EXPECT_GE(field.x, 559);
    EXPECT_LE(field.x + field.width, 559 + 28);
    EXPECT_GE(field.y, 86);
    EXPECT_LE(field.y + field.height, 86 + 17);
    // Nothing was painted: the picture is written back as it came.
    std::string error;
    auto input = editor::loadDocument(scratch_.file("in.png"), error);
    auto output = editor::loadDocument(scratch_.file("out.png"), error);
    ASSERT_NE(output, nullptr) << error;
    EXPECT_EQ(compositePlanes(*output), compositePlanes(*input));
}

}  // namespace
}  // namespace smudra::integration
