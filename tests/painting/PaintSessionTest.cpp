// Painting in the filter's window through smudra sessions, headless: each brush's strokes change
// the written picture the way the brush's name says. Strokes are placed in the picture's own
// pixels, so they land on the same content whatever the preview's scale and place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/ImageIO.h"
#include "tests/integration/IntegrationSupport.h"

namespace smudra::integration {
namespace {

constexpr std::int32_t kWidth = 160;
constexpr std::int32_t kHeight = 120;
constexpr std::uint8_t kGreen = 101;  // constant bands: only red carries what moved
constexpr std::uint8_t kBlue = 53;

// Red rises left to right, so a pixel that shows content from further left gets darker.
std::uint8_t redAt(std::int32_t x) { return static_cast<std::uint8_t>(20 + x * 200 / (kWidth - 1)); }

std::unique_ptr<editor::Document> gradientDocument() {
    auto document = std::make_unique<editor::Document>();
    document->width = kWidth;
    document->height = kHeight;
    document->imageMode = kModeRGBColor;
    document->filterRect = Rect32{0, 0, kHeight, kWidth};
    const std::int16_t types[3] = {kChannelRed, kChannelGreen, kChannelBlue};
    const char* names[3] = {"Red", "Green", "Blue"};
    for (std::int32_t band = 0; band < 3; ++band) {
        std::vector<std::uint8_t> plane(static_cast<std::size_t>(kWidth) * kHeight);
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                plane[static_cast<std::size_t>(y) * kWidth + x] =
                    band == 0 ? redAt(x) : band == 1 ? kGreen : kBlue;
        editor::Channel& channel =
            document->addChannel(editor::ChannelRole::Composite, types[band], names[band], std::move(plane));
        channel.targeted = channel.writable = channel.saved = true;
    }
    return document;
}

class PaintSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(editor::saveDocument(*gradientDocument(), scratch.file("in.png"),
                                         editor::FileFormat::Png, error))
            << error;
    }

    CommandResult run(const std::string& session, const std::string& name) {
        {
            std::ofstream file(scratch.file(name + ".session"));
            file << session;
        }
        return runProgram(SMUDRA_PROGRAM,
                          {scratch.file("in.png"), "-o", scratch.file(name + ".png"), "--session",
                           scratch.file(name + ".session"), "--quiet", "--cursor", "standard"},
                          {{"XDG_CACHE_HOME", scratch.file("cache")},
                           {"XDG_CONFIG_HOME", scratch.file("config")}},
                          scratch);
    }

    // Runs the strokes, then OK; the written red plane.
    std::vector<std::uint8_t> paint(const std::string& strokes, const std::string& name) {
        const CommandResult result = run("wait 200\n" + strokes + "key Enter\n", name);
        EXPECT_EQ(result.status, 0) << result.errors;
        std::string error;
        auto out = editor::loadDocument(scratch.file(name + ".png"), error);
        EXPECT_NE(out, nullptr) << error;
        if (out == nullptr) return {};
        return compositePlanes(*out)[0];
    }

    // A press held still at image pixel (x, y) for `ms`.
    std::string hold(double x, double y, int ms) const {
        std::ostringstream text;
        text << "move " << x << ' ' << y << " @image\ndown\nwait " << ms << "\nup\n";
        return text.str();
    }
    std::string drag(double x1, double y1, double x2, double y2) const {
        std::ostringstream text;
        text << "drag " << x1 << ' ' << y1 << ' ' << x2 << ' ' << y2 << " steps 20 ms 400 @image\n";
        return text.str();
    }

    // Mean change of red (output − input) over a box of image pixels.
    static double meanChange(const std::vector<std::uint8_t>& red, std::int32_t x0, std::int32_t y0,
                             std::int32_t x1, std::int32_t y1) {
        double sum = 0.0;
        int count = 0;
        for (std::int32_t y = y0; y < y1; ++y)
            for (std::int32_t x = x0; x < x1; ++x) {
                sum += static_cast<double>(red[static_cast<std::size_t>(y) * kWidth + x]) - redAt(x);
                ++count;
            }
        return sum / count;
    }

    ScratchFolder scratch;
};

constexpr double kCx = kWidth / 2.0, kCy = kHeight / 2.0;

TEST_F(PaintSessionTest, AWarpDragToTheRightPushesContentRight) {
    const auto red = paint("key W\n" + drag(kCx - 30, kCy, kCx + 20, kCy), "warp");
    ASSERT_EQ(red.size(), std::size_t{kWidth} * kHeight);
    // Along the stroke each pixel now shows what lay left of it: darker.
    EXPECT_LT(meanChange(red, kCx - 10, kCy - 3, kCx + 15, kCy + 3), -5.0);
    // Far above the stroke nothing moved.
    EXPECT_EQ(meanChange(red, 0, 0, kWidth, 8), 0.0);
}

TEST_F(PaintSessionTest, PuckerPullsTowardsTheCentreAndBloatPushesOut) {
    struct Case {
        const char* name;
        std::string strokes;
        double sign;  // of the change right of the centre; left of it the opposite
    };
    const Case cases[] = {
        {"pucker", "key P\n" + hold(kCx, kCy, 1000), +1.0},
        {"bloat", "key B\n" + hold(kCx, kCy, 1000), -1.0},
        // Alt held with the bloat tool makes it pucker.
        {"bloat_with_alt", "key B\nkey Alt down\n" + hold(kCx, kCy, 1000) + "key Alt up\n", +1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto red = paint(c.strokes, c.name);
        ASSERT_EQ(red.size(), std::size_t{kWidth} * kHeight);
        // Pulled in: right of the centre a pixel shows content from further right, brighter.
        EXPECT_GT(c.sign * meanChange(red, kCx + 2, kCy - 2, kCx + 6, kCy + 2), 1.0);
        EXPECT_LT(c.sign * meanChange(red, kCx - 6, kCy - 2, kCx - 2, kCy + 2), -1.0);
    }
}

TEST_F(PaintSessionTest, TheTwoTwirlsTurnOppositeWays) {
    // Above the centre a clockwise turn (y down) carries content rightwards: darker there.
    const auto clockwise = paint("key R\n" + hold(kCx, kCy, 1000), "clockwise");
    const auto counter = paint("key L\n" + hold(kCx, kCy, 1000), "counter");
    ASSERT_EQ(clockwise.size(), std::size_t{kWidth} * kHeight);
    ASSERT_EQ(counter.size(), std::size_t{kWidth} * kHeight);
    EXPECT_LT(meanChange(clockwise, kCx - 3, kCy - 6, kCx + 3, kCy - 2), -1.0);
    EXPECT_GT(meanChange(counter, kCx - 3, kCy - 6, kCx + 3, kCy - 2), 1.0);
}

TEST_F(PaintSessionTest, FreezeProtectsFromALaterWarpAndThawReleasesIt) {
    const std::string warp = "key W\n" + drag(kCx - 30, kCy, kCx + 20, kCy);
    const auto frozen = paint("key F\n" + hold(kCx, kCy, 500) + warp, "frozen");
    const auto thawed = paint("key F\n" + hold(kCx, kCy, 500) + "key T\n" + hold(kCx, kCy, 500) + warp, "thawed");
    ASSERT_EQ(frozen.size(), std::size_t{kWidth} * kHeight);
    ASSERT_EQ(thawed.size(), std::size_t{kWidth} * kHeight);
    EXPECT_NEAR(meanChange(frozen, kCx - 2, kCy - 2, kCx + 2, kCy + 2), 0.0, 0.5);
    EXPECT_LT(meanChange(thawed, kCx - 2, kCy - 2, kCx + 2, kCy + 2), -5.0);
}

TEST_F(PaintSessionTest, ReconstructBringsAWarpedAreaBack) {
    const std::string warp = "key W\n" + drag(kCx - 30, kCy, kCx + 20, kCy);
    const auto warped = paint(warp, "warped");
    const auto restored = paint(warp + "key E\n" + hold(kCx - 5, kCy, 3000), "restored");
    ASSERT_EQ(restored.size(), std::size_t{kWidth} * kHeight);
    const double before = std::fabs(meanChange(warped, kCx - 8, kCy - 2, kCx - 2, kCy + 2));
    const double after = std::fabs(meanChange(restored, kCx - 8, kCy - 2, kCx - 2, kCy + 2));
    EXPECT_GT(before, 5.0);
    EXPECT_LT(after, before / 2);
}

TEST_F(PaintSessionTest, AShiftPressWalksFromTheLastStrokesEnd) {
    // Two clicks: the second alone warps nothing, but with Shift it strokes from the first.
    const std::string first = "key W\n" + hold(kCx - 30, kCy, 20);
    const auto plain = paint(first + hold(kCx + 20, kCy, 20), "plain");
    const auto shifted = paint(first + "key Shift down\n" + hold(kCx + 20, kCy, 20) + "key Shift up\n", "shifted");
    ASSERT_EQ(plain.size(), std::size_t{kWidth} * kHeight);
    ASSERT_EQ(shifted.size(), std::size_t{kWidth} * kHeight);
    EXPECT_EQ(meanChange(plain, 0, 0, kWidth, kHeight), 0.0);
    EXPECT_LT(meanChange(shifted, kCx - 10, kCy - 3, kCx + 15, kCy + 3), -5.0);
}

}  // namespace
}  // namespace smudra::integration
