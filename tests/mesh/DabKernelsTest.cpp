// The dab kernels called as free functions on small hand-built views, and the rectangle of
// written nodes each reports; then the dab's report against what a dab really changes.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "MeshTestSupport.h"
#include "mesh/DabKernels.h"

namespace smudra::meshtest {
namespace {

// A grid of width × height nodes with its freeze mask (one node every 4 pixels, the last
// node one pixel beyond the mask as for a picture whose sides are multiples of 4) and a
// square weight table of one value.
struct SmallGrid {
    std::int32_t width, height;
    std::vector<float> nodes;
    std::vector<std::uint8_t> mask;
    std::int32_t maskWidth, maskHeight;
    std::int32_t tableSize;
    std::vector<float> weights;

    SmallGrid(std::int32_t columns, std::int32_t rows, float weight = 1.0f)
        : width(columns),
          height(rows),
          nodes(2 * static_cast<std::size_t>(columns) * rows, 0.0f),
          maskWidth(4 * (columns - 1)),
          maskHeight(4 * (rows - 1)),
          tableSize(4 * columns) {
        mask.assign(static_cast<std::size_t>(maskWidth) * maskHeight, 255);
        weights.assign(static_cast<std::size_t>(tableSize) * tableSize, weight);
    }

    NodeView view() { return NodeView{nodes.data(), width, height}; }
    MaskView maskView() const { return MaskView{mask.data(), maskWidth, maskHeight}; }
    WeightView weightView() const { return WeightView{weights.data(), tableSize}; }
    void setNodeMask(std::int32_t i, std::int32_t j, std::uint8_t m) {
        mask[static_cast<std::size_t>(4 * j) * maskWidth + 4 * i] = m;
    }
    // A displacement field that every kernel changes somewhere inside a window.
    void distort() {
        for (std::int32_t j = 0; j < height; ++j)
            for (std::int32_t i = 0; i < width; ++i) {
                nodes[2 * (j * width + i)] = 0.3f * ((3 * i + j) % 5) - 0.6f;
                nodes[2 * (j * width + i) + 1] = 0.2f * ((i + 2 * j) % 7) - 0.6f;
            }
    }
};

bool inside(const Rect& r, std::int32_t i, std::int32_t j) {
    return i >= r.x && i < r.right() && j >= r.y && j < r.bottom();
}

// Nodes outside `written` keep every bit; `written` holds the nodes that changed.
void expectChangesInside(const std::vector<float>& before, const SmallGrid& grid,
                         const Rect& written, const char* name) {
    for (std::int32_t j = 0; j < grid.height; ++j)
        for (std::int32_t i = 0; i < grid.width; ++i) {
            const std::size_t k = 2 * static_cast<std::size_t>(j * grid.width + i);
            const bool same = std::memcmp(&before[k], &grid.nodes[k], 2 * sizeof(float)) == 0;
            if (!inside(written, i, j)) {
                ASSERT_TRUE(same) << name << ": node " << i << "," << j;
            }
        }
}

// ---- Push ------------------------------------------------------------------------------------

// The sweep runs against the motion, so a rightward or downward motion writes the nodes one
// further on; the border copy at the grid's first row or last-but-one column writes the node
// beyond the window where the push is strong (P = 510 · weight > 64).
TEST(PushKernelViewTest, WritesExactlyTheReportedNodes) {
    struct Case {
        const char* name;
        Rect window;
        float weight, strength, vx, vy;
        Rect written;
    };
    const Case cases[] = {
        {"leftward, inner window", {3, 3, 4, 3}, 1.0f, 1.0f, -2, 0, {3, 3, 4, 3}},
        {"rightward sweeps one column on", {3, 3, 4, 3}, 1.0f, 1.0f, 2, 0, {4, 3, 4, 3}},
        {"down-right sweeps one on both ways", {3, 3, 4, 3}, 1.0f, 1.0f, 2, 1, {4, 4, 4, 3}},
        {"reflection writes the same nodes", {3, 3, 4, 3}, 1.0f, -0.5f, -2, 0, {3, 3, 4, 3}},
        {"first row copies into the row below", {3, 0, 4, 3}, 1.0f, 1.0f, -2, 0, {3, 0, 4, 4}},
        {"weak push copies nothing", {3, 0, 4, 3}, 0.1f, 1.0f, -2, 0, {3, 0, 4, 3}},
        {"last-but-one column copies beside", {6, 3, 4, 3}, 1.0f, 1.0f, -2, 0, {6, 3, 5, 3}},
        {"first column copies beside, rightward", {0, 3, 4, 3}, 1.0f, 1.0f, 2, 0, {0, 3, 5, 3}},
        {"window on the last column", {7, 3, 4, 3}, 1.0f, 1.0f, -2, 0, {}},
        {"zero motion", {3, 3, 4, 3}, 1.0f, 1.0f, 0, 0, {}},
        {"zero strength", {3, 3, 4, 3}, 1.0f, 0.0f, -2, 1, {}},
        {"zero weight", {3, 3, 4, 3}, 0.0f, 1.0f, -2, 1, {}},
        {"empty window", {3, 3, 0, 3}, 1.0f, 1.0f, -2, 1, {}},
    };
    for (const Case& c : cases) {
        SmallGrid grid(11, 9, c.weight);
        grid.distort();
        const std::vector<float> before = grid.nodes;
        const Rect written = pushKernel(grid.view(), grid.maskView(), grid.weightView(), c.window,
                                        c.strength, c.vx, c.vy);
        EXPECT_EQ(written, c.written) << c.name;
        expectChangesInside(before, grid, written, c.name);
    }
}

// Frozen nodes are never written, so a frozen band at the window's edge shrinks the report;
// a frozen window writes nothing.
TEST(PushKernelViewTest, FrozenNodesAreNotWritten) {
    struct Case {
        const char* name;
        std::int32_t frozenColumn, frozenRow;  // -1: none
        bool allFrozen;
        Rect written;
    };
    const Case cases[] = {
        {"first column frozen", 3, -1, false, {4, 3, 3, 3}},
        {"last row frozen", -1, 5, false, {3, 3, 4, 2}},
        {"inner column frozen", 4, -1, false, {3, 3, 4, 3}},
        {"all frozen", -1, -1, true, {}},
    };
    for (const Case& c : cases) {
        SmallGrid grid(11, 9);
        grid.distort();
        if (c.allFrozen) std::fill(grid.mask.begin(), grid.mask.end(), std::uint8_t{0});
        // Nodes of the last column and row share the mask's edge bytes; these bands stop short.
        for (std::int32_t j = 0; j < grid.height - 1 && c.frozenColumn >= 0; ++j)
            grid.setNodeMask(c.frozenColumn, j, 0);
        for (std::int32_t i = 0; i < grid.width - 1 && c.frozenRow >= 0; ++i)
            grid.setNodeMask(i, c.frozenRow, 0);
        const std::vector<float> before = grid.nodes;
        const Rect written = pushKernel(grid.view(), grid.maskView(), grid.weightView(),
                                        Rect{3, 3, 4, 3}, 1.0f, -2, -1);
        EXPECT_EQ(written, c.written) << c.name;
        expectChangesInside(before, grid, written, c.name);
    }
}

// ---- Radial and twirl -----------------------------------------------------------------------

// The radial flows write every window node that is not fully frozen, the twirl every window
// node; a window touching the last column or row, or too large, is refused whole.
TEST(FlowKernelViewTest, WritesExactlyTheReportedNodes) {
    enum class Flow { Bloat, Pucker, TwirlLeft, TwirlRight };
    struct Case {
        const char* name;
        Flow flow;
        Rect window;
        bool freezeFirstColumnAndLastRow;
        Rect written;
    };
    const Case cases[] = {
        {"bloat", Flow::Bloat, {2, 2, 5, 4}, false, {2, 2, 5, 4}},
        {"pucker", Flow::Pucker, {2, 2, 5, 4}, false, {2, 2, 5, 4}},
        {"bloat beside frozen nodes", Flow::Bloat, {2, 2, 5, 4}, true, {3, 2, 4, 3}},
        {"pucker beside frozen nodes", Flow::Pucker, {2, 2, 5, 4}, true, {3, 2, 4, 3}},
        {"twirl writes frozen nodes too", Flow::TwirlLeft, {2, 2, 5, 4}, true, {2, 2, 5, 4}},
        {"clockwise twirl", Flow::TwirlRight, {2, 2, 5, 4}, false, {2, 2, 5, 4}},
        {"grid's first row and column", Flow::Bloat, {0, 0, 3, 3}, false, {0, 0, 3, 3}},
        {"one node", Flow::TwirlLeft, {4, 4, 1, 1}, false, {4, 4, 1, 1}},
        {"on the last column", Flow::Bloat, {8, 2, 3, 3}, false, {}},
        {"on the last row", Flow::TwirlLeft, {2, 6, 3, 3}, false, {}},
        {"empty", Flow::Pucker, {2, 2, 5, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SmallGrid grid(11, 9);
        grid.distort();
        if (c.freezeFirstColumnAndLastRow) {
            for (std::int32_t j = 0; j < grid.height - 1; ++j) grid.setNodeMask(c.window.x, j, 0);
            for (std::int32_t i = 0; i < grid.width - 1; ++i)
                grid.setNodeMask(i, c.window.bottom() - 1, 0);
        }
        const std::vector<float> before = grid.nodes;
        Rect written;
        switch (c.flow) {
            case Flow::Bloat:
            case Flow::Pucker:
                written = radialKernel(grid.view(), grid.maskView(), grid.weightView(), c.window,
                                       1.0f, c.flow == Flow::Bloat);
                break;
            case Flow::TwirlLeft:
            case Flow::TwirlRight:
                written = twirlKernel(grid.view(), grid.maskView(), grid.weightView(), c.window,
                                      1.0f, c.flow == Flow::TwirlLeft);
                break;
        }
        EXPECT_EQ(written, c.written) << c.name;
        expectChangesInside(before, grid, written, c.name);
    }
}

// A mask that says it is all free is taken at its word: the radial flows report their whole
// window without looking for frozen nodes, as the search finds on a free mask.
TEST(FlowKernelViewTest, AMaskHintedFreeReportsTheWholeWindow) {
    for (const bool hinted : {true, false}) {
        SmallGrid grid(11, 9);
        grid.distort();
        MaskView mask = grid.maskView();
        mask.allFree = hinted;
        EXPECT_EQ(radialKernel(grid.view(), mask, grid.weightView(), Rect{2, 2, 5, 4}, 1.0f, true),
                  (Rect{2, 2, 5, 4}))
            << "hinted " << hinted;
    }
}

TEST(FlowKernelViewTest, WindowsAboveTheScratchSizeAreRefused) {
    SmallGrid grid(52, 52);  // a 50 × 50 window is 2500 nodes, above 2048
    grid.distort();
    const std::vector<float> before = grid.nodes;
    EXPECT_TRUE(radialKernel(grid.view(), grid.maskView(), grid.weightView(), Rect{1, 1, 50, 50},
                             1.0f, true)
                    .empty());
    EXPECT_TRUE(twirlKernel(grid.view(), grid.maskView(), grid.weightView(), Rect{1, 1, 50, 50},
                            1.0f, true)
                    .empty());
    EXPECT_TRUE(grid.nodes == before);
}

// ---- Zero strength -----------------------------------------------------------------------

// No pressure moves no node: on an undisplaced grid every displacement kernel keeps every bit.
TEST(DabKernelViewTest, ZeroStrengthMovesNoNode) {
    SmallGrid grid(11, 9, 0.5f);
    const Rect window{2, 2, 5, 4};
    pushKernel(grid.view(), grid.maskView(), grid.weightView(), window, 0.0f, -3, 2);
    radialKernel(grid.view(), grid.maskView(), grid.weightView(), window, 0.0f, true);
    radialKernel(grid.view(), grid.maskView(), grid.weightView(), window, 0.0f, false);
    twirlKernel(grid.view(), grid.maskView(), grid.weightView(), window, 0.0f, true);
    twirlKernel(grid.view(), grid.maskView(), grid.weightView(), window, 0.0f, false);
    for (float v : grid.nodes) ASSERT_EQ(v, 0.0f);
}

// ---- Freeze and thaw ----------------------------------------------------------------------

// The mask kernels paint exactly their pixel window, reading one table row per pixel row, up
// to the mask's last row and column.
TEST(DabKernelViewTest, MaskKernelsPaintOnlyTheirWindow) {
    constexpr std::int32_t kWidth = 13;
    constexpr std::int32_t kHeight = 9;
    struct Case {
        const char* name;
        bool freeze;
        Rect pixels;
    };
    const Case cases[] = {
        {"freeze at the top left corner", true, {0, 0, 5, 4}},
        {"freeze to the last row and column", true, {8, 5, 5, 4}},
        {"thaw to the last row and column", false, {8, 5, 5, 4}},
        {"thaw one pixel", false, {6, 3, 1, 1}},
    };
    for (const Case& c : cases) {
        // Table weight 0.1·(row + 1): each pixel row of the window takes its own table row.
        std::vector<float> table(16 * 16);
        for (std::int32_t a = 0; a < 16; ++a)
            for (std::int32_t b = 0; b < 16; ++b) table[a * 16 + b] = 0.1f * static_cast<float>(a + 1);
        std::vector<std::uint8_t> mask(kWidth * kHeight, c.freeze ? 255 : 0);
        const std::vector<std::uint8_t> base(kWidth * kHeight, 255);
        const MaskPlane plane{mask.data(), kWidth, kHeight};
        const WeightView weights{table.data(), 16};
        const MaskChange change =
            c.freeze ? freezeKernel(plane, MaskView{base.data(), kWidth, kHeight}, weights, c.pixels, 1.0f)
                     : thawKernel(plane, MaskView{base.data(), kWidth, kHeight}, weights, c.pixels, 1.0f);
        EXPECT_TRUE(change.changed) << c.name;
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const std::int32_t old = c.freeze ? 255 : 0;
                std::int32_t expected = old;
                if (inside(c.pixels, x, y)) {
                    const float moved = 256.0f * (0.1f * static_cast<float>(y - c.pixels.y + 1));
                    expected = static_cast<std::int32_t>(c.freeze ? 255.0f - moved : moved);
                }
                ASSERT_EQ(mask[y * kWidth + x], expected) << c.name << " pixel " << x << "," << y;
            }
    }
}

// ---- The dab's report --------------------------------------------------------------------

// Whatever a dab of any displacement brush changes, kernel and guard together, lies inside the
// node rectangle it reports, near the grid's edges too; the mask brushes report no node.
TEST(DabChangeTest, ReportedNodesHoldEveryNodeTheDabChanged) {
    const std::int32_t modes[] = {DabMode::Warp,    DabMode::ShiftPixels, DabMode::Reflect,
                                  DabMode::Pucker,  DabMode::Bloat,       DabMode::TwirlClockwise,
                                  DabMode::TwirlCounterClockwise,         DabMode::Reconstruct,
                                  DabMode::Freeze,  DabMode::Thaw};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> x(-20, 100);
    std::uniform_int_distribution<std::int32_t> y(-20, 84);
    std::uniform_real_distribution<float> motion(-6.0f, 6.0f);
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 80, 64, 30, 80);  // 21 × 17 nodes
    for (int dab = 0; dab < 600; ++dab) {
        const std::int32_t mode = modes[dab % std::size(modes)];
        mesh->mode = mode;
        services.methodIndex = dab % 8;
        const std::vector<float> before = gridCopy(*mesh);
        const std::vector<std::uint8_t> maskBefore = maskCopy(*mesh->freezeMask);
        const DabChange change = mesh->applyDab(x(random), y(random), motion(random), motion(random));
        const std::vector<float> after = gridCopy(*mesh);
        for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
            for (std::int32_t i = 0; i < mesh->gridWidth; ++i) {
                const std::size_t k = 2 * static_cast<std::size_t>(j * mesh->gridWidth + i);
                const bool same = std::memcmp(&before[k], &after[k], 2 * sizeof(float)) == 0;
                if (!same) {
                    ASSERT_TRUE(inside(change.nodes, i, j))
                        << "dab " << dab << " mode " << mode << " node " << i << "," << j;
                }
            }
        EXPECT_EQ(change.maskChanged, maskCopy(*mesh->freezeMask) != maskBefore) << "dab " << dab;
        const bool maskBrush = mode == DabMode::Freeze || mode == DabMode::Thaw;
        if (maskBrush) {
            EXPECT_TRUE(change.nodes.empty()) << "dab " << dab;
        }
        if (!change.missed) {
            EXPECT_EQ(change.warped, !maskBrush && mode != DabMode::Reconstruct) << "dab " << dab;
        }
    }
    EXPECT_EQ(mesh->warped, 1);
}

TEST(DabChangeTest, AMissedDabReportsNothing) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 80, 64, 30, 80);
    mesh->mode = DabMode::Warp;
    const DabChange change = mesh->applyDab(-200, 30, 4, 0);
    EXPECT_TRUE(change.missed);
    EXPECT_TRUE(change.nodes.empty());
    EXPECT_FALSE(change.warped || change.maskChanged);
    EXPECT_EQ(mesh->warped, 0);
}

}  // namespace
}  // namespace smudra::meshtest
