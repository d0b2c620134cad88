// The brush outline: the circle's shape for a diameter, and the thread drawing it over a view on
// the headless screen, where the thread runs in lockstep with the virtual clock so every pass
// happens at a known time.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "ViewTestSupport.h"
#include "platform/Window.h"

namespace smudra {
namespace {

using namespace viewtest;

// Walks every bit of each row, including the padding bits beyond the shape's width up to rowBytes
// × 8, so a stray bit in the padding also shows up as a pixel and fails the width checks below.
std::set<std::pair<int, int>> setPixels(const OutlineShape& shape) {
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < shape.rows; ++y)
        for (int x = 0; x < shape.rowBytes * 8; ++x)
            if (shape.isSet(x, y)) pixels.insert({x, y});
    return pixels;
}

// With 16 bits per row and left = top = -7, shape column and row 7 land on the pointer: a pixel at
// (x, y) in the shape is drawn at pointer + (x − 7, y − 7).
TEST(OutlineShapeTest, DiameterThreeIsFourDotsAroundAOnePixelCircle) {
    OutlineShape shape;
    buildOutlineShape(3, shape);
    EXPECT_EQ(shape.rowBytes, 2);
    EXPECT_EQ(shape.rows, 16);
    EXPECT_EQ(shape.width(), 15);
    EXPECT_EQ(shape.height(), 15);
    EXPECT_EQ(shape.left, -7);
    EXPECT_EQ(shape.top, -7);
    // Dots 7 pixels from the centre (7, 7); radius 0 sets the 2 × 2 block left of and above it.
    const std::set<std::pair<int, int>> expected = {
        {0, 7}, {14, 7}, {7, 0}, {7, 14}, {6, 6}, {6, 7}, {7, 6}, {7, 7}};
    // Comparing whole sets catches both missing pixels and extra ones, padding column 15 included.
    EXPECT_EQ(setPixels(shape), expected);
}

TEST(OutlineShapeTest, DiameterSixtyFourIsACircleOfRadiusThirtyOneAndNoDots) {
    OutlineShape shape;
    buildOutlineShape(64, shape);
    // 80 bits per row cover the 79 columns, so column 79 is padding.
    EXPECT_EQ(shape.rowBytes, 10);  // 9 made even
    EXPECT_EQ(shape.rows, 80);
    EXPECT_EQ(shape.width(), 79);
    EXPECT_EQ(shape.left, -39);
    const auto pixels = setPixels(shape);
    ASSERT_FALSE(pixels.empty());
    // Each pixel's mirror images across both centre lines and the diagonal must be set too, so any
    // pixel without them fails the test.
    for (const auto& [x, y] : pixels) {
        // Symmetric about (38.5, 38.5): every pixel has its mirror images.
        EXPECT_TRUE(pixels.count({77 - x, y}) && pixels.count({x, 77 - y}) && pixels.count({y, x}))
            << x << "," << y;
        // A band from 30 to 32.5 around the centre (38.5, 38.5) lets a radius-31 circle round by a
        // pixel or so either way and still pass.
        const double r = std::hypot(x - 38.5, y - 38.5);
        EXPECT_GT(r, 30.0) << x << "," << y;
        EXPECT_LT(r, 32.5) << x << "," << y;
        // Column 79 is the padding bit of the 80-bit row and must stay clear.
        EXPECT_LT(x, 79) << "nothing beyond the shape's width";
    }
    EXPECT_TRUE(pixels.count({39, 70}));  // (m, m + r)
    EXPECT_FALSE(pixels.count({0, 39})) << "no dots for a brush this large";
}

// Five drawing nothing is checked first, and building over it afterwards must still work.
TEST(OutlineShapeTest, ANegativeDiameterDrawsNothingAndARebuildKeepsTheBuffer) {
    OutlineShape shape;
    buildOutlineShape(-5, shape);
    EXPECT_TRUE(setPixels(shape).empty());
    buildOutlineShape(20, shape);
    // The test expects diameters 20 and 21 to need the same buffer size, so the second build must
    // reuse this storage rather than reallocate.
    const std::uint8_t* first = shape.bits.data();
    buildOutlineShape(21, shape);
    EXPECT_EQ(shape.bits.data(), first) << "the same size reuses its bits";
}

// Runs the outline over a 200 × 150 view; that size is hard-coded in snapshot and withCircleAt, so
// it must change with them.
class BrushOutlineTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // Brush-size is the preference answer that lets startOutline run the thread (see the last
        // test).
        gPaintCursorAnswer = kPaintCursorBrushSize;
        view = &openView(Rect{10, 10, 200, 150});
        // The clean view, before any circle.
        clean = snapshot();
    }
    // Captures the view's client area from its screen origin, row by row, 200 pixels to a row,
    // which is the layout withCircleAt indexes as vy × 200 + vx.
    std::vector<std::uint32_t> snapshot() const {
        const platform::Point o = screenOf(view->window, 0, 0);
        const platform::input::ScreenSnapshot shot(platform::Bounds{o.x, o.y, o.x + 200, o.y + 150});
        return shot.pixels();
    }
    // The clean view with the circle of `shape` inverted around client point `at`.
    std::vector<std::uint32_t> withCircleAt(const OutlineShape& shape, platform::Point at) const {
        std::vector<std::uint32_t> expected = clean;
        for (int y = 0; y < shape.height(); ++y)
            for (int x = 0; x < shape.width(); ++x) {
                // With at = (70, 50) and left = top = -7, shape pixel (0, 0) lands on view pixel
                // (63, 43).
                const int vx = at.x + shape.left + x, vy = at.y + shape.top + y;
                // Pixels falling outside the 200 × 150 view are skipped, since the snapshot holds
                // nothing there.
                if (!shape.isSet(x, y) || vx < 0 || vy < 0 || vx >= 200 || vy >= 150) continue;
                // XOR with 0xFFFFFF inverts the three colour bytes and leaves the top byte alone;
                // inverting twice restores the clean pixel.
                expected[vy * 200 + vx] ^= 0xFFFFFFu;
            }
        return expected;
    }
    void moveAndWait(std::int32_t x, std::int32_t y, std::uint32_t ms = 30) {
        // Pumping before the sleep delivers the move before the clock advances; pumping after it
        // handles whatever the pass caused.
        moveTo(view->window, x, y);
        pump();
        // The dialog's thread sleeping is time passing: the outline thread takes its passes.
        platform::sleepFor(ms);
        pump();
    }
    static std::size_t differences(const std::vector<std::uint32_t>& a,
                                   const std::vector<std::uint32_t>& b) {
        std::size_t count = 0;
        // Counts only over the shorter length, so vectors of different sizes are compared on their
        // common prefix.
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
        return count;
    }

    ViewTool* view = nullptr;
    // The view before any circle, the baseline every expectation is built from.
    std::vector<std::uint32_t> clean;
};

TEST_F(BrushOutlineTest, TheThreadDrawsTheCircleAtThePointerAndFollowsIt) {
    startOutline();
    ASSERT_TRUE(isOutlineRunning());
    setOutlineSize(20);
    OutlineShape shape;
    // Built locally with the same diameter given to setOutlineSize, so the expected picture uses
    // the same shape the thread draws.
    buildOutlineShape(20, shape);
    moveAndWait(70, 50);
    EXPECT_EQ(differences(snapshot(), withCircleAt(shape, {70, 50})), 0u);
    moveAndWait(100, 90);
    EXPECT_EQ(differences(snapshot(), withCircleAt(shape, {100, 90})), 0u)
        << "the old circle is gone, the new one drawn";
    // A new size shows at the next pass.
    setOutlineSize(40);
    buildOutlineShape(40, shape);
    moveAndWait(100, 90);
    EXPECT_EQ(differences(snapshot(), withCircleAt(shape, {100, 90})), 0u);
}

// The circle is inverted, so a paint that overwrote part of it, or a second inversion over an
// untouched part, would leave fragments that differ from the picture taken before.
TEST_F(BrushOutlineTest, AViewPaintNeverLeavesCircleFragments) {
    startOutline();
    setOutlineSize(30);
    moveAndWait(70, 50);
    const std::vector<std::uint32_t> before = snapshot();
    ASSERT_NE(differences(before, clean), 0u) << "the circle is on screen";
    // A repaint that cuts through the circle, then one of everything.
    view->invalidateImageRect(Rect{25, 10, 10, 10});
    view->paint();
    EXPECT_EQ(differences(snapshot(), before), 0u);
    view->invalidateAll();
    view->paint();
    EXPECT_EQ(differences(snapshot(), before), 0u);
}

TEST_F(BrushOutlineTest, MovingOffTheViewErasesTheCircleAtTheNextPass) {
    startOutline();
    setOutlineSize(30);
    moveAndWait(70, 50);
    ASSERT_NE(differences(snapshot(), clean), 0u);
    // Client point (300, 220) of the parent lies beyond the 200 × 150 view.
    const platform::Point outside = screenOf(parent, 300, 220);
    platform::input::pointerMove(outside.x, outside.y);
    pump();
    // No pump follows: the 20 ms sleep alone gives the thread the pass that erases.
    platform::sleepFor(20);
    EXPECT_EQ(differences(snapshot(), clean), 0u);
}

TEST_F(BrushOutlineTest, ParkingErasesAndTheNextSizeBringsTheCircleBack) {
    startOutline();
    setOutlineSize(30);
    moveAndWait(70, 50);
    parkOutline();
    EXPECT_EQ(differences(snapshot(), clean), 0u);
    // A 100 ms wait gives the thread several chances to draw, and the check expects none.
    moveAndWait(80, 60, 100);
    EXPECT_EQ(differences(snapshot(), clean), 0u) << "a parked thread draws nothing";
    // Setting a size is what brings the parked thread back.
    setOutlineSize(30);
    moveAndWait(80, 60);
    OutlineShape shape;
    buildOutlineShape(30, shape);
    EXPECT_EQ(differences(snapshot(), withCircleAt(shape, {80, 60})), 0u);
}

TEST_F(BrushOutlineTest, StoppingErasesTheCircleAndAnotherRunStartsCleanly) {
    // A second run checks that stopping leaves the thread state in a form startOutline can begin
    // from again; it draws 10 pixels further right so it cannot match the first circle by chance.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        startOutline();
        ASSERT_TRUE(isOutlineRunning());
        setOutlineSize(30);
        moveAndWait(70 + run * 10, 50);
        EXPECT_NE(differences(snapshot(), clean), 0u);
        stopOutline();
        EXPECT_FALSE(isOutlineRunning());
        EXPECT_EQ(differences(snapshot(), clean), 0u);
        // With the thread gone nothing more is drawn, and hiding or showing is harmless.
        hideOutline();
        showOutline();
        moveAndWait(90, 70);
        EXPECT_EQ(differences(snapshot(), clean), 0u);
    }
}

TEST_F(BrushOutlineTest, OnlyTheBrushSizePreferenceOrNoAnswerStartsTheThread) {
    const std::pair<std::int32_t, bool> cases[] = {
        {kPaintCursorStandard, false}, {kPaintCursorPrecise, false},
        {kPaintCursorBrushSize, true}, {0, true}};
    for (const auto& [answer, runs] : cases) {
        SCOPED_TRACE(answer);
        gPaintCursorAnswer = answer;
        startOutline();
        EXPECT_EQ(isOutlineRunning(), runs);
        setOutlineSize(30);
        moveAndWait(70, 50);
        EXPECT_EQ(differences(snapshot(), clean) != 0u, runs);
        // Stopping after every case means each start begins without a running thread.
        stopOutline();
    }
}

}  // namespace
}  // namespace smudra
