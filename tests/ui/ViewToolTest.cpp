// The preview view under a parent window on the headless screen: what a paint puts on the
// screen, the tool events its buttons, moves and resting timer produce, and its cursors.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ViewTestSupport.h"
#include "platform/Graphics.h"
#include "platform/Window.h"
#include "tools/BrushTools.h"
#include "tools/DialogRoles.h"
#include "ui/MainWindow.h"
#include "module/CommandIds.h"

namespace smudra {
namespace {

using namespace viewtest;

// Records what reaches the event tool, with the clock at each event.
class RecordingTool : public Tool {
public:
    struct Event {
        std::uint32_t message;
        ToolPoint point;
        std::uint32_t tick;
    };
    void pointerEvent(std::uint32_t message, const ToolPoint& point, std::uint32_t) override {
        events.push_back({message, point, platform::tickCount()});
    }
    std::vector<Event> of(std::uint32_t message) const {
        std::vector<Event> found;
        for (const Event& e : events)
            if (e.message == message) found.push_back(e);
        return found;
    }
    std::vector<Event> events;
};

// Base SetUp runs first, then the recorder becomes the current tool, so every view a test opens
// sends its pointer events to the recorder.
class ViewToolTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        selectTool(&recorder);
    }
    RecordingTool recorder;
};

struct PaintCase {
    const char* name;
    Rect view;  // in the parent's client area
};

// What a pixel of the view should show: the picture inside the image, the frame one pixel
// around it, the background elsewhere. A view no larger than the image has no outside.
std::uint32_t expectedPixel(const ViewTool& view, std::int32_t x, std::int32_t y) {
    // The frame is the one-pixel ring from o-1 to o+w (and o+h), so it touches the image on every
    // side. For example, a 200×150 view puts the image at (40,35), as the timer test's arithmetic
    // shows, so its frame columns are 39 and 160.
    const platform::Point o = view.imageOrigin();
    const std::int32_t w = view.imageRect.width, h = view.imageRect.height;
    if (x >= o.x && x < o.x + w && y >= o.y && y < o.y + h) return patternAt(x - o.x, y - o.y);
    if (x >= o.x - 1 && x <= o.x + w && y >= o.y - 1 && y <= o.y + h)
        return screenColour(interfaceColour(11));
    return screenColour(interfaceColour(1));
}

TEST_F(ViewToolTest, APaintShowsTheImageCentredWithBandsAndAFrameOnlyAroundIt) {
    // The image is 120×80, as the palette test reads from the host's map. The cases are well
    // larger than it, one pixel larger on each axis, and exactly its size.
    const PaintCase cases[] = {
        {"larger", Rect{10, 10, 200, 150}},
        {"one_pixel_wider_and_taller", Rect{10, 10, 121, 81}},
        {"image_size", Rect{10, 10, 120, 80}},
    };
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewTool& view = openView(c.view);
        const platform::Bounds client{0, 0, c.view.width, c.view.height};
        const platform::Point origin = screenOf(view.window, 0, 0);
        // The snapshot covers only the view's client area, moved to screen coordinates. It is read
        // with screen coordinates below.
        const platform::input::ScreenSnapshot shot(platform::offsetBounds(client, origin.x, origin.y));
        // Every mismatch is counted, but ++wrong < 5 limits the detailed failures to the first
        // four.
        int wrong = 0;
        for (std::int32_t y = 0; y < c.view.height; ++y)
            for (std::int32_t x = 0; x < c.view.width; ++x)
                if (shot.pixel(origin.x + x, origin.y + y) != expectedPixel(view, x, y) && ++wrong < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                                  << shot.pixel(origin.x + x, origin.y + y) << " not "
                                  << expectedPixel(view, x, y);
        EXPECT_EQ(wrong, 0);
        // Dropping the view before the next case lets openView build a fresh one at the new size.
        mesh->view.reset();
    }
}

TEST_F(ViewToolTest, AnInvalidatedImageRectangleRepaintsJustThatPartAtItsPlaceInTheView) {
    ViewTool& view = openView(Rect{10, 10, 200, 150});
    Pic& picture = *mesh->displayPic;
    // The channel positions come from the picture itself, so the magenta is written in whatever
    // byte order the picture uses.
    const auto paintPixel = [&picture](std::int32_t x, std::int32_t y) {
        std::uint8_t* p = picture.pixelAt(x, y);
        p[picture.redPosition] = 255;
        p[picture.greenPosition] = 0;
        p[picture.bluePosition] = 255;
    };
    for (std::int32_t y = 10; y < 15; ++y)
        for (std::int32_t x = 20; x < 26; ++x) paintPixel(x, y);
    // This pixel is changed in the picture but lies outside the invalidated rectangle. The screen
    // must keep the pattern here, which proves the paint stays inside the rectangle.
    paintPixel(60, 60);  // changed but not invalidated
    view.invalidateImageRect(Rect{20, 10, 6, 5});
    view.paint();
    const platform::Point o = view.imageOrigin();
    const platform::Point screen = screenOf(view.window, o.x, o.y);
    // The snapshot covers the whole screen, because the checks below use absolute screen
    // coordinates from the image origin.
    const platform::input::ScreenSnapshot shot;
    // The rectangle {20,10,6,5} covers x 20..25 and y 10..14. So (20,10) and (25,14) are its
    // corners, and (26,14) is the first pixel past its right edge.
    EXPECT_EQ(shot.pixel(screen.x + 20, screen.y + 10), 0xFF00FFu);
    EXPECT_EQ(shot.pixel(screen.x + 25, screen.y + 14), 0xFF00FFu);
    EXPECT_EQ(shot.pixel(screen.x + 26, screen.y + 14), patternAt(26, 14));
    EXPECT_EQ(shot.pixel(screen.x + 60, screen.y + 60), patternAt(60, 60));
}

TEST_F(ViewToolTest, HoldingStillSendsATimerEventEveryTenMillisecondsAtTheSamePoint) {
    ViewTool& view = openView(Rect{10, 10, 200, 150});
    moveTo(view.window, 70, 50);
    platform::input::wait(10);
    platform::input::buttonDown(platform::input::Button::Left);
    platform::input::wait(100);
    platform::input::buttonUp(platform::input::Button::Left);
    platform::input::wait(50);
    pump();
    const auto presses = recorder.of(platform::kMsgLeftButtonDown);
    ASSERT_EQ(presses.size(), 1u);
    const auto ticks = recorder.of(platform::kMsgTimer);
    // A 100 ms hold at one event per 10 ms allows at most 10 timer events. Nine is also accepted,
    // for when the release arrives at the tenth tick.
    ASSERT_GE(ticks.size(), 9u);
    ASSERT_LE(ticks.size(), 10u);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].point.x, 30.0);  // 70 - (200 - 120) / 2
        EXPECT_EQ(ticks[i].point.y, 15.0);  // 50 - (150 - 80) / 2
        // Tick i is expected 10·(i+1) ms after the press, by the clock the recorder stamps on
        // arrival. This checks both the period and that no tick is skipped.
        EXPECT_EQ(ticks[i].tick - presses[0].tick, 10 * (i + 1)) << "tick " << i;
    }
    // After the release the timer is gone.
    EXPECT_EQ(recorder.of(platform::kMsgLeftButtonUp).size(), 1u);
    // The release comes at press+100. With 50 ms still waited after it, a surviving timer would
    // have left an event at or beyond press+110.
    EXPECT_LT(recorder.events.back().tick, presses[0].tick + 110);
}

// Pressing left then right and releasing left must keep the capture, with buttonsHeld counting the
// one still down. Only the last release frees the capture.
TEST_F(ViewToolTest, TwoButtonsKeepTheCaptureUntilBothAreUp) {
    ViewTool& view = openView(Rect{10, 10, 200, 150});
    moveTo(view.window, 70, 50);
    platform::input::buttonDown(platform::input::Button::Left);
    platform::input::buttonDown(platform::input::Button::Right);
    platform::input::buttonUp(platform::input::Button::Left);
    pump();
    EXPECT_EQ(platform::getCapture(), view.window);
    EXPECT_EQ(view.buttonsHeld, 1);
    platform::input::buttonUp(platform::input::Button::Right);
    pump();
    EXPECT_EQ(platform::getCapture(), nullptr);
    EXPECT_EQ(view.buttonsHeld, 0);
    // Moves and timer events are left out because their number depends on timing. The button
    // messages must arrive in exactly the order the buttons changed.
    std::vector<std::uint32_t> buttons;
    for (const auto& e : recorder.events)
        if (e.message != platform::kMsgMouseMove && e.message != platform::kMsgTimer)
            buttons.push_back(e.message);
    EXPECT_EQ(buttons, (std::vector<std::uint32_t>{platform::kMsgLeftButtonDown,
                                                   platform::kMsgRightButtonDown,
                                                   platform::kMsgLeftButtonUp,
                                                   platform::kMsgRightButtonUp}));
}

// A release with no press before it must neither reach the tool nor drive buttonsHeld below zero.
TEST_F(ViewToolTest, AReleaseWithoutAPressInTheViewIsNotSent) {
    ViewTool& view = openView(Rect{10, 10, 200, 150});
    moveTo(view.window, 70, 50);
    platform::input::buttonUp(platform::input::Button::Left);
    pump();
    EXPECT_TRUE(recorder.of(platform::kMsgLeftButtonUp).empty());
    EXPECT_EQ(view.buttonsHeld, 0);
}

// Pointer positions reach the tool in image coordinates. View point (5,3) minus the image origin
// (40,35) gives (-35,-32), and the mouse carries a z of 0.
TEST_F(ViewToolTest, PositionsLeftOfAndAboveTheImageArriveNegative) {
    ViewTool& view = openView(Rect{10, 10, 200, 150});
    moveTo(view.window, 5, 3);
    pump();
    const auto moves = recorder.of(platform::kMsgMouseMove);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().point.x, -35.0);
    EXPECT_EQ(moves.back().point.y, -32.0);
    EXPECT_EQ(moves.back().point.z, 0.0);
}

// Each case sets the host's answer before the view opens, then asks for tool cursor 30995. The
// view may keep that cursor, replace it, or drop it to 0, which means no cursor.
TEST_F(ViewToolTest, TheToolCursorFollowsTheHostsPaintCursorPreference) {
    struct CursorCase {
        const char* name;
        std::int32_t answer;  // 0: the host does not answer
        bool outline;
        std::int32_t expected;
    };
    const CursorCase cases[] = {
        {"no_answer", 0, false, 30995},
        {"standard", 1, false, 30995},
        {"precise", 2, false, kPreciseCursor},
        {"brush_size_with_outline", 3, true, 0},
        {"brush_size_without_outline", 3, false, kViewCursor},
        {"out_of_range_reads_standard", 9, false, 30995},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        gPaintCursorAnswer = c.answer;
        // The outline is started before the view opens and stopped at the end of each case, so
        // only the one case runs with an outline.
        if (c.outline) startOutline();
        ViewTool& view = openView(Rect{10, 10, 200, 150});
        view.setToolCursor(30995);
        EXPECT_EQ(view.cursor, c.expected);
        moveTo(view.window, 70, 50);
        pump();
        // cursorState is 1 once the pointer is inside the view and 2 after enterView(false)
        // reports it has left.
        EXPECT_EQ(view.cursorState, 1);
        EXPECT_EQ(platform::getCursor() == nullptr, c.expected == 0) << "none shows no cursor";
        // Leaving shows the arrow.
        view.enterView(false);
        EXPECT_EQ(view.cursorState, 2);
        EXPECT_EQ(platform::getCursor(), platform::loadCursor(nullptr, platform::kCursorArrow));
        mesh->view.reset();
        stopOutline();
    }
}

TEST_F(ViewToolTest, APointerEventWithoutAToolShowsTheArrow) {
    selectTool(nullptr);
    ViewTool& view = openView(Rect{10, 10, 200, 150});
    // The brush-size case shows that cursor 0 puts no cursor on screen. With it, an arrow can only
    // come from the path taken when no tool receives the event.
    view.setToolCursor(0);
    view.cursorState = 0;
    moveTo(view.window, 70, 50);
    pump();
    EXPECT_EQ(platform::getCursor(), platform::loadCursor(nullptr, platform::kCursorArrow))
        << "with no tool to take the event the arrow shows";
}

// The cursor on screen shows the same pixels as cursor resource `id`.
bool showsCursor(std::int32_t id) {
    // The cursors match only when both infos can be read and the sizes are equal. Then all
    // width·height pixels are compared, and the loaded copy is destroyed whichever way the result
    // goes.
    platform::CursorInfo shown{}, wanted{};
    const platform::CursorHandle resource = platform::loadCursor(gModule.instance, static_cast<std::uint32_t>(id));
    const bool same = platform::getCursorInfo(platform::getCursor(), &shown) &&
                      platform::getCursorInfo(resource, &wanted) && shown.width == wanted.width &&
                      shown.height == wanted.height &&
                      std::equal(shown.pixels, shown.pixels + shown.width * shown.height, wanted.pixels);
    platform::destroyCursor(resource);
    return same;
}

TEST_F(ViewToolTest, AltWithBloatShowsThePuckerCursorUntilAltIsReleased) {
    // The recorder is taken off first. Invoking the Bloat command then selects the registered
    // brush tool and writes its mode into the mesh.
    selectTool(nullptr);
    registerTool(kToolBloat, *brushTool(kToolBloat));
    ViewTool& view = openView(Rect{10, 10, 200, 150});
    // The pointer is placed in the view before the tool is chosen, so the screen shows the view's
    // tool cursor rather than the arrow.
    moveTo(view.window, 70, 50);
    pump();
    ASSERT_TRUE(invokeCommand(kToolBloat, 0));
    EXPECT_TRUE(showsCursor(30996));
    // Bloat's partner is Pucker, so holding Alt swaps in Pucker's mode and cursor 30995. Releasing
    // Alt restores Bloat and 30996.
    dispatchKey(platform::kMsgSystemKeyDown, platform::kKeyAlt, 1, 0);
    EXPECT_EQ(mesh->mode, DabMode::Pucker);
    EXPECT_TRUE(showsCursor(30995));
    dispatchKey(platform::kMsgSystemKeyUp, platform::kKeyAlt, 1, 0);
    EXPECT_EQ(mesh->mode, DabMode::Bloat);
    EXPECT_TRUE(showsCursor(30996));
}

// Fills every pixel the host is asked to show, so the test can see where it went.
struct DisplayCall {
    PixelMap map;
    Rect32 source;
    std::int32_t row, column;
};
// This is a global because the host hook is a plain function pointer with no place to keep state.
// The fixture clears it before each test.
std::vector<DisplayCall> gDisplayCalls;
HostResult recordDisplay(const PixelMap* map, const Rect32* source, std::int32_t row,
                         std::int32_t column, void* context) {
    gDisplayCalls.push_back({*map, *source, row, column});
    // The fill starts at (column,row) and is as large as the source. For example, a 120×80 source
    // at column 40, row 35 fills 40..160 by 35..115 with rgb(1,2,3).
    platform::fillBounds(static_cast<platform::ContextHandle>(context),
                         platform::Bounds{column, row, column + source->right - source->left,
                                          row + source->bottom - source->top},
                         platform::rgb(1, 2, 3));
    return kResultNoError;
}

class PaletteViewTest : public ViewToolTest {
protected:
    void SetUp() override {
        // The depth is set before the base SetUp, so the view is created on an 8-bit palette
        // screen. The display hook is installed afterwards.
        bitsPerPixel = 8;
        ViewToolTest::SetUp();
        record.displayPixels = &recordDisplay;
        gDisplayCalls.clear();
    }
};

TEST_F(PaletteViewTest, OnAPaletteScreenTheHostsDisplayProcedureShowsThePicture) {
    ViewTool& view = openView(Rect{10, 10, 200, 150});
    ASSERT_FALSE(gDisplayCalls.empty());
    const DisplayCall& call = gDisplayCalls.back();
    const Pic& picture = *mesh->displayPic;
    EXPECT_EQ(call.map.version, 1);
    EXPECT_EQ(call.map.imageMode, kModeRGBColor);
    EXPECT_EQ(call.map.bounds.bottom, 80);
    EXPECT_EQ(call.map.bounds.right, 120);
    // rowBytes is the picture's stride times four bytes per pixel, matching colBytes of 4. The map
    // points straight at the picture's pixels.
    EXPECT_EQ(call.map.rowBytes, picture.stride * 4);
    EXPECT_EQ(call.map.colBytes, 4);
    EXPECT_EQ(call.map.baseAddr, picture.pixels);
    EXPECT_EQ(call.source.left, 0);
    EXPECT_EQ(call.source.top, 0);
    EXPECT_EQ(call.source.right, 120);
    EXPECT_EQ(call.source.bottom, 80);
    // The column and row equal the image origin's x and y, so the host draws the whole 120×80
    // source where a direct paint would have put it.
    EXPECT_EQ(call.column, view.imageOrigin().x);
    EXPECT_EQ(call.row, view.imageOrigin().y);
}

}  // namespace
}  // namespace smudra
