// The mesh driven as the dialog drives it (snapshot, press, moves, timer ticks) on pictures
// whose width and height are or are not multiples of 4: the nodes along the right and bottom
// edges stay where the user put them, the reconstruction brush restores them, and frozen
// nodes keep still under bloat and pucker.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MeshTestSupport.h"
#include "mesh/StrokeStep.h"

namespace smudra::meshtest {
namespace {

struct Picture {
    std::int32_t width, height;
};
// 400 × 300 and 64 × 48 put the last column and row one pixel beyond the picture.
constexpr Picture kPictures[] = {{400, 300}, {402, 302}, {401, 299}, {64, 48}};

std::string nameOf(const Picture& p) {
    return std::to_string(p.width) + "x" + std::to_string(p.height);
}
void PrintTo(const Picture& p, std::ostream* out) { *out << nameOf(p); }

// One stroke: the undo snapshot, the press, then each move followed by a timer tick at the
// pointer, and `restTicks` more ticks at the end.
void stroke(Mesh& mesh, std::int32_t mode, std::initializer_list<StrokePoint> path,
            int restTicks = 2) {
    mesh.mode = mode;
    mesh.beginStroke();
    StrokePoint last = *path.begin();
    strokeStep(mesh, last, last);
    for (auto p = path.begin() + 1; p != path.end(); ++p) {
        strokeStep(mesh, last, *p);
        strokeStep(mesh, last, *p);
    }
    const StrokePoint pointer = *(path.end() - 1);
    for (int tick = 0; tick < restTicks; ++tick) strokeStep(mesh, last, pointer);
}

bool allAtRest(const Mesh& mesh) {
    for (float v : gridCopy(mesh))
        if (v != 0.0f) return false;
    return true;
}

// The largest displacement component of the grid's last column and of its last row.
float largestOnEdges(Mesh& mesh) {
    float largest = 0.0f;
    for (std::int32_t j = 0; j < mesh.gridHeight; ++j)
        for (int k = 0; k < 2; ++k)
            largest = std::max(largest, std::fabs(node(mesh, mesh.gridWidth - 1, j)[k]));
    for (std::int32_t i = 0; i < mesh.gridWidth; ++i)
        for (int k = 0; k < 2; ++k)
            largest = std::max(largest, std::fabs(node(mesh, i, mesh.gridHeight - 1)[k]));
    return largest;
}

// A small warp in the centre, then 20 passes of each whole-mesh method. The guard runs over
// the whole grid after every pass but revert's, so a bound that pulled the last column or row
// inward would move them by a pixel each time. Nodes the method never visits (its margin, the
// last column and row among them) stay exactly at rest, and nodes far from the warp move by
// less than a quarter pixel. The loose method's 4-harmonic relaxation carries about 0.4 px of
// this warp across its whole interior, on every picture size alike, so for it only the first
// check applies. One picture size per test: together they are among the slowest checks in the
// sanitizer build (twenty whole-grid passes of five methods, unoptimised).
class PictureEdgePassesTest : public ::testing::TestWithParam<Picture> {};

TEST_P(PictureEdgePassesTest, WholeMeshPassesLeaveNodesFarFromTheWarpAtRest) {
    const Picture& picture = GetParam();
    struct Method {
        std::int32_t code;
        std::int32_t margin;  // outer columns and rows the method never visits
        bool farStaysStill;
    };
    const Method methods[] = {{ReconstructionCode::Revert, 0, true},
                              {ReconstructionCode::Rigid, 1, true},
                              {ReconstructionCode::Stiff, 1, true},
                              {ReconstructionCode::Smooth, 2, true},
                              {ReconstructionCode::Loose, 4, false}};
    for (const Method& method : methods) {
        const std::string what = nameOf(picture) + " method " + std::to_string(method.code);
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, picture.width, picture.height, 10, 100);
        const double cx = picture.width / 2;
        const double cy = picture.height / 2;
        stroke(*mesh, DabMode::Warp, {{cx, cy, 0}, {cx + 3, cy + 1, 0}, {cx + 6, cy + 2, 0}});
        ASSERT_EQ(mesh->warped, 1);
        const std::vector<float> warped = gridCopy(*mesh);
        mesh->beginStroke();
        for (int pass = 0; pass < 20; ++pass) mesh->reconstructPass(method.code);

        // Beyond this distance from the warp the relaxation leaves far less than 0.25 px.
        const double far = std::min(100.0, std::min(picture.width, picture.height) / 3.0);
        const std::int32_t m = method.margin;
        int moved = 0;
        float worst = 0.0f;
        for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
            for (std::int32_t i = 0; i < mesh->gridWidth; ++i) {
                const float* n = node(*mesh, i, j);
                const std::size_t k = 2 * static_cast<std::size_t>(j * mesh->gridWidth + i);
                const bool unvisited = i < m || j < m || i >= mesh->gridWidth - m ||
                                       j >= mesh->gridHeight - m;
                if (unvisited && warped[k] == 0.0f && warped[k + 1] == 0.0f) {
                    EXPECT_EQ(n[0], 0.0f) << what << " node " << i << "," << j;
                    EXPECT_EQ(n[1], 0.0f) << what << " node " << i << "," << j;
                }
                if (std::hypot(4.0 * i - (cx + 3), 4.0 * j - (cy + 1)) <= far) continue;
                const float size = std::max(std::fabs(n[0]), std::fabs(n[1]));
                if (size > 0.25f) ++moved;
                worst = std::max(worst, size);
            }
        if (method.farStaysStill) {
            EXPECT_EQ(moved, 0) << what << ": largest " << worst;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureEdgePassesTest, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<Picture>& info) { return nameOf(info.param); });

// A freeze stroke along the right edge and one along the bottom edge change only the mask:
// every displacement stays 0 and `warped` clear, also after undo and redo.
TEST(PictureEdgeTest, FreezeStrokesAtTheEdgesLeaveTheGridAtRest) {
    for (const Picture& picture : kPictures) {
        ScriptedServices services;
        MeshPtr mesh = makeMesh(services, picture.width, picture.height, 40, 100);
        const double right = picture.width - 2;
        const double bottom = picture.height - 2;
        stroke(*mesh, DabMode::Freeze, {{right, 4, 0}, {right, bottom / 2, 0}, {right, bottom, 0}});
        stroke(*mesh, DabMode::Freeze, {{right, bottom, 0}, {right / 2, bottom, 0}, {2, bottom, 0}});
        ASSERT_LT(mesh->freezeMask->at(picture.width - 1, picture.height - 1), 128) << nameOf(picture);
        EXPECT_TRUE(allAtRest(*mesh)) << nameOf(picture) << ": edge moved by " << largestOnEdges(*mesh);
        EXPECT_EQ(mesh->warped, 0) << nameOf(picture);
        mesh->swapUndo();  // undo
        mesh->swapUndo();  // redo
        EXPECT_TRUE(allAtRest(*mesh)) << nameOf(picture) << " after undo and redo";
        EXPECT_EQ(mesh->warped, 0) << nameOf(picture) << " after undo and redo";
    }
}

// A warp that drags content into the right (bottom) edge, then a full-pressure revert brush
// along the same path with a larger footprint: the whole grid, its last column and row
// included, is back at rest.
TEST(PictureEdgeTest, FullRevertBrushRestoresAWarpedEdge) {
    enum class Edge { Right, Bottom };
    for (const Picture& picture : kPictures)
        for (Edge edge : {Edge::Right, Edge::Bottom}) {
            const std::string what =
                nameOf(picture) + (edge == Edge::Right ? " right edge" : " bottom edge");
            ScriptedServices services;
            services.methodIndex = 0;  // "Återställ"
            MeshPtr mesh = makeMesh(services, picture.width, picture.height, 30, 100);
            const double w = picture.width;
            const double h = picture.height;
            const auto along = [&](double t) {
                return edge == Edge::Right ? StrokePoint{w - 12, h * t, 0}
                                           : StrokePoint{w * t, h - 12, 0};
            };
            const auto into = [&](double t) {
                return edge == Edge::Right ? StrokePoint{w - 1, h * t, 0}
                                           : StrokePoint{w * t, h - 1, 0};
            };
            // Pushes towards the edge at three places along it.
            for (double t : {0.3, 0.5, 0.7}) {
                StrokePoint start = along(t);
                StrokePoint end = into(t);
                stroke(*mesh, DabMode::Warp, {start, end}, 0);
            }
            ASSERT_GT(largestOnEdges(*mesh), 1.0f) << what << ": the warp reached the edge";

            mesh->brush->setSize(120);
            for (double t : {0.3, 0.5, 0.7}) stroke(*mesh, DabMode::Reconstruct, {into(t)});
            EXPECT_EQ(largestOnEdges(*mesh), 0.0f) << what;
            EXPECT_TRUE(allAtRest(*mesh)) << what;
        }
}

// The edge nodes follow only where the brush touches their inner neighbour and they are free.
TEST(PictureEdgeTest, EdgeNodesFollowTheRevertBrushOnlyWhereFreeAndTouched) {
    ScriptedServices services;
    services.methodIndex = 0;
    MeshPtr mesh = makeMesh(services, 402, 302, 30, 100);  // 101 × 76 nodes
    const std::int32_t last = mesh->gridWidth - 1;
    for (std::int32_t j = 0; j < mesh->gridHeight; ++j) node(*mesh, last, j)[0] = -20.0f;
    mesh->freezeMask->row(4 * 40)[400] = 0;  // node (100, 40) frozen: keeps its displacement
    mesh->freezeMask->allFree = 0;
    stroke(*mesh, DabMode::Reconstruct, {{398, 150, 0}}, 0);
    const std::int32_t r = mesh->brush->radius();
    for (std::int32_t j = 0; j < mesh->gridHeight; ++j) {
        const bool touched = std::abs(4 * j - 150) < r - 4;
        const bool outside = std::abs(4 * j - 150) > r + 4;
        const float dx = node(*mesh, last, j)[0];
        if (j == 40) {
            EXPECT_EQ(dx, -20.0f) << "frozen node " << j;
        } else if (touched) {
            EXPECT_EQ(dx, 0.0f) << "node " << j;
        } else if (outside) {
            EXPECT_EQ(dx, -20.0f) << "node " << j;
        }
    }
}

// Each node on the grid's four edges with its displacement's distance from rest.
struct EdgeNode {
    std::int32_t i, j;
    double distance;
};
std::vector<EdgeNode> edgeNodes(Mesh& mesh) {
    std::vector<EdgeNode> nodes;
    for (std::int32_t j = 0; j < mesh.gridHeight; ++j)
        for (std::int32_t i = 0; i < mesh.gridWidth; ++i) {
            if (i != 0 && j != 0 && i != mesh.gridWidth - 1 && j != mesh.gridHeight - 1) continue;
            const float* n = node(mesh, i, j);
            nodes.push_back({i, j, std::hypot(static_cast<double>(n[0]), static_cast<double>(n[1]))});
        }
    return nodes;
}
double farthestEdgeNode(Mesh& mesh) {
    double farthest = 0.0;
    for (const EdgeNode& n : edgeNodes(mesh)) farthest = std::max(farthest, n.distance);
    return farthest;
}

enum class Side { Left, Top, Right, Bottom };
constexpr Side kSides[] = {Side::Left, Side::Top, Side::Right, Side::Bottom};
const char* nameOf(Side side) {
    switch (side) {
        case Side::Left: return "left";
        case Side::Top: return "top";
        case Side::Right: return "right";
        case Side::Bottom: return "bottom";
    }
    return "?";
}

// A point `inset` pixels inside the given edge of the picture, `along` of the way along it.
StrokePoint besideEdge(const Picture& picture, Side side, double inset, double along) {
    const double w = picture.width;
    const double h = picture.height;
    switch (side) {
        case Side::Left: return {inset, h * along, 0};
        case Side::Top: return {w * along, inset, 0};
        case Side::Right: return {w - inset, h * along, 0};
        case Side::Bottom: return {w * along, h - inset, 0};
    }
    return {};
}

// One reconstruction stroke as the tool plays it (anchor sampled at the press), checking after
// every single dab that no node on the grid's edges has moved further from rest.
void reconstructStrokeKeepingEdges(Mesh& mesh, const std::vector<StrokePoint>& path,
                                   const std::string& what) {
    mesh.mode = DabMode::Reconstruct;
    mesh.beginStroke();
    StrokePoint last = path.front();
    mesh.sampleAnchor(last.x, last.y, last.z);
    int dabs = 0;
    const auto checkedDab = [&](std::int32_t x, std::int32_t y, float vx, float vy) {
        if (::testing::Test::HasFatalFailure()) return;
        const std::vector<EdgeNode> before = edgeNodes(mesh);
        mesh.dabAt(x, y, vx, vy);
        const std::vector<EdgeNode> after = edgeNodes(mesh);
        ++dabs;
        for (std::size_t k = 0; k < before.size(); ++k)
            ASSERT_LE(after[k].distance, before[k].distance)
                << what << ": dab " << dabs << " node " << after[k].i << "," << after[k].j;
    };
    walkStroke(mesh.brush->radius(), last, last, checkedDab);
    for (const StrokePoint& p : path) {
        walkStroke(mesh.brush->radius(), last, p, checkedDab);
        walkStroke(mesh.brush->radius(), last, p, checkedDab);  // timer tick
    }
}

// A bloat or a warp beside each edge, then a half-pressure stroke of every reconstruction
// method over it: no dab takes a node on any edge further from rest (beside a bloat at the right
// edge the last column rests while the next column is displaced, and must not take over that
// displacement as it shrinks). Repeated revert dabs still bring a warped or bloated edge to rest.
TEST(PictureEdgeTest, ReconstructionDabsNeverMoveEdgeNodesAwayFromRest) {
    constexpr std::int32_t kMethods = 8;
    for (const Picture& picture : {Picture{120, 100}, Picture{122, 99}})
        for (Side side : kSides)
            for (std::int32_t distortion : {DabMode::Bloat, DabMode::Warp})
                for (std::int32_t method = 0; method < kMethods; ++method) {
                    const std::string what = nameOf(picture) + " " + nameOf(side) + " edge, " +
                                             (distortion == DabMode::Bloat ? "bloat" : "warp") +
                                             ", method " + std::to_string(method);
                    ScriptedServices services;
                    services.methodIndex = method;
                    MeshPtr mesh = makeMesh(services, picture.width, picture.height, 30, 100);
                    const StrokePoint centre = besideEdge(picture, side, 6, 0.5);
                    if (distortion == DabMode::Bloat)
                        stroke(*mesh, DabMode::Bloat, {centre}, 4);
                    else
                        stroke(*mesh, DabMode::Warp,
                               {besideEdge(picture, side, 20, 0.5), besideEdge(picture, side, 1, 0.5)},
                               0);
                    ASSERT_EQ(mesh->warped, 1) << what;
                    if (distortion == DabMode::Warp) {
                        ASSERT_GT(farthestEdgeNode(*mesh), 1.0) << what << ": the warp reached the edge";
                    }

                    // A diagonal path, so that the rigid method sweeps as well.
                    mesh->brush->setPressure(50);
                    reconstructStrokeKeepingEdges(*mesh, {centre, besideEdge(picture, side, 9, 0.53)},
                                                  what);
                    if (HasFatalFailure()) return;
                    if (method != 0) continue;

                    // Rest within the renderer's 1/256 pixel step; a half-pressure revert
                    // shrinks a displacement geometrically and never reaches zero exactly.
                    mesh->brush->setSize(80);
                    reconstructStrokeKeepingEdges(*mesh, std::vector<StrokePoint>(30, centre),
                                                  what + ", repeated");
                    if (HasFatalFailure()) return;
                    EXPECT_LT(farthestEdgeNode(*mesh), 1.0 / 256.0) << what;
                }
}

// A bloat stroke over a warped disc that is frozen in its middle moves no fully frozen node;
// a pucker stroke neither.
TEST(PictureEdgeTest, BloatAndPuckerMoveNoFullyFrozenNode) {
    for (const Picture& picture : kPictures)
        for (std::int32_t mode : {DabMode::Bloat, DabMode::Pucker}) {
            const std::string what = nameOf(picture) + (mode == DabMode::Bloat ? " bloat" : " pucker");
            ScriptedServices services;
            MeshPtr mesh = makeMesh(services, picture.width, picture.height, 30, 100);
            const double cx = picture.width / 2;
            const double cy = picture.height / 2;
            stroke(*mesh, DabMode::TwirlClockwise, {{cx, cy, 0}}, 6);
            stroke(*mesh, DabMode::Warp, {{cx - 10, cy, 0}, {cx + 10, cy + 6, 0}});
            mesh->brush->setSize(14);
            stroke(*mesh, DabMode::Freeze, {{cx, cy, 0}}, 2);
            const std::vector<float> before = gridCopy(*mesh);

            mesh->brush->setSize(60);
            stroke(*mesh, mode, {{cx, cy, 0}, {cx + 2, cy + 1, 0}}, 4);
            const std::vector<float> after = gridCopy(*mesh);
            int frozen = 0;
            bool othersMoved = false;
            for (std::int32_t j = 0; j < mesh->gridHeight; ++j)
                for (std::int32_t i = 0; i < mesh->gridWidth; ++i) {
                    const std::size_t k = 2 * static_cast<std::size_t>(j * mesh->gridWidth + i);
                    const bool moved = after[k] != before[k] || after[k + 1] != before[k + 1];
                    if (mesh->nodeMask(i, j) != 0) {
                        othersMoved = othersMoved || moved;
                        continue;
                    }
                    ++frozen;
                    EXPECT_FALSE(moved) << what << " frozen node " << i << "," << j;
                }
            EXPECT_GT(frozen, 4) << what;
            EXPECT_TRUE(othersMoved) << what;
        }
}

}  // namespace
}  // namespace smudra::meshtest
