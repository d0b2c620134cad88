// Whole-mesh reconstruction: which methods have a whole-mesh form, how many iterations a pass
// makes, how the space bar ends a pass, the border margins, the freeze mask and the guard.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "mesh/reconstruct/WholeMesh.h"
#include "tests/reconstruct/MeshFixture.h"
#include "tests/reconstruct/ReferenceSweeps.h"

namespace smudra::testing {
namespace {

using reconstruct::wholeMeshMethod;

TEST(WholeMeshMethods, OnlyTheFiveRelaxingMethodsHaveAWholeMeshForm) {
    struct Case {
        std::int32_t index;
        bool supported;
    };
    const Case cases[] = {{0, true},  {1, true},  {2, true},  {3, true},  {4, true},
                          {5, false}, {6, false}, {7, false}, {8, true},  {-1, true}};
    // Indexes outside 0..7 reconstruct by reverting, which has a whole-mesh form.
    for (const Case& c : cases)
        EXPECT_EQ(Mesh::supportsWholeMesh(c.index), c.supported) << "index " << c.index;
}

TEST(WholeMeshMethods, PassesIterationsAndMarginsPerCode) {
    struct Case {
        std::int32_t code, passes, iterations, margin;
    };
    const Case cases[] = {
        {ReconstructionCode::Revert, 20, 1, 0},  {ReconstructionCode::Rigid, 30, 8, 1},
        {ReconstructionCode::Stiff, 20, 10, 1},  {ReconstructionCode::Smooth, 30, 40, 2},
        {ReconstructionCode::Loose, 20, 80, 4},  {ReconstructionCode::Displace, 0, 0, 0},
        {ReconstructionCode::Amplitwist, 0, 0, 0}, {ReconstructionCode::Affine, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const reconstruct::WholeMeshMethod m = wholeMeshMethod(c.code);
        EXPECT_EQ(m.passes, c.passes) << c.code;
        EXPECT_EQ(m.iterations, c.iterations) << c.code;
        EXPECT_EQ(m.margin, c.margin) << c.code;
    }
}

// A random field made valid first, so the guard that ends every pass has nothing to repair
// and any change is the pass's own.
void fillValid(Mesh& mesh, unsigned seed, float amplitude = 1.5f) {
    fillRandom(mesh, seed, amplitude);
    mesh.sanitizeWindow({0, 0, mesh.gridWidth, mesh.gridHeight});
}

TEST(WholeMeshRevert, KeepsSeventyPercentAtFullFreedomOnEveryNode) {
    // 64 × 48 pixels: the last column and row of nodes lie on the picture's edge (clamped mask).
    ScriptedServices services;
    MeshPtr mesh = makeMesh(services, 64, 48);
    fillField(*mesh, [](int i, int j, float& dx, float& dy) {
        dx = -0.5f * i;
        dy = -0.25f * j;
    });
    setNodeMask(*mesh, 3, 3, 128);
    setNodeMask(*mesh, 4, 3, 127);
    const std::vector<float> before = gridCopy(*mesh);
    EXPECT_FALSE(mesh->reconstructPass(ReconstructionCode::Revert));

    for (int j = 0; j < mesh->gridHeight; ++j)
        for (int i = 0; i < mesh->gridWidth; ++i) {
            const float* u = nodeOf(*mesh, i, j);
            const float m = static_cast<float>(mesh->nodeMask(i, j));
            const float k = m * 0.001171875f;
            const float* old = &before[2 * (j * mesh->gridWidth + i)];
            if (m < 128.0f) {
                EXPECT_EQ(u[0], old[0]);
                continue;
            }
            ASSERT_EQ(u[0], old[0] - k * old[0]) << i << "," << j;
            ASSERT_EQ(u[1], old[1] - k * old[1]) << i << "," << j;
        }
    EXPECT_NEAR(nodeOf(*mesh, 16, 12)[0] / -8.0f, 0.70117f, 1e-5f);  // last column and row
    EXPECT_NEAR(nodeOf(*mesh, 3, 3)[0] / -1.5f, 0.85f, 1e-5f);
    EXPECT_EQ(mesh->dirtyNodes, (Rect{0, 0, 17, 13}));
}

const std::int32_t kRelaxingCodes[] = {ReconstructionCode::Rigid, ReconstructionCode::Stiff,
                                       ReconstructionCode::Smooth, ReconstructionCode::Loose};
const std::int32_t kAllCodes[] = {ReconstructionCode::Revert, ReconstructionCode::Rigid,
                                  ReconstructionCode::Stiff, ReconstructionCode::Smooth,
                                  ReconstructionCode::Loose};

TEST(WholeMeshPass, FrozenMeshStaysButBecomesDirty) {
    for (const std::int32_t code : kAllCodes) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 100, 80);
        fillValid(*mesh, 1);
        mesh->freezeMask->fillMask(127);
        const std::vector<float> before = gridCopy(*mesh);
        mesh->dirtyNodes = {};
        mesh->reconstructPass(code);
        EXPECT_TRUE(sameBits(before, gridCopy(*mesh))) << code;
        EXPECT_EQ(mesh->dirtyNodes, (Rect{0, 0, 26, 21})) << code;
    }
}

TEST(WholeMeshPass, AffineFieldsAreFixedPoints) {
    const std::int32_t codes[] = {ReconstructionCode::Stiff, ReconstructionCode::Smooth,
                                  ReconstructionCode::Loose};
    for (const std::int32_t code : codes) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 120, 100);
        // Source position (3.5i + 0.25j, 0.25i + 3.5j): inside the picture on every node, so
        // the guard has nothing to clamp; quarters keep every stencil sum exact.
        fillField(*mesh, [](int i, int j, float& dx, float& dy) {
            dx = -0.5f * i + 0.25f * j;
            dy = 0.25f * i - 0.5f * j;
        });
        const std::vector<float> before = gridCopy(*mesh);
        mesh->reconstructPass(code);
        EXPECT_TRUE(sameBits(before, gridCopy(*mesh))) << code;
    }
}

// Grids with no node far enough from the border stay as they are; one node more and the
// pass works.
TEST(WholeMeshPass, GridsWithoutInteriorStayUnchanged) {
    struct Case {
        std::int32_t code;
        std::int32_t largestIdleRows;  // M ≤ this leaves the grid alone
    };
    const Case cases[] = {{ReconstructionCode::Rigid, 2},
                          {ReconstructionCode::Stiff, 2},
                          {ReconstructionCode::Smooth, 4},
                          {ReconstructionCode::Loose, 8}};
    for (const Case& c : cases)
        for (const bool tall : {false, true}) {
            const std::int32_t idle = 4 * (c.largestIdleRows - 1);  // proxy size with M = limit
            for (const std::int32_t extra : {0, 3, 4}) {
                ScriptedServices services;
                const std::int32_t shortSide = idle + extra;
                MeshPtr mesh = tall ? makeMesh(services, shortSide, 200)
                                    : makeMesh(services, 200, shortSide);
                fillValid(*mesh, 2);
                const std::vector<float> before = gridCopy(*mesh);
                mesh->reconstructPass(c.code);
                EXPECT_EQ(sameBits(before, gridCopy(*mesh)), extra < 4)
                    << c.code << " with short side " << shortSide;
            }
        }
}

TEST(WholeMeshPass, GuardRepairsEveryMethodButRevert) {
    for (const std::int32_t code : kAllCodes) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, 100, 80);
        fillValid(*mesh, 3);
        setNodeMask(*mesh, 10, 10, 0);  // frozen, so only the guard can touch it
        nodeOf(*mesh, 10, 10)[0] = std::numeric_limits<float>::quiet_NaN();
        nodeOf(*mesh, 10, 10)[1] = -1000.0f;
        mesh->reconstructPass(code);
        const float* u = nodeOf(*mesh, 10, 10);
        if (code == ReconstructionCode::Revert) {
            EXPECT_TRUE(std::isnan(u[0]));
            EXPECT_EQ(u[1], -1000.0f);
        } else {
            EXPECT_EQ(u[0], 0.0f) << code;
            EXPECT_EQ(u[1], -40.0f) << code;  // source row 0
        }
    }
}

// The space bar: reconstructPass with the bar down from the first query runs exactly one
// iteration; with the bar going down during the second iteration, exactly two. Without it, all
// of them. The plain reference iterations count them.
TEST(WholeMeshPass, SpaceBarEndsThePassAfterTheCurrentIteration) {
    struct Case {
        std::int32_t code;
        void (*plainIteration)(Mesh&);
        std::int32_t iterations;
    };
    const Case cases[] = {{ReconstructionCode::Stiff, plainStiffIteration, 10},
                          {ReconstructionCode::Smooth, plainSmoothIteration, 40},
                          {ReconstructionCode::Loose, plainLooseIteration, 80}};
    for (const Case& c : cases) {
        // 40 × 30 nodes: columns 15 and 31 are polled in every visited row.
        const std::int32_t margin = wholeMeshMethod(c.code).margin;
        const std::int64_t queriesPerIteration = 2 * (30 - 2 * margin);
        struct Press {
            std::int64_t after;     // queries answered "up" before the bar goes down
            std::int32_t expected;  // iterations run
        };
        for (const Press press : {Press{-1, c.iterations}, Press{0, 1},
                                  Press{queriesPerIteration + 1, 2}}) {
            ScriptedServices services;
            services.spaceAfter = press.after;
            MeshPtr fast = makeMesh(services, 156, 116);
            MeshPtr plain = makeMesh(MeshServices::none(), 156, 116);
            for (Mesh* mesh : {fast.get(), plain.get()}) {
                fillValid(*mesh, 4);
                freezeRandomly(*mesh, 5);
            }
            EXPECT_EQ(fast->reconstructPass(c.code), press.after >= 0) << c.code;
            EXPECT_EQ(services.spaceQueries, queriesPerIteration * press.expected) << c.code;
            for (int n = 0; n < press.expected; ++n) c.plainIteration(*plain);
            plain->sanitizeWindow({0, 0, plain->gridWidth, plain->gridHeight});
            EXPECT_TRUE(sameBits(gridCopy(*fast), gridCopy(*plain)))
                << c.code << " expected " << press.expected << " iterations";
        }
    }
}

// Only columns whose index is 15 modulo 16 poll the bar: the interior methods never reach
// column 15 on a grid of 16 columns, revert (which visits every column) does.
TEST(WholeMeshPass, NarrowGridsCannotBeInterrupted) {
    struct Case {
        std::int32_t code;
        std::int32_t proxyWidth;
        bool interruptible;
    };
    std::vector<Case> cases;
    for (const std::int32_t code : kRelaxingCodes) {
        cases.push_back({code, 60, false});  // 16 columns
        cases.push_back({code, 63, false});  // 16 columns
        cases.push_back({code, 60 + 4 * wholeMeshMethod(code).margin, true});  // column 15 inside
    }
    cases.push_back({ReconstructionCode::Revert, 56, false});  // 15 columns
    cases.push_back({ReconstructionCode::Revert, 60, true});   // 16 columns
    for (const Case& c : cases) {
        ScriptedServices services;
        services.spaceAfter = 0;
        MeshPtr mesh = makeMesh(services, c.proxyWidth, 80);
        fillValid(*mesh, 6);
        EXPECT_EQ(mesh->reconstructPass(c.code), c.interruptible)
            << c.code << " on " << mesh->gridWidth << " columns";
        EXPECT_EQ(services.spaceQueries > 0, c.interruptible) << c.code;
    }
}

}  // namespace
}  // namespace smudra::testing
