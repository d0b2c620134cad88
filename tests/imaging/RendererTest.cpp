// The preview renderer against small pictures: identity, path agreement, checkerboard, tint,
// mesh lines and locked transparency; every vector level against the scalar reference.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "imaging/Renderer.h"
#include "imaging/VectorTargets.h"

namespace smudra {
namespace {

// A 32 × 32 picture (plus the picture's spare rows) under a 9 × 9 node grid.
class RendererTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 32;
    static constexpr int kHeight = 36;
    static constexpr int kGrid = 9;

    RendererTest()
        : source(kWidth * kHeight * 4), display(kWidth * kHeight * 4, 0), mask(kWidth * kHeight, 255),
          grid(kGrid * kGrid * 2, 0.0f) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) setSource(x, y, (x * 7 + y * 3) & 255, (x * 13) & 255, (y * 11 + 5) & 255, 255);
        params.grid = grid.data();
        params.gridWidth = kGrid;
        params.gridHeight = kGrid;
        params.source = source.data();
        params.display = display.data();
        params.width = kWidth;
        params.height = kHeight;
        params.stride = kWidth;
        params.freezeMask = mask.data();
        params.maskWidth = kWidth;
        params.maskHeight = kHeight;
        params.maskAllFree = true;
        params.showFrozen = false;
        params.showImage = true;
        params.showMesh = false;
    }

    void setSource(int x, int y, int r, int g, int b, int a) {
        std::uint8_t* p = &source[(y * kWidth + x) * 4];
        p[params.order.red] = static_cast<std::uint8_t>(r);
        p[params.order.green] = static_cast<std::uint8_t>(g);
        p[params.order.blue] = static_cast<std::uint8_t>(b);
        p[params.order.alpha] = static_cast<std::uint8_t>(a);
    }
    const std::uint8_t* sourceAt(int x, int y) const { return &source[(y * kWidth + x) * 4]; }
    const std::uint8_t* displayAt(int x, int y) const { return &display[(y * kWidth + x) * 4]; }
    float* node(int column, int row) { return &grid[(row * kGrid + column) * 2]; }

    // Pulls every node towards the centre: a pucker without leaving the picture.
    void pucker(float amount) {
        for (int row = 0; row < kGrid; ++row)
            for (int column = 0; column < kGrid; ++column) {
                node(column, row)[0] = (16.0f - 4.0f * column) * amount;
                node(column, row)[1] = (16.0f - 4.0f * row) * amount;
            }
    }

    std::vector<std::uint8_t> source, display, mask;
    std::vector<float> grid;
    RenderParams params;
};

TEST_F(RendererTest, ChoosesThePathFromTheOptions) {
    struct Case {
        const char* name;
        bool palette, showMesh, showFrozen, maskAllFree, transparency, locked;
        RenderPath expected;
    };
    const Case cases[] = {
        {"plain opaque", false, false, true, true, false, false, RenderPath::OpaqueShortcut},
        {"palette display", true, false, false, true, false, false, RenderPath::General},
        {"mesh shown", false, true, false, true, false, false, RenderPath::General},
        {"frozen shown with a mask", false, false, true, false, false, false, RenderPath::General},
        {"frozen hidden with a mask", false, false, false, false, false, false, RenderPath::OpaqueShortcut},
        {"transparent", false, false, true, true, true, false, RenderPath::TransparentShortcut},
        {"transparent locked", false, false, true, true, true, true, RenderPath::General},
        {"opaque locked", false, false, true, true, false, true, RenderPath::OpaqueShortcut},
    };
    for (const Case& c : cases) {
        params.paletteDisplay = c.palette;
        params.showMesh = c.showMesh;
        params.showFrozen = c.showFrozen;
        params.maskAllFree = c.maskAllFree;
        params.sourceHasTransparency = c.transparency;
        params.transparencyLocked = c.locked;
        EXPECT_EQ(choosePath(params), c.expected) << c.name;
    }
}

// An undisplaced mesh reproduces the source's colour bytes on every path.
TEST_F(RendererTest, UndisplacedMeshReproducesTheSource) {
    struct Case {
        const char* name;
        bool transparency, palette;
    };
    for (const Case& c : {Case{"opaque shortcut", false, false}, Case{"transparent shortcut", true, false},
                          Case{"general", false, true}}) {
        params.sourceHasTransparency = c.transparency;
        params.paletteDisplay = c.palette;
        std::fill(display.begin(), display.end(), 0);
        renderAllCells(params);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (std::uint8_t k : {params.order.red, params.order.green, params.order.blue})
                    ASSERT_EQ(displayAt(x, y)[k], sourceAt(x, y)[k]) << c.name << " at " << x << "," << y;
    }
}

// Where their cases overlap, the shortcuts produce the general path's colour bytes.
TEST_F(RendererTest, ShortcutsAgreeWithTheGeneralPath) {
    pucker(0.3f);
    node(3, 5)[0] += 1.37f;
    node(3, 5)[1] -= 0.61f;
    for (bool transparency : {false, true}) {
        if (transparency)
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) source[(y * kWidth + x) * 4 + params.order.alpha] = (x * 9 + y * 5) & 255;
        params.sourceHasTransparency = transparency;
        params.paletteDisplay = false;
        renderAllCells(params);
        const std::vector<std::uint8_t> shortcut = display;
        params.paletteDisplay = true;  // forces the general path, changes nothing else
        renderAllCells(params);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (int k = 0; k < 4; ++k) {
                    if (!transparency && k == params.order.alpha) continue;  // left as it was
                    ASSERT_EQ(shortcut[(y * kWidth + x) * 4 + k], display[(y * kWidth + x) * 4 + k])
                        << (transparency ? "transparent" : "opaque") << " at " << x << "," << y << " byte " << k;
                }
    }
}

TEST_F(RendererTest, OpaqueShortcutLeavesTheAlphaByte) {
    std::fill(display.begin(), display.end(), 77);
    renderAllCells(params);
    EXPECT_EQ(displayAt(5, 9)[params.order.alpha], 77);
    EXPECT_EQ(displayAt(5, 9)[params.order.red], sourceAt(5, 9)[params.order.red]);
}

TEST_F(RendererTest, TransparentAreasShowTheCheckerboard) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) setSource(x, y, 255, 255, 255, 0);
    params.sourceHasTransparency = true;
    renderAllCells(params);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int expected = (((x >> 3) ^ (y >> 3)) & 1) == 0 ? 255 : 196;
            ASSERT_EQ(displayAt(x, y)[params.order.green], expected) << x << "," << y;
            ASSERT_EQ(displayAt(x, y)[params.order.alpha], 0);
        }
    // Half transparent black over the light square: (0 · 129 + 127 · 255) >> 8.
    setSource(1, 1, 0, 0, 0, 128);
    renderAllCells(params);
    EXPECT_EQ(displayAt(1, 1)[params.order.red], 126);
}

TEST_F(RendererTest, FrozenPixelsAreTintedHalfWay) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) setSource(x, y, 100, 100, 100, 255);
    mask[2 * kWidth + 3] = 0;    // fully frozen
    mask[2 * kWidth + 4] = 128;  // partly
    params.maskAllFree = false;
    params.showFrozen = true;
    colourForIndex(0, params.freezeColour);  // red
    renderAllCells(params);
    // w = 127: red 100 + (155 · 127 >> 8) = 176; green and blue (129 · 100) >> 8 = 50.
    EXPECT_EQ(displayAt(3, 2)[params.order.red], 176);
    EXPECT_EQ(displayAt(3, 2)[params.order.green], 50);
    EXPECT_EQ(displayAt(3, 2)[params.order.blue], 50);
    // w = 63: 100 + (155 · 63 >> 8) = 138; (193 · 100) >> 8 = 75.
    EXPECT_EQ(displayAt(4, 2)[params.order.red], 138);
    EXPECT_EQ(displayAt(4, 2)[params.order.green], 75);
    // Free pixels keep their colour.
    EXPECT_EQ(displayAt(5, 2)[params.order.red], 100);
    EXPECT_EQ(displayAt(5, 2)[params.order.green], 100);
}

TEST_F(RendererTest, MeshLinesDarkenByTheMeshColour) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) setSource(x, y, 200, 200, 200, 255);
    params.showMesh = true;
    params.meshSizeIndex = 0;  // a line every 4 source pixels, at 3, 7, 11, …
    struct Case {
        int colourIndex;
        int onLine[3];
        int offLine[3];
    };
    // Grey (0, 0, 0) halves all three: (200 · 128) >> 8 = 100; off a line (200 · 255) >> 8.
    // Red keeps its red component at (200 · 255) >> 8 = 199 and darkens green and blue.
    for (const Case& c : {Case{6, {100, 100, 100}, {199, 199, 199}}, Case{0, {199, 100, 100}, {199, 199, 199}}}) {
        colourForIndex(c.colourIndex, params.meshColour);
        renderAllCells(params);
        const std::uint8_t* line = displayAt(3, 1);
        const std::uint8_t* free = displayAt(1, 1);
        for (int k = 0; k < 3; ++k) {
            const std::uint8_t position = k == 0 ? params.order.red : k == 1 ? params.order.green : params.order.blue;
            EXPECT_EQ(line[position], c.onLine[k]) << "colour " << c.colourIndex << " component " << k;
            EXPECT_EQ(free[position], c.offLine[k]) << "colour " << c.colourIndex << " component " << k;
        }
        EXPECT_EQ(displayAt(1, 7)[params.order.green], c.onLine[1]);  // a horizontal line
    }
}

TEST_F(RendererTest, WithoutTheImageTheMeshIsDrawnOnWhite) {
    params.showMesh = true;
    params.showImage = false;
    params.meshSizeIndex = 1;  // lines at 7, 15, …
    renderAllCells(params);
    EXPECT_EQ(displayAt(1, 1)[params.order.red], 254);  // (255 · 255) >> 8
    EXPECT_EQ(displayAt(7, 1)[params.order.red], 127);  // (255 · 128) >> 8
    EXPECT_EQ(displayAt(7, 1)[params.order.alpha], 255);
    // With both clear the image is still drawn.
    params.showMesh = false;
    renderAllCells(params);
    EXPECT_EQ(displayAt(7, 1)[params.order.red], sourceAt(7, 1)[params.order.red]);
}

// Lines are drawn where the source position crosses one, so they follow the warp.
TEST_F(RendererTest, MeshLinesFollowTheWarp) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) setSource(x, y, 200, 200, 200, 255);
    params.showMesh = true;
    params.meshSizeIndex = 0;
    auto darkColumns = [&](int row, int end = 32) {
        std::vector<int> columns;
        for (int x = 0; x < end; ++x)
            if (displayAt(x, row)[params.order.green] < 190) columns.push_back(x);
        return columns;
    };
    // Shifted one pixel left: the lines move one column left.
    for (int k = 0; k < kGrid * kGrid; ++k) grid[2 * k] = 1.0f;
    renderAllCells(params);
    EXPECT_EQ(darkColumns(1), (std::vector<int>{2, 6, 10, 14, 18, 22, 26, 30}));
    // Squeezing the source (step 1.5 per output pixel) brings them closer together.
    std::fill(grid.begin(), grid.end(), 0.0f);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column <= 4; ++column) node(column, row)[0] = 2.0f * column;
    renderCells(params, Rect{0, 0, 4, 1});
    // Source x = 1.5 u: lines at 3, 15 fall on pixels 2, 10; 7.5, 10.5, 19.5, 22.5 straddle one.
    EXPECT_EQ(darkColumns(1, 16), (std::vector<int>{2, 5, 7, 10, 13, 15}));
}

// A column step above 2 squeezes x: the line indicator is smoothed over three taps.
TEST_F(RendererTest, SqueezedLinesAreSmoothed) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) setSource(x, y, 200, 200, 200, 255);
    params.showMesh = true;
    params.meshSizeIndex = 0;
    colourForIndex(6, params.meshColour);
    // Node j shows source column 12 j for the first cells: step 3 per output pixel.
    node(0, 0)[0] = 0.0f;
    node(1, 0)[0] = 8.0f;
    node(0, 1)[0] = 0.0f;
    node(1, 1)[0] = 8.0f;
    renderCells(params, Rect{0, 0, 1, 1});
    // Pixel (0, 1): row value (894 · 256 + 3) >> 2 = 57216 on both rows, g = 223.
    EXPECT_EQ(displayAt(0, 1)[params.order.red], (200 * 223) >> 8);
    // Both squeezed: the five-point diagonal sum.
    node(0, 1)[1] = 8.0f;
    node(1, 1)[1] = 8.0f;
    renderCells(params, Rect{0, 0, 1, 1});
    // The pixel now shows source (0, 3), on a line: S00 = v(0,3) + v(-1,2) + v(1,2) + v(-1,4)
    // + v(1,4) = 128 + 128 + 255 + 128 + 255 = 894, top = 894 · 256 / 5 = 45772, g = 178.
    EXPECT_EQ(displayAt(0, 1)[params.order.red], (200 * 178) >> 8);
}

// With locked transparency alpha stays where it was: opaque content moved into a transparent
// area shows the checkerboard.
TEST_F(RendererTest, LockedTransparencyKeepsAlphaInPlace) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) setSource(x, y, 0, 0, 0, x < 8 ? 255 : 0);
    params.sourceHasTransparency = true;
    for (int k = 0; k < kGrid * kGrid; ++k) grid[2 * k] = -8.0f;  // content moves 8 pixels right
    params.transparencyLocked = false;
    renderCells(params, Rect{2, 0, 1, 1});  // pixels 8–11 show source 0–3: opaque black
    EXPECT_EQ(displayAt(9, 1)[params.order.red], 0);
    EXPECT_EQ(displayAt(9, 1)[params.order.alpha], 255);
    params.transparencyLocked = true;
    renderCells(params, Rect{2, 0, 1, 1});
    EXPECT_EQ(displayAt(9, 1)[params.order.red], 195);  // dark square: (255 · 196) >> 8
    EXPECT_EQ(displayAt(9, 1)[params.order.alpha], 0);
}

// Cells whose nodes leave the picture read its edge instead of memory beyond it.
TEST_F(RendererTest, NodesOutsideThePictureReadItsEdge) {
    for (int k = 0; k < kGrid * kGrid; ++k) {
        grid[2 * k] = -1000.0f;
        grid[2 * k + 1] = 5000.0f;
    }
    renderAllCells(params);
    EXPECT_EQ(displayAt(9, 4)[params.order.blue], sourceAt(0, kHeight - 3)[params.order.blue]);
}

// On a picture whose width and height are multiples of 4 the grid's last column and row rest
// one pixel beyond it. With the next-to-last column (row) pushed by 3 towards that edge, the
// last cell's positions run 15, 15.25, 15.5, 15.75: the samples beyond the last pixel take the
// edge pixel, not the next row's first pixel (blue here) or the spare row below the picture
// (black), on every path and every instruction-set level.
class RendererEdgeTest : public ::testing::TestWithParam<VectorTarget> {};

TEST_P(RendererEdgeTest, PositionsBeyondTheLastColumnOrRowTakeTheEdgePixel) {
    const VectorTarget target = GetParam();
    if (!onThisProcessor(target)) GTEST_SKIP() << target.name << " is not on this processor";
    constexpr int kSide = 16;
    constexpr int kRows = kSide + 2;  // spare rows included
    constexpr int kNodes = kSide / 4 + 1;
    const ComponentOrder order;
    struct Path {
        const char* name;
        bool transparency, showFrozen;
    };
    const Path paths[] = {{"opaque shortcut", false, false},
                          {"transparent shortcut", true, false},
                          {"general", false, true}};
    for (bool bottom : {false, true})
        for (const Path& path : paths) {
            const std::string what = std::string(bottom ? "bottom edge, " : "right edge, ") + path.name;
            // Grey 100 with a blue first column; the spare rows stay black.
            std::vector<std::uint8_t> source(kSide * kRows * 4, 0), display(kSide * kRows * 4, 0);
            std::vector<std::uint8_t> mask(kSide * kSide, 255);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    std::uint8_t* p = &source[(y * kSide + x) * 4];
                    p[order.red] = p[order.green] = x == 0 ? 0 : 100;
                    p[order.blue] = x == 0 ? 250 : 100;
                    p[order.alpha] = 255;
                }
            std::vector<float> grid(kNodes * kNodes * 2, 0.0f);
            for (int k = 0; k < kNodes; ++k) {
                const int at = bottom ? (3 * kNodes + k) * 2 + 1 : (k * kNodes + 3) * 2;
                grid[at] = 3.0f;
            }
            RenderParams params;
            params.grid = grid.data();
            params.gridWidth = kNodes;
            params.gridHeight = kNodes;
            params.source = source.data();
            params.display = display.data();
            params.width = kSide;
            params.height = kRows;
            params.stride = kSide;
            params.sourceHasTransparency = path.transparency;
            params.freezeMask = mask.data();
            params.maskWidth = kSide;
            params.maskHeight = kSide;
            params.maskAllFree = !path.showFrozen;
            params.showFrozen = path.showFrozen;
            {
                const ForcedTarget forced(target);
                renderAllCells(params);
            }
            for (int y = 1; y < kSide; ++y)
                for (int x = 1; x < kSide; ++x) {
                    const std::uint8_t* p = &display[(y * kSide + x) * 4];
                    ASSERT_EQ(p[order.red], 100) << what << ", red at " << x << "," << y;
                    ASSERT_EQ(p[order.green], 100) << what << ", green at " << x << "," << y;
                    ASSERT_EQ(p[order.blue], 100) << what << ", blue at " << x << "," << y;
                }
        }
}

const VectorTarget kEdgeTargets[] = {kPortableTarget, kVectorTargets[0], kVectorTargets[1], kVectorTargets[2]};
INSTANTIATE_TEST_SUITE_P(Targets, RendererEdgeTest, ::testing::ValuesIn(kEdgeTargets),
                         [](const ::testing::TestParamInfo<VectorTarget>& info) { return info.param.name; });

// Bytes placed flush against an inaccessible page, at their end or at their start, so a read
// past the buffer faults even where the sanitizers do not look (vector gathers).
class GuardedBytes {
public:
    GuardedBytes(std::size_t size, bool flushAtEnd) : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        span_ = (size + page_ - 1) / page_ * page_;
        void* mapping = mmap(nullptr, span_ + 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<std::uint8_t*>(mapping);
        if (mprotect(base_, page_, PROT_NONE) != 0 || mprotect(base_ + page_ + span_, page_, PROT_NONE) != 0) {
            munmap(base_, span_ + 2 * page_);
            throw std::bad_alloc();
        }
        data_ = base_ + page_ + (flushAtEnd ? span_ - size : 0);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    ~GuardedBytes() { munmap(base_, span_ + 2 * page_); }
    std::uint8_t* data() const { return data_; }

private:
    std::size_t page_, span_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
};


// Every vector target the processor has must write exactly the scalar path's bytes; one it
// lacks is reported skipped by name. Random
// pictures and warps (seeded) make every fraction and every byte value count; the scenes cover
// the three paths, each overlay, squeezed lines, cells leaving the picture, partial cell
// rectangles and a picture whose stride is wider than its rows. The source sits against a guard
// page on either side, so no level may read beyond it.
class RendererLevelsTest : public ::testing::TestWithParam<VectorTarget> {
protected:
    static constexpr int kWidth = 182;  // not a multiple of 4: the last partial cell is skipped
    static constexpr int kHeight = 46;  // spare rows included
    static constexpr int kStride = 187;
    static constexpr int kGridWidth = 46;  // 45 cells a row: 16 + 16 + 13 in batches of 16
    static constexpr int kGridHeight = 12;

    struct Scene {
        const char* name;
        RenderPath path;
        float warp;  // largest node displacement, proxy pixels
        bool transparency, locked, palette, showImage, showMesh, showFrozen, maskAllFree;
        int meshSizeIndex, freezeColourIndex, meshColourIndex;
        ComponentOrder order;
        Rect cells;
    };

    // Renders the scene with the kernels of `target` into a display prefilled with noise.
    std::vector<std::uint8_t> render(const Scene& scene, unsigned seed, const VectorTarget& target) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> byte(0, 255);
        constexpr std::size_t kBytes = kStride * kHeight * 4;
        const GuardedBytes source(kBytes, seed % 2 == 1);
        std::vector<std::uint8_t> display(kBytes), mask(kWidth * kHeight);
        for (std::size_t k = 0; k < kBytes; ++k) source.data()[k] = static_cast<std::uint8_t>(byte(random));
        for (std::uint8_t& value : display) value = static_cast<std::uint8_t>(byte(random));
        // Mostly free or frozen with ragged edges, as painted masks are.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int r = byte(random);
                mask[y * kWidth + x] = static_cast<std::uint8_t>(x + y < 40 ? (r < 200 ? 0 : r) : (r < 200 ? 255 : r));
            }
        std::uniform_real_distribution<float> offset(-scene.warp, scene.warp);
        std::vector<float> grid(kGridWidth * kGridHeight * 2);
        for (float& value : grid) value = offset(random);

        RenderParams params;
        params.grid = grid.data();
        params.gridWidth = kGridWidth;
        params.gridHeight = kGridHeight;
        params.source = source.data();
        params.display = display.data();
        params.width = kWidth;
        params.height = kHeight;
        params.stride = kStride;
        params.order = scene.order;
        params.sourceHasTransparency = scene.transparency;
        params.freezeMask = mask.data();
        params.maskWidth = kWidth;
        params.maskHeight = kHeight;
        params.maskAllFree = scene.maskAllFree;
        params.showFrozen = scene.showFrozen;
        params.showImage = scene.showImage;
        params.showMesh = scene.showMesh;
        params.transparencyLocked = scene.locked;
        params.paletteDisplay = scene.palette;
        params.meshSizeIndex = scene.meshSizeIndex;
        colourForIndex(scene.freezeColourIndex, params.freezeColour);
        colourForIndex(scene.meshColourIndex, params.meshColour);
        EXPECT_EQ(choosePath(params), scene.path) << scene.name;

        const ForcedTarget forced(target);
        renderCells(params, scene.cells);
        return display;
    }
};

TEST_P(RendererLevelsTest, EveryLevelWritesTheScalarBytes) {
    const VectorTarget target = GetParam();
    if (!onThisProcessor(target)) GTEST_SKIP() << target.name << " is not on this processor";
    const ComponentOrder standard;
    const ComponentOrder rgba{0, 1, 2, 3};
    const ComponentOrder alphaFirst{3, 2, 1, 0};
    const Rect all{0, 0, kGridWidth - 1, kGridHeight - 1};
    const Rect partial{3, 2, 12, 4};
    const Rect edges{-2, -1, 80, 40};  // overhangs the grid on every side
    using P = RenderPath;
    // name, path, warp, transparency, locked, palette, image, mesh, frozen, all free,
    // mesh size, freeze colour, mesh colour, order, cells
    const Scene scenes[] = {
        {"opaque", P::OpaqueShortcut, 1.5f, false, false, false, true, false, true, true, 1, 0, 6, standard, all},
        {"opaque, strong warp leaving the picture", P::OpaqueShortcut, 9.0f, false, false, false, true, false, true,
         true, 1, 0, 6, rgba, edges},
        {"opaque, partial cells", P::OpaqueShortcut, 2.0f, false, false, false, true, false, false, false, 1, 0, 6,
         alphaFirst, partial},
        {"transparent", P::TransparentShortcut, 1.5f, true, false, false, true, false, true, true, 1, 0, 6, standard,
         all},
        {"transparent, strong warp, other order", P::TransparentShortcut, 9.0f, true, false, false, true, false,
         false, false, 1, 0, 6, alphaFirst, edges},
        {"palette display", P::General, 1.5f, true, false, true, true, false, false, true, 1, 0, 6, rgba, all},
        {"frozen, red tint", P::General, 1.5f, false, false, false, true, false, true, false, 1, 0, 6, standard, all},
        {"frozen, cyan tint, partial", P::General, 3.0f, true, false, false, true, false, true, false, 1, 3, 6,
         alphaFirst, partial},
        {"locked transparency", P::General, 2.0f, true, true, false, true, false, true, true, 1, 0, 6, standard, all},
        {"locked, frozen and mesh", P::General, 2.5f, true, true, false, true, true, true, false, 0, 5, 1, rgba, edges},
        {"mesh lines, small", P::General, 0.8f, false, false, false, true, true, false, true, 0, 0, 6, standard, all},
        {"mesh lines, medium, red", P::General, 1.5f, false, false, false, true, true, true, true, 1, 0, 0, alphaFirst,
         all},
        {"mesh lines, large, blue", P::General, 1.5f, false, false, false, true, true, true, true, 2, 0, 4, rgba,
         partial},
        {"squeezed mesh lines", P::General, 6.0f, false, false, false, true, true, false, true, 0, 0, 6, standard, all},
        {"mesh without the image", P::General, 1.5f, true, false, false, false, true, true, false, 0, 1, 2, standard,
         edges},
        {"neither image nor mesh", P::General, 1.5f, false, false, false, false, false, true, false, 1, 4, 6, rgba,
         all},
    };
    for (const Scene& scene : scenes) {
        for (unsigned seed : {1u, 2u, 3u, 4u}) {  // odd seeds: source flush at its end
            const std::vector<std::uint8_t> expected = render(scene, seed, kPortableTarget);
            const std::vector<std::uint8_t> actual = render(scene, seed, target);
            std::size_t first = 0;
            while (first < expected.size() && expected[first] == actual[first]) ++first;
            ASSERT_EQ(first, expected.size())
                << scene.name << ", seed " << seed << ", " << target.name << ": first difference at pixel ("
                << first / 4 % kStride << ", " << first / 4 / kStride << ") byte " << first % 4;
        }
    }
}

// AVX2 both with the gather instruction and with one load per lane, whichever this processor
// would choose.
const VectorTarget kRendererTargets[] = {kVectorTargets[0],
                                         {"AVX2_gathers", HWY_AVX2, GatherMode::Instruction},
                                         {"AVX2_loads", HWY_AVX2, GatherMode::Loads},
                                         kVectorTargets[2]};

INSTANTIATE_TEST_SUITE_P(Targets, RendererLevelsTest,
                         ::testing::ValuesIn(kRendererTargets),
                         [](const ::testing::TestParamInfo<VectorTarget>& info) { return info.param.name; });

}  // namespace
}  // namespace smudra
