// Where picture pixels lie in the filter's preview: the scale read from the preview's size,
// and the round trip a recording relies on (a preview pixel written as a picture position
// comes back as the same preview pixel, at every scale).
#include <gtest/gtest.h>

#include "editor/PreviewGeometry.h"

namespace smudra::editor {
namespace {

TEST(PreviewGeometryTest, TheScaleFollowsFromThePreviewSize) {
    const struct Case {
        int32_t width, height, previewWidth, previewHeight;
        bool fits;
        int32_t scale;
        bool magnified;
    } cases[] = {
        {100, 80, 400, 320, true, 4, true},      // small pictures are enlarged
        {64, 48, 128, 96, true, 2, true},
        {3000, 2000, 600, 400, true, 5, false},  // large ones reduced, rounded up
        {3001, 2001, 601, 401, true, 5, false},
        {600, 300, 600, 300, true, 1, false},    // exactly the area: neither
        {10, 10, 3, 3, true, 4, false},          // ⌈10/4⌉ = 3: the smallest scale that fits
        {100, 80, 300, 200, false, 0, false},    // enlarged by two different factors
        {3000, 2000, 600, 500, false, 0, false}, // reduced by two different factors
        {100, 80, 250, 200, false, 0, false},    // 2.5 times is no integer scale
        {0, 80, 10, 10, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " -> " +
                     std::to_string(c.previewWidth) + "x" + std::to_string(c.previewHeight));
        int32_t scale = 0;
        bool magnified = false;
        ASSERT_EQ(previewScaleFor(c.width, c.height, c.previewWidth, c.previewHeight, scale, magnified), c.fits);
        if (!c.fits) continue;
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(magnified, c.magnified);
    }
}

// Only the read of the whole filter rectangle into a (0, 0) destination is the preview's build;
// the first one counts.
TEST(PreviewGeometryTest, ThePreviewsBuildReadGivesItsSize) {
    const Rect32 filter{10, 20, 58, 84};  // top, left, bottom, right: 64 x 48 at (20, 10)
    PreviewGeometry geometry(filter);
    int32_t x = 0, y = 0;
    EXPECT_FALSE(geometry.imageToPreview(0, 0, x, y));
    geometry.noteRead(Rect32{10, 20, 42, 84}, Rect32{0, 0, 128, 256});  // part of the rectangle
    geometry.noteRead(filter, Rect32{5, 0, 197, 256});                  // not from (0, 0)
    geometry.noteRead(filter, Rect32{0, 0, 100, 256});                  // no integer scale
    EXPECT_FALSE(geometry.known());
    geometry.noteRead(filter, Rect32{0, 0, 192, 256});
    geometry.noteRead(filter, Rect32{0, 0, 48, 64});  // later reads (the apply) change nothing
    ASSERT_TRUE(geometry.known());
    EXPECT_EQ(geometry.scale(), 4);
    EXPECT_TRUE(geometry.magnified());
    EXPECT_EQ(geometry.previewWidth(), 256);
    EXPECT_EQ(geometry.previewHeight(), 192);
    // The filter rectangle's corner is preview pixel (0, 0); half a picture pixel further is
    // two preview pixels; a point left of the rectangle is negative.
    ASSERT_TRUE(geometry.imageToPreview(20 * kImageUnitsPerPixel, 10 * kImageUnitsPerPixel, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
    geometry.imageToPreview(20500, 10250, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(2, 1));
    geometry.imageToPreview(19000, 9999, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-4, 0));
}

TEST(PreviewGeometryTest, EveryPreviewPixelComesBackFromItsPicturePosition) {
    const Rect32 filter{7, 3, 7 + 120, 3 + 90};  // 90 x 120 at (3, 7)
    for (const bool magnified : {true, false}) {
        for (int32_t scale = 1; scale <= 6; ++scale) {
            SCOPED_TRACE((magnified ? "enlarged " : "reduced ") + std::to_string(scale));
            PreviewGeometry geometry(filter);
            const int32_t previewWidth = magnified ? 90 * scale : (90 + scale - 1) / scale;
            const int32_t previewHeight = magnified ? 120 * scale : (120 + scale - 1) / scale;
            geometry.noteRead(filter, Rect32{0, 0, previewHeight, previewWidth});
            ASSERT_TRUE(geometry.known());
            for (int32_t p = -20; p <= previewWidth + 20; ++p) {
                int64_t imageX = 0, imageY = 0;
                int32_t x = 0, y = 0;
                ASSERT_TRUE(geometry.previewToImage(p, -p, imageX, imageY));
                ASSERT_TRUE(geometry.imageToPreview(imageX, imageY, x, y));
                ASSERT_EQ(x, p) << formatImageUnits(imageX);
                ASSERT_EQ(y, -p) << formatImageUnits(imageY);
            }
        }
    }
}

TEST(PreviewGeometryTest, PositionsAreWrittenAsASessionReadsThem) {
    const struct Case {
        int64_t units;
        const char* text;
    } cases[] = {{0, "0"}, {12000, "12"}, {-3500, "-3.5"}, {333, "0.333"}, {-40, "-0.04"}, {1005, "1.005"}};
    for (const Case& c : cases) EXPECT_EQ(formatImageUnits(c.units), c.text);
}

}  // namespace
}  // namespace smudra::editor
