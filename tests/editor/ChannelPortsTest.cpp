// Channel reads with scaling and pending writes, on small planes with hand-computed answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "editor/ChannelPorts.h"

namespace smudra::editor {
namespace {

// A 4 × 3 plane with values 10 × row + column... scaled up so averages are distinct:
//   row 0:   0  10  20  30
//   row 1:  40  50  60  70
//   row 2:  80  90 100 110
struct PortFixture : ::testing::Test {
    Channel channel;
    ChannelPortRec readPort{&channel, 4, 3, false};
    ChannelPortRec writePort{&channel, 4, 3, true};
    void SetUp() override {
        channel.writable = true;
        for (int i = 0; i < 12; ++i) channel.pixels.push_back(static_cast<uint8_t>(10 * i));
    }
    // Reads `writeRect` of the scaling into a buffer of its size, filled with 0xEE first.
    std::vector<uint8_t> read(Rect32 source, Rect32 destination, Rect32 writeRect,
                              Rect32* wrote = nullptr, HostResult* result = nullptr) {
        const int32_t width = writeRect.right - writeRect.left;
        const int32_t height = writeRect.bottom - writeRect.top;
        std::vector<uint8_t> buffer(static_cast<size_t>(width) * height, 0xEE);
        PixelMemoryDesc memory{buffer.data(), width * 8, 8, 0, 8};
        Rect32 ignored;
        const HostResult answer =
            readChannel(readPort, ChannelScaling{source, destination}, writeRect, memory,
                        wrote != nullptr ? wrote : &ignored);
        if (result != nullptr) *result = answer;
        return buffer;
    }
};

TEST_F(PortFixture, UnscaledReadCopiesThePixels) {
    Rect32 wrote;
    const Rect32 whole{0, 0, 3, 4};
    EXPECT_EQ(read(whole, whole, whole, &wrote), channel.pixels);
    EXPECT_EQ(wrote.bottom, 3);
    EXPECT_EQ(wrote.right, 4);
}

struct ScaledCase {
    const char* name;
    Rect32 source, destination, writeRect;
    std::vector<uint8_t> expected;  // 0xEE: not written
    Rect32 wrote;
};

TEST_F(PortFixture, ScaledReadsMatchHandComputedValues) {
    const ScaledCase cases[] = {
        // Halving 4 × 2: each pixel averages a 2 × 2 block: (0+10+40+50)/4 = 25, (20+30+60+70)/4 = 45.
        {"halve", {0, 0, 2, 4}, {0, 0, 1, 2}, {0, 0, 1, 2}, {25, 45}, {0, 0, 1, 2}},
        // Three columns onto two: pixel 0 covers column 0 and half of 1: (0 + 10/2)/1.5 = 3.33 → 3;
        // pixel 1 covers half of 1 and column 2: (5 + 20)/1.5 = 16.67 → 17.
        {"three to two", {0, 0, 1, 3}, {0, 0, 1, 2}, {0, 0, 1, 2}, {3, 17}, {0, 0, 1, 2}},
        // Whole plane to one pixel: the mean of 0..110 is 55.
        {"to one pixel", {0, 0, 3, 4}, {0, 0, 1, 1}, {0, 0, 1, 1}, {55}, {0, 0, 1, 1}},
        // Doubling 2 × 1 replicates: 50 50 60 60 on both rows.
        {"double", {1, 1, 2, 3}, {0, 0, 2, 4}, {0, 0, 2, 4}, {50, 50, 60, 60, 50, 50, 60, 60},
         {0, 0, 2, 4}},
        // One row of a halved read: row 1 of the destination is source rows 2 (and 3, outside):
        // only row 2 counts, (80+90)/2 = 85.
        {"edge row", {0, 0, 4, 4}, {0, 0, 2, 2}, {1, 0, 2, 2}, {85, 105}, {1, 0, 2, 2}},
        // A tile reaching past the channel: only the part inside is written and reported.
        {"past the edge", {2, 2, 4, 5}, {2, 2, 4, 5}, {2, 2, 4, 5}, {100, 110, 0xEE, 0xEE, 0xEE, 0xEE},
         {2, 2, 3, 4}},
        // Wholly outside: nothing written, empty report.
        {"outside", {5, 5, 6, 6}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0xEE}, {0, 0, 0, 0}},
    };
    for (const ScaledCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rect32 wrote{-1, -1, -1, -1};
        EXPECT_EQ(read(c.source, c.destination, c.writeRect, &wrote), c.expected);
        EXPECT_EQ(wrote.top, c.wrote.top);
        EXPECT_EQ(wrote.left, c.wrote.left);
        EXPECT_EQ(wrote.bottom, c.wrote.bottom);
        EXPECT_EQ(wrote.right, c.wrote.right);
    }
}

// A 37 × 23 plane of scattered values, large enough for tiles that are clipped on every side
// and for scalings whose footprints straddle pixels unevenly.
struct LargePlane {
    static constexpr int32_t kWidth = 37, kHeight = 23;
    Channel channel;
    ChannelPortRec port{&channel, kWidth, kHeight, false};
    LargePlane() {
        channel.writable = true;
        for (int i = 0; i < kWidth * kHeight; ++i)
            channel.pixels.push_back(static_cast<uint8_t>((i * 97 + (i / kWidth) * 31) % 251));
    }
    uint8_t at(int64_t x, int64_t y) const { return channel.pixels[size_t(y * kWidth + x)]; }
};

// The weighted average of the source pixels under destination pixel (x, y), every source pixel
// cut into destination-size pieces: the definition, with nothing precomputed.
int referenceValue(const LargePlane& plane, const Rect32& s, const Rect32& d, int64_t x, int64_t y) {
    const int64_t sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    uint64_t sum = 0, total = 0;
    for (int64_t sy = 0; sy < sh; ++sy) {
        const int64_t cy = s.top + sy;
        if (cy < 0 || cy >= LargePlane::kHeight) continue;
        // Overlap of source row sy ([sy·dh, (sy+1)·dh)) with destination row y ([y·sh, (y+1)·sh)).
        int64_t wy = std::min((sy + 1) * dh, (y - d.top + 1) * sh) - std::max(sy * dh, (y - d.top) * sh);
        if (sh < dh) wy = (y - d.top) * sh / dh == sy ? 1 : 0;  // enlarging: the pixel it falls in
        if (wy <= 0) continue;
        for (int64_t sx = 0; sx < sw; ++sx) {
            const int64_t cx = s.left + sx;
            if (cx < 0 || cx >= LargePlane::kWidth) continue;
            int64_t wx = std::min((sx + 1) * dw, (x - d.left + 1) * sw) - std::max(sx * dw, (x - d.left) * sw);
            if (sw < dw) wx = (x - d.left) * sw / dw == sx ? 1 : 0;
            if (wx <= 0) continue;
            sum += uint64_t(wx * wy) * plane.at(cx, cy);
            total += uint64_t(wx * wy);
        }
    }
    return total == 0 ? -1 : static_cast<int>((sum + total / 2) / total);
}

TEST(ChannelPortsTest, ReadsMatchTheDefinitionForTilesAndScalings) {
    const LargePlane plane;
    struct Case {
        const char* name;
        Rect32 source, destination, writeRect;
    } cases[] = {
        {"whole plane", {0, 0, 23, 37}, {0, 0, 23, 37}, {0, 0, 23, 37}},
        {"tile inside", {3, 5, 13, 21}, {3, 5, 13, 21}, {4, 6, 12, 19}},
        {"tile past every edge", {-4, -6, 30, 45}, {-4, -6, 30, 45}, {-4, -6, 30, 45}},
        {"tile shifted by an offset", {2, 7, 12, 17}, {0, 0, 10, 10}, {0, 0, 10, 10}},
        {"tile wholly outside", {30, 40, 34, 44}, {0, 0, 4, 4}, {0, 0, 4, 4}},
        {"reduce unevenly", {0, 0, 23, 37}, {0, 0, 7, 11}, {0, 0, 7, 11}},
        {"reduce, part of the rows", {1, 2, 22, 35}, {0, 0, 5, 9}, {2, 3, 5, 8}},
        {"enlarge", {5, 5, 8, 9}, {0, 0, 7, 10}, {0, 0, 7, 10}},
        {"reduce across, enlarge down", {0, 0, 4, 37}, {0, 0, 9, 5}, {0, 0, 9, 5}},
        {"reduce past the edges", {-5, -5, 28, 42}, {0, 0, 6, 8}, {0, 0, 6, 8}},
        // The largest sides: every pixel's weights total 2^32, the most a read divides by.
        {"reduce by a hair at the largest sides", {0, 0, 65536, 65536}, {0, 0, 65535, 65535}, {0, 0, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t width = c.writeRect.right - c.writeRect.left;
        const int32_t height = c.writeRect.bottom - c.writeRect.top;
        // Every second byte of the buffer: a destination that is not tightly packed.
        for (int32_t stride : {1, 2}) {
            SCOPED_TRACE(stride);
            std::vector<uint8_t> buffer(size_t(width) * height * stride, 0xEE);
            const PixelMemoryDesc memory{buffer.data(), width * stride * 8, stride * 8, 0, 8};
            Rect32 wrote{};
            ASSERT_EQ(readChannel(plane.port, ChannelScaling{c.source, c.destination}, c.writeRect,
                                  memory, &wrote),
                      kResultNoError);
            Rect32 expectedWrote{0, 0, 0, 0};
            bool any = false;
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    const int expected = referenceValue(plane, c.source, c.destination,
                                                        c.writeRect.left + x, c.writeRect.top + y);
                    const uint8_t got = buffer[(size_t(y) * width + x) * stride];
                    EXPECT_EQ(got, expected < 0 ? 0xEE : expected) << "at " << x << ", " << y;
                    if (stride == 2) {
                        EXPECT_EQ(buffer[(size_t(y) * width + x) * 2 + 1], 0xEE);
                    }
                    if (expected < 0) continue;
                    const Rect32 pixel{c.writeRect.top + y, c.writeRect.left + x, c.writeRect.top + y + 1,
                                       c.writeRect.left + x + 1};
                    if (!any) expectedWrote = pixel;
                    expectedWrote = Rect32{std::min(expectedWrote.top, pixel.top), std::min(expectedWrote.left, pixel.left),
                                           std::max(expectedWrote.bottom, pixel.bottom),
                                           std::max(expectedWrote.right, pixel.right)};
                    any = true;
                }
            }
            EXPECT_EQ(wrote.top, expectedWrote.top);
            EXPECT_EQ(wrote.left, expectedWrote.left);
            EXPECT_EQ(wrote.bottom, expectedWrote.bottom);
            EXPECT_EQ(wrote.right, expectedWrote.right);
        }
    }
}

// Reads `writeRect` of a scaling of `port` into a tightly packed buffer of its size.
std::vector<uint8_t> readScaled(const ChannelPortRec& port, const Rect32& source, const Rect32& destination,
                                const Rect32& writeRect) {
    const int32_t width = writeRect.right - writeRect.left;
    const int32_t height = writeRect.bottom - writeRect.top;
    std::vector<uint8_t> buffer(size_t(width) * height, 0xEE);
    const PixelMemoryDesc memory{buffer.data(), width * 8, 8, 0, 8};
    EXPECT_EQ(readChannel(port, ChannelScaling{source, destination}, writeRect, memory, nullptr), kResultNoError);
    return buffer;
}

// The column taps of one read are kept for the next read with the same columns (the proxy is
// read row by row); a read of a plane of another width must not reuse them.
TEST(ChannelPortsTest, RepeatedReadsOfTheSameColumnsMatchOneRead) {
    const LargePlane plane;
    const Rect32 source{-5, -5, 28, 42}, destination{0, 0, 6, 8};
    const std::vector<uint8_t> whole = readScaled(plane.port, source, destination, destination);
    for (int32_t r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        const std::vector<uint8_t> row = readScaled(plane.port, source, destination, Rect32{r, 0, r + 1, 8});
        EXPECT_TRUE(std::equal(row.begin(), row.end(), whole.begin() + r * 8));
    }

    // The left 20 columns of the same plane: the same request reaches fewer source columns.
    constexpr int32_t kNarrow = 20;
    Channel narrowChannel;
    for (int32_t y = 0; y < LargePlane::kHeight; ++y)
        for (int32_t x = 0; x < kNarrow; ++x) narrowChannel.pixels.push_back(plane.at(x, y));
    const ChannelPortRec narrow{&narrowChannel, kNarrow, LargePlane::kHeight, false};
    const std::vector<uint8_t> afterWide = readScaled(narrow, source, destination, destination);
    readScaled(plane.port, Rect32{0, 0, 5, 5}, Rect32{0, 0, 2, 2}, Rect32{0, 0, 2, 2});
    const std::vector<uint8_t> fresh = readScaled(narrow, source, destination, destination);
    EXPECT_EQ(afterWide, fresh);
    EXPECT_NE(fresh, whole);
}

TEST(ChannelPortsTest, WritesFromASpreadOutSourceLandAtTheirPixels) {
    LargePlane plane;
    ChannelPortRec writePort{&plane.channel, LargePlane::kWidth, LargePlane::kHeight, true};
    // A 3 × 2 rectangle hanging over the left edge, its bytes two apart: only columns 0 and 1
    // of rows 4 and 5 are inside.
    uint8_t source[12] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    const PixelMemoryDesc memory{source, 3 * 16, 16, 0, 8};
    ASSERT_EQ(writeChannel(writePort, Rect32{4, -1, 6, 2}, memory), kResultNoError);
    const std::vector<uint8_t> written = plane.channel.pending.plane(plane.channel.pixels);
    for (int32_t y = 0; y < LargePlane::kHeight; ++y) {
        for (int32_t x = 0; x < LargePlane::kWidth; ++x) {
            const size_t i = size_t(y) * LargePlane::kWidth + x;
            uint8_t expected = plane.channel.pixels[i];
            if (y == 4 && x < 2) expected = source[2 * (x + 1)];
            if (y == 5 && x < 2) expected = source[6 + 2 * (x + 1)];
            EXPECT_EQ(written[i], expected) << "at " << x << ", " << y;
        }
    }
}

TEST_F(PortFixture, ReadsSeeTheOriginalsAfterWrites) {
    std::vector<uint8_t> ones(12, 1);
    PixelMemoryDesc memory{ones.data(), 4 * 8, 8, 0, 8};
    ASSERT_EQ(writeChannel(writePort, Rect32{0, 0, 3, 4}, memory), kResultNoError);
    const Rect32 whole{0, 0, 3, 4};
    std::vector<uint8_t> original(12);
    std::iota(original.begin(), original.end(), 0);
    for (auto& value : original) value = static_cast<uint8_t>(value * 10);
    EXPECT_EQ(read(whole, whole, whole), original);
    EXPECT_EQ(channel.pending.plane(channel.pixels), ones);
    EXPECT_EQ(channel.pixels, original);
}

TEST_F(PortFixture, WritesAreClippedToTheChannelAndAddressedFromTheRectangle) {
    // A 2 × 2 write at (2, 3): only (2, 3) lies inside; it takes the source's first byte.
    uint8_t source[4] = {7, 8, 9, 10};
    PixelMemoryDesc memory{source, 2 * 8, 8, 0, 8};
    ASSERT_EQ(writeChannel(writePort, Rect32{2, 3, 4, 5}, memory), kResultNoError);
    const std::vector<uint8_t> written = channel.pending.plane(channel.pixels);
    EXPECT_EQ(written[2 * 4 + 3], 7);
    EXPECT_EQ(written[2 * 4 + 2], 100);  // untouched neighbour keeps its value
}

TEST_F(PortFixture, MalformedRequestsAreRefused) {
    uint8_t byte = 0;
    const PixelMemoryDesc good{&byte, 8, 8, 0, 8};
    struct Case {
        const char* name;
        Rect32 rect;
        PixelMemoryDesc memory;
    } cases[] = {
        {"inverted rectangle", {1, 0, 0, 1}, good},
        {"huge rectangle", {0, 0, 1, 1 << 20}, good},
        {"null memory", {0, 0, 1, 1}, {nullptr, 8, 8, 0, 8}},
        {"16-bit depth", {0, 0, 1, 1}, {&byte, 16, 16, 0, 16}},
        {"odd bit offset", {0, 0, 1, 1}, {&byte, 8, 8, 3, 8}},
        {"zero column stride", {0, 0, 1, 1}, {&byte, 8, 0, 0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect32 wrote;
        EXPECT_EQ(readChannel(readPort, ChannelScaling{c.rect, c.rect}, c.rect, c.memory, &wrote),
                  kResultBadParameters);
        EXPECT_EQ(writeChannel(writePort, c.rect, c.memory), kResultBadParameters);
    }
    EXPECT_EQ(writeChannel(readPort, Rect32{0, 0, 1, 1}, good), kResultBadParameters);
    EXPECT_TRUE(channel.pending.empty());
}

}  // namespace
}  // namespace smudra::editor
