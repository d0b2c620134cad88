// The host's procedures as a plug-in calls them: buffers, handles, properties, descriptors,
// suites with the colour conversion, and the document's commit of pending writes.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/ColorConverter.h"
#include "editor/FilterHost.h"

namespace smudra::editor {
namespace {

std::unique_ptr<Document> smallDocument(int32_t imageMode = kModeRGBColor) {
    auto document = std::make_unique<Document>();
    document->width = 2;
    document->height = 2;
    document->imageMode = imageMode;
    document->filterRect = Rect32{0, 0, 2, 2};
    for (int16_t type : {kChannelRed, kChannelGreen, kChannelBlue}) {
        Channel& channel = document->addChannel(ChannelRole::Composite, type, "c", {10, 20, 30, 40});
        channel.targeted = channel.writable = channel.saved = true;
    }
    return document;
}

// The document member is declared before host, so it is built first and *document is valid when
// host takes it; record is read only after host exists, for the same reason.
struct HostFixture : ::testing::Test {
    std::unique_ptr<Document> document = smallDocument();
    HostSettings settings() {
        HostSettings s;
        s.paintCursorKind = kPaintCursorPrecise;
        s.toolTips = false;
        // Only indices 0 to 13 yield a colour, with red equal to the index, green 2 and blue 3;
        // the interface-colour checks below rely on index 14 being refused.
        s.interfaceColour = [](int32_t index, uint8_t rgb[3]) {
            if (index > 13) return false;
            rgb[0] = uint8_t(index);
            rgb[1] = 2;
            rgb[2] = 3;
            return true;
        };
        return s;
    }
    FilterHost host{*document, settings()};
    FilterRecord* record = host.record();
    // Each test runs between one activate and one deactivate, so the record's procedures are live
    // for the whole test body.
    void SetUp() override { host.activate(); }
    void TearDown() override { host.deactivate(); }
};

// Writing byte 63 of a 64-byte buffer shows the lock returns the full requested size. The live
// count is 1 before the free. A negative size is refused as bad parameters, while INT32_MAX passes
// that check and fails as out of memory.
TEST_F(HostFixture, BuffersAndHandlesAreTrackedAndChecked) {
    BufferId id = 0;
    ASSERT_EQ(record->bufferProcs->allocateProc(64, &id), kResultNoError);
    auto* bytes = static_cast<uint8_t*>(record->bufferProcs->lockProc(id, 0));
    ASSERT_NE(bytes, nullptr);
    bytes[63] = 7;
    EXPECT_EQ(host.liveBufferCount(), 1);
    record->bufferProcs->freeProc(id);
    record->bufferProcs->freeProc(id);  // a second free of the same id is ignored
    EXPECT_EQ(record->bufferProcs->lockProc(id, 0), nullptr);
    EXPECT_EQ(record->bufferProcs->allocateProc(-1, &id), kResultBadParameters);
    EXPECT_EQ(record->bufferProcs->allocateProc(INT32_MAX, &id), kResultOutOfMemory);

    // The handle starts at 3 bytes and grows to 10. After disposal its size reads 0 and lock
    // returns null instead of the old block.
    HostHandle handle = record->handleProcs->newProc(3);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(record->handleProcs->setSizeProc(handle, 10), kResultNoError);
    EXPECT_EQ(record->handleProcs->getSizeProc(handle), 10);
    record->handleProcs->disposeProc(handle);
    EXPECT_EQ(record->handleProcs->getSizeProc(handle), 0);
    EXPECT_EQ(record->handleProcs->lockProc(handle, 0), nullptr);
    record->handleProcs->disposeProc(reinterpret_cast<HostHandle>(&handle));  // unknown: ignored
    EXPECT_EQ(host.liveHandleCount(), 0);
}

// The precise cursor kind comes back unchanged, and toolTips false reads as 0. An unknown
// signature and an unknown key both fail.
TEST_F(HostFixture, PropertiesAnswerFromTheSettings) {
    GetPropertyProc get = record->propertyProcs->getPropertyProc;
    intptr_t value = -1;
    EXPECT_EQ(get(SDK_SIGNATURE, SDK_PROP_PAINT_CURSOR_KIND, 1, &value, nullptr), kResultNoError);
    EXPECT_EQ(value, kPaintCursorPrecise);
    EXPECT_EQ(get(SDK_SIGNATURE, SDK_PROP_TOOL_TIPS, 1, &value, nullptr), kResultNoError);
    EXPECT_EQ(value, 0);
    EXPECT_NE(get(SDK_FOURCC('x', 'x', 'x', 'x'), SDK_PROP_TOOL_TIPS, 1, &value, nullptr), kResultNoError);
    EXPECT_NE(get(SDK_SIGNATURE, SDK_FOURCC('n', 'o', 'p', 'e'), 0, &value, nullptr), kResultNoError);

    // Interface colours: one handle per index, read as the filter reads them (two 16-bit
    // little-endian words p, q: red p >> 8, green q & 255, blue q >> 8); past the last, an error.
    HostHandle colour = nullptr;
    // Index 13 is the last one the settings accept, so the expected words are p with high byte 13,
    // and q with low byte 2 and high byte 3. The four bytes are therefore { ?, 13, 2, 3 }.
    ASSERT_EQ(get(SDK_SIGNATURE, SDK_PROP_INTERFACE_COLOURS, 13, &value, &colour), kResultNoError);
    ASSERT_GE(record->handleProcs->getSizeProc(colour), 4);
    const auto* bytes = static_cast<const uint8_t*>(record->handleProcs->lockProc(colour, 0));
    const unsigned p = bytes[0] | bytes[1] << 8;
    const unsigned q = bytes[2] | bytes[3] << 8;
    EXPECT_EQ(p >> 8, 13u);
    EXPECT_EQ(q & 255, 2u);
    EXPECT_EQ(q >> 8, 3u);
    record->handleProcs->disposeProc(colour);
    // Index 14 makes interfaceColour return false; the call then fails and leaves colour null.
    EXPECT_NE(get(SDK_SIGNATURE, SDK_PROP_INTERFACE_COLOURS, 14, &value, &colour), kResultNoError);
    EXPECT_EQ(colour, nullptr);
}

// One integer key is written and closed, giving an 8-byte handle and a one-entry last descriptor.
TEST_F(HostFixture, DescriptorsOpenAndCloseIntoAHandle) {
    WriteDescriptorProcs* procs = record->descriptorParameters->writeDescriptorProcs;
    DescriptorToken token = procs->openWriteDescriptorProc();
    ASSERT_NE(token, 0);
    EXPECT_EQ(procs->putIntegerProc(token, SDK_FOURCC('s', 'i', 'z', 'e'), 64), kResultNoError);
    DescriptorHandle handle = nullptr;
    ASSERT_EQ(procs->closeWriteDescriptorProc(token, &handle), kResultNoError);
    EXPECT_EQ(record->handleProcs->getSizeProc(handle), 8);
    EXPECT_EQ(host.lastDescriptor().size(), 1u);
    // A closed token cannot be used again.
    EXPECT_NE(procs->putIntegerProc(token, 1, 1), kResultNoError);
    EXPECT_NE(procs->closeWriteDescriptorProc(token, &handle), kResultNoError);
}

// Only the mouse-tracking suite at version 1 is granted, and its pen pressure reads -1 here. The
// colour-space suite at version 2 and an unknown name both fail and null the out pointer, so the
// held count stays at 1. A second release of the same suite fails because it has no matching
// acquire.
TEST_F(HostFixture, SuitesAreAcquiredByNameAndVersionAndReleasedInPairs) {
    const void* suite = nullptr;
    EXPECT_EQ(record->basicSuite->acquireSuite(SDK_MOUSE_TRACKING_SUITE, 1, &suite), 0);
    ASSERT_NE(suite, nullptr);
    PenState state{};
    EXPECT_EQ(static_cast<const MouseTrackingSuite*>(suite)->readState(&state), 0);
    EXPECT_EQ(state.penPressure, -1);
    EXPECT_NE(record->basicSuite->acquireSuite(SDK_COLOR_SPACE_SUITE, 2, &suite), 0);
    EXPECT_EQ(suite, nullptr);
    EXPECT_NE(record->basicSuite->acquireSuite("Some Other Suite", 1, &suite), 0);
    EXPECT_EQ(host.heldSuiteCount(), 1);
    EXPECT_EQ(record->basicSuite->releaseSuite(SDK_MOUSE_TRACKING_SUITE, 1), 0);
    EXPECT_NE(record->basicSuite->releaseSuite(SDK_MOUSE_TRACKING_SUITE, 1), 0);
    EXPECT_EQ(host.heldSuiteCount(), 0);
}

// There is no fixture here, so activate and deactivate are called by hand; with penSuite false the
// mouse-tracking suite is not offered.
TEST(HostWithoutPen, MouseTrackingSuiteIsAbsent) {
    auto document = smallDocument();
    HostSettings settings;
    settings.penSuite = false;
    FilterHost host(*document, settings);
    host.activate();
    const void* suite = nullptr;
    EXPECT_NE(host.record()->basicSuite->acquireSuite(SDK_MOUSE_TRACKING_SUITE, 1, &suite), 0);
    host.deactivate();
}

// Each pixel has four bytes: byte 0 is copied through and bytes 1 to 3 hold the colour. Exact
// copies get tolerance 0, while Lab and CMYK results are only checked within a margin.
TEST(ColorConverterTest, ConvertsEachSpaceToDisplayRgb) {
    ColorConverter converter({});
    struct Case {
        const char* name;
        int32_t space;
        uint8_t in[4];
        uint8_t out[3];
        int tolerance;
    } cases[] = {
        {"RGB without a profile passes through", kColorSpaceRGB, {9, 10, 20, 30}, {10, 20, 30}, 0},
        {"grey replicates byte 3", kColorSpaceGray, {0, 1, 2, 77}, {77, 77, 77}, 0},
        {"Lab white", kColorSpaceLab, {0, 255, 128, 128}, {255, 255, 255}, 1},
        {"Lab black", kColorSpaceLab, {0, 0, 128, 128}, {0, 0, 0}, 1},
        {"Lab red", kColorSpaceLab, {0, 136, 208, 195}, {255, 0, 0}, 12},
        {"CMYK without ink is white", kColorSpaceCMYK, {0, 0, 0, 0}, {255, 255, 255}, 8},
        {"CMYK full black is dark", kColorSpaceCMYK, {255, 255, 255, 255}, {0, 0, 0}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is prefilled with 1, 2, 3, 4 so that a byte the converter fails to write
        // cannot match by chance.
        uint8_t out[4] = {1, 2, 3, 4};
        ASSERT_EQ(converter.convert(c.space, c.in, out, 1), 0);
        EXPECT_EQ(out[0], c.in[0]);  // byte 0 is carried over
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[1 + i], c.out[i], c.tolerance) << i;
    }
    uint8_t pixel[4] = {};
    // Conversion fails for the HSB space, for a negative pixel count and for a null input.
    EXPECT_NE(converter.convert(kColorSpaceHSB, pixel, pixel, 1), 0);
    EXPECT_NE(converter.convert(kColorSpaceRGB, pixel, pixel, -1), 0);
    EXPECT_NE(converter.convert(kColorSpaceRGB, nullptr, pixel, 1), 0);
}

// Pending writes change nothing until committed: discard puts back 10, 20, 30, 40 and clears the
// pending state. The selection plane { 255, 0, 128, 64 } then weights each pixel's step toward
// 210, 220, 230, 240.
TEST(DocumentTest, CommitBlendsBySelectionAndDiscardKeepsOriginals) {
    auto document = smallDocument();
    Channel& red = *document->channelsWithRole(ChannelRole::Composite)[0];
    red.pending.writePlane(red.pixels, 2, 2, {210, 220, 230, 240});
    document->discardPendingWrites();
    EXPECT_EQ(red.pixels, (std::vector<uint8_t>{10, 20, 30, 40}));
    EXPECT_FALSE(document->hasPendingWrites());

    document->addChannel(ChannelRole::Selection, kChannelSelectionMask, "Selection", {255, 0, 128, 64});
    red.pending.writePlane(red.pixels, 2, 2, {210, 220, 230, 240});
    document->commitPendingWrites();
    // 10 + 200·255/255, 20 + 0, 30 + 200·128/255 = 130.4 → 130, 40 + 200·64/255 = 90.2 → 90.
    EXPECT_EQ(red.pixels, (std::vector<uint8_t>{210, 20, 130, 90}));
    // Once a selection channel exists, the document reports filter case 2.
    EXPECT_EQ(document->filterCase(), 2);
}

}  // namespace
}  // namespace smudra::editor
