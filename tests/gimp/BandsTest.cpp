// The plug-in's document plumbing: GEGL's interleaved pixels to planes and back, and the commit
// that leaves the selection to GIMP, and channel names.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gimp/DrawableDocument.h"

namespace {

TEST(Bands, SplitAndJoinRoundTripForEveryLayout) {
    for (int bands = 1; bands <= 4; ++bands) {
        SCOPED_TRACE(bands);
        const size_t count = 7;
        std::vector<uint8_t> pixels(count * bands);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 5);
        const auto planes = smudra::gimp::splitBands(pixels.data(), count, bands);
        ASSERT_EQ(planes.size(), size_t(bands));
        for (int b = 0; b < bands; ++b)
            for (size_t i = 0; i < count; ++i) EXPECT_EQ(planes[b][i], pixels[i * bands + b]);
        std::vector<const std::vector<uint8_t>*> views;
        for (const auto& plane : planes) views.push_back(&plane);
        std::vector<uint8_t> joined;
        ASSERT_TRUE(smudra::gimp::joinBands(views, count, joined));
        EXPECT_EQ(joined, pixels);
    }
}

TEST(Bands, JoinRefusesAPlaneOfAnotherSize) {
    const std::vector<uint8_t> full(6, 1), short_(5, 2);
    std::vector<uint8_t> joined;
    EXPECT_FALSE(smudra::gimp::joinBands({&full, &short_}, 6, joined));
    EXPECT_FALSE(smudra::gimp::joinBands({&full, nullptr}, 6, joined));
}

}  // namespace

namespace {

// GIMP merges the stored result through its own selection mask; blending it in the document
// too would apply a feathered selection's coverage twice.
TEST(DrawableCommit, LeavesTheSelectionBlendToGimpWhereItMerges) {
    for (const bool gimpBlends : {false, true}) {
        SCOPED_TRACE(gimpBlends);
        smudra::editor::Document document;
        document.width = 2;
        document.height = 1;
        document.storeAppliesSelection = gimpBlends;
        auto& grey = document.addChannel(smudra::editor::ChannelRole::Composite, kChannelBlack, "Gray", {0, 0});
        document.addChannel(smudra::editor::ChannelRole::Selection, kChannelSelectionMask, "Selection", {128, 0});
        grey.pending.writePlane(grey.pixels, 2, 1, {200, 200});
        document.commitPendingWrites();
        const std::vector<uint8_t> expected =
            gimpBlends ? std::vector<uint8_t>{200, 200} : std::vector<uint8_t>{100, 0};
        EXPECT_EQ(grey.pixels, expected);
    }
}

}  // namespace

namespace {

TEST(ChannelName, KeepsNamesWithinTheEditorsRule) {
    const std::string long65(65, 'k');
    // 63 ASCII bytes, then a two-byte character that would straddle the 64-byte limit.
    const std::string straddling = std::string(63, 'a') + "\xC3\xA5" + "b";
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "Sky mask", "Sky mask"},
        {"UTF-8 kept", "M\xC3\xA5ne", "M\xC3\xA5ne"},
        {"control characters", "a\tb\nc\x7F", "a b c "},
        {"too long", long65, std::string(64, 'k')},
        {"cut before a split character", straddling, std::string(63, 'a')},
        {"empty", "", "Alpha 3"},
        {"only controls", "\n\t", "Alpha 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(smudra::gimp::channelName(c.in, "Alpha 3"), c.out);
    }
}

}  // namespace
