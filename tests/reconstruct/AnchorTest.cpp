// The anchored reconstruction: sampling the anchor, the projections of its map, the targets
// the kernel pulls towards, and the Alt variant's centre sample.
#include <cmath>

#include <gtest/gtest.h>

#include "mesh/reconstruct/AnchorMath.h"
#include "tests/reconstruct/MeshFixture.h"

namespace smudra::testing {
namespace {

using reconstruct::projectFrame;

// Holds the four entries of a 2×2 map in the order AnchorFrame names them, so each case can be
// written as a brace list and copied field by field into a frame.
struct Map {
    float jxx, jxy, jyx, jyy;
};

// Gives one projection case: a label used for printing and naming, the projection to apply, the
// input map and the map projectFrame must leave behind.
struct ProjectionCase {
    const char* name;
    AnchorProjection projection;
    Map in;
    Map expected;
};

// gtest finds this overload for the parameter type, so a failing case is reported by its label
// rather than as raw bytes.
void PrintTo(const ProjectionCase& c, std::ostream* os) { *os << c.name; }

const float kSqrt3 = std::sqrt(3.0f);
// Half of atan2(−2, 6), which is the mean of the shear case's two column angles 0 and atan2(−2,
// 6).
const float kShearAngle = std::atan2(-2.0f, 6.0f) / 2.0f;

// In these cases Amplitwist keeps the rotation and sets a uniform scale of √|det| (the stretch has
// det 16 and becomes 4·I), and it keeps a mirror as a mirror. Displace always gives 4·I, with jyy
// negated when the determinant is negative: the scaled mirror (det −16) gives (4, 0; 0, −4), while
// the general map (det 17) and the quarter turn (det 16) give 4·I. None leaves the map as it is.
const ProjectionCase kProjections[] = {
    {"amplitwistStretch", AnchorProjection::Amplitwist, {8, 0, 0, 2}, {4, 0, 0, 4}},
    {"amplitwistQuarterTurn", AnchorProjection::Amplitwist, {0, -4, 4, 0}, {0, -4, 4, 0}},
    // Rotation by 30° with scale 6 is already a rotation with uniform scale.
    {"amplitwistScaledRotation", AnchorProjection::Amplitwist,
     {3 * kSqrt3, 3, -3, 3 * kSqrt3}, {3 * kSqrt3, 3, -3, 3 * kSqrt3}},
    {"amplitwistMirror", AnchorProjection::Amplitwist, {6, 0, 0, -6}, {6, 0, 0, -6}},
    // det = 12; the columns' angles 0 and atan2(−2, 6) average to θ.
    {"amplitwistShear", AnchorProjection::Amplitwist, {2, 0, 2, 6},
     {std::sqrt(12.0f) * std::cos(kShearAngle), std::sqrt(12.0f) * std::sin(kShearAngle),
      -std::sqrt(12.0f) * std::sin(kShearAngle), std::sqrt(12.0f) * std::cos(kShearAngle)}},
    {"displaceMirror", AnchorProjection::Displace, {4, 0, 0, -4}, {4, 0, 0, -4}},
    {"displaceScaledMirror", AnchorProjection::Displace, {8, 0, 0, -2}, {4, 0, 0, -4}},
    {"displaceGeneral", AnchorProjection::Displace, {3, 1, -2, 5}, {4, 0, 0, 4}},
    {"displaceQuarterTurn", AnchorProjection::Displace, {0, -4, 4, 0}, {4, 0, 0, 4}},
    {"affineKeeps", AnchorProjection::None, {3, 1, -2, 5}, {3, 1, -2, 5}},
};

class Projection : public ::testing::TestWithParam<ProjectionCase> {};

// Each case is checked twice: once against the expected map, and then again to confirm that
// projecting an already projected frame moves no entry by more than 1e-5.
TEST_P(Projection, GivesTheExpectedMapAndIsIdempotent) {
    const ProjectionCase& c = GetParam();
    AnchorFrame frame;
    frame.jxx = c.in.jxx;
    frame.jxy = c.in.jxy;
    frame.jyx = c.in.jyx;
    frame.jyy = c.in.jyy;
    projectFrame(frame, c.projection);
    EXPECT_NEAR(frame.jxx, c.expected.jxx, 1e-5f);
    EXPECT_NEAR(frame.jxy, c.expected.jxy, 1e-5f);
    EXPECT_NEAR(frame.jyx, c.expected.jyx, 1e-5f);
    EXPECT_NEAR(frame.jyy, c.expected.jyy, 1e-5f);

    // Compares against the first result rather than the expected map, so a second pass is measured
    // only against what the first pass wrote.
    const AnchorFrame once = frame;
    projectFrame(frame, c.projection);
    EXPECT_NEAR(frame.jxx, once.jxx, 1e-5f);
    EXPECT_NEAR(frame.jxy, once.jxy, 1e-5f);
    EXPECT_NEAR(frame.jyx, once.jyx, 1e-5f);
    EXPECT_NEAR(frame.jyy, once.jyy, 1e-5f);
}

// Each instantiated test takes its case label as its name, so the labels must be unique and must
// be valid test-name characters.
INSTANTIATE_TEST_SUITE_P(Maps, Projection, ::testing::ValuesIn(kProjections),
                         [](const auto& info) { return std::string(info.param.name); });

// A 21 × 17 node grid (80 × 64 proxy) with a size-64 brush.
class Anchored : public ::testing::Test {
protected:
    // With a node step of 4 units, an 80 × 64 proxy gives 80/4 + 1 = 21 columns and 64/4 + 1 = 17
    // rows.
    void SetUp() override { mesh = makeMesh(services, 80, 64); }

    // Reads the brush weight for window column t and row r. Starting from cursor, it steps 4
    // entries per column and 4 table rows of builtTableSize entries per window row.
    float weightAt(std::int32_t cursor, std::int32_t t, std::int32_t r) const {
        return mesh->brush->falloff[cursor + r * 4 * mesh->brush->builtTableSize + t * 4];
    }

    // An integer affine field that keeps every node inside the picture: dx = −i + j,
    // dy = −i − 2j + 20, so the source map is (3, 1; −1, 2) per node step.
    void fillAffine() {
        // The resulting node position is (4i + dx, 4j + dy) = (3i + j, 20 − i + 2j). For i in
        // 0..20 and j in 0..16 this spans x 0..76 and y 0..52, which lies inside 80 × 64.
        fillField(*mesh, [](int i, int j, float& dx, float& dy) {
            dx = static_cast<float>(j - i);
            dy = static_cast<float>(20 - i - 2 * j);
        });
    }

    ScriptedServices services;
    MeshPtr mesh;
};

TEST_F(Anchored, SampleTakesOffsetAndMapFromThePressedNode) {
    fillAffine();
    // Dividing by the node step gives u = 21/4 = 5.25 and v = 18.5/4 = 4.625, which floor to node
    // (5, 4). There dx = 4 − 5 = −1 and dy = 20 − 5 − 8 = 7.
    mesh->sampleAnchor(21.0, 18.5, 0.0);  // node (5, 4), press between nodes
    const AnchorFrame& a = mesh->anchor;
    EXPECT_EQ(a.ox, -1.0f);
    EXPECT_EQ(a.oy, 7.0f);
    EXPECT_EQ(a.jxx, 3.0f);  // ∂dx/∂i + 4
    EXPECT_EQ(a.jxy, 1.0f);
    EXPECT_EQ(a.jyx, -1.0f);
    EXPECT_EQ(a.jyy, 2.0f);  // ∂dy/∂j + 4
    EXPECT_EQ(a.u, 5.25);    // the exact press, unclamped
    EXPECT_EQ(a.v, 4.625);
}

TEST_F(Anchored, SampleAtTheGridEdgeClampsTheMissingNeighbour) {
    fillAffine();
    struct Case {
        double x, y;
        std::int32_t i, j;
        bool lastColumn, lastRow;
    };
    // Each case names the node the press must clamp to. x = 500 gives u = 125 and clamps to column
    // 20; x = 80 lands exactly on the last column; (−9, −3) clamps to node (0, 0), which still has
    // both neighbours.
    const Case cases[] = {
        {80.0, 20.0, 20, 5, true, false},  {500.0, 20.0, 20, 5, true, false},
        {20.0, 64.0, 5, 16, false, true},  {81.0, 70.0, 20, 16, true, true},
        {-9.0, -3.0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        mesh->sampleAnchor(c.x, c.y, 0.0);
        const AnchorFrame& a = mesh->anchor;
        EXPECT_EQ(a.ox, nodeOf(*mesh, c.i, c.j)[0]) << c.x << "," << c.y;
        // With no right neighbour the column difference is zero, so jxx falls back to the bare 4
        // and jyx to 0. The same holds for jyy and jxy in the last row.
        EXPECT_EQ(a.jxx, c.lastColumn ? 4.0f : 3.0f) << c.x << "," << c.y;
        EXPECT_EQ(a.jyx, c.lastColumn ? 0.0f : -1.0f) << c.x << "," << c.y;
        EXPECT_EQ(a.jyy, c.lastRow ? 4.0f : 2.0f) << c.x << "," << c.y;
        EXPECT_EQ(a.jxy, c.lastRow ? 0.0f : 1.0f) << c.x << "," << c.y;
        // The node index is clamped but u is not: x = 500 still stores 125.
        EXPECT_EQ(a.u, c.x * 0.25);
    }
}

struct Variant {
    AnchorProjection projection;
    bool alt;
};
const Variant kVariants[] = {
    {AnchorProjection::None, false},     {AnchorProjection::None, true},
    {AnchorProjection::Displace, false}, {AnchorProjection::Displace, true},
    {AnchorProjection::Amplitwist, false}, {AnchorProjection::Amplitwist, true},
};

// On an all-zero field the sampled anchor has zero offset and map 4·I, so every target is a node's
// rest value. No variant and no strength may then move anything.
TEST_F(Anchored, EveryVariantLeavesAZeroMeshAtRest) {
    for (const Variant v : kVariants)
        for (const float s : {0.5f, 1.0f}) {
            mesh->clearGrid();
            // The kernel can write a projected map back into the anchor, so the frame is reset for
            // each variant and a previous variant's result cannot carry over.
            mesh->anchor = AnchorFrame{};
            mesh->sampleAnchor(41.0, 30.0, 0.0);
            const Rect window{4, 3, 10, 9};
            mesh->anchorKernel(cursorFor(*mesh, window, 9, 7), window, s, 1.0f, 1.0f,
                               v.projection, v.alt);
            // Each node stores two floats, dx and dy, so the grid holds 2 × width × height
            // entries.
            for (int e = 0; e < 2 * mesh->gridWidth * mesh->gridHeight; ++e)
                ASSERT_EQ(mesh->grid[e], 0.0f) << static_cast<int>(v.projection) << v.alt;
        }
}

TEST_F(Anchored, AffineKeepsTheFieldItWasSampledFromOnANode) {
    fillAffine();
    const std::vector<float> before = gridCopy(*mesh);
    // Sampling exactly on node (5, 4) gives a zero press offset. The affine field then matches the
    // anchor's map everywhere, so each target equals the node's current value.
    mesh->sampleAnchor(20.0, 16.0, 0.0);  // node (5, 4) exactly
    const Rect window{2, 1, 10, 10};
    mesh->anchorKernel(cursorFor(*mesh, window, 6, 5), window, 0.6f, 0.0f, 0.0f,
                       AnchorProjection::None, false);
    // The comparison is bitwise, so even a rounding change in an untouched node would fail it.
    EXPECT_TRUE(sameBits(before, gridCopy(*mesh)));
}

// With s ≥ 0.99 every node with m > 0 and w > 0 jumps to its target; a press a quarter node
// right and half a node down of node (5, 4) shifts every target by −(map − 4·I)·(0.25, 0.5).
TEST_F(Anchored, FullStrengthJumpsToTheShiftedTargets) {
    fillAffine();
    // Node (6, 5), which the cursor is built around, gets mask 0 and must stay put even though its
    // weight is positive.
    setNodeMask(*mesh, 6, 5, 0);
    setNodeMask(*mesh, 7, 5, 1);  // no threshold: any freedom is enough
    const std::vector<float> before = gridCopy(*mesh);
    mesh->sampleAnchor(21.0, 18.0, 0.0);
    const Rect window{2, 1, 10, 10};
    const std::int32_t cursor = cursorFor(*mesh, window, 6, 5);
    mesh->anchorKernel(cursor, window, 0.995f, 0.0f, 0.0f, AnchorProjection::None, false);

    // With map (3, 1; −1, 2) the shifts are −(−0.25 + 0.5) = −0.25 and −(−0.25 − 1) = 1.25. Both
    // are exact in float, so exact equality can be checked.
    const float shiftX = -(-1.0f * 0.25f + 1.0f * 0.5f);   // jxx − 4 = −1, jxy = 1
    const float shiftY = -(-1.0f * 0.25f + -2.0f * 0.5f);  // jyx = −1, jyy − 4 = −2
    for (int r = 0; r < window.height; ++r)
        for (int t = 0; t < window.width; ++t) {
            const int i = window.x + t;
            const int j = window.y + r;
            const float* old = &before[2 * (j * mesh->gridWidth + i)];
            const float* u = nodeOf(*mesh, i, j);
            // A node moves only when it has both a positive mask and a positive brush weight; all
            // other nodes must keep their old values.
            const bool moves = mesh->nodeMask(i, j) > 0 && weightAt(cursor, t, r) > 0.0f;
            EXPECT_EQ(u[0], moves ? old[0] + shiftX : old[0]) << i << "," << j;
            EXPECT_EQ(u[1], moves ? old[1] + shiftY : old[1]) << i << "," << j;
        }
}

TEST_F(Anchored, DisplacePullsTowardsTheAnchorNodesDisplacement) {
    fillAffine();
    mesh->sampleAnchor(20.0, 16.0, 0.0);
    // The affine field gives node (5, 4) the offset ox = −1, oy = 7.
    const float ox = nodeOf(*mesh, 5, 4)[0];
    const float oy = nodeOf(*mesh, 5, 4)[1];
    const Rect window{2, 1, 10, 10};
    const std::int32_t cursor = cursorFor(*mesh, window, 6, 5);
    // Below full strength a node moves towards the offset and stops short of it.
    const float startX = nodeOf(*mesh, 8, 6)[0];
    mesh->anchorKernel(cursor, window, 0.5f, 0.0f, 0.0f, AnchorProjection::Displace, false);
    const float afterX = nodeOf(*mesh, 8, 6)[0];
    EXPECT_LT(std::fabs(afterX - ox), std::fabs(startX - ox));
    EXPECT_GT(std::fabs(afterX - ox), 0.0f);
    // The projection was written back into the anchor.
    EXPECT_EQ(mesh->anchor.jxx, 4.0f);
    EXPECT_EQ(mesh->anchor.jyy, 4.0f);
    EXPECT_EQ(mesh->anchor.jxy, 0.0f);

    mesh->anchorKernel(cursor, window, 1.0f, 0.0f, 0.0f, AnchorProjection::Displace, false);
    for (int r = 0; r < window.height; ++r)
        for (int t = 0; t < window.width; ++t)
            if (weightAt(cursor, t, r) > 0.0f) {
                EXPECT_EQ(nodeOf(*mesh, window.x + t, window.y + r)[0], ox);
                EXPECT_EQ(nodeOf(*mesh, window.x + t, window.y + r)[1], oy);
            }
}

TEST_F(Anchored, AltSamplesTheWindowCentre) {
    struct Case {
        Rect window;
        std::int32_t centreX, centreY;
    };
    // In these cases the centre is (X0 + (W + 1)/2, Y0 + (H + 1)/2) with integer division. For
    // example, {3, 2, 5, 5} gives (3 + 3, 2 + 3) = (6, 5).
    const Case cases[] = {
        {{3, 2, 5, 5}, 6, 5},  // width 5 takes column X0 + 3
        {{3, 2, 4, 6}, 5, 5},
        {{3, 2, 1, 1}, 4, 3},  // one node: the centre is its right and lower neighbour
    };
    for (const Case& c : cases) {
        fillAffine();
        mesh->anchor = AnchorFrame{};
        // No sampleAnchor call precedes this; with alt set, the kernel samples the anchor itself
        // at the window centre.
        mesh->anchorKernel(cursorFor(*mesh, c.window, c.centreX, c.centreY), c.window, 0.5f,
                           0.0f, 0.0f, AnchorProjection::None, true);
        EXPECT_EQ(mesh->anchor.u, c.centreX);
        EXPECT_EQ(mesh->anchor.v, c.centreY);
        // The affine field's own map, sampled there.
        EXPECT_EQ(mesh->anchor.jxx, 3.0f);
        EXPECT_EQ(mesh->anchor.jyy, 2.0f);
        EXPECT_EQ(mesh->anchor.ox, nodeOf(*mesh, c.centreX, c.centreY)[0]);
    }
}

TEST_F(Anchored, AltCentreInTheLastColumnClampsItsNeighbour) {
    fillAffine();
    // The single-node window at (19, 15) has its centre at (20, 16), which has neither a right nor
    // a lower neighbour.
    const Rect window{19, 15, 1, 1};  // centre (20, 16): the grid's last column and row
    mesh->anchorKernel(cursorFor(*mesh, window, 20, 16), window, 0.5f, 0.0f, 0.0f,
                       AnchorProjection::None, true);
    // Both differences are zero there, so the sampled map falls back to 4·I.
    EXPECT_EQ(mesh->anchor.jxx, 4.0f);
    EXPECT_EQ(mesh->anchor.jyx, 0.0f);
    EXPECT_EQ(mesh->anchor.jxy, 0.0f);
    EXPECT_EQ(mesh->anchor.jyy, 4.0f);
}

TEST_F(Anchored, AltWithAnEmptyWindowSamplesNothing) {
    fillAffine();
    mesh->sampleAnchor(20.0, 16.0, 0.0);
    const AnchorFrame before = mesh->anchor;
    const std::vector<float> grid = gridCopy(*mesh);
    // One window has zero width and the other negative height; both count as empty.
    for (const Rect window : {Rect{3, 3, 0, 4}, Rect{3, 3, 4, -1}}) {
        mesh->anchorKernel(0, window, 1.0f, 0.0f, 0.0f, AnchorProjection::Displace, true);
        // The anchor is compared byte for byte, so no field, including u and v, may be rewritten
        // by an empty window.
        EXPECT_EQ(std::memcmp(&before, &mesh->anchor, sizeof before), 0);
        EXPECT_TRUE(sameBits(grid, gridCopy(*mesh)));
    }
}

// Before any sample the anchor is the identity frame, so a stroke begun without sampling
// (Shift held) pulls every node towards rest.
TEST_F(Anchored, UnsampledAnchorIsTheIdentityFrame) {
    const AnchorFrame& a = mesh->anchor;
    EXPECT_EQ(a.ox, 0.0f);
    EXPECT_EQ(a.oy, 0.0f);
    EXPECT_EQ(a.jxx, 4.0f);
    EXPECT_EQ(a.jxy, 0.0f);
    EXPECT_EQ(a.jyx, 0.0f);
    EXPECT_EQ(a.jyy, 4.0f);
    EXPECT_EQ(a.u, 0.0);
    EXPECT_EQ(a.v, 0.0);

    fillAffine();
    const Rect window{2, 1, 10, 10};
    const std::int32_t cursor = cursorFor(*mesh, window, 6, 5);
    // The identity frame makes each target zero displacement, so at strength 1 every weighted node
    // ends at rest.
    mesh->anchorKernel(cursor, window, 1.0f, 0.0f, 0.0f, AnchorProjection::None, false);
    for (int r = 0; r < window.height; ++r)
        for (int t = 0; t < window.width; ++t)
            if (weightAt(cursor, t, r) > 0.0f) {
                EXPECT_EQ(nodeOf(*mesh, window.x + t, window.y + r)[0], 0.0f);
                EXPECT_EQ(nodeOf(*mesh, window.x + t, window.y + r)[1], 0.0f);
            }
}

}  // namespace
}  // namespace smudra::testing
