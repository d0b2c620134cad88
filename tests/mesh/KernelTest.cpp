// The push, radial and twirl kernels and the freeze and thaw brushes.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "MeshTestSupport.h"

namespace smudra::meshtest {
namespace {

void flattenBrush(Mesh& mesh, float weight) {
    const std::int32_t d = mesh.brush->builtTableSize;
    for (std::int32_t e = 0; e < d * d; ++e) mesh.brush->falloff[e] = weight;
}

void setNodeMask(Mesh& mesh, std::int32_t i, std::int32_t j, std::uint8_t m) {
    mesh.freezeMask->row(4 * j)[4 * i] = m;
    mesh.freezeMask->allFree = 0;
}

// ---- Push kernel ---------------------------------------------------------------------------

// A full-strength warp dab centred on node (25, 15): its weight is about 1, so P = 255 and
// on a zero mesh the node takes minus the limited vector.
TEST(PushKernelTest, CentreNodeTakesMinusTheLimitedVector) {
    struct Case {
        float vx, vy, dx, dy;
    };
    const Case cases[] = {
        {4, 0, -4, 0},        {10, 5, -4, -2},  // at most one cell, direction kept
        {3, -9, -4.0f / 3.0f, 4}, {0, -4, 0, 4},
        {-2, 0, 2, 0},        {-1, 1, 1, -1},
    };
    for (const Case& c : cases) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 200, 120, 64, 100);
        mesh->mode = DabMode::Warp;
        mesh->applyDab(100, 60, c.vx, c.vy);
        EXPECT_NEAR(node(*mesh, 25, 15)[0], c.dx, 1e-6f) << c.vx << "," << c.vy;
        EXPECT_NEAR(node(*mesh, 25, 15)[1], c.dy, 1e-6f) << c.vx << "," << c.vy;
        EXPECT_EQ(mesh->warped, 1);
    }
}

TEST(PushKernelTest, ZeroVectorFrozenNodeAndZeroWeightChangeNothing) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 200, 120, 64, 100);
    for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
        for (std::int32_t i = 0; i < mesh->gridWidth; ++i) node(*mesh, i, j)[0] = 0.25f * i;
    const std::vector<float> before = gridCopy(*mesh);
    mesh->mode = DabMode::Warp;
    mesh->applyDab(100, 60, 0, 0);
    EXPECT_TRUE(sameBits(gridCopy(*mesh), before));
    for (std::int32_t mode : {DabMode::ShiftPixels, DabMode::Reflect}) {
        mesh->mode = mode;
        mesh->applyDab(100, 60, 0, 0);
        EXPECT_TRUE(sameBits(gridCopy(*mesh), before)) << mode;
    }

    setNodeMask(*mesh, 25, 15, 0);
    const Rect window{20, 10, 10, 10};
    const std::int32_t d = mesh->brush->tableSize();
    flattenBrush(*mesh, 1.0f);
    mesh->brush->falloff[(15 - 10) * 4 * d + (26 - 20) * 4] = 0.0f;  // node (26, 15)
    push(*mesh, 0, window, 1.0f, -4, 0);
    EXPECT_EQ(node(*mesh, 25, 15)[0], before[2 * (15 * mesh->gridWidth + 25)]);
    EXPECT_EQ(node(*mesh, 26, 15)[0], before[2 * (15 * mesh->gridWidth + 26)]);
    EXPECT_NE(node(*mesh, 24, 15)[0], before[2 * (15 * mesh->gridWidth + 24)]);
}

// Every node of a clipped node window takes the table weight of the footprint pixel it lies
// on: a slow leftward warp on a zero mesh gives each node dx = 4·P/1020 with P = 510·w.
TEST(PushKernelTest, NodeWindowsUseTheWeightUnderEachNode) {
    struct Case {
        std::int32_t x, y;
    };
    const Case cases[] = {{2, 2}, {200, 160}, {399, 320}, {-30, 100}, {150, 330}};
    for (const Case& c : cases) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 402, 322, 64, 100);  // 101 × 81 nodes
        mesh->mode = DabMode::Warp;
        mesh->applyDab(c.x, c.y, -1.0f, 0.0f);
        const DabWindows plan = mesh->planDab(c.x, c.y);
        const std::int32_t r = mesh->brush->radius();
        const auto expectedAt = [&](std::int32_t i, std::int32_t j, float& strength) {
            strength = 0.0f;
            if (i < plan.nodes.x || i >= plan.nodes.right() || j < plan.nodes.y ||
                j >= plan.nodes.bottom())
                return 0.0f;
            float p = 255.0f * mesh->brush->weightAt(4 * j - (c.y - r), 4 * i - (c.x - r)) * 2.0f;
            p = p > 255.0f ? 255.0f : p;
            strength = p;
            return p * (1.0f * mesh->maskFactor) * 4.0f;
        };
        for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
            for (std::int32_t i = 0; i < mesh->gridWidth; ++i) {
                float strength = 0.0f;
                float expected = expectedAt(i, j, strength);
                // Border copies where the window touches the grid's edges.
                const bool copyRows = plan.nodes.y == 0 || plan.nodes.bottom() + 1 == mesh->gridHeight;
                const bool copyColumns =
                    plan.nodes.x == 0 || plan.nodes.right() + 1 == mesh->gridWidth;
                float beside = 0.0f;
                if (copyRows && j == plan.nodes.bottom()) {
                    const float fromRow = expectedAt(i, j - 1, beside);
                    if (beside > 64.0f) expected = fromRow;
                }
                if (copyColumns && i == plan.nodes.right()) {
                    const float fromColumn = expectedAt(i - 1, j, beside);
                    if (beside > 64.0f) expected = fromColumn;
                }
                ASSERT_EQ(node(*mesh, i, j)[0], expected)
                    << "dab " << c.x << "," << c.y << " node " << i << "," << j;
                ASSERT_EQ(node(*mesh, i, j)[1], 0.0f);
            }
    }
}

// The sweep against a rightward motion visits columns X0 + Wn down to X0 + 1.
TEST(PushKernelTest, SweepVisitsTheColumnsUpstreamOfTheMotion) {
    struct Case {
        float vx;
        std::int32_t firstChanged, lastChanged;
        float value;
    };
    const Case cases[] = {{4, 3, 5, -4}, {-4, 2, 4, 4}};
    for (const Case& c : cases) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 60, 60, 22, 100);
        flattenBrush(*mesh, 1.0f);
        push(*mesh, 0, Rect{2, 2, 3, 3}, 1.0f, c.vx, 0);
        for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
            for (std::int32_t i = 0; i < mesh->gridWidth; ++i) {
                const bool changed = j >= 2 && j <= 4 && i >= c.firstChanged && i <= c.lastChanged;
                ASSERT_EQ(node(*mesh, i, j)[0], changed ? c.value : 0.0f)
                    << "vx " << c.vx << " node " << i << "," << j;
                ASSERT_EQ(node(*mesh, i, j)[1], 0.0f);
            }
    }
}

// At the grid's top edge the row beyond the last swept row follows the swept row where the
// push is strong (P > 64); away from the edges nothing beyond the sweep changes.
TEST(PushKernelTest, BorderCopiesOnlyAtTheGridEdgeAndWhereThePushIsStrong) {
    struct Case {
        Rect window;
        float weight;  // P = 255 · weight · 2
        bool copied;
    };
    const Case cases[] = {
        {{2, 0, 3, 3}, 0.2f, true},   // P = 102
        {{2, 0, 3, 3}, 0.1f, false},  // P = 51
        {{2, 1, 3, 3}, 0.2f, false},  // not at an edge
    };
    for (const Case& c : cases) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 60, 60, 22, 100);
        flattenBrush(*mesh, c.weight);
        push(*mesh, 0, c.window, 1.0f, -4, 0);
        const std::int32_t lastRow = c.window.y + c.window.height - 1;
        for (std::int32_t i = c.window.x; i < c.window.right(); ++i) {
            const float swept = node(*mesh, i, lastRow)[0];
            ASSERT_GT(swept, 0.0f);
            EXPECT_EQ(node(*mesh, i, lastRow + 1)[0], c.copied ? swept : 0.0f)
                << "window y " << c.window.y << " weight " << c.weight << " column " << i;
        }
        // The column beyond the sweep is no edge here: nothing is copied into it.
        EXPECT_EQ(node(*mesh, c.window.right(), lastRow)[0], 0.0f);
    }
}

TEST(PushKernelTest, BorderCopyIntoTheLastColumn) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 60, 60, 22, 100);  // 16 columns
    flattenBrush(*mesh, 1.0f);
    // X0 + Wn + 1 = N: the sweep's last column copies into the grid's last column.
    push(*mesh, 0, Rect{12, 5, 3, 3}, 1.0f, -4, 0);
    for (std::int32_t j = 5; j < 8; ++j) EXPECT_EQ(node(*mesh, 15, j)[0], node(*mesh, 14, j)[0]);
    EXPECT_EQ(node(*mesh, 15, 8)[0], 0.0f);
}

// When the picture's width and height are multiples of 4 the grid's last column and row lie
// one pixel beyond it; a push sweeping towards them reads their freeze byte at the picture's
// edge pixel, never past the row or the mask.
TEST(PushKernelTest, LastColumnTakesTheFreezeByteOfThePictureEdge) {
    for (std::uint8_t edge : {std::uint8_t{0}, std::uint8_t{255}}) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 64, 48, 22, 100);  // 17 × 13 nodes
        Mask& mask = *mesh->freezeMask;
        for (std::int32_t y = 0; y < mask.height; ++y) mask.row(y)[mask.width - 1] = edge;
        for (std::int32_t x = 0; x < mask.width; ++x) mask.row(mask.height - 1)[x] = edge;
        mask.allFree = 0;
        const DabWindows plan = mesh->planDab(63, 47);
        for (int k = 0; k < 3; ++k) push(*mesh, plan.nodeCursor, plan.nodes, 1.0f, 3.0f, 3.0f);
        bool lastMoved = false;
        for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
            lastMoved = lastMoved || node(*mesh, 16, j)[0] != 0.0f || node(*mesh, 16, j)[1] != 0.0f;
        for (std::int32_t i = 0; i < mesh->gridWidth; ++i)
            lastMoved = lastMoved || node(*mesh, i, 12)[0] != 0.0f || node(*mesh, i, 12)[1] != 0.0f;
        // A frozen edge keeps them still; a free one lets the push move them.
        EXPECT_EQ(lastMoved, edge != 0) << int(edge);
    }
}

// Reflection passes −s: double strength (capped at 1) and twice the reach.
TEST(PushKernelTest, NegativeStrengthSamplesTwiceAsFar) {
    struct Case {
        float negative, positive;
    };
    const Case cases[] = {{-0.3f, 0.6f}, {-0.1f, 0.2f}, {-0.7f, 1.0f}, {-1.0f, 1.0f}};
    for (const Case& c : cases) {
        ScriptedServices services;
        MeshPtr reflect = makeMesh(services, 80, 80, 64, 100);
        MeshPtr warp = makeMesh(services, 80, 80, 64, 100);
        const DabWindows plan = reflect->planDab(40, 40);
        push(*reflect, plan.nodeCursor, plan.nodes, c.negative, 3, -1);
        push(*warp, plan.nodeCursor, plan.nodes, c.positive, 3, -1);
        const std::vector<float> a = gridCopy(*reflect);
        const std::vector<float> b = gridCopy(*warp);
        bool moved = false;
        for (std::size_t k = 0; k < a.size(); ++k) {
            ASSERT_EQ(a[k], 2.0f * b[k]) << c.negative << " at " << k;
            moved = moved || a[k] != 0.0f;
        }
        EXPECT_TRUE(moved);
    }
}

// What each dab mode does to the node at the centre of a dab on a zero mesh, for a motion
// of (4, 0): warp pushes along it, shift pixels across it, reflection mirrors.
TEST(DabDispatchTest, MotionVectorsOfThePushModes) {
    struct Case {
        std::int32_t mode;
        bool alt;
        int signDx, signDy;
    };
    const Case cases[] = {
        {DabMode::Warp, false, -1, 0},        {DabMode::Warp, true, -1, 0},
        {DabMode::ShiftPixels, false, 0, 1},  // content moves to the motion's left (up)
        {DabMode::ShiftPixels, true, 0, -1},  {DabMode::Reflect, false, 0, 1},
        {DabMode::Reflect, true, -1, 0},
    };
    const auto sign = [](float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    for (const Case& c : cases) {
        ScriptedServices services;
        services.alt = c.alt;
        MeshPtr mesh = makeMesh(services, 200, 120, 64, 100);
        mesh->mode = c.mode;
        mesh->applyDab(100, 60, 4, 0);
        EXPECT_EQ(sign(node(*mesh, 25, 15)[0]), c.signDx) << c.mode << " alt " << c.alt;
        EXPECT_EQ(sign(node(*mesh, 25, 15)[1]), c.signDy) << c.mode << " alt " << c.alt;
    }
}

TEST(DabDispatchTest, ReflectionRunsTheKernelTwice) {
    ScriptedServices services;
    MeshPtr dab = makeMesh(services, 200, 120, 64, 30);
    MeshPtr kernel = makeMesh(services, 200, 120, 64, 30);
    dab->mode = DabMode::Reflect;
    dab->applyDab(100, 60, 1, 2);
    const DabWindows plan = kernel->planDab(100, 60);
    const float s = kernel->dabStrength();
    push(*kernel, plan.nodeCursor, plan.nodes, -s, 2, -1);
    push(*kernel, plan.nodeCursor, plan.nodes, -s, 2, -1);
    kernel->sanitizeWindow(plan.nodes);
    EXPECT_TRUE(sameBits(gridCopy(*dab), gridCopy(*kernel)));
}

TEST(DabDispatchTest, UnknownModeRunsOnlyTheGuard) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 80, 80);
    node(*mesh, 10, 10)[0] = -100.0f;
    node(*mesh, 1, 1)[0] = -100.0f;  // outside the widened window (5 ..) of a dab at (60, 60)
    mesh->mode = 7;
    EXPECT_FALSE(mesh->applyDab(60, 60, 4, 0).missed);
    EXPECT_EQ(node(*mesh, 10, 10)[0], -40.0f);
    EXPECT_EQ(node(*mesh, 1, 1)[0], -100.0f);
    EXPECT_EQ(mesh->warped, 0);
}

// ---- Radial and twirl kernels ----------------------------------------------------------------

// On a zero mesh the inward flow is the exact negative of the outward one, and clockwise of
// counter-clockwise.
TEST(FlowKernelTest, OppositeFlowsAreExactNegativesOnAZeroMesh) {
    struct Case {
        std::int32_t mode, opposite;
    };
    const Case cases[] = {{DabMode::Bloat, DabMode::Pucker},
                          {DabMode::TwirlCounterClockwise, DabMode::TwirlClockwise}};
    for (const Case& c : cases)
        for (std::int32_t size : {22, 64, 150}) {
            ScriptedServices services;
            MeshPtr a = makeMesh(services, 400, 322, size, 100);
            MeshPtr b = makeMesh(services, 400, 322, size, 100);
            a->mode = c.mode;
            b->mode = c.opposite;
            a->applyDab(201, 163, 0, 0);
            b->applyDab(201, 163, 0, 0);
            const std::vector<float> ga = gridCopy(*a);
            const std::vector<float> gb = gridCopy(*b);
            bool moved = false;
            for (std::size_t k = 0; k < ga.size(); ++k) {
                ASSERT_EQ(ga[k], -gb[k]) << c.mode << " size " << size << " at " << k;
                moved = moved || ga[k] != 0.0f;
            }
            EXPECT_TRUE(moved) << c.mode;
            EXPECT_EQ(a->warped, 1);
        }
}

// Directions at the node 3 nodes right of (or below) the dab centre: the sign of the
// component along (radial) or across (twirl) the offset.
TEST(FlowKernelTest, DirectionsOfTheFlows) {
    struct Case {
        std::int32_t mode;
        std::int32_t di, dj;
        int component;  // 0 dx, 1 dy
        int sign;
    };
    const Case cases[] = {
        // Bloat shows content from nearer the centre: right of it, dx < 0.
        {DabMode::Bloat, 3, 0, 0, -1},
        {DabMode::Pucker, 3, 0, 0, 1},
        {DabMode::Bloat, 0, 3, 1, -1},
        {DabMode::Pucker, 0, 3, 1, 1},
        // Counter-clockwise: right of the centre the node shows content from below it.
        {DabMode::TwirlCounterClockwise, 3, 0, 1, 1},
        {DabMode::TwirlClockwise, 3, 0, 1, -1},
        {DabMode::TwirlCounterClockwise, 0, 3, 0, -1},
        {DabMode::TwirlClockwise, 0, 3, 0, 1},
        {DabMode::TwirlCounterClockwise, -3, 0, 1, -1},
        {DabMode::TwirlCounterClockwise, 0, -3, 0, 1},
    };
    const auto sign = [](float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    for (const Case& c : cases) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 200, 200, 64, 100);
        mesh->mode = c.mode;
        mesh->applyDab(100, 100, 0, 0);
        const float* n = node(*mesh, 25 + c.di, 25 + c.dj);
        EXPECT_EQ(sign(n[c.component]), c.sign) << c.mode << " at " << c.di << "," << c.dj;
    }
}

TEST(FlowKernelTest, ZeroWeightNodesStayOnAZeroMeshButSmoothADistortedOne) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 200, 200, 64, 100);
    const DabWindows plan = mesh->planDab(100, 100);
    // Window corner node: outside the brush circle, weight 0.
    const std::int32_t ci = plan.nodes.x;
    const std::int32_t cj = plan.nodes.y;
    ASSERT_EQ(mesh->brush->falloff[plan.nodeCursor], 0.0f);
    radial(*mesh, plan.nodeCursor, plan.nodes, 1.0f, true);
    EXPECT_EQ(node(*mesh, ci, cj)[0], 0.0f);
    EXPECT_EQ(node(*mesh, ci, cj)[1], 0.0f);

    // An inner node of zero weight follows its neighbours' average on a distorted mesh.
    const std::int32_t d = mesh->brush->tableSize();
    ASSERT_EQ(mesh->brush->falloff[plan.nodeCursor + 4 * d + 4], 0.0f);
    MeshPtr distorted = makeMesh(services, 200, 200, 64, 100);
    node(*distorted, ci + 2, cj + 1)[0] = 3.0f;
    twirl(*distorted, plan.nodeCursor, plan.nodes, 1.0f, true);
    EXPECT_GT(node(*distorted, ci + 1, cj + 1)[0], 0.0f);
}

// The freeze mask protects a node from the radial kernel's smoothing pass as from its first
// pass: a fully frozen node keeps its displacement although its neighbours move, and a partly
// frozen node moves by its share of freedom m / 255 of what it would move when free.
TEST(FlowKernelTest, FreezeMaskScalesTheRadialSmoothing) {
    const auto distortedMesh = [](ScriptedServices& services) {
        MeshPtr mesh = makeMesh(services, 200, 200, 64, 100);
        for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
            for (std::int32_t i = 0; i < mesh->gridWidth; ++i) {
                node(*mesh, i, j)[0] = 0.7f * ((i * 3 + j) % 5) - 1.0f;
                node(*mesh, i, j)[1] = 0.4f * ((i + 2 * j) % 7) - 1.2f;
            }
        return mesh;
    };
    ScriptedServices services;
    MeshPtr free = distortedMesh(services);
    const DabWindows plan = free->planDab(100, 100);
    const float* n = node(*free, 27, 25);
    const float start[2] = {n[0], n[1]};
    for (bool outward : {true, false}) {
        MeshPtr reference = distortedMesh(services);
        radial(*reference, plan.nodeCursor, plan.nodes, 1.0f, outward);
        const float* r = node(*reference, 27, 25);
        const float freeMove[2] = {r[0] - start[0], r[1] - start[1]};
        ASSERT_GT(std::fabs(freeMove[0]) + std::fabs(freeMove[1]), 0.01f) << outward;
        for (std::uint8_t m : {std::uint8_t{0}, std::uint8_t{51}, std::uint8_t{128}}) {
            MeshPtr mesh = distortedMesh(services);
            setNodeMask(*mesh, 27, 25, m);
            radial(*mesh, plan.nodeCursor, plan.nodes, 1.0f, outward);
            const float* p = node(*mesh, 27, 25);
            // Its left neighbour moved before it in the smoothing pass.
            EXPECT_NE(node(*mesh, 26, 25)[0], node(*free, 26, 25)[0]) << outward;
            for (int k = 0; k < 2; ++k) {
                const float move = p[k] - start[k];
                if (m == 0)
                    EXPECT_EQ(move, 0.0f) << outward << " component " << k;
                else
                    EXPECT_NEAR(move, freeMove[k] * (m / 255.0f), 1e-5f)
                        << outward << " m " << int(m) << " component " << k;
            }
        }
    }
    // The twirl kernel has no smoothing pass: a frozen node stays there too.
    MeshPtr twirled = distortedMesh(services);
    setNodeMask(*twirled, 27, 25, 0);
    twirl(*twirled, plan.nodeCursor, plan.nodes, 1.0f, true);
    EXPECT_EQ(node(*twirled, 27, 25)[0], start[0]);
    EXPECT_EQ(node(*twirled, 27, 25)[1], start[1]);
}

TEST(FlowKernelTest, OneNodeWindowTakesItsOwnValueForTheMissingNeighbours) {
    for (bool radialFlow : {true, false}) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 80, 80, 22, 100);
        for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
            for (std::int32_t i = 0; i < mesh->gridWidth; ++i) {
                node(*mesh, i, j)[0] = 0.5f * (i % 3) - 0.25f * j;
                node(*mesh, i, j)[1] = 0.3f * ((i + j) % 4);
            }
        const std::vector<float> before = gridCopy(*mesh);
        const std::int32_t d = mesh->brush->tableSize();
        const std::int32_t cursor = 16 * d + 16;  // the footprint's centre
        // One node: no gradient and no difference to the neighbours, so nothing moves.
        if (radialFlow)
            radial(*mesh, cursor, Rect{5, 5, 1, 1}, 1.0f, true);
        else
            twirl(*mesh, cursor, Rect{5, 5, 1, 1}, 1.0f, false);
        EXPECT_TRUE(sameBits(gridCopy(*mesh), before)) << radialFlow;

        // A one-node-wide column stays finite and leaves its neighbours alone.
        if (radialFlow)
            radial(*mesh, cursor - 8 * d, Rect{5, 3, 1, 5}, 1.0f, true);
        else
            twirl(*mesh, cursor - 8 * d, Rect{5, 3, 1, 5}, 1.0f, false);
        const std::vector<float> after = gridCopy(*mesh);
        for (std::size_t k = 0; k < after.size(); ++k) {
            ASSERT_TRUE(std::isfinite(after[k]));
            const std::size_t n = k / 2;
            const std::int32_t i = static_cast<std::int32_t>(n % mesh->gridWidth);
            const std::int32_t j = static_cast<std::int32_t>(n / mesh->gridWidth);
            if (i != 5 || j < 3 || j > 7) {
                ASSERT_EQ(after[k], before[k]) << i << "," << j;
            }
        }
    }
}

// ---- Freeze and thaw ---------------------------------------------------------------------

struct MaskCase {
    const char* name;
    bool freeze;
    float strength, weight;
    std::uint8_t start, base, expected;
};

TEST(FreezeKernelTest, BytesAfterOneDab) {
    const MaskCase cases[] = {
        {"freeze s 1, w 0.5", true, 1.0f, 0.5f, 255, 255, 127},
        {"freeze s 1, w 1", true, 1.0f, 1.0f, 255, 255, 0},
        {"freeze s 0.5, w 1", true, 0.5f, 1.0f, 255, 255, 126},  // q = 128.5
        {"freeze s 0.5, w 1, second dab", true, 0.5f, 1.0f, 126, 255, 0},
        {"freeze s 0.01, w 0.2", true, 0.01f, 0.2f, 255, 255, 254},  // q = 3.55
        {"freeze w 0", true, 1.0f, 0.0f, 200, 255, 200},
        {"thaw s 1, w 0.5", false, 1.0f, 0.5f, 0, 255, 128},
        {"thaw never above the base", false, 1.0f, 1.0f, 0, 90, 90},
        {"thaw outside the selection", false, 1.0f, 1.0f, 0, 0, 0},
        {"thaw caps even at weight 0", false, 1.0f, 0.0f, 200, 100, 100},
        {"thaw s 0.01, w 0.2", false, 0.01f, 0.2f, 100, 255, 100},
    };
    for (const MaskCase& c : cases) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 40, 40, 1, 100);
        flattenBrush(*mesh, c.weight);
        mesh->baseMask->fillMask(c.base);
        mesh->freezeMask->fillMask(c.start);
        const Rect pixels{10, 12, 6, 5};
        if (c.freeze)
            freeze(*mesh, 0, pixels, c.strength);
        else
            thaw(*mesh, 0, pixels, c.strength);
        for (std::int32_t y = 0; y < 40; ++y)
            for (std::int32_t x = 0; x < 40; ++x) {
                const bool inside = x >= 10 && x < 16 && y >= 12 && y < 17;
                ASSERT_EQ(mesh->freezeMask->at(x, y), inside ? c.expected : c.start)
                    << c.name << " pixel " << x << "," << y;
            }
    }
}

// What a kernel reports: whether a byte changed, whether the brush moved one before the base
// limit applied, and (freeze) whether a byte it wrote differs from the base.
TEST(FreezeKernelTest, ReportsWhatItChanged) {
    struct Case {
        const char* name;
        bool freeze;
        float weight;
        std::uint8_t start, base;
        bool changed, brushed, differs;
    };
    const Case cases[] = {
        {"freeze a free mask", true, 1.0f, 255, 255, true, true, true},
        {"freeze a frozen mask", true, 1.0f, 0, 255, false, false, true},
        {"freeze back onto a frozen base", true, 1.0f, 10, 0, true, true, false},
        {"freeze at weight 0", true, 0.0f, 255, 255, false, false, false},
        {"thaw up to the base", false, 1.0f, 0, 255, true, true, false},
        {"thaw held at the base", false, 1.0f, 90, 90, false, true, false},
        {"thaw a free mask", false, 1.0f, 255, 255, false, false, false},
        {"thaw at weight 0", false, 0.0f, 40, 255, false, false, false},
    };
    for (const Case& c : cases) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 40, 40, 1, 100);
        flattenBrush(*mesh, c.weight);
        mesh->baseMask->fillMask(c.base);
        mesh->freezeMask->fillMask(c.start);
        const Rect pixels{3, 4, 5, 6};
        const MaskChange change =
            c.freeze ? freeze(*mesh, 0, pixels, 1.0f) : thaw(*mesh, 0, pixels, 1.0f);
        EXPECT_EQ(change.changed, c.changed) << c.name;
        EXPECT_EQ(change.brushed, c.brushed) << c.name;
        EXPECT_EQ(change.differsFromBase, c.differs) << c.name;
    }
}

// The dab keeps the mask's hints from what the kernels report.
TEST(FreezeKernelTest, FlagsAfterADab) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 40, 40, 1, 100);
    Mask& mask = *mesh->freezeMask;
    ASSERT_EQ(mask.sameAsBase, 1);
    ASSERT_EQ(mask.allFree, 1);
    flattenBrush(*mesh, 1.0f);
    const auto dab = [&](std::int32_t mode) {
        mesh->mode = mode;
        return mesh->applyDab(5, 5, 0, 0);  // pixels (0, 0) to (9, 9)
    };

    EXPECT_TRUE(dab(DabMode::Freeze).maskChanged);
    EXPECT_EQ(mask.modified, 1);
    EXPECT_EQ(mask.allFree, 0);
    EXPECT_EQ(mask.sameAsBase, 0);

    // Thawing back to the base sets modified only; the other hints stay cleared.
    mask.modified = 0;
    EXPECT_TRUE(dab(DabMode::Thaw).maskChanged);
    EXPECT_TRUE(mask.equalsMask(*mesh->baseMask));
    EXPECT_EQ(mask.modified, 1);
    EXPECT_EQ(mask.allFree, 0);
    EXPECT_EQ(mask.sameAsBase, 0);

    // A thaw the base holds back changes no byte yet counts as an edit by hand.
    mesh->baseMask->fillMask(90);
    mask.fillMask(90);
    mask.modified = 0;
    EXPECT_FALSE(dab(DabMode::Thaw).maskChanged);
    EXPECT_EQ(mask.modified, 1);
    mesh->baseMask->fillMask(255);

    // A freeze that changes no byte leaves modified and allFree, but still compares with
    // the base.
    mask.fillMask(0);
    mask.modified = 0;
    mask.sameAsBase = 1;
    EXPECT_FALSE(dab(DabMode::Freeze).maskChanged);
    EXPECT_EQ(mask.modified, 0);
    EXPECT_EQ(mask.allFree, 0);
    EXPECT_EQ(mask.sameAsBase, 0);

    mask.fillMask(255);
    mask.sameAsBase = 1;
    mask.allFree = 1;
    flattenBrush(*mesh, 0.0f);
    const DabChange still = dab(DabMode::Freeze);
    EXPECT_FALSE(still.maskChanged);
    EXPECT_EQ(mask.allFree, 1);
    EXPECT_EQ(mask.sameAsBase, 1);
    // A mask brush moves no node.
    EXPECT_TRUE(still.nodes.empty());
    EXPECT_FALSE(still.warped);
}

// Every pixel of a clipped footprint takes the table weight of the footprint pixel it lies on:
// a full-strength freeze leaves 255 − 256·w there and nothing outside the footprint.
TEST(FreezeKernelTest, ClippedFootprintsUseTheWeightUnderEachPixel) {
    struct Case {
        std::int32_t x, y;
    };
    const Case cases[] = {{2, 2}, {97, 77}, {50, 1}, {-20, 40}, {60, 95}};
    for (const Case& c : cases) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 100, 80, 64, 100);
        mesh->mode = DabMode::Freeze;
        mesh->applyDab(c.x, c.y, 0, 0);
        const std::int32_t r = mesh->brush->radius();
        const std::int32_t d = mesh->brush->tableSize();
        for (std::int32_t py = 0; py < 80; ++py)
            for (std::int32_t px = 0; px < 100; ++px) {
                const std::int32_t a = py - (c.y - r);
                const std::int32_t b = px - (c.x - r);
                std::int32_t expected = 255;
                if (a >= 0 && a < d && b >= 0 && b < d) {
                    expected = static_cast<std::int32_t>(255.0f - 256.0f * mesh->brush->weightAt(a, b));
                    if (expected < 0) expected = 0;
                }
                ASSERT_EQ(mesh->freezeMask->at(px, py), expected)
                    << "dab " << c.x << "," << c.y << " pixel " << px << "," << py;
            }
    }
}

TEST(FreezeKernelTest, FreezeDabsThroughApplyDabNeverMoveTheGrid) {
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 100, 100, 22, 100);
    mesh->mode = DabMode::Freeze;
    mesh->applyDab(50, 50, 3, 3);
    EXPECT_EQ(mesh->freezeMask->at(50, 50), 0);
    EXPECT_EQ(mesh->freezeMask->at(0, 0), 255);
    EXPECT_EQ(mesh->warped, 0);
    mesh->mode = DabMode::Thaw;
    mesh->applyDab(50, 50, 0, 0);
    EXPECT_EQ(mesh->freezeMask->at(50, 50), 255);
    for (float v : gridCopy(*mesh)) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace smudra::meshtest
