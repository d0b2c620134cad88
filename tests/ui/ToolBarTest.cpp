// The tool bar on the headless platform: groups and faces on screen, clicks that send a tool's
// id only when released over the pressed button, and the delayed tips with the host's say.
#include <cstring>

#include "PanelTestSupport.h"
#include "imaging/Palette.h"
#include "imaging/Pic.h"
#include "module/ModuleState.h"
#include "module/Stages.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"
#include "ui/ToolBar.h"

namespace smudra::paneltest {
namespace {

using namespace platform;

class ToolBarTest : public PanelDialogTest {
protected:
    void SetUp() override {
        PanelDialogTest::SetUp();
        for (const ButtonAt& button : kButtons) registerTool(button.commandId, tools_[&button - kButtons]);
    }

    WindowHandle bar() const { return findChildWindow(main_, "WarpToolbarClass"); }
    WindowHandle tip() const { return findWindow("WarpTipClass", nullptr); }

    std::vector<std::int32_t> invoked() const {
        std::vector<std::int32_t> all;
        for (const RecordingTool& tool : tools_) all.insert(all.end(), tool.invoked.begin(), tool.invoked.end());
        return all;
    }

    // True when the button at `top` shows the cell of column `column` (0 up, 1 down,
    // 2 disabled) of the button picture, every pixel.
    bool showsCell(const ButtonAt& button, int column) const {
        Pic* faces = new Pic(false);
        EXPECT_EQ(faces->loadBmpResource(module_, "TOOLCAPS", "BMP"), 0);
        Point origin{2, button.top};
        clientToScreen(bar(), &origin);
        input::ScreenSnapshot shot(Bounds{origin.x, origin.y, origin.x + 24, origin.y + 20});
        bool same = true;
        for (int y = 0; y < 20 && same; ++y)
            for (int x = 0; x < 24 && same; ++x)
                same = shot.pixel(origin.x + x, origin.y + y) ==
                       paletteColour(*faces->pixelAt(24 * column + x, 20 * button.image + y));
        faces->release();
        return same;
    }

    RecordingTool tools_[10];
};

TEST_F(ToolBarTest, BarSitsAtItsCornerWithFramedGroupsAndFacesFromThePicture) {
    buildDialog();
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(placeOf(bar()), (Rect{5, 13, 28, 232}));
    // Frame rows and columns of the second group (0, 26, 28, 129).
    Point origin{0, 0};
    clientToScreen(bar(), &origin);
    input::ScreenSnapshot shot(Bounds{origin.x, origin.y, origin.x + 28, origin.y + 232});
    auto at = [&](int x, int y) { return shot.pixel(origin.x + x, origin.y + y); };
    // The frames are drawn in the interface colours themselves, not through the palette.
    auto colour = [](int k) {
        const Color c = interfaceColour(k);
        return std::uint32_t(redOf(c)) << 16 | std::uint32_t(greenOf(c)) << 8 | blueOf(c);
    };
    EXPECT_EQ(at(0, 26), colour(2));
    EXPECT_EQ(at(27, 60), colour(8));
    EXPECT_EQ(at(10, 154), colour(8));
    EXPECT_EQ(at(1, 27), colour(11));
    EXPECT_EQ(at(14, 48), colour(11));  // the middle line, between two buttons
    EXPECT_EQ(at(5, 48), colour(11));   // the line between the first two buttons of the group

    for (const ButtonAt& button : kButtons) EXPECT_TRUE(showsCell(button, 0)) << button.commandId;
    setButtonDown(kToolBloat, true);
    setButtonEnabled(kToolThaw, false);
    pump();
    EXPECT_TRUE(showsCell(kButtons[4], 1));
    EXPECT_TRUE(showsCell(kButtons[9], 2));
    EXPECT_FALSE(isButtonEnabled(kToolThaw));
    EXPECT_TRUE(isButtonEnabled(kToolWarp));
    EXPECT_FALSE(isButtonEnabled(kCommandOk));  // no button carries it
}

TEST_F(ToolBarTest, OnlyAReleaseOverThePressedButtonSendsItsTool) {
    struct Point2 {
        std::int32_t x, y;
    };
    struct Case {
        const char* name;
        Point2 press;
        std::vector<Point2> drag;
        Point2 release;
        std::vector<std::int32_t> sent;
    };
    const Case cases[] = {
        {"click", {10, 35}, {}, {10, 35}, {kToolTwirlClockwise}},
        {"dragged off", {10, 35}, {{60, 35}, {200, 300}}, {200, 300}, {}},
        {"dragged off and back", {10, 35}, {{60, 35}, {12, 40}}, {12, 40}, {kToolTwirlClockwise}},
        {"released on another button", {10, 35}, {{10, 55}}, {10, 55}, {}},
        {"pressed between buttons", {10, 24}, {}, {10, 24}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildDialog();
        for (RecordingTool& tool : tools_) tool.invoked.clear();
        press(bar(), c.press.x, c.press.y);
        for (const Point2& p : c.drag) moveTo(bar(), p.x, p.y);
        release(bar(), c.release.x, c.release.y);
        pump();
        EXPECT_EQ(invoked(), c.sent);
        EXPECT_EQ(getCapture(), nullptr);
        // A press that sent nothing leaves the button up.
        if (c.sent.empty()) {
            EXPECT_TRUE(showsCell(kButtons[1], 0));
        }
        destroyWindow(main_);
        main_ = nullptr;
    }
}

// A command sent to the bar goes on to its tool whole: ids above 32767 (most of the brushes)
// must not come out negative.
TEST_F(ToolBarTest, ACommandSentToTheBarReachesItsTool) {
    buildDialog();
    for (const ButtonAt& button : kButtons) {
        SCOPED_TRACE(button.commandId);
        for (RecordingTool& tool : tools_) tool.invoked.clear();
        sendMessage(bar(), kMsgCommand, packWords(static_cast<std::uint32_t>(button.commandId), 0), 0);
        EXPECT_EQ(invoked(), std::vector<std::int32_t>{button.commandId});
    }
}

TEST_F(ToolBarTest, ClickingTheButtonThatIsDownSendsNothing) {
    buildDialog();
    setButtonDown(kToolWarp, true);
    press(bar(), 10, 10);
    release(bar(), 10, 10);
    pump();
    EXPECT_TRUE(invoked().empty());
    EXPECT_TRUE(showsCell(kButtons[0], 1));
}

TEST_F(ToolBarTest, TipShowsAfterASecondBelowThePointerAndLeavesAfterFourMore) {
    buildDialog();
    ASSERT_NE(tip(), nullptr);
    moveTo(bar(), 12, 8);
    input::wait(900);
    pump();
    EXPECT_FALSE(isWindowVisible(tip())) << "shown before a second";
    input::wait(1200);
    pump();
    ASSERT_TRUE(isWindowVisible(tip()));
    Point pointer{12, 8};
    clientToScreen(bar(), &pointer);
    Bounds shown;
    getWindowBounds(tip(), &shown);
    EXPECT_EQ(shown.left, pointer.x);
    EXPECT_EQ(shown.top, pointer.y + 14);
    const std::int32_t warpWidth = shown.width();
    input::wait(3000);
    pump();
    EXPECT_TRUE(isWindowVisible(tip())) << "hidden within four seconds";
    input::wait(3000);
    pump();
    EXPECT_FALSE(isWindowVisible(tip())) << "still shown after five seconds";
    input::wait(5000);
    pump();
    EXPECT_FALSE(isWindowVisible(tip())) << "came back on the same button";

    // Another button shows it again; moving on within a second switches it at once.
    moveTo(bar(), 12, 32);
    input::wait(2100);
    pump();
    ASSERT_TRUE(isWindowVisible(tip()));
    moveTo(bar(), 12, 48);  // between two groups of pixels: no button
    pump();
    EXPECT_FALSE(isWindowVisible(tip()));
    moveTo(bar(), 12, 52);
    pump();
    ASSERT_TRUE(isWindowVisible(tip()));
    getWindowBounds(tip(), &shown);
    Point next{12, 52};
    clientToScreen(bar(), &next);
    EXPECT_EQ(shown.top, next.y + 14);
    EXPECT_NE(shown.width(), warpWidth);  // "Snurra motsols (L)", not "Skeva (W)"

    // A press hides it and keeps it away until the pointer rests again after the release.
    press(bar(), 12, 52);
    pump();
    EXPECT_FALSE(isWindowVisible(tip()));
}

// The host's answer to "tltp", by call; the property procedure reads it.
struct TipAnswer {
    HostResult result;
    intptr_t value;
};
TipAnswer gTipAnswer{};
FourCC gAskedKey = 0;

HostResult answerTips(FourCC /*signature*/, FourCC key, int32_t /*index*/, intptr_t* simple, HostHandle* /*complex*/) {
    gAskedKey = key;
    *simple = gTipAnswer.value;
    return gTipAnswer.result;
}

TEST_F(ToolBarTest, HostSaysWhetherTipsShowAndSilenceKeepsTheLastAnswer) {
    PropertyProcs properties{1, &answerTips};
    HostChannels host({});
    struct Case {
        const char* name;
        bool hasCallback;
        TipAnswer answer;
        bool tipShown;
    };
    // In this order: the flag lives as long as the module and only a successful answer moves it.
    const Case cases[] = {
        {"answered 1", true, {0, 1}, true},
        {"answer fails", true, {-1, 0}, true},
        {"answered 0", true, {0, 0}, false},
        {"no property callback", false, {0, 0}, false},
        {"answer fails after 0", true, {-1, 1}, false},
        {"answered 7", true, {0, 7}, true},
        {"no property callback after 7", false, {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.record.propertyProcs = c.hasCallback ? &properties : nullptr;
        gModule.filterRecord = &host.record;
        gTipAnswer = c.answer;
        buildDialog();
        if (c.hasCallback) {
            EXPECT_EQ(gAskedKey, SDK_PROP_TOOL_TIPS);
        }
        moveTo(bar(), 12, 8);
        input::wait(2100);
        pump();
        EXPECT_EQ(isWindowVisible(tip()), c.tipShown);
        destroyWindow(main_);
        main_ = nullptr;
    }
}

TEST_F(ToolBarTest, TipAndSliderGoWithTheMainWindowSoTheRunCanEnd) {
    buildDialog();
    moveTo(bar(), 12, 8);
    input::wait(2100);
    pump();
    ASSERT_TRUE(isWindowVisible(tip()));
    destroyWindow(main_);
    main_ = nullptr;
    EXPECT_EQ(findWindow("WarpTipClass", nullptr), nullptr);
    EXPECT_EQ(findWindow("WarpPSlideClass", nullptr), nullptr);
    EXPECT_FALSE(isButtonEnabled(kToolWarp));
    // The end of the run takes the classes away; the next run registers them again.
    toolBarStage(kStageRunEnd);
    EXPECT_FALSE(findClass("WarpToolbarClass", module_, nullptr));
    EXPECT_FALSE(findClass("WarpTipClass", module_, nullptr));
    toolBarStage(kStageRunStart);
    buildDialog();
    EXPECT_NE(bar(), nullptr);
}

}  // namespace
}  // namespace smudra::paneltest
