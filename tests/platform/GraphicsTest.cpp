// Drawing contexts, bitmaps, palettes, block transfers, fonts and the screen's files.
#include "Recorder.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace platform;

// Fixture whose helper fills the screen context with 10 × 10 tiles over 320 × 200, each tile's
// colour taken from its corner's x, y and x ^ y, each truncated to a byte.
class GraphicsTest : public testing_support::HeadlessTest {
protected:
    // A screen context with a recognisable pattern drawn on it.
    ContextHandle patternedScreen()
    {
        ContextHandle screen = getContext(nullptr);
        for (int32_t y = 0; y < 200; y += 10)
            for (int32_t x = 0; x < 320; x += 10)
                fillBounds(screen, Bounds{x, y, x + 10, y + 10},
                           rgb(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
        return screen;
    }
};

// Builds a one-bit ring bitmap, most significant bit leftmost, with rows padded to whole 16-bit
// words: side 31 gives rowBytes 4. A bit is set when its squared distance from the centre lies
// between (c − 2)² and c².
std::vector<uint8_t> circleBits(int32_t side, int32_t& rowBytes)
{
    rowBytes = ((side + 15) / 16) * 2;
    std::vector<uint8_t> bits(size_t(rowBytes * side), 0);
    int32_t c = side / 2;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            int32_t d = (x - c) * (x - c) + (y - c) * (y - c);
            if (d <= c * c && d >= (c - 2) * (c - 2))
                bits[size_t(y * rowBytes + x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
    return bits;
}

TEST_F(GraphicsTest, InvertBlitTwiceRestoresTheScreen)
{
    ContextHandle screen = patternedScreen();
    uint64_t before = input::screenChecksum();
    int32_t rowBytes = 0;
    // With side 31, c = 15: pixel (15, 1) has d = 196, inside [169, 225], so it is set; corner (0,
    // 0) has d = 450 and is clear.
    std::vector<uint8_t> bits = circleBits(31, rowBytes);
    BitmapHandle shape = createMonochromeBitmap(31, 31, bits.data());
    ContextHandle memory = createCompatibleContext(screen);
    ASSERT_NE(selectObject(memory, shape), nullptr);

    Color under = getPixel(screen, 40 + 15, 30 + 1);   // a set bit at the circle's top
    Color outside = getPixel(screen, 40, 30);           // a clear corner bit
    // The invert transfer flips the destination only where a source bit is set, so the set pixel
    // becomes its complement and the clear corner keeps its colour.
    ASSERT_TRUE(blockTransfer(screen, 40, 30, 31, 31, memory, 0, 0, kRopInvert));
    EXPECT_NE(input::screenChecksum(), before);
    EXPECT_EQ(getPixel(screen, 40 + 15, 30 + 1), under ^ 0xFFFFFFu);
    EXPECT_EQ(getPixel(screen, 40, 30), outside);
    // A second identical inversion undoes the first, so the whole-screen checksum returns to its
    // earlier value.
    ASSERT_TRUE(blockTransfer(screen, 40, 30, 31, 31, memory, 0, 0, kRopInvert));
    EXPECT_EQ(input::screenChecksum(), before);

    // Partly off screen: both halves still cancel.
    ASSERT_TRUE(blockTransfer(screen, 305, 190, 31, 31, memory, 0, 0, kRopInvert));
    // The ring reaches x = 336 and y = 221, past a 320 × 200 screen; the clipped part must be
    // skipped identically both times for the checksum to come back.
    ASSERT_TRUE(blockTransfer(screen, 305, 190, 31, 31, memory, 0, 0, kRopInvert));
    EXPECT_EQ(input::screenChecksum(), before);

    // A bitmap still selected into a context cannot be deleted; once its context is gone, the same
    // delete succeeds.
    EXPECT_FALSE(deleteObject(shape));   // still selected
    deleteContext(memory);
    EXPECT_TRUE(deleteObject(shape));
    releaseContext(nullptr, screen);
}

// A window context held across drawing calls (the brush outline keeps one) clips each call to
// the window as it is then: a popup shown above it in between is never drawn over, and a move
// of the window carries the drawing along.
TEST_F(GraphicsTest, WindowContextClipsEachCallToTheWindowAsItIsNow)
{
    // The view is filled black through a context taken before the popup exists; the popup is
    // created without activation so the view keeps its place.
    WindowHandle view = makeTopLevel("view", {0, 0, 200, 150});
    ASSERT_NE(view, nullptr);
    pumpAll();
    ContextHandle context = getContext(view);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(fillBounds(context, Bounds{0, 0, 200, 150}, rgb(0, 0, 0)));
    // Shown after the context was taken, over the view's middle.
    WindowHandle popup = makeTopLevel("popup", {50, 50, 100, 100}, kStylePopup | kStyleVisible,
                                      kExStyleNoActivate);
    ASSERT_NE(popup, nullptr);
    const std::vector<uint32_t> before = input::readScreen();
    const int32_t width = input::screenSize().width;
    // Inverting the whole view afterwards must leave (75, 75), under the popup, unchanged, while
    // the uncovered (10, 10) flips.
    ASSERT_TRUE(invertBounds(context, Bounds{0, 0, 200, 150}));
    const std::vector<uint32_t> after = input::readScreen();
    auto at = [width](const std::vector<uint32_t>& screen, int32_t x, int32_t y) {
        return screen[size_t(y * width + x)];
    };
    EXPECT_EQ(at(after, 75, 75), at(before, 75, 75)) << "drew over the popup shown since";
    EXPECT_EQ(at(after, 10, 10), at(before, 10, 10) ^ 0xFFFFFFu);

    // Moved since the last call: the next call lands where the window is now.
    destroyWindow(popup);
    // The view moves to (100, 40) while the context stays held; the next fill at window (5, 5)
    // must appear at screen (105, 45). 0x0AC81E is rgb(10, 200, 30) packed as 0xRRGGBB.
    ASSERT_TRUE(setWindowPos(view, nullptr, 100, 40, 0, 0, kPosNoSize | kPosNoZOrder | kPosNoActivate));
    ASSERT_TRUE(fillBounds(context, Bounds{0, 0, 10, 10}, rgb(10, 200, 30)));
    const std::vector<uint32_t> moved = input::readScreen();
    EXPECT_EQ(at(moved, 105, 45), 0x0AC81Eu);
    releaseContext(view, context);
}

TEST_F(GraphicsTest, PaletteIndexedBitmapShowsPaletteColours)
{
    // Entry i is (i, 255 − i, i / 2), so every index gives a distinct, predictable colour to
    // check.
    std::vector<PaletteEntry> entries(256);
    for (int i = 0; i < 256; ++i)
        entries[size_t(i)] = PaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    PaletteHandle palette = createPalette(entries.data(), 256);
    ASSERT_NE(palette, nullptr);
    ContextHandle screen = getContext(nullptr);
    selectPalette(screen, palette, false);
    EXPECT_EQ(realizePalette(screen), 0u);   // a 32-bit screen has no palette to change

    BitmapInfo info{};
    info.header.width = 16;
    info.header.height = -16;   // top down
    info.header.bitCount = 8;
    info.header.colorsUsed = 256;
    // With palette-index usage the colour table holds 16-bit indices into the selected palette;
    // the identity table maps pixel value n to palette entry n.
    auto* indices = reinterpret_cast<uint16_t*>(info.colors);
    for (int i = 0; i < 256; ++i)
        indices[i] = uint16_t(i);
    void* bits = nullptr;
    BitmapHandle picture = createBitmapSection(screen, &info, ColorUsage::PaletteIndices, &bits);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(bits, nullptr);
    auto* pixels = static_cast<uint8_t*>(bits);
    // Pixel value equals y * 16 + x, so index 154 sits at column 10, row 9, and is read back from
    // the screen at (110, 59).
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[y * 16 + x] = uint8_t(y * 16 + x);

    ContextHandle memory = createCompatibleContext(screen);
    selectObject(memory, picture);
    ASSERT_TRUE(blockTransfer(screen, 100, 50, 16, 16, memory, 0, 0, kRopCopy));
    for (int index : {0, 1, 17, 154, 200, 255}) {
        const PaletteEntry& e = entries[size_t(index)];
        EXPECT_EQ(getPixel(screen, 100 + index % 16, 50 + index / 16),
                  rgb(e.red, e.green, e.blue))
            << "index " << index;
    }

    // The same memory drawn as raw pixels: declared bottom up and drawn with a mirrored
    // destination, top-down memory comes out the right way up.
    info.header.height = 16;
    // The destination starts at the bottom row, 50 + 15, with height −16, so the bottom-up reading
    // of top-down memory is mirrored back upright; the call returns 16, one per scan line.
    ASSERT_EQ(stretchBits(screen, 200, 50 + 15, 16, -16, 0, 0, 16, 16, bits, &info,
                          ColorUsage::PaletteIndices, kRopCopy),
              16);
    for (int index : {0, 17, 154, 255}) {
        const PaletteEntry& e = entries[size_t(index)];
        EXPECT_EQ(getPixel(screen, 200 + index % 16, 50 + index / 16),
                  rgb(e.red, e.green, e.blue))
            << "index " << index;
    }
    // Without the mirror, the bottom-up reading turns it upside down.
    ASSERT_EQ(stretchBits(screen, 0, 0, 16, 16, 0, 0, 16, 16, bits, &info,
                          ColorUsage::PaletteIndices, kRopCopy),
              16);
    // Unmirrored, screen row 0 shows memory row 15, whose first pixel is index 15 * 16 = 240.
    EXPECT_EQ(getPixel(screen, 0, 0), rgb(entries[240].red, entries[240].green,
                                          entries[240].blue));
    deleteContext(memory);
    deleteObject(picture);
    releaseContext(nullptr, screen);
    deleteObject(palette);
}

TEST_F(GraphicsTest, SectionMemoryIsTheCallersToWrite)
{
    ContextHandle screen = getContext(nullptr);
    BitmapInfo info{};
    info.header.width = 4;
    info.header.height = -3;
    info.header.bitCount = 32;
    void* bits = nullptr;
    // A 4-wide 32-bit section has a 16-byte stride; the negative height marks it top down, and its
    // bits pointer is the memory handed back to the caller.
    BitmapHandle section = createBitmapSection(screen, &info, ColorUsage::Rgb, &bits);
    ASSERT_NE(section, nullptr);
    BitmapDesc desc{};
    ASSERT_TRUE(getBitmapDesc(section, &desc));
    EXPECT_EQ(desc.stride, 16u);
    EXPECT_TRUE(desc.topDown);
    EXPECT_EQ(desc.bits, bits);
    auto* words = static_cast<uint32_t*>(bits);
    // Word index 2 * 4 + 3 is row 2, column 3; after the transfer to (10, 10) it shows at screen
    // (13, 12). The low byte is blue, so red lands in bits 16 to 23.
    words[2 * 4 + 3] = 0xFF102030;   // row 2, column 3: blue 0x30, green 0x20, red 0x10
    ContextHandle memory = createCompatibleContext(screen);
    selectObject(memory, section);
    // Drawing through the memory context writes straight into the caller's words, so word 0 reads
    // back as 0x010203.
    fillBounds(memory, Bounds{0, 0, 1, 1}, rgb(1, 2, 3));
    EXPECT_EQ(words[0] & 0xFFFFFF, 0x010203u);   // drawing lands in the caller's memory
    ASSERT_TRUE(blockTransfer(screen, 10, 10, 4, 3, memory, 0, 0, kRopCopy));
    EXPECT_EQ(getPixel(screen, 13, 12), rgb(0x10, 0x20, 0x30));
    EXPECT_EQ(getPixel(screen, 10, 10), rgb(1, 2, 3));
    // A bitmap belongs to one memory context at a time.
    ContextHandle second = createCompatibleContext(screen);
    // Selecting the section into a second context while the first still holds it returns null.
    EXPECT_EQ(selectObject(second, section), nullptr);
    deleteContext(second);
    deleteContext(memory);
    deleteObject(section);
    releaseContext(nullptr, screen);
}

TEST_F(GraphicsTest, MalformedBitmapHeadersAreRefused)
{
    ContextHandle screen = getContext(nullptr);
    struct Case {
        const char* what;
        int32_t width, height;
        uint16_t bitCount;
        uint32_t compression;
    };
    // Each header must be refused by both calls. 70000 × 70000 × 4 bytes exceeds 32 bits, and
    // INT32_MIN has no positive counterpart to flip a top-down height to.
    const Case cases[] = {
        {"zero width", 0, 4, 32, 0},          {"zero height", 4, 0, 32, 0},
        {"odd depth", 4, 4, 7, 0},            {"compressed", 4, 4, 8, 1},
        {"too large", 70000, 70000, 32, 0},   {"lowest height", 4, INT32_MIN, 8, 0},
    };
    for (const Case& c : cases) {
        BitmapInfo info{};
        info.header.width = c.width;
        info.header.height = c.height;
        info.header.bitCount = c.bitCount;
        info.header.compression = c.compression;
        // A non-null sentinel, so the check after the call proves a refused creation also clears
        // the out pointer.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(createBitmapSection(screen, &info, ColorUsage::Rgb, &bits), nullptr) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
        uint8_t pixels[64] = {};
        EXPECT_EQ(stretchBits(screen, 0, 0, 4, 4, 0, 0, 4, 4, pixels, &info, ColorUsage::Rgb,
                              kRopCopy),
                  0)
            << c.what;
    }
    // A source rectangle outside the image is refused, not read.
    BitmapInfo info{};
    info.header.width = 4;
    info.header.height = 4;
    info.header.bitCount = 32;
    uint32_t pixels[16] = {};
    // The source rectangle starts at (2, 2) with size 4 × 4 in a 4 × 4 image, reaching row and
    // column 6; the call returns 0 instead of reading past the 16 pixels.
    EXPECT_EQ(stretchBits(screen, 0, 0, 4, 4, 2, 2, 4, 4, pixels, &info, ColorUsage::Rgb,
                          kRopCopy),
              0);
    releaseContext(nullptr, screen);
}

TEST_F(GraphicsTest, LinesFramesAndClipping)
{
    // The window spans 10 to 60 on screen, so its context's (0, 0) is screen (10, 10).
    WindowHandle w = testing_support::HeadlessTest::makeTopLevel("w", {10, 10, 60, 60});
    pumpAll();
    ContextHandle context = getContext(w);
    fillBounds(context, Bounds{0, 0, 50, 50}, rgb(0, 0, 0));
    // Lines leave out their end point: from x 0 to 10 only pixels 0 to 9 change.
    drawLine(context, Point{0, 5}, Point{10, 5}, rgb(255, 255, 255));
    EXPECT_EQ(getPixel(context, 0, 5), rgb(255, 255, 255));
    EXPECT_EQ(getPixel(context, 9, 5), rgb(255, 255, 255));
    EXPECT_EQ(getPixel(context, 10, 5), rgb(0, 0, 0));   // the end point is left out
    // The frame is one pixel wide inside the bounds, right and bottom exclusive, so (29, 29) is on
    // it and (25, 25) stays black.
    frameBounds(context, Bounds{20, 20, 30, 30}, rgb(0, 255, 0));
    EXPECT_EQ(getPixel(context, 20, 25), rgb(0, 255, 0));
    EXPECT_EQ(getPixel(context, 29, 29), rgb(0, 255, 0));
    EXPECT_EQ(getPixel(context, 25, 25), rgb(0, 0, 0));
    // A window's context draws only inside the window.
    ContextHandle screen = getContext(nullptr);
    Color beside = getPixel(screen, 5, 5);
    // The oversized fill is clipped to the window: screen (5, 5) and (60, 30) lie outside and
    // match their neighbours, while (59, 30) is the window's last column.
    fillBounds(context, Bounds{-20, -20, 100, 100}, rgb(9, 9, 9));
    EXPECT_EQ(getPixel(screen, 5, 5), beside);
    EXPECT_EQ(getPixel(screen, 60, 30), getPixel(screen, 61, 30));
    EXPECT_EQ(getPixel(screen, 59, 30), rgb(9, 9, 9));
    releaseContext(nullptr, screen);
    releaseContext(w, context);
}

TEST_F(GraphicsTest, TextMeasurementIsStableAndFallsBack)
{
    ContextHandle screen = getContext(nullptr);
    // Two fonts with the same face and size must measure alike; the missing face must fall back to
    // the same metrics as the narrow face, which the later checks compare.
    FontHandle font = createFont("DejaVu Sans", 16, kWeightNormal);
    FontHandle again = createFont("DejaVu Sans", 16, kWeightNormal);
    FontHandle missing = createFont("No Such Face Anywhere", 16, kWeightNormal);
    FontHandle bold = createFont("DejaVu Sans", 16, kWeightBold);
    FontHandle narrow = createFont("MS Sans Serif", 16, kWeightNormal);
    ASSERT_TRUE(font && again && missing && bold && narrow);
    // UTF-8 text with a two-byte ä, so measurement runs over a multi-byte character.
    const char* text = "T\xC3\xA4njverk 123";
    selectObject(screen, font);
    Size first = measureText(screen, text);
    Size repeat = measureText(screen, text);
    TextMetrics metrics{};
    ASSERT_TRUE(getTextMetrics(screen, &metrics));
    EXPECT_GT(first.width, 0);
    EXPECT_EQ(first, repeat);
    EXPECT_EQ(first.height, metrics.height);
    EXPECT_EQ(metrics.height, metrics.ascent + metrics.descent);
    EXPECT_GT(metrics.averageCharWidth, 0);
    // Measuring only the first 5 units of the text must give a narrower width than the whole.
    EXPECT_LT(measureText(screen, text, 5).width, first.width);
    selectObject(screen, again);
    EXPECT_EQ(measureText(screen, text), first);
    // The narrow interface face dialogs are laid out for stands in for a missing one.
    selectObject(screen, missing);
    Size standIn = measureText(screen, text);
    selectObject(screen, narrow);
    EXPECT_EQ(measureText(screen, text), standIn);
    EXPECT_LT(standIn.width, first.width);
    selectObject(screen, bold);
    EXPECT_GE(measureText(screen, text).width, first.width);

    // Transparent text touches only glyph pixels, in the text colour.
    selectObject(screen, font);
    fillBounds(screen, Bounds{0, 0, 200, 40}, rgb(255, 255, 255));
    setBackgroundMode(screen, BackgroundMode::Transparent);
    setTextColor(screen, rgb(0, 0, 0));
    ASSERT_TRUE(drawTextAt(screen, 4, 4, "H"));
    // Counts pure black pixels after drawing an H in black on white; more than ten shows ink
    // landed, and the pixel one text width to the right on row 30 must stay white.
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (getPixel(screen, x, y) == rgb(0, 0, 0))
                ++dark;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(getPixel(screen, 4 + first.width, 30), rgb(255, 255, 255));
    // With width 60 and the measure flag, the text is word-wrapped and the call returns its
    // height, also written to the box's bottom without drawing.
    Bounds box{0, 0, 60, 0};
    int32_t measured =
        drawTextInBounds(screen, "one two three four", -1, &box, kTextWordBreak | kTextMeasure);
    EXPECT_EQ(measured, box.height());
    EXPECT_GT(box.height(), metrics.height);   // broken over several lines
    // Each created font is deselected first so all five deletes can succeed.
    selectObject(screen, systemFont());
    for (FontHandle f : {font, again, missing, bold, narrow})
        EXPECT_TRUE(deleteObject(f));
    releaseContext(nullptr, screen);
}

// The narrow interface face is a bitmap face: its glyphs come one bit a pixel, plain and
// emboldened, and must be drawn solid in the text colour, never as faint coverage.
TEST_F(GraphicsTest, BitmapFaceGlyphsAreSolidAndTheirInkIsMeasured)
{
    ContextHandle screen = getContext(nullptr);
    // Runs for both weights, since the emboldened glyphs are checked to be drawn solid just like
    // the plain ones.
    for (int32_t weight : {kWeightNormal, kWeightBold}) {
        SCOPED_TRACE(weight);
        FontHandle narrow = createFont("MS Sans Serif", 12, weight);
        ASSERT_NE(narrow, nullptr);
        selectObject(screen, narrow);
        fillBounds(screen, Bounds{0, 0, 100, 30}, rgb(255, 255, 255));
        setBackgroundMode(screen, BackgroundMode::Transparent);
        setTextColor(screen, rgb(0, 0, 0));
        ASSERT_TRUE(drawTextAt(screen, 4, 4, "Hg"));
        // A pixel that is neither pure black nor pure white counts as other; any such pixel means
        // the glyph was blended instead of drawn solid.
        int black = 0, other = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 100; ++x) {
                Color pixel = getPixel(screen, x, y);
                if (pixel == rgb(0, 0, 0))
                    ++black;
                else if (pixel != rgb(255, 255, 255))
                    ++other;
            }
        EXPECT_GT(black, 10);
        EXPECT_EQ(other, 0) << "grey pixels from a one-bit glyph";

        // Ink reaches where advance and line height do not say: a g's tail below the
        // baseline, an Å's ring above an A.
        TextMetrics metrics{};
        ASSERT_TRUE(getTextMetrics(screen, &metrics));
        Bounds g = measureTextInk(screen, "g");
        EXPECT_GT(g.bottom, metrics.ascent);
        EXPECT_LE(g.bottom, metrics.height);
        // The two-byte UTF-8 Å must reach higher, a smaller top, than A; a space has no ink at
        // all.
        EXPECT_LT(measureTextInk(screen, "\xC3\x85").top, measureTextInk(screen, "A").top);
        EXPECT_TRUE(measureTextInk(screen, " ").isEmpty());
        selectObject(screen, systemFont());
        EXPECT_TRUE(deleteObject(narrow));
    }
    releaseContext(nullptr, screen);
}

TEST_F(GraphicsTest, ScreenToPng)
{
    patternedScreen();
    // Creates a unique scratch directory so the saved file cannot clash with another run; the file
    // and directory are removed at the end.
    char directory[] = "/tmp/platform-png-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string path = std::string(directory) + "/screen.png";
    std::string why;
    ASSERT_TRUE(input::saveScreenPng(path, &why)) << why;
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_stdio(&image, file));
    // Read as packed RGB bytes; pixel (123, 55) is rebuilt as 0xRRGGBB and must equal the screen's
    // own word there.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgbBytes(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgbBytes.data(), 0, nullptr));
    std::fclose(file);
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    std::vector<uint32_t> screen = input::readScreen();
    size_t at = size_t(55 * 320 + 123);
    EXPECT_EQ((uint32_t(rgbBytes[at * 3]) << 16) | (uint32_t(rgbBytes[at * 3 + 1]) << 8) |
                  rgbBytes[at * 3 + 2],
              screen[at]);
    // Saving into a directory that does not exist fails and fills the reason string.
    EXPECT_FALSE(input::saveScreenPng(std::string(directory) + "/missing/dir/x.png", &why));
    EXPECT_FALSE(why.empty());
    std::remove(path.c_str());
    rmdir(directory);
}

// Fixture that shuts down the default platform and restarts it headless on a 64 × 64, 8-bit
// palette screen, shutting down again after each test.
class PaletteScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shutdown();
        PlatformConfig config;
        config.backend = Backend::Headless;
        config.screenWidth = 64;
        config.screenHeight = 64;
        config.bitsPerPixel = 8;
        ASSERT_TRUE(initialise(config));
    }
    void TearDown() override { shutdown(); }
};

TEST_F(PaletteScreenTest, RealizedColoursShowExactlyOthersQuantise)
{
    ContextHandle screen = getContext(nullptr);
    EXPECT_EQ(getDeviceCaps(screen, kCapBitsPerPixel), 8);
    EXPECT_EQ(getDeviceCaps(screen, kCapRasterCaps) & kRasterPalette, kRasterPalette);
    // An 8-bit screen reports palette capability and 20 reserved colours; entry 255 of the system
    // palette is white.
    EXPECT_EQ(getDeviceCaps(screen, kCapReservedColors), 20);
    PaletteEntry system[256];
    ASSERT_EQ(getSystemPaletteEntries(0, 256, system), 256u);
    EXPECT_EQ(system[255].red, 255);   // the static white

    // Before any palette is realized, a colour not in the system palette is quantised, so the
    // pixel reads back different.
    fillBounds(screen, Bounds{0, 0, 8, 8}, rgb(10, 200, 30));
    EXPECT_NE(getPixel(screen, 1, 1), rgb(10, 200, 30));   // not on the screen palette yet

    std::vector<PaletteEntry> entries(256, PaletteEntry{0, 0, 0, 0});
    entries[100] = PaletteEntry{10, 200, 30, 0};
    PaletteHandle palette = createPalette(entries.data(), 256);
    selectPalette(screen, palette, false);
    // Realizing returns how many system entries changed: more than zero the first time, zero once
    // entry 100 is already in place.
    EXPECT_GT(realizePalette(screen), 0u);
    fillBounds(screen, Bounds{0, 0, 8, 8}, paletteIndexColor(100));
    EXPECT_EQ(getPixel(screen, 1, 1), rgb(10, 200, 30));
    EXPECT_EQ(realizePalette(screen), 0u);   // nothing left to change
    releaseContext(nullptr, screen);
}

TEST_F(PaletteScreenTest, RealizingTellsTheTopLevelWindows)
{
    WindowClass plain;
    plain.name = "Plain";
    plain.procedure = defaultWindowProc;
    ASSERT_TRUE(registerClass(plain));
    WindowHandle w = createWindow(0, "Plain", "", kStylePopup | kStyleVisible, 0, 0, 20, 20,
                                  nullptr, 0, nullptr, nullptr);
    Message m;
    // Drains the messages from window creation so the peek below finds only the palette notice.
    while (peekMessage(&m, nullptr, 0, 0, kPeekRemove))
        dispatchMessage(&m);
    ContextHandle context = getContext(w);
    std::vector<PaletteEntry> entries(256, PaletteEntry{1, 2, 3, 0});
    PaletteHandle palette = createPalette(entries.data(), 256);
    selectPalette(context, palette, false);
    ASSERT_GT(realizePalette(context), 0u);
    // Realizing through the window's context posts a palette-changed message to the top-level
    // window, and its word carries the handle of the window that realized.
    ASSERT_TRUE(peekMessage(&m, nullptr, kMsgPaletteChanged, kMsgPaletteChanged, kPeekRemove));
    EXPECT_EQ(m.window, w);
    EXPECT_EQ(m.word, reinterpret_cast<MsgWord>(w));
    releaseContext(w, context);
}

}  // namespace
