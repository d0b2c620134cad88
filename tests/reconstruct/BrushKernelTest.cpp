// The reconstruction brush kernels: revert's rate and jump, what every kernel must leave alone
// (frozen and light nodes, everything outside the window), the fields each kernel keeps, and
// the rigid kernel's sweep choice.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/reconstruct/MeshFixture.h"

namespace smudra::testing {
namespace {

using Kernel = void (Mesh::*)(std::int32_t, const Rect&, float, float, float);

// A 17 × 17 node grid (68 × 68 proxy) with a size-64 brush (radius 37, table 74).
class BrushKernel : public ::testing::Test {
protected:
    void SetUp() override { mesh = makeMesh(services, 68, 68); }

    float weightAt(std::int32_t cursor, std::int32_t t, std::int32_t r) const {
        return mesh->brush->falloff[cursor + r * 4 * mesh->brush->builtTableSize + t * 4];
    }

    ScriptedServices services;
    MeshPtr mesh;
};

TEST_F(BrushKernel, RevertKeepsAboutSixtyTwoPercentPerDabAtHalfStrength) {
    flattenBrush(*mesh, 1.0f);
    fillField(*mesh, [](int, int, float& dx, float& dy) {
        dx = 10.0f;
        dy = -6.0f;
    });
    const Rect window{4, 4, 8, 8};
    mesh->revertKernel(cursorFor(*mesh, window, 8, 8), window, 0.5f, 0.0f, 0.0f);

    // Three passes of u − k·u with k = 255 · 1 · 0.5 · 0.00117 = 0.149175.
    const float k = 255.0f * 1.0f * 0.5f * 0.00117f;
    float expected = 10.0f;
    for (int pass = 0; pass < 3; ++pass) expected = expected - k * expected;
    EXPECT_NEAR(expected / 10.0f, 0.616f, 0.0005f);
    for (int j = 4; j < 12; ++j)
        for (int i = 4; i < 12; ++i) ASSERT_EQ(nodeOf(*mesh, i, j)[0], expected) << i << "," << j;
    EXPECT_EQ(nodeOf(*mesh, 3, 4)[0], 10.0f);  // outside the window
    EXPECT_EQ(nodeOf(*mesh, 12, 11)[0], 10.0f);
}

TEST_F(BrushKernel, RevertReturnsToRestFromStrengthPointNineNine) {
    struct Case {
        float s;
        bool atRest;
    };
    for (const Case c : {Case{1.0f, true}, Case{0.99f, true}, Case{0.98f, false}}) {
        fillField(*mesh, [](int, int, float& dx, float& dy) {
            dx = 3.0f;
            dy = 5.0f;
        });
        const Rect window{6, 6, 5, 5};
        const std::int32_t cursor = cursorFor(*mesh, window, 8, 8);
        mesh->revertKernel(cursor, window, c.s, 0.0f, 0.0f);
        for (int r = 0; r < 5; ++r)
            for (int t = 0; t < 5; ++t) {
                const float* u = nodeOf(*mesh, 6 + t, 6 + r);
                const bool moved = weightAt(cursor, t, r) > 0.0f;
                EXPECT_EQ(u[0] == 0.0f && u[1] == 0.0f, c.atRest && moved) << "s " << c.s;
            }
    }
}

// One free node in a still neighbourhood: each pass multiplies its displacement by the
// kernel's factor for that node, so the result pins the coefficient, the cap and the number
// of passes.
TEST_F(BrushKernel, SingleNodeDecaysAtThePerPassRate) {
    struct Case {
        const char* name;
        Kernel kernel;
        float s;
        double perPass;
        int passes;
        float vx, vy;
    };
    const Case cases[] = {
        {"revert", &Mesh::revertKernel, 0.5f, 1.0 - 255 * 0.5 * 0.00117, 3, 0, 0},
        {"stiff", &Mesh::stiffKernel, 0.25f, 1.0 - 4 * 0.51 * 0.25, 10, 0, 0},
        {"smooth", &Mesh::smoothKernel, 0.1f, 1.0 - 20 * 0.2 * 0.1, 20, 0, 0},
        {"smoothCapped", &Mesh::smoothKernel, 1.0f, 1.0 - 20 * 0.092, 20, 0, 0},
        {"loose", &Mesh::looseKernel, 0.001f, 1.0 - 676 * 0.06 * 0.001, 100, 0, 0},
        {"looseCapped", &Mesh::looseKernel, 1.0f, 1.0 - 676 * 0.00292, 100, 0, 0},
        // At rest the central differences of a lone spike vanish; only the smoothing acts.
        {"rigidAtRest", &Mesh::rigidKernel, 0.5f, 1.0 - 4 * 0.3, 14, 0, 0},
    };
    flattenBrush(*mesh, 1.0f);
    const Rect window{8, 8, 1, 1};
    for (const Case& c : cases) {
        mesh->clearGrid();
        nodeOf(*mesh, 8, 8)[0] = 2.0f;
        nodeOf(*mesh, 8, 8)[1] = -1.0f;
        ((*mesh).*c.kernel)(cursorFor(*mesh, window, 8, 8), window, c.s, c.vx, c.vy);
        const double factor = std::pow(c.perPass, c.passes);
        EXPECT_NEAR(nodeOf(*mesh, 8, 8)[0], 2.0 * factor, 1e-4 * std::fabs(2.0 * factor) + 1e-30)
            << c.name;
        EXPECT_NEAR(nodeOf(*mesh, 8, 8)[1], -factor, 1e-4 * std::fabs(factor) + 1e-30) << c.name;
        EXPECT_EQ(nodeOf(*mesh, 9, 8)[0], 0.0f) << c.name;  // neighbours are outside the window
    }
}

struct KernelCase {
    const char* name;
    Kernel kernel;
    bool needsWeightAboveTenth;  // all but revert skip nodes with w ≤ 0.1
    float vx, vy;
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name; }

const KernelCase kKernels[] = {
    {"revert", &Mesh::revertKernel, false, 0.0f, 0.0f},
    {"rigid", &Mesh::rigidKernel, true, 2.0f, -1.0f},
    {"rigidAtRest", &Mesh::rigidKernel, true, 0.0f, 0.0f},
    {"stiff", &Mesh::stiffKernel, true, 0.0f, 0.0f},
    {"smooth", &Mesh::smoothKernel, true, 0.0f, 0.0f},
    {"loose", &Mesh::looseKernel, true, 0.0f, 0.0f},
};

class EveryKernel : public BrushKernel, public ::testing::WithParamInterface<KernelCase> {};

// On a random field with a random mask, the nodes a kernel must not touch keep their bits,
// and the kernel does change the others.
TEST_P(EveryKernel, LeavesFrozenLightAndOutsideNodesAlone) {
    const KernelCase& c = GetParam();
    fillRandom(*mesh, 3);
    freezeRandomly(*mesh, 4);
    const std::vector<float> before = gridCopy(*mesh);
    // Margin 4 keeps even the loose stencil inside the grid; the footprint rim lies inside.
    const Rect window{4, 4, 9, 9};
    const std::int32_t cursor = cursorFor(*mesh, window, 8, 8);
    ((*mesh).*c.kernel)(cursor, window, 0.7f, c.vx, c.vy);

    int changed = 0;
    for (int j = 0; j < mesh->gridHeight; ++j)
        for (int i = 0; i < mesh->gridWidth; ++i) {
            const std::ptrdiff_t f = 2 * (j * mesh->gridWidth + i);
            const bool same = std::memcmp(&before[f], nodeOf(*mesh, i, j), 8) == 0;
            const bool inside = i >= window.x && i < window.right() && j >= window.y &&
                                j < window.bottom();
            const std::uint8_t m = mesh->nodeMask(i, j);
            if (!inside || m <= 127) {
                EXPECT_TRUE(same) << c.name << " moved node " << i << "," << j << " m " << +m;
            } else if (c.needsWeightAboveTenth &&
                       !(weightAt(cursor, i - window.x, j - window.y) > 0.1f)) {
                EXPECT_TRUE(same) << c.name << " moved light node " << i << "," << j;
            }
            changed += same ? 0 : 1;
        }
    EXPECT_GT(changed, 10) << c.name;
}

// A window that the inset left empty (or negative) does nothing.
TEST_P(EveryKernel, EmptyWindowChangesNothing) {
    const KernelCase& c = GetParam();
    fillRandom(*mesh, 5);
    const std::vector<float> before = gridCopy(*mesh);
    for (const Rect window : {Rect{4, 4, 0, 6}, Rect{4, 4, 6, 0}, Rect{4, 4, -2, 3}}) {
        ((*mesh).*c.kernel)(cursorFor(*mesh, Rect{4, 4, 1, 1}, 8, 8), window, 1.0f, c.vx, c.vy);
        EXPECT_TRUE(sameBits(before, gridCopy(*mesh))) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel, ::testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(info.param.name); });

// Fields whose every stencil is exactly zero in float arithmetic (small integers), with the
// maximal strength, so the factors are as large as they get.
struct FieldCase {
    const char* name;
    float ax, bx, cx, ay, by, cy;  // dx = ax·i + bx·j + cx, dy = ay·i + by·j + cy
};

const FieldCase kAffineFields[] = {
    {"constant", 0, 0, 3, 0, 0, -5},
    {"shear", 0, 2, 0, 0, 0, 0},
    {"stretch", 3, 0, -7, 0, -2, 1},
    {"general", 2, -3, 1, -1, 4, -2},
};

TEST_F(BrushKernel, AffineFieldsAreFixedPointsOfTheRelaxingKernels) {
    struct Relaxing {
        const char* name;
        Kernel kernel;
        float tolerance;  // stiff keeps its three-term update, which rounds
    };
    const Relaxing kernels[] = {{"stiff", &Mesh::stiffKernel, 2e-5f},
                                {"smooth", &Mesh::smoothKernel, 0.0f},
                                {"loose", &Mesh::looseKernel, 0.0f}};
    for (const Relaxing& k : kernels)
        for (const FieldCase& f : kAffineFields) {
            fillField(*mesh, [&](int i, int j, float& dx, float& dy) {
                dx = f.ax * i + f.bx * j + f.cx;
                dy = f.ay * i + f.by * j + f.cy;
            });
            const std::vector<float> before = gridCopy(*mesh);
            const Rect window{4, 4, 9, 9};
            ((*mesh).*k.kernel)(cursorFor(*mesh, window, 8, 8), window, 1.0f, 0.0f, 0.0f);
            const std::vector<float> after = gridCopy(*mesh);
            for (std::size_t e = 0; e < before.size(); ++e)
                ASSERT_NEAR(after[e], before[e], k.tolerance * std::fabs(before[e]))
                    << k.name << " on " << f.name << " at float " << e;
        }
}

// Sweeps for the motion vectors, including the pointer at rest and steps with one zero
// component.
const float kMotions[][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {0, 0}, {3, 0}, {0, -2}};

TEST_F(BrushKernel, RigidKeepsTranslationsAndSimilarities) {
    // Translations with exact halves and quarters, and rotations with uniform scale:
    // dx = p·i + q·j, dy = −q·i + p·j.
    const FieldCase fields[] = {
        {"translation", 0, 0, 2.5f, 0, 0, -1.25f},
        {"rotation", 0, 3, 0, -3, 0, 0},
        {"similarity", 2, 1, -4, -1, 2, 3},
    };
    for (const FieldCase& f : fields)
        for (const auto& v : kMotions) {
            fillField(*mesh, [&](int i, int j, float& dx, float& dy) {
                dx = f.ax * i + f.bx * j + f.cx;
                dy = f.ay * i + f.by * j + f.cy;
            });
            const std::vector<float> before = gridCopy(*mesh);
            const Rect window{3, 3, 11, 11};
            mesh->rigidKernel(cursorFor(*mesh, window, 8, 8), window, 1.0f, v[0], v[1]);
            EXPECT_TRUE(sameBits(before, gridCopy(*mesh)))
                << f.name << " moved for (" << v[0] << ", " << v[1] << ")";
        }
}

TEST_F(BrushKernel, RigidPullsAShearTowardsARotation) {
    for (const auto& v : kMotions) {
        fillField(*mesh, [](int, int j, float& dx, float& dy) {
            dx = 2.0f * j;  // ∂dx/∂j = 2 without the matching ∂dy/∂i = −2
            dy = 0.0f;
        });
        const Rect window{3, 3, 11, 11};
        mesh->rigidKernel(cursorFor(*mesh, window, 8, 8), window, 1.0f, v[0], v[1]);
        // The centre node gains the dy slope that turns the shear towards a rotation.
        const float slope = nodeOf(*mesh, 9, 8)[1] - nodeOf(*mesh, 8, 8)[1];
        EXPECT_LT(slope, -0.1f) << "(" << v[0] << ", " << v[1] << ")";
    }
}

// The sweep follows the signs of the motion only: a step with one zero component sweeps like
// the step with that component positive; other magnitudes change nothing either.
TEST_F(BrushKernel, RigidSweepDependsOnlyOnTheMotionSigns) {
    struct Case {
        float vx, vy;      // the step
        float sx, sy;      // a step that must sweep the same way
        bool sameAsRest;   // whether it sweeps like the pointer at rest
    };
    const Case cases[] = {
        {3, 0, 1, 2, false},   {0, -2, 1, -5, false}, {-3, 0, -1, 4, false},
        {0, 7, 2, 3, false},   {5, 5, 1, 0.5f, false}, {0, 0, 0, 0, true},
    };
    const Rect window{3, 3, 11, 11};
    auto run = [&](float vx, float vy) {
        fillRandom(*mesh, 9);
        freezeRandomly(*mesh, 10);
        mesh->rigidKernel(cursorFor(*mesh, window, 8, 8), window, 0.6f, vx, vy);
        return gridCopy(*mesh);
    };
    const std::vector<float> atRest = run(0, 0);
    const std::vector<float> before = [&] {
        fillRandom(*mesh, 9);
        return gridCopy(*mesh);
    }();
    for (const Case& c : cases) {
        const std::vector<float> result = run(c.vx, c.vy);
        EXPECT_FALSE(sameBits(result, before)) << c.vx << "," << c.vy << " did nothing";
        EXPECT_TRUE(sameBits(result, run(c.sx, c.sy))) << c.vx << "," << c.vy;
        EXPECT_EQ(sameBits(result, atRest), c.sameAsRest) << c.vx << "," << c.vy;
    }
    // The four sign combinations sweep four different ways.
    EXPECT_FALSE(sameBits(run(1, 1), run(-1, -1)));
    EXPECT_FALSE(sameBits(run(1, -1), run(-1, 1)));
}

// Through the dab dispatch: the loose brush works on the window inset by four nodes, so a dab
// over a corner never changes the four outermost columns and rows, and a grid of fewer than
// nine columns is never changed at all.
TEST(LooseDab, KeepsTheFourOutermostNodesAlongEveryBorder) {
    struct Case {
        std::int32_t proxyWidth, proxyHeight;
        std::int32_t x, y;  // dab centre, pixels
        bool changes;
    };
    const Case cases[] = {
        {100, 100, 0, 0, true},    {100, 100, 99, 99, true}, {100, 100, 0, 99, true},
        {31, 100, 15, 50, false},  {100, 31, 50, 15, false}, {32, 100, 16, 50, true},
    };
    for (const Case& c : cases) {
        ScriptedServices services;
        services.methodIndex = 4;  // loose
        MeshPtr mesh = makeMesh(services, c.proxyWidth, c.proxyHeight, 150);
        mesh->mode = DabMode::Reconstruct;
        fillRandom(*mesh, 8, 1.0f);
        mesh->sanitizeWindow({0, 0, mesh->gridWidth, mesh->gridHeight});
        const std::vector<float> before = gridCopy(*mesh);
        mesh->applyDab(c.x, c.y, 0.0f, 0.0f);

        bool changed = false;
        for (int j = 0; j < mesh->gridHeight; ++j)
            for (int i = 0; i < mesh->gridWidth; ++i) {
                const float* old = &before[2 * (j * mesh->gridWidth + i)];
                const bool same = std::memcmp(old, nodeOf(*mesh, i, j), 8) == 0;
                const bool outer = i < 4 || j < 4 || i >= mesh->gridWidth - 4 ||
                                   j >= mesh->gridHeight - 4;
                if (outer) {
                    EXPECT_TRUE(same) << "node " << i << "," << j;
                }
                changed = changed || !same;
            }
        EXPECT_EQ(changed, c.changes) << c.proxyWidth << " x " << c.proxyHeight;
    }
}

// Random reconstruction dabs of every method, with and without Alt, of every size and at
// every place including beyond the picture's edges: every node stays finite and maps inside
// the picture, and nothing reads outside the grid, the mask or the brush table.
TEST(ReconstructionDabs, RandomDabsKeepEveryNodeFiniteAndInside) {
    std::mt19937 random(31);
    std::uniform_int_distribution<int> size(1, 150);
    std::uniform_int_distribution<int> x(-90, 190);
    std::uniform_int_distribution<int> y(-90, 160);
    std::uniform_real_distribution<float> step(-4.0f, 4.0f);
    for (std::int32_t method = 0; method < 8; ++method)
        for (const bool alt : {false, true}) {
            ScriptedServices services;
            services.methodIndex = method;
            services.alt = alt;
            MeshPtr mesh = makeMesh(services, 98, 70);
            mesh->mode = DabMode::Reconstruct;
            fillRandom(*mesh, 40 + method, 30.0f);  // wild, then made valid
            mesh->sanitizeWindow({0, 0, mesh->gridWidth, mesh->gridHeight});
            freezeRandomly(*mesh, 50 + method);
            mesh->sampleAnchor(x(random), y(random), 0.0);
            for (int dab = 0; dab < 60; ++dab) {
                mesh->brush->setSize(size(random));
                mesh->brush->pressure = 1 + static_cast<std::int32_t>(random() % 100);
                const float vx = dab % 5 == 0 ? 0.0f : step(random);
                const float vy = dab % 7 == 0 ? 0.0f : step(random);
                mesh->dabAt(x(random), y(random), vx, vy);
            }
            for (int j = 0; j < mesh->gridHeight; ++j)
                for (int i = 0; i < mesh->gridWidth; ++i) {
                    const float* u = nodeOf(*mesh, i, j);
                    ASSERT_TRUE(std::isfinite(u[0]) && std::isfinite(u[1]))
                        << "method " << method << " alt " << alt;
                    ASSERT_GE(4.0f * i + u[0], 0.0f) << "method " << method;
                    ASSERT_LE(4.0f * i + u[0], 97.0f) << "method " << method;
                    ASSERT_GE(4.0f * j + u[1], 0.0f) << "method " << method;
                    ASSERT_LE(4.0f * j + u[1], 69.0f) << "method " << method;
                }
        }
}

}  // namespace
}  // namespace smudra::testing
