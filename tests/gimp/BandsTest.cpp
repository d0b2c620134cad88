// The plug-in's conversion between GEGL's interleaved pixels and the document's planes.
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
