// The full-resolution apply against the in-memory host: tile walk, exact copies, the untiled
// reference, the filtered path, abort and failure rules, and the corner geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "FakeHost.h"
#include "core/ErrData.h"
#include "imaging/ApplyRun.h"
#include "imaging/CellGeometry.h"
#include "imaging/Resample.h"
#include "imaging/TileBuffer.h"
#include "imaging/VectorTargets.h"

namespace smudra {
namespace {

std::uint8_t texture(int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 13 + (x * y) / 5) & 255); }
std::uint8_t otherTexture(int x, int y) { return static_cast<std::uint8_t>((x * 3 + y * 29) & 255); }

// "" when the planes agree, else where they first differ.
std::string firstDifference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected, int width) {
    if (actual.size() != expected.size()) return "sizes differ";
    for (std::size_t k = 0; k < actual.size(); ++k)
        if (actual[k] != expected[k])
            return "at " + std::to_string(k % width) + "," + std::to_string(k / width) + ": " +
                   std::to_string(actual[k]) + " instead of " + std::to_string(expected[k]);
    return "";
}

// A grid over a w × h image at scale 1 (reduced proxy of the same size).
struct Grid {
    Grid(int imageWidth, int imageHeight)
        : width(imageWidth / 4 + 2), height(imageHeight / 4 + 2), nodes(static_cast<std::size_t>(width) * height * 2, 0.0f) {}
    float* node(int column, int row) { return &nodes[(static_cast<std::size_t>(row) * width + column) * 2]; }
    ApplyGrid view(int scale = 1, bool magnified = false) const {
        return ApplyGrid{nodes.data(), width, height, scale, magnified};
    }
    void fill(float dx, float dy) {
        for (std::size_t k = 0; k < nodes.size(); k += 2) {
            nodes[k] = dx;
            nodes[k + 1] = dy;
        }
    }
    // Rotates the source about (cx, cy) by up to `angle` radians, fading out at `radius`.
    void swirl(float cx, float cy, float radius, float angle) {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const float x = 4.0f * column - cx, y = 4.0f * row - cy;
                const float r = std::sqrt(x * x + y * y);
                if (r >= radius) continue;
                const float a = angle * (1.0f - r / radius) * (1.0f - r / radius);
                node(column, row)[0] = x * std::cos(a) - y * std::sin(a) - x;
                node(column, row)[1] = x * std::sin(a) + y * std::cos(a) - y;
            }
    }
    // Shows the source `factor` times larger around (cx, cy) out to `radius`, which shrinks it on
    // screen and sends its pixels through the filtered sample.
    void shrink(float cx, float cy, float radius, float factor) {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const float x = 4.0f * column - cx, y = 4.0f * row - cy;
                const float r = std::sqrt(x * x + y * y);
                const float k = r < radius / 2 ? factor - 1.0f : r < radius ? (factor - 1.0f) * (radius - r) / (radius / 2) : 0.0f;
                node(column, row)[0] = k * x;
                node(column, row)[1] = k * y;
            }
    }
    int width, height;
    std::vector<float> nodes;
};

class ApplyTest : public ::testing::Test {
protected:
    // These tests count the reads and writes of one thread's walk; the threads have their own
    // tests (ApplyThreadsTest).
    void SetUp() override { setApplyThreads(1); }
    void TearDown() override { setApplyThreads(0); }
    void makeDocument(int width, int height) {
        host.setDocument(width, height, kModeRGBColor);
        channel = host.addChannel(fake::Host::Composite, kChannelRed, texture);
    }
    void apply(const Grid& grid, int scale = 1, bool magnified = false) {
        applyGrid(host.record, grid.view(scale, magnified), resultCode);
    }
    // The apply without tiles: one window over the whole filter rectangle.
    std::vector<std::uint8_t> untiledReference(const fake::Plane& plane, const Grid& grid, int* filteredCells = nullptr) {
        const int width = plane.width(), height = plane.height();
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(width) * (height + 1) + 1, 0);
        std::copy(plane.original.begin(), plane.original.end(), buffer.begin());
        const SourceView whole{buffer.data(), 0, 0, width, Rect{0, 0, width, height}};
        std::vector<std::uint8_t> result = plane.original;
        for (int cellY = 0; cellY < height; cellY += 4)
            for (int cellX = 0; cellX < width; cellX += 4) {
                const CellCorners cell = cellCorners(grid.view(), cellX / 4, cellY / 4);
                if (!cell.displaced) continue;
                CellPlan plan;
                planCell(cell.corners, plan);
                if (filteredCells != nullptr && plan.filtered != 0) ++*filteredCells;
                std::uint8_t out[16];
                sampleCell(whole, plan, out);
                for (int i = 0; i < 4 && cellY + i < height; ++i)
                    for (int j = 0; j < 4 && cellX + j < width; ++j)
                        result[static_cast<std::size_t>(cellY + i) * width + cellX + j] = out[i * 4 + j];
            }
        return result;
    }

    fake::Host host;
    ChannelDesc* channel = nullptr;
    std::int16_t resultCode = 0;
};

// A tile no displaced cell reaches keeps the host's pixels without a read or a write; progress
// and the abort test still come after every tile, so a user sees the same bar and can still stop.
TEST_F(ApplyTest, UndisplacedGridReadsAndWritesNothingButCountsEveryTile) {
    makeDocument(300, 270);
    host.record.outRect = Rect16{1, 2, 3, 4};
    Grid grid(300, 270);
    apply(grid);
    EXPECT_EQ(resultCode, 0);
    EXPECT_EQ(host.plane(channel).pixels, host.plane(channel).original);
    EXPECT_EQ(host.reads, 0);
    EXPECT_EQ(host.writes, 0);
    const std::vector<std::pair<std::int32_t, std::int32_t>> progress = {
        {256 * 256, 300 * 270}, {300 * 256, 300 * 270}, {300 * 256 + 256 * 14, 300 * 270}, {300 * 270, 300 * 270}};
    EXPECT_EQ(host.progress, progress);
    EXPECT_EQ(host.abortTests, 4);
    EXPECT_EQ(host.record.outRect.bottom, 0);
    EXPECT_EQ(host.record.outRect.right, 0);
}

// Partial last tiles: only their valid part is written, and the walk covers everything once.
TEST_F(ApplyTest, PartialLastTilesWriteTheirValidPart) {
    makeDocument(300, 270);
    host.setFilterRect(10, 5, 290, 265);  // 280 × 260: tiles 256 + 24 wide, 256 + 4 high
    Grid grid(300, 270);
    grid.fill(1.0f, 0.0f);
    apply(grid);
    ASSERT_EQ(host.writeRects.size(), 4u);
    const Rect32 expected[4] = {{5, 10, 261, 266}, {5, 266, 261, 290}, {261, 10, 265, 266}, {261, 266, 265, 290}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(host.writeRects[k].top, expected[k].top) << k;
        EXPECT_EQ(host.writeRects[k].left, expected[k].left) << k;
        EXPECT_EQ(host.writeRects[k].bottom, expected[k].bottom) << k;
        EXPECT_EQ(host.writeRects[k].right, expected[k].right) << k;
    }
    std::vector<int> done;
    for (const auto& step : host.progress) done.push_back(step.first);
    EXPECT_EQ(done, (std::vector<int>{256 * 256, 256 * 256 + 24 * 256, 256 * 256 + 24 * 256 + 256 * 4, 280 * 260}));
    EXPECT_EQ(host.progress.back().second, 300 * 270);  // the channel's bounds without a selection
}

// Whole-pixel shifts copy the source exactly, repeating the filter rectangle's edge pixels.
TEST_F(ApplyTest, WholePixelShiftsCopyExactly) {
    struct Shift {
        float dx, dy;
    };
    for (const Shift& shift : {Shift{3, -2}, Shift{-7, 5}, Shift{0, 300}, Shift{-1, 0}}) {
        host.reset();
        makeDocument(300, 270);
        Grid grid(300, 270);
        grid.fill(shift.dx, shift.dy);
        apply(grid);
        std::vector<std::uint8_t> expected;
        for (int y = 0; y < 270; ++y)
            for (int x = 0; x < 300; ++x)
                expected.push_back(texture(std::clamp(x + static_cast<int>(shift.dx), 0, 299),
                                           std::clamp(y + static_cast<int>(shift.dy), 0, 269)));
        EXPECT_EQ(firstDifference(host.plane(channel).pixels, expected, 300), "") << "shift " << shift.dx << "," << shift.dy;
    }
}

// Tiling is invisible: the apply equals one warp over the whole filter rectangle, for a swirl
// (bilinear samples) and for a shrinking field (filtered samples).
TEST_F(ApplyTest, TiledApplyEqualsTheUntiledReference) {
    struct Field {
        const char* name;
        void (*make)(Grid&);
        bool expectFiltered;
    };
    const Field fields[] = {
        {"swirl", [](Grid& g) { g.swirl(300, 260, 200, 0.5f); }, false},
        {"shrink", [](Grid& g) { g.shrink(290, 250, 120, 2.8f); }, true},
    };
    for (const Field& field : fields) {
        host.reset();
        makeDocument(600, 520);
        Grid grid(600, 520);
        field.make(grid);
        int filteredCells = 0;
        const std::vector<std::uint8_t> expected = untiledReference(host.plane(channel), grid, &filteredCells);
        apply(grid);
        EXPECT_EQ(filteredCells > 0, field.expectFiltered) << field.name;
        const fake::Plane& plane = host.plane(channel);
        int moved = 0;
        for (std::size_t k = 0; k < expected.size(); ++k) moved += plane.original[k] != expected[k] ? 1 : 0;
        EXPECT_GT(moved, 10000) << field.name;
        EXPECT_EQ(firstDifference(plane.pixels, expected, 600), "") << field.name;
    }
}

// One warp of the filter rectangle without tiles, from the plain per-cell code: one window over
// the whole plane whose valid rectangle is the filter rectangle.
std::vector<std::uint8_t> referenceApply(const fake::Plane& plane, const ApplyGrid& grid, const Rect& filter) {
    const int width = plane.width(), height = plane.height();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(width) * (height + 1) + 1, 0);
    std::copy(plane.original.begin(), plane.original.end(), buffer.begin());
    const SourceView whole{buffer.data(), 0, 0, width, filter};
    std::vector<std::uint8_t> result = plane.original;
    for (int cellY = filter.y; cellY < filter.bottom(); cellY += 4)
        for (int cellX = filter.x; cellX < filter.right(); cellX += 4) {
            const CellCorners cell = cellCorners(grid, (cellX - filter.x) / 4, (cellY - filter.y) / 4);
            if (!cell.displaced) continue;
            Point corners[4];
            for (int k = 0; k < 4; ++k)
                corners[k] = Point{cell.corners[k].x + static_cast<float>(filter.x), cell.corners[k].y + static_cast<float>(filter.y)};
            CellPlan plan;
            planCell(corners, plan);
            std::uint8_t out[16];
            sampleCell(whole, plan, out);
            for (int i = 0; i < 4 && cellY + i < filter.bottom(); ++i)
                for (int j = 0; j < 4 && cellX + j < filter.right(); ++j)
                    result[static_cast<std::size_t>(cellY + i) * width + cellX + j] = out[i * 4 + j];
        }
    return result;
}

std::uint8_t brightTexture(int x, int y) { return static_cast<std::uint8_t>(225 + ((x * 7 + y * 3) % 31)); }
std::uint8_t hardEdges(int x, int y) { return ((x / 3 + y / 5) & 1) != 0 ? 255 : static_cast<std::uint8_t>((x * y) & 31); }

// Fields that reach every sampling case: near-rigid rotation (footprints about √2), shrinking by
// every size class (15 × 15 taps over bright pixels, where the float sum rounds), folds and
// jitter, pixels pulled from beyond the filter rectangle (the clamps), proxies that are reduced
// and magnified, a filter rectangle that starts off the document's origin and ends in partial
// tiles and cells, and filter rectangles wider or taller than the source window, where a tile
// reads more than the window holds and cells find pixels missing.
struct LevelField {
    const char* name;
    std::uint8_t (*texture)(int, int);
    int scale;
    bool magnified;
    void (*make)(Grid&);
    int documentWidth = 600;
    int documentHeight = 520;
    Rect filter{37, 23, 534, 474};
};
const LevelField kLevelFields[] = {
    {"swirl", texture, 1, false, [](Grid& g) { g.swirl(300, 260, 230, 0.9f); }},
    {"shrink", hardEdges, 1, false, [](Grid& g) { g.shrink(290, 250, 160, 2.8f); }},
    {"strong shrink, bright", brightTexture, 1, false, [](Grid& g) { g.shrink(280, 240, 200, 5.0f); }},
    {"jitter", hardEdges, 1, false,
     [](Grid& g) {
         std::uint32_t seed = 99;
         for (float& v : g.nodes) {
             seed = seed * 1664525u + 1013904223u;
             v = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 9.0f;
         }
     }},
    {"pulled past the edges", texture, 1, false, [](Grid& g) { g.fill(-45.25f, 37.5f); }},
    // The other two edges, each half moved along one axis only: nodes displaced in y alone
    // (x alone) must still count as displaced.
    {"pulled past the other edges, one axis each", texture, 1, false,
     [](Grid& g) {
         for (int row = 0; row < g.height; ++row)
             for (int column = 0; column < g.width; ++column) {
                 const bool left = 4 * column < 267;  // the filter rectangle's left half
                 g.node(column, row)[0] = left ? 0.0f : 45.25f;
                 g.node(column, row)[1] = left ? -37.5f : 0.0f;
             }
     }},
    {"reduced proxy", hardEdges, 3, false, [](Grid& g) { g.swirl(40, 40, 40, 1.2f); }},
    {"magnified proxy", texture, 2, true, [](Grid& g) { g.shrink(500, 460, 300, 3.0f); }},
    // Shrunk 4.5 times along the long side: a tile reads about 1150 pixels.
    {"wider than the source window", hardEdges, 1, false,
     [](Grid& g) {
         for (int row = 0; row < g.height; ++row)
             for (int column = 0; column < g.width; ++column) g.node(column, row)[0] = 3.5f * (4.0f * column - 545.0f);
     },
     1100, 300, Rect{5, 3, 1090, 290}},
    {"taller than the source window", hardEdges, 1, false,
     [](Grid& g) {
         for (int row = 0; row < g.height; ++row)
             for (int column = 0; column < g.width; ++column) g.node(column, row)[1] = 3.5f * (4.0f * row - 545.0f);
     },
     300, 1100, Rect{3, 5, 290, 1090}},
};

// Test listings name the field rather than dumping its bytes.
void PrintTo(const LevelField& field, std::ostream* out) { *out << field.name; }

// One field and instruction set per test, so ctest spreads them over the cores: together they
// are the slowest check in the sanitizer build (the plain per-cell reference and every target,
// unoptimised).
class ApplyLevelTest : public ApplyTest,
                       public ::testing::WithParamInterface<std::tuple<LevelField, VectorTarget>> {};

// Every instruction set the processor offers, and the portable loops, give the bytes of the
// plain per-cell code; one the processor lacks is skipped by name.
TEST_P(ApplyLevelTest, EveryInstructionSetGivesThePlainBytes) {
    const LevelField& field = std::get<0>(GetParam());
    const VectorTarget& target = std::get<1>(GetParam());
    if (!onThisProcessor(target)) GTEST_SKIP() << target.name << " is not on this processor";
    const Rect& filter = field.filter;
    host.reset();
    host.setDocument(field.documentWidth, field.documentHeight, kModeRGBColor);
    host.setFilterRect(static_cast<std::int16_t>(filter.x), static_cast<std::int16_t>(filter.y),
                       static_cast<std::int16_t>(filter.right()), static_cast<std::int16_t>(filter.bottom()));
    channel = host.addChannel(fake::Host::Composite, kChannelRed, field.texture);
    Grid grid(1200, 1100);
    field.make(grid);
    const ApplyGrid view = grid.view(field.scale, field.magnified);
    const std::vector<std::uint8_t> expected = referenceApply(host.plane(channel), view, filter);
    int moved = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) moved += host.plane(channel).original[k] != expected[k] ? 1 : 0;
    EXPECT_GT(moved, 5000) << field.name;
    fake::Plane& plane = host.plane(channel);
    plane.pixels = plane.original;
    resultCode = 0;
    {
        const ForcedTarget forced(target);
        applyGrid(host.record, view, resultCode);
    }
    EXPECT_EQ(resultCode, 0);
    EXPECT_EQ(firstDifference(plane.pixels, expected, field.documentWidth), "") << field.name << ", " << target.name;
}

// The field's name and the target's as a test name: letters and digits, words joined by
// underscores.
std::string levelFieldName(const ::testing::TestParamInfo<std::tuple<LevelField, VectorTarget>>& info) {
    std::string name;
    for (const char* c = std::get<0>(info.param).name; *c != 0; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)) != 0) name += *c;
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    if (name.back() != '_') name += '_';
    return name + std::get<1>(info.param).name;
}

// AVX2 both with the gather instruction and with one load per lane, whichever this processor
// would choose.
const VectorTarget kApplyTargets[] = {kPortableTarget,
                                      kVectorTargets[0],
                                      {"AVX2_gathers", HWY_AVX2, GatherMode::Instruction},
                                      {"AVX2_loads", HWY_AVX2, GatherMode::Loads},
                                      kVectorTargets[2]};

INSTANTIATE_TEST_SUITE_P(Fields, ApplyLevelTest, ::testing::Combine(::testing::ValuesIn(kLevelFields), ::testing::ValuesIn(kApplyTargets)),
                         levelFieldName);

// A local edit costs what it touches: only the tiles its displaced cells reach are read and
// written, in every channel, for full-size, reduced and magnified proxies; the bytes are the
// plain per-cell code's, and progress and the abort test still follow every tile.
TEST_F(ApplyTest, ALocalEditReadsAndWritesOnlyTheTilesItReaches) {
    struct Case {
        const char* name;
        int scale;
        bool magnified;
        int gridWidth, gridHeight;  // the proxy's pixels
        float centreX, centreY, radius;  // the twirl, in proxy pixels
    };
    // The same twirl of radius 60 image pixels about (510, 400): it moves cells of the second
    // and third tile of the second row, nothing else.
    const Case cases[] = {
        {"full size", 1, false, 1100, 800, 510.0f, 400.0f, 60.0f},
        {"reduced proxy", 3, false, 367, 267, 170.0f, 133.3f, 20.0f},
        {"magnified proxy", 2, true, 2200, 1600, 1020.0f, 800.0f, 120.0f},
    };
    constexpr int kTiles = 5 * 4;  // 1100 × 800: 4 whole tiles and 76 pixels across, 3 and 32 down
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.reset();
        host.setDocument(1100, 800, kModeRGBColor);
        const ChannelDesc* channels[] = {host.addChannel(fake::Host::Composite, kChannelRed, texture),
                                         host.addChannel(fake::Host::Composite, kChannelGreen, otherTexture),
                                         host.addChannel(fake::Host::Alpha, kChannelAlpha, hardEdges)};
        Grid grid(c.gridWidth, c.gridHeight);
        grid.swirl(c.centreX, c.centreY, c.radius, 1.5f);
        const ApplyGrid view = grid.view(c.scale, c.magnified);
        resultCode = 0;
        applyGrid(host.record, view, resultCode);
        EXPECT_EQ(resultCode, 0);
        for (const ChannelDesc* ch : channels) {
            const fake::Plane& plane = host.plane(ch);
            const std::vector<std::uint8_t> expected = referenceApply(plane, view, Rect{0, 0, 1100, 800});
            EXPECT_NE(expected, plane.original);
            EXPECT_EQ(firstDifference(plane.pixels, expected, 1100), "") << "channel " << ch->channelType;
        }
        // Two tiles in three channels: each written once, each read once and its source about once.
        ASSERT_EQ(host.writes, 2 * 3);
        for (const Rect32& written : host.writeRects) {
            EXPECT_EQ(written.top, 256);
            EXPECT_TRUE(written.left == 256 || written.left == 512) << written.left;
        }
        EXPECT_LE(host.reads, 4 * 3);
        ASSERT_FALSE(host.progress.empty());
        EXPECT_EQ(host.progress.back(), std::make_pair(3 * 1100 * 800, 3 * 1100 * 800));
        EXPECT_EQ(static_cast<int>(host.progress.size()), kTiles - 2 + 2 * 3);
        EXPECT_EQ(host.abortTests, kTiles - 2 + 2 * 3);
    }
}

// The tile walk: rows of tiles from the bounds' origin, partial ones at the right and bottom,
// an empty valid rectangle at the end; copyFrom copies only where both valid rectangles meet.
TEST(TileBufferTest, WalksTheBoundsAndCopiesTheOverlap) {
    TileBuffer tile(256, 256, 1, Rect{10, 5, 600, 300});
    std::vector<Rect> walked{tile.valid};
    while (tile.next()) walked.push_back(tile.valid);
    const std::vector<Rect> expected = {
        {10, 5, 256, 256},  {266, 5, 256, 256},  {522, 5, 88, 256},
        {10, 261, 256, 44}, {266, 261, 256, 44}, {522, 261, 88, 44},
    };
    EXPECT_EQ(walked, expected);
    EXPECT_TRUE(tile.valid.empty());
    tile.reset();
    EXPECT_EQ(tile.valid, (Rect{10, 5, 256, 256}));

    TileBuffer cell(4, 4, 1, Rect{12, 7, 3, 10});
    for (int k = 0; k < 16; ++k) cell.data[(k / 4) * 4 + k % 4] = static_cast<std::uint8_t>(100 + k);
    std::memset(tile.data, 0, 256 * 256);
    tile.copyFrom(cell);
    EXPECT_EQ(*tile.at(12, 7), 100);
    EXPECT_EQ(*tile.at(14, 10), 100 + 3 * 4 + 2);
    EXPECT_EQ(*tile.at(15, 7), 0);  // outside the cell's valid width of 3
    EXPECT_EQ(*tile.at(12, 11), 0);  // below the cell
}

TEST_F(ApplyTest, FootprintSizeChoosesTheTaps) {
    std::vector<std::uint8_t> buffer(64 * 65 + 1, 100);
    const SourceView window{buffer.data(), 0, 0, 64, Rect{0, 0, 64, 64}};
    struct Case {
        float width, height;
        int horizontal, vertical;
    };
    for (const Case& c : {Case{1.5f, 1.0f, 5, 5}, Case{2.5f, 3.5f, 7, 15}, Case{3.0f, 1.9f, 15, 5}, Case{2.0f, 2.0f, 7, 7}}) {
        const Point a{30, 30}, b{30 + c.width, 30}, cc{30, 30 + c.height}, d{30 + c.width, 30 + c.height};
        int horizontal = 0, vertical = 0;
        const int value = filteredSample(window, a, b, cc, d, c.width, c.height, &horizontal, &vertical);
        EXPECT_EQ(horizontal, c.horizontal) << c.width << " × " << c.height;
        EXPECT_EQ(vertical, c.vertical) << c.width << " × " << c.height;
        EXPECT_EQ(value, 100);  // a constant image survives the filter
    }
    // Up to √2 in both directions the footprint takes one bilinear sample.
    buffer[30 * 64 + 30] = 200;
    EXPECT_EQ(resampleFootprint(window, Point{30, 30}, Point{31.4f, 30}, Point{30, 31.4f}, Point{31.4f, 31.4f}), 200);
}

// The filtered sample written out plainly, in floats, in the documented order.
int plainFilteredSample(const SourceView& window, Point a, Point b, Point c, Point d, float width, float height) {
    auto spacing = [](float size, float& extent, float& step) {
        extent = size < 3.0f ? 1.5f : 1.75f;
        step = size < 2.0f ? 0.75f : size < 3.0f ? 0.5f : 0.25f;
    };
    float ex, sx, ey, sy;
    spacing(width, ex, sx);
    spacing(height, ey, sy);
    float sum = 0.0f, total = 0.0f;
    for (float n = -ey; n <= ey; n += sy)
        for (float m = -ex; m <= ex; m += sx) {
            if (m == 1.0f || n == 1.0f) continue;
            const float lx = a.x + n * (c.x - a.x), ly = a.y + n * (c.y - a.y);
            const float rx = b.x + n * (d.x - b.x), ry = b.y + n * (d.y - b.y);
            const int v = bilinearSample(window, lx + m * (rx - lx), ly + m * (ry - ly));
            const float weight = kCubicKernel[static_cast<int>(std::fabs(4.0f * m))] *
                                 kCubicKernel[static_cast<int>(std::fabs(4.0f * n))];
            sum += weight * static_cast<float>(v);
            total += weight;
        }
    if (sum < 0.0f) sum = 0.0f;
    return static_cast<int>(std::fmin(sum / total, 255.0f));
}

// The filtered sample agrees with the plain float arithmetic on footprints of every size class,
// over a picture with hard edges (where the cubic's negative lobes matter).
TEST_F(ApplyTest, FilteredSampleMatchesThePlainArithmetic) {
    std::vector<std::uint8_t> buffer(128 * 129 + 1);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) buffer[y * 128 + x] = ((x / 3 + y / 5) & 1) != 0 ? 255 : static_cast<std::uint8_t>((x * y) & 31);
    const SourceView window{buffer.data(), 0, 0, 128, Rect{0, 0, 128, 128}};
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    int filtered = 0;
    for (int k = 0; k < 20000; ++k) {
        const Point a{20.0f + 80.0f * next(), 20.0f + 80.0f * next()};
        const float sx = 4.0f * next(), sy = 4.0f * next(), shear = next() - 0.5f;
        const Point b{a.x + sx, a.y + shear}, c{a.x - shear, a.y + sy}, d{a.x + sx - shear, a.y + sy + shear};
        float width = 0.0f, height = 0.0f;
        footprintSize(a, b, c, d, width, height);
        if (width <= kBilinearFootprint && height <= kBilinearFootprint) continue;
        ++filtered;
        const int expected = plainFilteredSample(window, a, b, c, d, width, height);
        ASSERT_EQ(filteredSample(window, a, b, c, d, width, height), expected)
            << "footprint " << width << " × " << height << " at " << a.x << "," << a.y;
        // Every tap lies well inside the window here, so the unclamped walk must agree too.
        ASSERT_EQ(filteredSample<false>(window, a, b, c, d, width, height), expected)
            << "unclamped, footprint " << width << " × " << height << " at " << a.x << "," << a.y;
    }
    EXPECT_GT(filtered, 10000);
}

TEST_F(ApplyTest, KernelTableSamplesTheCubic) {
    for (int k = 0; k < 8; ++k) {
        const double t = k * 0.25;
        const double expected = t <= 1 ? t * t * t - 2 * t * t + 1 : -t * t * t + 5 * t * t - 8 * t + 4;
        EXPECT_DOUBLE_EQ(kCubicKernel[k], expected) << t;
        EXPECT_EQ(cubicWeight(static_cast<float>(-t)), kCubicKernel[k]);
    }
}

TEST_F(ApplyTest, BilinearSampleRoundsAndClamps) {
    std::vector<std::uint8_t> buffer(8 * 9 + 1, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) buffer[y * 8 + x] = static_cast<std::uint8_t>(10 * x + y);
    const SourceView window{buffer.data(), 100, 50, 8, Rect{100, 50, 6, 5}};
    struct Case {
        float x, y;
        int expected;
    };
    const Case cases[] = {
        {102.0f, 51.0f, 21},    // a pixel exactly
        {102.5f, 51.0f, 26},    // half-way between 21 and 31: halves upward
        {102.25f, 51.5f, 24},   // 21 + 2.5 + 0.5 = 24.0
        {90.0f, 40.0f, 0},      // clamped to the top-left valid pixel
        {110.0f, 60.0f, 54},    // clamped to the bottom-right valid pixel (5, 4)
        {105.5f, 52.0f, 52},    // the right neighbour of the last valid column repeats it
        {99.5f, 52.0f, 7},      // integer part clamped, fraction weights the next byte: 2 + 5
    };
    for (const Case& c : cases) EXPECT_EQ(bilinearSample(window, c.x, c.y), c.expected) << c.x << "," << c.y;
}

// An abort reported after the first tile leaves exactly that tile written.
TEST_F(ApplyTest, AbortAfterTheFirstTileKeepsThatTile) {
    makeDocument(300, 270);
    ChannelDesc* second = host.addChannel(fake::Host::Composite, kChannelGreen, otherTexture);
    host.abortAfterTests = 0;
    Grid grid(300, 270);
    grid.fill(1.0f, 0.0f);
    apply(grid);
    EXPECT_EQ(resultCode, -128);
    EXPECT_EQ(host.writes, 1);
    EXPECT_EQ(host.abortTests, 1);
    const fake::Plane& plane = host.plane(channel);
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool inFirstTile = x < 256 && y < 256;
            ASSERT_EQ(plane.at(x, y), inFirstTile ? texture(x + 1, y) : texture(x, y)) << x << "," << y;
        }
    EXPECT_EQ(host.plane(second).pixels, host.plane(second).original);
}

TEST_F(ApplyTest, OnlyTargetedWritableChannelsAreProcessed) {
    makeDocument(100, 60);
    ChannelDesc* untargeted = host.addChannel(fake::Host::Composite, kChannelGreen, otherTexture, false, true);
    ChannelDesc* readOnly = host.addChannel(fake::Host::Composite, kChannelBlue, otherTexture, true, false);
    ChannelDesc* alpha = host.addChannel(fake::Host::Alpha, kChannelAlpha, otherTexture);
    Grid grid(100, 60);
    grid.fill(2.0f, 1.0f);
    apply(grid);
    EXPECT_EQ(resultCode, 0);
    EXPECT_EQ(host.plane(untargeted).pixels, host.plane(untargeted).original);
    EXPECT_EQ(host.plane(readOnly).pixels, host.plane(readOnly).original);
    EXPECT_NE(host.plane(channel).pixels, host.plane(channel).original);
    EXPECT_NE(host.plane(alpha).pixels, host.plane(alpha).original);
    EXPECT_EQ(host.writes, 2);
    EXPECT_EQ(host.reads, 4);  // per channel: the source window and the one destination tile
    // The total counts every channel with both ports, targeted or not.
    EXPECT_EQ(host.progress.back(), std::make_pair(2 * 6000, 3 * 6000));
}

TEST_F(ApplyTest, ARunAlreadyFailedProcessesNoChannel) {
    makeDocument(40, 40);
    resultCode = -128;
    Grid grid(40, 40);
    grid.fill(1.0f, 1.0f);
    apply(grid);
    EXPECT_EQ(host.reads, 0);
    EXPECT_EQ(host.writes, 0);
}

TEST_F(ApplyTest, HostFailuresRaiseTheirCodes) {
    struct Case {
        const char* name;
        void (*breakHost)(fake::Host&);
        std::int32_t code;
        int writesBefore;
    };
    const Case cases[] = {
        {"no channel procedures", [](fake::Host& h) { h.record.channelPortProcs = nullptr; }, -30900, 0},
        {"no read procedure", [](fake::Host& h) { h.procs.readPixelsProc = nullptr; }, -30900, 0},
        {"no write procedure", [](fake::Host& h) { h.procs.writeBasePixelsProc = nullptr; }, -30900, 0},
        {"first read fails", [](fake::Host& h) { h.readsBeforeFailure = 0; }, -108, 0},
        {"a later read fails", [](fake::Host& h) { h.readsBeforeFailure = 2; }, -108, 1},
        {"write fails", [](fake::Host& h) { h.writesBeforeFailure = 0; }, -30900, 0},
    };
    for (const Case& c : cases) {
        host.reset();
        makeDocument(300, 100);
        c.breakHost(host);
        host.record.outRect = Rect16{1, 2, 3, 4};
        // A whole-pixel shift: each of the two tiles reads itself, then once the source it
        // takes its pixels from, and is written.
        Grid grid(300, 100);
        grid.fill(1.0f, 0.0f);
        std::int32_t code = 0;
        try {
            apply(grid);
        } catch (const ErrData& failure) {
            code = failure.code;
        }
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(static_cast<int>(host.writeRects.size()), c.writesBefore) << c.name;
        EXPECT_EQ(host.record.outRect.right, 4) << c.name << ": output rectangle left alone";
    }
}

// With a reduced proxy of scale 1 every corner is a node: a cell is displaced exactly when one
// of its four nodes is.
TEST_F(ApplyTest, ScaleOneCellsAreDisplacedExactlyAtNodes) {
    Grid grid(40, 40);
    grid.node(5, 3)[1] = 0.5f;
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column) {
            const CellCorners cell = cellCorners(grid.view(), column, row);
            const bool touches = (column == 4 || column == 5) && (row == 2 || row == 3);
            EXPECT_EQ(cell.displaced, touches) << column << "," << row;
        }
    const CornerPosition corner = cornerPosition(grid.view(), 5, 3);
    EXPECT_FLOAT_EQ(corner.position.x, 20.0f);
    EXPECT_FLOAT_EQ(corner.position.y, 12.5f);
}

TEST_F(ApplyTest, CornerPositionsFollowTheProxyScale) {
    Grid grid(64, 64);
    grid.node(4, 2)[0] = 6.0f;  // magnified ×2: corner (2, 1) sits on node (4, 2)
    grid.node(1, 1)[0] = 3.0f;
    grid.node(2, 1)[0] = 6.0f;
    grid.node(1, 2)[0] = 9.0f;
    grid.node(2, 2)[0] = 12.0f;
    struct Case {
        const char* name;
        int scale;
        bool magnified;
        int a, b;
        float x, y;
        bool displaced;
    };
    const Case cases[] = {
        {"magnified on a node", 2, true, 2, 1, 8.0f + 3.0f, 4.0f, true},
        {"magnified, undisplaced node", 2, true, 3, 3, 12.0f, 12.0f, false},
        {"reduced on a node", 3, false, 3, 3, 12.0f + 9.0f, 12.0f, true},
        // a = 4, b = 5 at s = 3: node (1, 1), f = 1/3, l = 2/3: left 3 + 2/3 · 6 = 7, right 6 + 2/3 · 6 = 10,
        // d = 3 · (7 + 1/3 · 3) = 24.
        {"reduced between nodes", 3, false, 4, 5, 16.0f + 24.0f, 20.0f, true},
        {"reduced between undisplaced nodes", 3, false, 13, 13, 52.0f, 52.0f, true},
    };
    for (const Case& c : cases) {
        const CornerPosition corner = cornerPosition(grid.view(c.scale, c.magnified), c.a, c.b);
        EXPECT_FLOAT_EQ(corner.position.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(corner.position.y, c.y) << c.name;
        EXPECT_EQ(corner.displaced, c.displaced) << c.name;
    }
}

TEST_F(ApplyTest, CellQuadBoxesTheCorners) {
    const Point corners[4] = {{1.5f, 2.0f}, {5.25f, 1.75f}, {0.75f, 6.0f}, {4.0f, 6.5f}};
    const CellQuad quad(corners);
    EXPECT_EQ(quad.box, (Rect{0, 1, 6 - 0, 7 - 1}));
    EXPECT_DOUBLE_EQ(quad.realBox[2], 4.5);
}

}  // namespace
}  // namespace smudra
