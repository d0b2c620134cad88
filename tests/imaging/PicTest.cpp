// Pictures: proxy scale and size, the proxy build through the in-memory host (mode table,
// alpha lists, edge repetition), and picture memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "FakeHost.h"
#include "core/ErrData.h"
#include "imaging/Pic.h"

namespace smudra {
namespace {

std::uint8_t redValue(int x, int y) { return static_cast<std::uint8_t>(10 + x + 3 * y); }
std::uint8_t greenValue(int x, int) { return static_cast<std::uint8_t>(100 + x); }
std::uint8_t blueValue(int, int y) { return static_cast<std::uint8_t>(200 + y); }
std::uint8_t half(int, int) { return 128; }
std::uint8_t gradient(int x, int) { return static_cast<std::uint8_t>(x * 20); }

// Pictures are owned through release; this keeps tests from leaking on a failed assertion.
struct PicOwner {
    explicit PicOwner(bool paletteDisplay = false) : pic(new Pic(paletteDisplay)) {}
    ~PicOwner() { pic->release(); }
    Pic* operator->() const { return pic; }
    Pic& operator*() const { return *pic; }
    Pic* pic;
};

TEST(ProxyLayoutTest, ScaleAndSizesFollowThePreviewArea) {
    struct Case {
        std::int32_t w, h;
        std::int32_t scale;
        bool magnified;
        std::int32_t proxyWidth, proxyHeight, pictureWidth, pictureHeight;
    };
    const Case cases[] = {
        {100, 80, 4, true, 400, 320, 400, 320},     // 599 div 100 = 5, limited to 4
        {99, 79, 4, true, 396, 316, 400, 320},      // picture aligned to whole cells of the image
        {3000, 2000, 5, false, 600, 400, 600, 400}, // max(5, 4)
        {600, 300, 1, false, 600, 300, 600, 300},   // exactly as wide as the area
        {601, 10, 2, false, 301, 5, 304, 8},
        {300, 499, 1, true, 300, 499, 300, 500},    // (599 div 300, 498 div 499) = 0 → at least 1
        {0, 0, 4, true, 4, 4, 16, 16},              // empty rectangles count as one pixel
    };
    for (const Case& c : cases) {
        const Pic::ProxyLayout layout = Pic::proxyLayout(c.w, c.h, 600, 500);
        EXPECT_EQ(layout.scaleFactor, c.scale) << c.w << "×" << c.h;
        EXPECT_EQ(layout.magnified, c.magnified) << c.w << "×" << c.h;
        EXPECT_EQ(layout.proxyWidth, c.proxyWidth) << c.w << "×" << c.h;
        EXPECT_EQ(layout.proxyHeight, c.proxyHeight) << c.w << "×" << c.h;
        EXPECT_EQ(layout.pictureWidth, c.pictureWidth) << c.w << "×" << c.h;
        EXPECT_EQ(layout.pictureHeight, c.pictureHeight) << c.w << "×" << c.h;
    }
}

// Pictures whose rows match a bitmap section's live in one, top down; a 32-bit picture whose
// width is no multiple of 4 has longer rows than its section and keeps ordinary memory, drawn
// bottom up.
TEST(PicTest, BitmapSectionsBackPicturesWhereTheRowsMatch) {
    struct Case {
        int bits, width, height;
        bool section;
    };
    for (const Case& c : {Case{32, 8, 4, true}, Case{8, 9, 3, true}, Case{32, 5, 3, false}}) {
        PicOwner pic;
        pic->createDib(c.bits, Rect{0, 0, c.width, c.height});
        ASSERT_NE(pic->bitmap, nullptr);
        EXPECT_EQ(pic->bitmap->bitmap != nullptr, c.section) << c.bits << " bits, " << c.width << " wide";
        EXPECT_EQ(pic->bitmap->info.header.height, c.section ? -(c.height + 2) : c.height + 2);
        // Every byte of the picture is writable and starts cleared.
        for (std::int64_t k = 0; k < pic->byteCount(); ++k) ASSERT_EQ(pic->pixels[k], 0);
        std::memset(pic->pixels, 0x5A, static_cast<std::size_t>(pic->byteCount()));
    }
}

TEST(PicTest, MemoryIsClearedAndStrideAligned) {
    PicOwner pic;
    EXPECT_EQ(pic->scaleFactor, 1);
    EXPECT_EQ(pic->bluePosition, 0);
    EXPECT_EQ(pic->redPosition, 2);
    pic->createDib(32, Rect{0, 0, 5, 3});
    EXPECT_EQ(pic->width, 5);
    EXPECT_EQ(pic->height, 5);  // two spare rows
    EXPECT_EQ(pic->stride, 8);
    for (std::int64_t k = 0; k < pic->byteCount(); ++k) ASSERT_EQ(pic->pixels[k], 0);
    pic->createIndexed(Rect{0, 0, 9, 1});
    EXPECT_EQ(pic->bitsPerPixel, 8);
    EXPECT_EQ(pic->stride, 12);
    pic->clear();
    EXPECT_EQ(pic->pixels, nullptr);
    EXPECT_EQ(pic->width, 0);
    PicOwner palette(true);
    EXPECT_EQ(palette->redPosition, 0);
    EXPECT_EQ(palette->bluePosition, 2);
}

class ProxyTest : public ::testing::Test {
protected:
    void document(int width, int height, std::int32_t mode) { host.setDocument(width, height, mode); }
    // Red, green and blue of the proxy pixel.
    std::vector<int> colour(int x, int y) const {
        const std::uint8_t* p = pic->pixelAt(x, y);
        return {p[pic->redPosition], p[pic->greenPosition], p[pic->bluePosition], p[pic->alphaPosition]};
    }
    fake::Host host;
    PicOwner pic;
};

// 12 × 8 image in a 600 × 500 area: magnified ×4 (proxy 48 × 32), so image pixel (x, y) is
// proxy pixel (4x, 4y).
TEST_F(ProxyTest, ModeTableDecidesBytesAndConversion) {
    struct Case {
        const char* name;
        std::int32_t mode;
        bool red, green, blue;  // which RGB channels are targeted
        bool suite;
        std::vector<int> expected;  // red, green, blue, alpha of image pixel (2, 1)
        int conversions;
    };
    const Case cases[] = {
        {"RGB converted", kModeRGBColor, true, true, true, true, {15, 102, 201, 255}, 34},
        {"RGB without the suite", kModeRGBColor, true, true, true, false, {15, 102, 201, 255}, 0},
        {"one channel shown as grey", kModeRGBColor, true, false, false, true, {15, 15, 15, 255}, 0},
        {"one channel in byte 3 as grey", kModeRGBColor, false, false, true, true, {201, 201, 201, 255}, 0},
        // Two of three: bytes stay as read (red in byte 1 = green's place in the bitmap order,
        // green in byte 2 = red's place); byte 0 keeps its white.
        {"two of three unconverted", kModeRGBColor, true, true, false, true, {102, 15, 255, 255}, 0},
        {"unknown mode stays white", kModeIndexedColor, true, true, true, true, {255, 255, 255, 255}, 0},
    };
    for (const Case& c : cases) {
        host.reset();
        document(12, 8, c.mode);
        host.colourSuiteAvailable = c.suite;
        host.addChannel(fake::Host::Composite, kChannelRed, redValue, c.red);
        host.addChannel(fake::Host::Composite, kChannelGreen, greenValue, c.green);
        host.addChannel(fake::Host::Composite, kChannelBlue, blueValue, c.blue);
        pic->buildProxy(host.record, 600, 500);
        EXPECT_EQ(colour(8, 4), c.expected) << c.name;
        EXPECT_EQ(host.colourConversions, c.conversions) << c.name;  // one per picture row
        EXPECT_EQ(pic->hasTransparency, 0) << c.name;
    }
}

TEST_F(ProxyTest, GreyCmykAndLabUseTheirColourSpaces) {
    document(12, 8, kModeGrayScale);
    host.addChannel(fake::Host::Composite, kChannelBlack, redValue);
    pic->buildProxy(host.record, 600, 500);
    EXPECT_EQ(colour(8, 4), (std::vector<int>{15, 15, 15, 255}));

    host.reset();
    document(12, 8, kModeCMYKColor);
    host.addChannel(fake::Host::Composite, kChannelCyan, half);
    host.addChannel(fake::Host::Composite, kChannelMagenta, gradient);
    host.addChannel(fake::Host::Composite, kChannelYellow, half);
    host.addChannel(fake::Host::Composite, kChannelBlack, [](int, int) -> std::uint8_t { return 27; });
    pic->buildProxy(host.record, 600, 500);
    // The fake conversion: 255 − component − black.
    EXPECT_EQ(colour(8, 4), (std::vector<int>{100, 255 - 40 - 27, 100, 255}));

    host.reset();
    document(12, 8, kModeLabColor);
    host.addChannel(fake::Host::Composite, kChannelL, gradient);
    host.addChannel(fake::Host::Composite, kChannelA, half);
    host.addChannel(fake::Host::Composite, kChannelB, half);
    pic->buildProxy(host.record, 600, 500);
    EXPECT_EQ(colour(12, 0), (std::vector<int>{60, 60, 60, 255}));
}

TEST_F(ProxyTest, AlphaIsTheProductOfTheTargetedMasks) {
    document(12, 8, kModeRGBColor);
    host.addChannel(fake::Host::Composite, kChannelRed, redValue);
    host.addChannel(fake::Host::Composite, kChannelGreen, greenValue);
    host.addChannel(fake::Host::Composite, kChannelBlue, blueValue);
    host.addChannel(fake::Host::Transparency, kChannelTransparency, half);
    host.addChannel(fake::Host::LayerMask, kChannelLayerMask, half);
    host.addChannel(fake::Host::Alpha, kChannelAlpha, half, false);  // untargeted: ignored
    pic->buildProxy(host.record, 600, 500);
    EXPECT_EQ(pic->hasTransparency, 1);
    EXPECT_EQ(colour(8, 4)[3], 128 * 128 / 255);  // 255 · 128 / 255 = 128, then 64
}

TEST_F(ProxyTest, ALayerMaskAloneShowsAsOpaqueGrey) {
    document(12, 8, kModeRGBColor);
    host.addChannel(fake::Host::Composite, kChannelRed, redValue, false);
    host.addChannel(fake::Host::LayerMask, kChannelLayerMask, gradient);
    pic->buildProxy(host.record, 600, 500);
    EXPECT_EQ(colour(12, 4), (std::vector<int>{60, 60, 60, 255}));
    EXPECT_EQ(pic->hasTransparency, 1);
}

// Columns right of the image and the spare rows repeat the last image column and row.
TEST_F(ProxyTest, EdgesRepeatTheLastColumnAndRow) {
    document(10, 6, kModeRGBColor);
    host.addChannel(fake::Host::Composite, kChannelRed, redValue);
    host.addChannel(fake::Host::Composite, kChannelGreen, greenValue);
    host.addChannel(fake::Host::Composite, kChannelBlue, blueValue);
    pic->buildProxy(host.record, 600, 500);
    ASSERT_EQ(pic->imageRect, (Rect{0, 0, 40, 24}));
    ASSERT_EQ(pic->width, 48);
    ASSERT_EQ(pic->height, 34);
    EXPECT_EQ(pic->scaleFactor, 4);
    EXPECT_EQ(pic->magnified, 1);
    for (int y = 0; y < pic->height; ++y)
        for (int x = 0; x < pic->width; ++x)
            ASSERT_EQ(colour(x, y), colour(std::min(x, 39), std::min(y, 23))) << x << "," << y;
    // Reads go row by row at proxy scale from the filter rectangle.
    ASSERT_FALSE(host.readCalls.empty());
    const fake::ReadCall& first = host.readCalls.front();
    EXPECT_EQ(first.scaling.sourceRect.right, 10);
    EXPECT_EQ(first.scaling.sourceRect.bottom, 6);
    EXPECT_EQ(first.scaling.destinationRect.right, 40);
    EXPECT_EQ(first.scaling.destinationRect.bottom, 24);
    EXPECT_EQ(first.writeRect.bottom - first.writeRect.top, 1);
    EXPECT_EQ(host.readCalls.size(), 3u * 24u);
}

TEST_F(ProxyTest, MissingHostServicesFailBeforeAllocating) {
    document(12, 8, kModeRGBColor);
    for (int k = 0; k < 3; ++k) {
        FilterRecord record = host.record;
        ChannelPortProcs procs = host.procs;
        BasicSuite suite = host.basicSuite;
        if (k == 0) record.channelPortProcs = nullptr;
        if (k == 1) procs.readPixelsProc = nullptr, record.channelPortProcs = &procs;
        if (k == 2) suite.acquireSuite = nullptr, record.basicSuite = &suite;
        std::int32_t code = 0;
        try {
            pic->buildProxy(record, 600, 500);
        } catch (const ErrData& failure) {
            code = failure.code;
        }
        EXPECT_EQ(code, -30900) << k;
        EXPECT_EQ(pic->pixels, nullptr) << k;
    }
}

}  // namespace
}  // namespace smudra
