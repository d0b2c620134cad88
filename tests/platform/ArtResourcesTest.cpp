// The plug-in's art as the platform loads it: every cursor with its declared size and a hot
// spot inside it, and the TOOLCAPS bitmap with the tool bar's layout, whose ten normal faces
// must all differ (a user tells the tools apart by them).
#include "Recorder.h"

#include "resources/Resources.h"

#include <algorithm>
#include <set>

namespace {

using namespace platform;

// Fixture that registers the resource directory as a module before each test and unregisters it
// after, so every load below goes through `module_`.
class ArtResourcesTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        module_ = registerModule(smudra::resources::directory());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        unregisterModule(module_);
        HeadlessTest::TearDown();
    }
    ModuleHandle module_ = nullptr;
};

// Reads a little-endian 32-bit value, as BMP headers store them: bytes 28 00 00 00 give 40.
uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST_F(ArtResourcesTest, EveryCursorLoadsWithItsSizeAndHotSpot)
{
    const uint32_t ids[] = {132, 1016, 30990, 30994, 30995, 30996, 30997, 30998, 30999, 31000,
                            31001, 31002};
    // Each id must load as a 16 × 16 cursor; its pixels go into a set, so two identical shapes
    // would leave the set smaller than the id list checked at the end.
    std::set<std::vector<uint8_t>> shapes;
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        CursorHandle cursor = loadCursor(module_, id);
        ASSERT_NE(cursor, nullptr);
        CursorInfo info{};
        ASSERT_TRUE(getCursorInfo(cursor, &info));
        EXPECT_EQ(info.width, 16);
        EXPECT_EQ(info.height, 16);
        EXPECT_LT(info.hotX, info.width);
        EXPECT_LT(info.hotY, info.height);
        // The brush acts at the middle of every one of them.
        EXPECT_EQ(info.hotX, 7);
        EXPECT_EQ(info.hotY, 7);
        std::vector<uint8_t> pixels(info.pixels, info.pixels + info.width * info.height);
        // More than eight pixels must hold the value 1, which the failure message calls black.
        EXPECT_GT(std::count(pixels.begin(), pixels.end(), 1), 8) << "hardly anything black";
        shapes.insert(pixels);
        destroyCursor(cursor);
    }
    EXPECT_EQ(shapes.size(), std::size(ids)) << "two cursors look the same";
}

TEST_F(ArtResourcesTest, ToolFacesHaveTheToolBarLayoutAndDifferFromEachOther)
{
    const ResourceEntry* bitmap = findNamedResource(module_, "BMP", "TOOLCAPS");
    ASSERT_NE(bitmap, nullptr);
    const uint8_t* data = bitmap->data;
    // 54 bytes are the 14-byte file header plus the 40-byte info header; 64 more are what a
    // 16-entry colour table of a 4-bit image takes.
    ASSERT_GE(bitmap->size, 54u + 64u);
    ASSERT_EQ(data[0], 'B');
    ASSERT_EQ(data[1], 'M');
    EXPECT_EQ(read32(data + 2), bitmap->size);
    // Header offsets follow the BMP layout: 2 file size, 14 info header size, 18 width, 22 height,
    // 28 bits per pixel, 30 compression, 10 start of pixels.
    EXPECT_EQ(read32(data + 14), 40u);
    EXPECT_EQ(int32_t(read32(data + 18)), 72);
    EXPECT_EQ(int32_t(read32(data + 22)), 220);   // bottom-up
    EXPECT_EQ(data[28] | data[29] << 8, 4);
    EXPECT_EQ(read32(data + 30), 0u);              // not compressed
    // 72 pixels at 4 bits make 36 bytes, already a multiple of four, so rows carry no padding and
    // 220 rows must end the resource exactly.
    const uint32_t rowBytes = 36;
    const uint32_t pixelsAt = read32(data + 10);
    ASSERT_EQ(pixelsAt + rowBytes * 220, bitmap->size);

    // Returns the 4-bit index at (x, y) counted from the top: y = 0 is stored row 219, and the
    // even pixel of a byte sits in the high nibble.
    auto key = [&](int x, int y) {
        uint8_t packed = data[pixelsAt + uint32_t(219 - y) * rowBytes + uint32_t(x / 2)];
        return x % 2 == 0 ? packed >> 4 : packed & 15;
    };
    // Cuts out one 24 × 20 face; columns 0, 1 and 2 are the normal, down and disabled states the
    // messages below name, stacked in 20-row images.
    auto face = [&](int column, int image) {
        std::vector<uint8_t> cell;
        for (int y = image * 20; y < image * 20 + 20; ++y)
            for (int x = column * 24; x < column * 24 + 24; ++x)
                cell.push_back(uint8_t(key(x, y)));
        return cell;
    };
    std::set<std::vector<uint8_t>> normalFaces;
    for (int image = 1; image <= 10; ++image) {
        SCOPED_TRACE(image);
        normalFaces.insert(face(0, image));
        EXPECT_NE(face(0, image), face(1, image)) << "down looks like normal";
        EXPECT_NE(face(0, image), face(2, image)) << "disabled looks like normal";
        EXPECT_NE(face(1, image), face(2, image)) << "disabled looks like down";
    }
    EXPECT_EQ(normalFaces.size(), 10u) << "two tools have the same face";
}

}  // namespace
