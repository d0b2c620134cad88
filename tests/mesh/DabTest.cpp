// The stroke walk, dab strength, the node and pixel windows of a dab, the guard and the inset.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "MeshTestSupport.h"
#include "mesh/StrokeStep.h"

namespace smudra::meshtest {
namespace {

// One dab as walkStroke reports it: the integer pixel position and the step vector that led there.
// The defaulted equality lets EXPECT_EQ compare whole vectors of dabs.
struct Dab {
    std::int32_t x, y;
    float vx, vy;
    friend bool operator==(const Dab&, const Dab&) = default;
};

// Lets gtest print a mismatched Dab as its position and vector instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Dab& d) {
    return out << "(" << d.x << "," << d.y << " v " << d.vx << "," << d.vy << ")";
}

// Collects every dab walkStroke reports for a move from last to `to`, in order. `last` is passed
// by reference so the tests can check where walkStroke leaves it after each call.
std::vector<Dab> walk(std::int32_t radius, StrokePoint& last, const StrokePoint& to) {
    std::vector<Dab> dabs;
    walkStroke(radius, last, to, [&](std::int32_t x, std::int32_t y, float vx, float vy) {
        dabs.push_back(Dab{x, y, vx, vy});
    });
    return dabs;
}

TEST(StrokeWalkTest, StepLengthFollowsTheRadius) {
    // Size 64: radius 37, steps of 4 pixels.
    StrokePoint last{100.0, 50.0, 0.0};
    // From x = 100 to 110 in steps of 4: dabs at 104 and 108, then the remaining 2 pixels end on
    // 110 with vector (2, 0).
    EXPECT_EQ(walk(37, last, {110.0, 50.0, 0.0}),
              (std::vector<Dab>{{104, 50, 4, 0}, {108, 50, 4, 0}, {110, 50, 2, 0}}));
    EXPECT_EQ(last.x, 110.0);

    // Size 5: radius 7, steps of 1 pixel.
    last = StrokePoint{100.0, 50.0, 0.0};
    // Radius 7 walks the same 10 pixels one at a time, so dab k lands at 101 + k.
    const std::vector<Dab> small = walk(7, last, {110.0, 50.0, 0.0});
    ASSERT_EQ(small.size(), 10u);
    for (std::size_t k = 0; k < small.size(); ++k)
        EXPECT_EQ(small[k], (Dab{101 + static_cast<std::int32_t>(k), 50, 1, 0})) << k;

    // Sizes 6..21: radius 8..15, steps of 2 pixels.
    last = StrokePoint{0.0, 0.0, 0.0};
    // The same rule holds vertically: 2, 4, then a last step of 1 ending on y = 5.
    EXPECT_EQ(walk(8, last, {0.0, 5.0, 0.0}),
              (std::vector<Dab>{{0, 2, 0, 2}, {0, 4, 0, 2}, {0, 5, 0, 1}}));
}

TEST(StrokeWalkTest, DiagonalStepsKeepTheirLength) {
    StrokePoint last{0.0, 0.0, 0.0};
    // The move is 50 pixels long (a 3-4-5 triangle). Twelve steps of 4 cover 48 pixels and a
    // thirteenth covers the last 2.
    const std::vector<Dab> dabs = walk(37, last, {30.0, 40.0, 0.0});
    ASSERT_EQ(dabs.size(), 13u);  // 12 steps of 4 and the last 2 pixels
    // Each full step is 4 pixels along the unit direction (0.6, 0.8), giving (2.4, 3.2).
    EXPECT_NEAR(dabs[0].vx, 2.4f, 1e-6f);
    EXPECT_NEAR(dabs[0].vy, 3.2f, 1e-6f);
    EXPECT_NEAR(last.x, 30.0, 1e-4);
    EXPECT_NEAR(last.y, 40.0, 1e-4);
}

TEST(StrokeWalkTest, PressAndShortMoves) {
    // No motion: one dab in place with a zero vector.
    StrokePoint last{12.7, 8.2, 0.0};
    // A press without motion still dabs once, at the integer parts of (12.7, 8.2).
    EXPECT_EQ(walk(37, last, {12.7, 8.2, 0.0}), (std::vector<Dab>{{12, 8, 0, 0}}));

    // 0.6 pixels (d² = 0.36): no dab, and the rest waits for the next call.
    last = StrokePoint{10.0, 10.0, 0.0};
    EXPECT_TRUE(walk(37, last, {10.6, 10.0, 0.0}).empty());
    EXPECT_EQ(last.x, 10.0);
    // Because `last` stayed at 10.0, this call measures the whole 1.2 pixels from there. It yields
    // one dab at 11 whose vector carries the full 1.2.
    const std::vector<Dab> later = walk(37, last, {11.2, 10.0, 0.0});
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].x, 11);
    EXPECT_NEAR(later[0].vx, 1.2f, 1e-6f);
}

// A position that is not finite, or so far out that the walk could never reach it, is refused:
// no dab, and the last point stays for the next usable step.
TEST(StrokeWalkTest, RefusesNonFiniteAndHugePositions) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        StrokePoint from, to;
    };
    const Case cases[] = {
        {"NaN pointer", {10, 10, 0}, {nan, 10, 0}},
        {"infinite pointer", {10, 10, 0}, {10, -inf, 0}},
        {"huge pointer", {10, 10, 0}, {1e30, 10, 0}},
        {"pointer beyond 2^20", {10, 10, 0}, {10, 1048577.0, 0}},
        {"NaN last point", {nan, 10, 0}, {10, 10, 0}},
        {"huge last point", {10, -1e12, 0}, {10, 10, 0}},
    };
    // Each refused case must report no dab and leave `last` byte for byte as it was. memcmp is
    // used because a NaN field never compares equal to itself.
    for (const Case& c : cases) {
        StrokePoint last = c.from;
        EXPECT_TRUE(walk(37, last, c.to).empty()) << c.what;
        EXPECT_TRUE(std::memcmp(&last, &c.from, sizeof last) == 0) << c.what;
    }
    // Far but usable positions still walk, in steps of 4.
    StrokePoint last{0, 0, 0};
    // 40 pixels at radius 37 gives ten steps of 4.
    EXPECT_EQ(walk(37, last, {40, 0, 0}).size(), 10u);
    // A start at exactly 2^20 = 1048576 is still accepted, while 1048577 above is refused. Walking
    // 16 pixels back from there gives four dabs.
    last = StrokePoint{1048576.0, 0, 0};
    EXPECT_EQ(walk(37, last, {1048560.0, 0, 0}).size(), 4u);
}

TEST(StrokeWalkTest, StrokeStepDabsTheMesh) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 200, 120);
    mesh->mode = DabMode::Warp;
    StrokePoint last{100.0, 60.0, 0.0};
    // The 10-pixel move is the one from the first walk test, so three dabs. Each dab renders one
    // cell rectangle and invalidates one region, and the Warp mode sets warped to 1.
    strokeStep(*mesh, last, {110.0, 60.0, 0.0});
    EXPECT_EQ(services.renderedCells.size(), 3u);
    EXPECT_EQ(services.invalidated.size(), 3u);
    EXPECT_EQ(mesh->warped, 1);
}

TEST(DabTest, StrengthFromPressureAndPen) {
    struct Case {
        std::int32_t pressure;
        std::int16_t pen;
        bool usePen;
        float strength;
    };
    // Without the pen flag, strength is pressure / 100. With it and a pen reading such as 200, it
    // is pressure × pen × 0.0001 (50 × 200 × 0.0001 = 1.0). Pen values −1 and 256 fall back to
    // pressure alone.
    const Case cases[] = {
        {50, -1, false, 0.5f},  {50, 200, false, 0.5f}, {50, 200, true, 1.0f},
        {50, 0, true, 0.0f},    {50, -1, true, 0.5f},   {50, 256, true, 0.5f},
        {100, 0, false, 1.0f},  {1, 0, false, 0.01f},   {100, 100, true, 1.0f},
        {40, 100, true, 40.0f * 100.0f * 0.0001f},
    };
    for (const Case& c : cases) {
        ScriptedServices services;
        services.pen = c.pen;
        MeshPtr mesh = makeMesh(services, 40, 40, 64, c.pressure);
        mesh->usePenPressure = c.usePen ? 1 : 0;
        // Floats are compared exactly, so each expected value is written as the same product the
        // code must form.
        EXPECT_EQ(mesh->dabStrength(), c.strength)
            << "P " << c.pressure << " pen " << c.pen << " use " << c.usePen;
    }
}

TEST(DabTest, WindowsOfADabNearTheTopLeftCorner) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 400, 322);
    const DabWindows plan = mesh->planDab(2, 2);  // fx = fy = −35
    EXPECT_EQ(plan.nodes.x, 0);
    EXPECT_EQ(plan.nodes.y, 0);
    // Columns −8 .. 8 of floor(39 / 4) = 9, clipped to 0 .. 8.
    EXPECT_EQ(plan.nodes.width, 9);
    EXPECT_EQ(plan.nodes.height, 9);
    // Node (0, 0) takes the weight of footprint pixel (35, 35).
    EXPECT_EQ(plan.nodeCursor, 35 * 74 + 35);
    // The footprint reaches pixel 74 − 35 = 39, so the pixel window is 39 × 39 from the corner.
    EXPECT_EQ(plan.pixels, (Rect{0, 0, 39, 39}));
    EXPECT_EQ(plan.pixelCursor, 35 * 74 + 35);
    EXPECT_FALSE(plan.missed);
}

TEST(DabTest, WindowsNeverHoldTheLastColumnOrRow) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 400, 322);
    // Sizes, positions and the off-picture points together cover dabs hanging over every edge.
    for (std::int32_t size : {1, 22, 64, 150}) {
        mesh->brush->setSize(size);
        for (std::int32_t x : {-30, 0, 3, 200, 397, 399, 400, 430})
            for (std::int32_t y : {-30, 0, 160, 320, 321, 350}) {
                const DabWindows plan = mesh->planDab(x, y);
                // An empty node window needs no cursor, so only non-empty ones are checked.
                if (plan.nodes.width <= 0 || plan.nodes.height <= 0) continue;
                ASSERT_GE(plan.nodes.x, 0);
                ASSERT_GE(plan.nodes.y, 0);
                ASSERT_LE(plan.nodes.right(), mesh->gridWidth - 1) << size << " " << x;
                ASSERT_LE(plan.nodes.bottom(), mesh->gridHeight - 1) << size << " " << y;
                // Every node's weight entry lies inside the table.
                const std::int32_t d = mesh->brush->tableSize();
                // Neighbouring nodes are 4 pixels apart, so one node right is 4 table entries and
                // one node down is 4 × d. This is the entry of the window's last node.
                const std::int32_t last = plan.nodeCursor +
                                          (plan.nodes.height - 1) * 4 * d +
                                          (plan.nodes.width - 1) * 4;
                ASSERT_GE(plan.nodeCursor, 0);
                ASSERT_LT(last, d * d);
            }
    }
}

TEST(DabTest, FootprintOutsideThePictureDoesNothing) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 100, 80);
    mesh->mode = DabMode::Bloat;
    struct Case {
        std::int32_t x, y;
    };
    // With radius 37 in a 100 × 80 picture, each footprint lies wholly outside. For example, x =
    // −60 reaches only −23.
    const Case cases[] = {{-60, 40}, {50, -60}, {170, 40}, {50, 150}};
    for (const Case& c : cases) {
        EXPECT_TRUE(mesh->applyDab(c.x, c.y, 0, 0).missed) << c.x << "," << c.y;
        // dabAt on the same points must also change nothing, which the checks below confirm.
        mesh->dabAt(c.x, c.y, 0, 0);
    }
    EXPECT_TRUE(services.renderedCells.empty());
    EXPECT_EQ(mesh->warped, 0);
    EXPECT_EQ(mesh->dirtyNodes, Rect{});
}

TEST(DabTest, DabRedrawsItsCellsAndGrowsTheDirtyNodes) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 400, 322);
    mesh->mode = DabMode::Bloat;
    mesh->dabAt(100, 100, 0, 0);
    // Redraw: 100 − 37 − 4 = 59, width 74 + 8 = 82 → cells 14 .. 35.
    ASSERT_EQ(services.invalidated.size(), 1u);
    EXPECT_EQ(services.invalidated[0], (Rect{59, 59, 82, 82}));
    // The cells are pixels divided by 4: 59 / 4 = 14, and the last pixel 140 / 4 = 35, so 22
    // cells.
    EXPECT_EQ(services.renderedCells[0], (Rect{14, 14, 22, 22}));
    EXPECT_EQ(mesh->dirtyNodes, (Rect{14, 14, 22, 22}));
    mesh->dabAt(200, 10, 0, 0);
    // Second redraw clipped at the top: (159, 0, 82, 51) → cells (39, 0, 22, 13).
    EXPECT_EQ(services.invalidated[1], (Rect{159, 0, 82, 51}));
    EXPECT_EQ(services.renderedCells[1], (Rect{39, 0, 22, 13}));
    // The dirty nodes grow to the union of both cell rectangles: columns 14 .. 60 and rows 0 ..
    // 35.
    EXPECT_EQ(mesh->dirtyNodes, (Rect{14, 0, 47, 36}));
}

TEST(DabTest, GuardRepairsNaNAndKeepsPositionsInsideTheImage) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 40, 32);  // 11 × 9 nodes
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::int32_t i, j;
        float dx, dy, wantDx, wantDy;
    };
    // Positions are the node's pixel (4i, 4j) plus its displacement, clamped into x 0 .. 39 and y
    // 0 .. 31. For example, node (3, 3) at (12, 12) with (50, −50) becomes (27, −12), landing on
    // (39, 0).
    const Case cases[] = {
        {2, 2, nan, nan, 0.0f, 0.0f},
        {3, 2, -20.0f, 1.5f, -12.0f, 1.5f},  // would sample left of the image: source x = 0
        {3, 3, 50.0f, -50.0f, 27.0f, -12.0f},
        {1, 1, 35.0f, 40.0f, 35.0f, 27.0f},  // right edge 39 − 4, bottom edge 31 − 4
        // The last node lies at pixel (40, 32), one beyond the picture: it may rest there
        // (the renderer and apply clamp their reads) and is never pulled inward past rest.
        {10, 8, 0.5f, 0.5f, 0.0f, 0.0f},
        {10, 5, -3.0f, 0.0f, -3.0f, 0.0f},
        {6, 8, -45.0f, -2.5f, -24.0f, -2.5f},
        {4, 4, 1.25f, nan, 1.25f, 0.0f},
    };
    // Cases at (1, 1), (10, 5), (10, 8) and (6, 8) lie one node outside the window {2, 2, 8, 6}
    // and are still repaired.
    for (const Case& c : cases) {
        node(*mesh, c.i, c.j)[0] = c.dx;
        node(*mesh, c.i, c.j)[1] = c.dy;
    }
    node(*mesh, 0, 8)[0] = nan;  // outside the widened window: untouched
    mesh->sanitizeWindow(Rect{2, 2, 8, 6});
    for (const Case& c : cases) {
        EXPECT_EQ(node(*mesh, c.i, c.j)[0], c.wantDx) << c.i << "," << c.j;
        EXPECT_EQ(node(*mesh, c.i, c.j)[1], c.wantDy) << c.i << "," << c.j;
    }
    // Node (0, 8) is two columns left of the window, so its NaN survives.
    EXPECT_TRUE(std::isnan(node(*mesh, 0, 8)[0]));
}

TEST(DabTest, InsetKeepsNodesAwayFromTheBorder) {
    struct Case {
        std::int32_t columns;  // grid width in nodes (rows 30)
        Rect window;
        std::int32_t margin;
        Rect inset;
        // The cursor moves by one table row (D entries) per node row skipped and by 4 entries per
        // node column skipped.
        std::int32_t cursorStep;  // in node steps: rows × D + columns, times 4
    };
    const std::int32_t d = 74;
    // Take margin 4 on 30 columns: the last usable column is 30 − 1 − 4 = 25. The window {20, 5,
    // 9, 10} therefore keeps columns 20 .. 25. Trimming the right side leaves the cursor alone.
    const Case cases[] = {
        {30, {0, 0, 10, 10}, 1, {1, 1, 9, 9}, (1 * d + 1) * 4},
        {30, {0, 3, 10, 10}, 4, {4, 4, 6, 9}, (1 * d + 4) * 4},
        {30, {20, 5, 9, 10}, 4, {20, 5, 6, 10}, 0},
        {30, {25, 5, 4, 4}, 4, {25, 5, 1, 4}, 0},
        {8, {0, 5, 7, 4}, 4, {4, 5, 0, 4}, 0},  // fewer than 9 columns: empty, cursor kept
        {9, {0, 5, 8, 4}, 4, {4, 5, 1, 4}, 4 * 4},
        {30, {27, 5, 2, 4}, 2, {27, 5, 1, 4}, 0},
    };
    for (const Case& c : cases) {
        ScriptedServices services;
        // Nodes sit every 4 pixels with the last one on the picture's edge, so (columns − 1) × 4
        // pixels gives exactly `columns` nodes.
        MeshPtr mesh = makeMesh(services, (c.columns - 1) * 4, 29 * 4);
        ASSERT_EQ(mesh->gridWidth, c.columns);
        Rect window = c.window;
        // The cursor starts at 1000 so that only the change insetWindow makes is checked.
        std::int32_t cursor = 1000;
        mesh->insetWindow(window, c.margin, cursor);
        EXPECT_EQ(window, c.inset) << c.columns << " margin " << c.margin;
        EXPECT_EQ(cursor, 1000 + c.cursorStep) << c.columns << " margin " << c.margin;
    }
}

TEST(DabTest, NodeAtClampsIntoTheGrid) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 40, 32);
    // Each index is clamped separately into 0 .. 10 and 0 .. 8 of the 11 × 9 grid.
    EXPECT_EQ(mesh->nodeAt(-3, -1), node(*mesh, 0, 0));
    EXPECT_EQ(mesh->nodeAt(11, 9), node(*mesh, 10, 8));
    EXPECT_EQ(mesh->nodeAt(4, 100), node(*mesh, 4, 8));
    EXPECT_EQ(mesh->nodeAt(5, 6), node(*mesh, 5, 6));
}

}  // namespace
}  // namespace smudra::meshtest
