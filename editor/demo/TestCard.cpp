// Writes the demo's sample image: a colourful test card with a grid, circles and text, so that
// every kind of warp shows. Run by the build; usage: smudra_testcard OUTPUT.png
#include <cmath>
#include <cstdio>
#include <vector>

#include <vips/vips8>

namespace {

// A 40-pixel grid divides the 640 x 480 card into 16 by 12 cells, with lines at every multiple of
// 40 including both far edges.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kGrid = 40;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    if (VIPS_INIT(argv[0]) != 0) return 1;
    try {
        // Background: hue running left to right, brightness top to bottom.
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Hue runs from 0 to 6 across the width, and each channel is a clamped triangle of
                // it. At x = 0 (hue 0) red is 1 and green and blue are 0. At x = 320 (hue 3) red
                // is 0 and green and blue are 1, giving cyan.
                const double hue = 6.0 * x / kWidth;
                const double light = 0.55 + 0.4 * y / kHeight;
                const double channel[3] = {std::fabs(hue - 3.0) - 1.0, 2.0 - std::fabs(hue - 2.0),
                                           2.0 - std::fabs(hue - 4.0)};
                for (int c = 0; c < 3; ++c) {
                    const double value = std::fmin(1.0, std::fmax(0.0, channel[c]));
                    pixels[(size_t(y) * kWidth + x) * 3 + c] =
                        static_cast<uint8_t>(255.0 * (0.35 + 0.65 * value) * light);
                }
            }
        // The copying constructor duplicates the buffer, so the image does not depend on `pixels`
        // living on.
        vips::VImage card(vips_image_new_from_memory_copy(pixels.data(), pixels.size(), kWidth,
                                                         kHeight, 3, VIPS_FORMAT_UCHAR));
        card = card.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));

        const std::vector<double> black{20, 20, 20}, white{250, 250, 250};
        // The lines at x = 640 and y = 480 would start outside the card. They are moved back to
        // 638 and 478 so the closing border lines stay 2 pixels wide and visible.
        for (int x = 0; x <= kWidth; x += kGrid) card.draw_rect(black, x == kWidth ? x - 2 : x, 0, 2, kHeight,
                                                                vips::VImage::option()->set("fill", true));
        for (int y = 0; y <= kHeight; y += kGrid) card.draw_rect(black, 0, y == kHeight ? y - 2 : y, kWidth, 2,
                                                                 vips::VImage::option()->set("fill", true));
        // Concentric rings in the middle and a filled disc in each corner.
        for (int radius = 40; radius <= 200; radius += 40) {
            // Drawing radius r and r + 1 gives a 2-pixel ring. The largest ring, 201, stays inside
            // the 240-pixel half height.
            card.draw_circle(white, kWidth / 2, kHeight / 2, radius);
            card.draw_circle(white, kWidth / 2, kHeight / 2, radius + 1);
        }
        const int corners[4][2] = {{80, 80}, {kWidth - 80, 80}, {80, kHeight - 80}, {kWidth - 80, kHeight - 80}};
        const std::vector<double> discs[4] = {{230, 40, 40}, {40, 180, 60}, {40, 80, 230}, {240, 200, 40}};
        for (int i = 0; i < 4; ++i) {
            card.draw_circle(discs[i], corners[i][0], corners[i][1], 34,
                             vips::VImage::option()->set("fill", true));
            card.draw_circle(black, corners[i][0], corners[i][1], 34);
        }

        // Text, rendered as a mask and laid in white with a dark shadow.
        vips::VImage text = vips::VImage::text(
            "Smudra", vips::VImage::option()->set("font", "DejaVu Sans Bold 56")->set("dpi", 72));
        const int textX = (kWidth - text.width()) / 2, textY = (kHeight - text.height()) / 2;
        // The shadow is drawn first, 3 pixels down and right, so the white text laid after it
        // covers all but its edge.
        card.draw_mask(black, text, textX + 3, textY + 3);
        card.draw_mask(white, text, textX, textY);
        vips::VImage caption = vips::VImage::text(
            "test card 640 x 480", vips::VImage::option()->set("font", "DejaVu Sans 18")->set("dpi", 72));
        // The caption sits 12 pixels below the centred title, centred horizontally the same way.
        card.draw_mask(black, caption, (kWidth - caption.width()) / 2, textY + text.height() + 12);

        card.pngsave(argv[1]);
    } catch (const vips::VError& failure) {
        std::fprintf(stderr, "smudra_testcard: %s\n", failure.what());
        return 1;
    }
    vips_shutdown();
    return 0;
}
