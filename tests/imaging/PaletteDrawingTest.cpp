// The display palette and interface colours, BMP resources with key colours, and the drawing
// operations on indexed pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FakeHost.h"
#include "imaging/Palette.h"
#include "imaging/Pic.h"
#include "platform/Module.h"

namespace smudra {
namespace {

// A Pic is created here and given back through release() at scope end instead of being deleted, so
// each test's pictures are freed even when an assertion returns early.
struct PicOwner {
    PicOwner() : pic(new Pic(false)) {}
    ~PicOwner() { pic->release(); }
    Pic* operator->() const { return pic; }
    Pic* pic;
};

// Comparing as vectors checks and prints all three components together.
std::vector<int> rgbOf(const platform::PaletteEntry& e) { return {e.red, e.green, e.blue}; }

TEST(PaletteTest, EntriesAreNudgedAwayFromStaticColours) {
    platform::PaletteEntry entries[256];
    // With no record, the interface entries take their default colours, as the case for entry 154
    // shows.
    buildPaletteEntries(nullptr, entries);
    struct Case {
        int index;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},          {9, {166, 202, 240}},   {255, {255, 255, 255}},
        {10, {1, 1, 1}},         // ramp 0 equals static black
        {11, {2, 2, 2}},         {106, {193, 193, 193}},  // ramp 192 equals static silver
        {74, {129, 129, 129}},   // ramp 128 equals static grey 248
        {137, {254, 254, 254}},
        {138, {0, 255, 1}},      // (0, 255, 0) has both 255 and 0: blue + 1
        {140, {255, 0, 1}},      {146, {254, 254, 254}},  // white: none is 0, subtract 1
        {147, {1, 1, 1}},        {152, {0, 0, 254}},      // blue 255 becomes 254
        {154, {254, 254, 254}},  // interface colour 0, white by default
        {155, {193, 193, 193}},  {161, {1, 1, 1}},
    };
    // The message names the entry that failed.
    for (const Case& c : cases) EXPECT_EQ(rgbOf(entries[c.index]), c.expected) << "entry " << c.index;
    EXPECT_EQ(entries[5].flags, 0);
    EXPECT_EQ(entries[250].flags, 0);
    EXPECT_EQ(entries[10].flags, 4);
    EXPECT_EQ(entries[167].flags, 4);
}

TEST(PaletteTest, InterfaceColoursComeFromTheHostOrAllDefaults) {
    fake::Host host;
    // The colours are 0x102030 + k for k from 0 to 13, one per interface entry, so every entry
    // differs.
    for (std::uint32_t k = 0; k < 14; ++k) host.interfaceColours.push_back(0x102030u + k);
    paletteStage(1, &host.record);
    // Each handle the host answers goes back through disposeHandle, one per colour read.
    EXPECT_EQ(host.disposedHandles, 14);
    // Colour 3 is 0x102030 + 3 = 0x102033, split into 0x10, 0x20 and 0x33, and palette entry 154 +
    // 3 carries the same value.
    EXPECT_EQ(interfaceColour(3), platform::rgb(0x10, 0x20, 0x33));
    EXPECT_EQ(rgbOf(paletteEntries()[154 + 3]), (std::vector<int>{0x10, 0x20, 0x33}));
    // One colour short: every entry takes its default, those already read included.
    host.interfaceColours.pop_back();
    // With 13 colours, index 13 now fails in getProperty, which returns -1 for an index past the
    // list.
    refreshInterfaceColours(&host.record);
    EXPECT_EQ(interfaceColour(3), platform::rgb(255, 255, 255));
    EXPECT_EQ(interfaceColour(1), platform::rgb(192, 192, 192));
    EXPECT_EQ(interfaceColour(11), platform::rgb(0, 0, 0));
    paletteStage(2, &host.record);
}

TEST(PaletteTest, KeyColoursMapToInterfaceEntries) {
    // Key n maps to entry 154 + n: white is key 0 at 154 and yellow is key 1 at 155, while a
    // colour matching no key gives 170.
    EXPECT_EQ(keyColourIndex(255, 255, 255), 154);
    EXPECT_EQ(keyColourIndex(255, 255, 0), 155);
    EXPECT_EQ(keyColourIndex(0, 132, 0), 165);
    EXPECT_EQ(keyColourIndex(0, 0, 0), 168);  // keys 14 and 15 are both black: the first wins
    EXPECT_EQ(keyColourIndex(1, 2, 3), 170);
}

// A BMP file's bytes: 54-byte headers, the colour table, bottom-up rows padded to 4 bytes.
std::vector<std::uint8_t> bmpFile(int width, int height, int bits, const std::vector<std::uint32_t>& table,
                                  const std::vector<std::vector<std::uint8_t>>& rowsTopDown) {
    // Rows round up to whole 4-byte words: 3 pixels at 4 bits need 12 bits, and (12 + 31) / 32 · 4
    // = 4 bytes, while 5 pixels at 8 bits need 40 bits and get 8 bytes.
    const int rowBytes = ((width * bits + 31) / 32) * 4;
    // The pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per table
    // colour, so 3 colours put them at 66.
    const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(table.size());
    std::vector<std::uint8_t> data(offset + static_cast<std::size_t>(rowBytes) * height, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&data[at], &v, 4); };
    data[0] = 'B';
    data[1] = 'M';
    // The header fields sit at their standard offsets: file size, pixel offset, info size, width,
    // height, one plane and bit count. Compression at 30 stays 0, and 46 holds the table's colour
    // count.
    put32(2, static_cast<std::uint32_t>(data.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    data[26] = 1;
    data[28] = static_cast<std::uint8_t>(bits);
    put32(46, static_cast<std::uint32_t>(table.size()));
    for (std::size_t k = 0; k < table.size(); ++k) put32(54 + 4 * k, table[k]);  // 0x00RRGGBB
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so top row 0 lands in the last stored row.
        std::uint8_t* row = &data[offset + static_cast<std::size_t>(height - 1 - y) * rowBytes];
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = rowsTopDown[y][x];
            // At 4 bits the even pixel takes the high nibble, so values 1 then 2 pack into 0x12.
            if (bits == 8)
                row[x] = v;
            else
                row[x / 2] |= (x & 1) == 0 ? v << 4 : v;
        }
    }
    return data;
}

class BmpTest : public ::testing::Test {
protected:
    ~BmpTest() override {
        // Unregistering on teardown keeps a registration from outliving the data it points at.
        if (module != nullptr) platform::unregisterModule(module);
    }
    // Registers the bytes as the "TOOLCAPS" resource, in a block of exactly their size so a
    // read past the end is caught by the address sanitizer.
    std::int32_t load(const std::vector<std::uint8_t>& bytes) {
        // The previous module is unregistered before data is replaced, because its entry points
        // into that block.
        if (module != nullptr) platform::unregisterModule(module);
        // An empty input still gets a one-byte block, while the entry records size 0.
        data = std::make_unique<std::uint8_t[]>(bytes.size() + (bytes.empty() ? 1 : 0));
        std::memcpy(data.get(), bytes.data(), bytes.size());
        entry = ResourceEntry{"BMP", 0, "TOOLCAPS", data.get(), static_cast<std::uint32_t>(bytes.size()), nullptr};
        directory = ResourceDirectory{1, &entry};
        module = platform::registerModule(&directory);
        // The loader's result code comes back as is: 0 on success, 905 for the refused data below.
        return pic->loadBmpResource(module, "TOOLCAPS", "BMP");
    }
    std::unique_ptr<std::uint8_t[]> data;
    ResourceEntry entry{};
    ResourceDirectory directory{};
    ModuleHandle module = nullptr;
    PicOwner pic;
};

TEST_F(BmpTest, FourAndEightBitFacesMapKeyColours) {
    const std::vector<std::uint32_t> table = {0xFFFF00, 0x123456, 0x000084};  // key 1, none, key 13
    for (int bits : {4, 8}) {
        // Table indices 0, 1 and 2 map to key 1's entry 155, the no-key entry 170 and key 13's
        // entry 167, so both depths must give the same indexed rows.
        ASSERT_EQ(load(bmpFile(3, 2, bits, table, {{0, 1, 2}, {2, 0, 1}})), 0) << bits;
        EXPECT_EQ(pic->width, 3);
        // Two image rows give a 4-row picture, two more rows than the image, like the spare rows
        // in DrawingTest.
        EXPECT_EQ(pic->height, 4);
        const std::uint8_t expected[2][3] = {{155, 170, 167}, {167, 155, 170}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(*pic->pixelAt(x, y), expected[y][x]) << bits << " bits at " << x << "," << y;
    }
}

TEST_F(BmpTest, MalformedDataIsRefusedWithoutReadingPastIt) {
    // In the good file, 5 pixels at 4 bits give 4-byte rows, and the pixels start at offset 54 + 8
    // = 62, for 74 bytes in all.
    const std::vector<std::uint8_t> good = bmpFile(5, 3, 4, {0xFFFFFF, 0}, {{0, 1, 0, 1, 0}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}});
    ASSERT_EQ(load(good), 0);
    struct Case {
        const char* name;
        void (*spoil)(std::vector<std::uint8_t>&);
    };
    // Each case spoils one little-endian field. For example, d[21] = 0x7F makes the width at least
    // 0x7F000000, d[25] = 0xFF makes the height negative, and d[47] = 1 raises the colour count to
    // 258.
    const Case cases[] = {
        {"shorter than the headers", [](std::vector<std::uint8_t>& d) { d.resize(53); }},
        {"empty", [](std::vector<std::uint8_t>& d) { d.clear(); }},
        {"not BM", [](std::vector<std::uint8_t>& d) { d[1] = 'A'; }},
        {"core header", [](std::vector<std::uint8_t>& d) { d[14] = 12; }},
        {"compressed", [](std::vector<std::uint8_t>& d) { d[30] = 2; }},
        {"24 bits", [](std::vector<std::uint8_t>& d) { d[28] = 24; }},
        {"1 bit", [](std::vector<std::uint8_t>& d) { d[28] = 1; }},
        {"colour table past the end", [](std::vector<std::uint8_t>& d) { d[46] = 200; }},
        {"more than 256 colours", [](std::vector<std::uint8_t>& d) { d[47] = 1; }},
        {"rows past the end", [](std::vector<std::uint8_t>& d) { d.pop_back(); }},
        {"taller than the data", [](std::vector<std::uint8_t>& d) { d[22] = 100; }},
        {"huge width", [](std::vector<std::uint8_t>& d) { d[21] = 0x7F; }},
        {"top-down height", [](std::vector<std::uint8_t>& d) { d[25] = 0xFF; }},
        {"pixel offset past the end", [](std::vector<std::uint8_t>& d) { d[13] = 0x10; }},
        {"pixel offset inside the table", [](std::vector<std::uint8_t>& d) { d[10] = 54; }},
    };
    // Each case starts from a fresh copy of the good bytes, so only one field is wrong at a time.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.spoil(bytes);
        EXPECT_EQ(load(bytes), 905) << c.name;
    }
}

TEST_F(BmpTest, AMissingResourceReportsTheSystemError) {
    load(bmpFile(1, 1, 8, {0}, {{0}}));
    // The same module is asked for another name. The result must be nonzero and differ from the
    // malformed-data code, so the two failures stay distinguishable.
    const std::int32_t result = pic->loadBmpResource(module, "OTHER", "BMP");
    EXPECT_NE(result, 0);
    EXPECT_NE(result, 905);
}

class DrawingTest : public ::testing::Test {
protected:
    // The picture is 8 × 6, and the tests clear and fill 8 × 8, which also covers the two spare
    // rows beyond the image.
    DrawingTest() { pic->createIndexed(Rect{0, 0, 8, 6}); }
    // The first count rows are read as ints, so EXPECT_EQ compares and prints whole rows.
    std::vector<std::vector<int>> rows(int count = 6) const {
        std::vector<std::vector<int>> out;
        for (int y = 0; y < count; ++y) {
            out.emplace_back();
            for (int x = 0; x < pic->width; ++x) out.back().push_back(*pic->pixelAt(x, y));
        }
        return out;
    }
    PicOwner pic;
};

TEST_F(DrawingTest, LinesIncludeBothEndsAndSkipOutsidePixels) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    };
    // In the case that leaves the picture, (8, 6) and (9, 7) fall outside the 8 columns and are
    // skipped, while the pixels inside are still drawn.
    const Case cases[] = {
        {"horizontal", 1, 2, 4, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"backwards vertical", 3, 4, 3, 1, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // major x: error starts 2·2 − 5 = −1, steps y after pixels 2 and 4.
        {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"steep", 1, 0, 2, 3, {{1, 0}, {1, 1}, {2, 2}, {2, 3}}},
        {"leaves the picture", 6, 4, 9, 7, {{6, 4}, {7, 5}}},
        {"a point", 2, 2, 2, 2, {{2, 2}}},
    };
    for (const Case& c : cases) {
        // Clearing every row, spare ones included, keeps one case's pixels from showing up in the
        // next.
        pic->fillRect(Rect{0, 0, 8, 8}, 0);
        pic->drawLine(c.x0, c.y0, c.x1, c.y1, 9);
        std::vector<std::pair<int, int>> drawn;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (*pic->pixelAt(x, y) == 9) drawn.emplace_back(x, y);
        // Both lists are sorted by row, then column, so the order in which drawLine visits pixels
        // does not matter.
        std::sort(drawn.begin(), drawn.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        std::vector<std::pair<int, int>> expected = c.pixels;
        std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        EXPECT_EQ(drawn, expected) << c.name;
    }
}

TEST_F(DrawingTest, FillFrameAndCopy) {
    pic->fillRect(Rect{0, 0, 8, 8}, 1);  // the whole picture, spare rows included
    EXPECT_EQ(*pic->pixelAt(7, 7), 1);
    // Rect is x, y, width, height, as the frame {1, 1, 4, 3} shows by covering columns 1 to 4 and
    // rows 1 to 3. A 5 × 5 fill from (6, 4) therefore keeps only columns 6 and 7.
    pic->fillRect(Rect{6, 4, 5, 5}, 2);  // clipped
    pic->frameRect(Rect{1, 1, 4, 3}, 3);
    const std::vector<std::vector<int>> expected = {
        {1, 1, 1, 1, 1, 1, 1, 1}, {1, 3, 3, 3, 3, 1, 1, 1}, {1, 3, 1, 1, 3, 1, 1, 1},
        {1, 3, 3, 3, 3, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 2, 2}, {1, 1, 1, 1, 1, 1, 2, 2},
    };
    EXPECT_EQ(rows(), expected);

    PicOwner other;
    other->createIndexed(Rect{0, 0, 8, 6});
    // Copying 8 × 8 covers the whole pixel memory, spare rows included, which the memcmp over
    // byteCount checks.
    other->copyRect(*pic.pic, Rect{0, 0, 8, 8}, Rect{0, 0, 8, 8});  // whole memory at once
    EXPECT_EQ(std::memcmp(other->pixels, pic->pixels, static_cast<std::size_t>(pic->byteCount())), 0);
    other->fillRect(Rect{0, 0, 8, 8}, 0);
    // The destination starts at x −1, so source column 1 is dropped. Pixel (0, 4) takes pic's (2,
    // 1), a frame pixel 3, (2, 5) takes (4, 2), also 3, and (0, 5) takes (2, 2), inside the frame,
    // 1.
    other->copyRect(*pic.pic, Rect{1, 1, 4, 3}, Rect{-1, 4, 4, 3});  // clipped on the left and below
    EXPECT_EQ(*other->pixelAt(0, 4), 3);
    EXPECT_EQ(*other->pixelAt(1, 4), 3);
    EXPECT_EQ(*other->pixelAt(2, 4), 3);
    EXPECT_EQ(*other->pixelAt(0, 5), 1);
    EXPECT_EQ(*other->pixelAt(2, 5), 3);
    // After clipping, the copy covers columns 0 to 2 only, so column 3 keeps the cleared 0.
    EXPECT_EQ(*other->pixelAt(3, 4), 0);
}

}  // namespace
}  // namespace smudra
