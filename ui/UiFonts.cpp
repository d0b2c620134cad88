// Dialog fonts from the font settings and the display queries.
#include "ui/UiFonts.h"

#include "platform/Graphics.h"
#include "platform/Window.h"
#include "resources/StringIds.h"
#include "ui/DialogState.h"
#include "ui/Settings.h"

namespace smudra {
namespace {

// The platform sizes fonts by their em square in pixels: a negative font-mapper height is
// exactly that; a positive one (the cell height) is taken as the nearest equivalent.
std::int32_t pixelHeight(std::int32_t fontMapperHeight) {
    return fontMapperHeight < 0 ? -fontMapperHeight : fontMapperHeight;
}

// Creates the font of `spec`; on failure the system face with the configured height and
// normal weight.
platform::FontHandle createFontOrFallback(UiFontSpec& spec) {
    platform::FontHandle font =
        platform::createFont(spec.face.c_str(), pixelHeight(spec.height), spec.weight);
    if (font != nullptr) return font;
    spec.face.clear();  // an unknown face: the platform takes the system face
    spec.weight = platform::kWeightNormal;
    return platform::createFont(spec.face.c_str(), pixelHeight(spec.height), spec.weight);
}

}  // namespace

UiFontSpec uiFontSpec(bool large) {
    UiFontSpec spec;
    std::int32_t fontType = 1;
    readSettingInt(kFontType, fontType);
    spec.ansiCharacterSet = fontType != 0;
    readSettingInt(large ? kFontLargeHeight : kFontSmallHeight, spec.height);
    readSettingText(large ? kFontLargeName : kFontSmallName, spec.face);
    return spec;
}

void createUiFonts() {
    UiFonts& fonts = dialogState().fonts;
    fonts.screen = Rect{0, 0, platform::getSystemMetric(platform::kMetricScreenWidth),
                           platform::getSystemMetric(platform::kMetricScreenHeight)};
    // The character set of the settings has no counterpart here: every text is UTF-8.
    UiFontSpec small = uiFontSpec(false);
    fonts.small = createFontOrFallback(small);
    small.weight = platform::kWeightBold;
    fonts.smallBold = platform::createFont(small.face.c_str(), pixelHeight(small.height), small.weight);
    if (fonts.smallBold == nullptr) {
        small.weight = platform::kWeightNormal;
        fonts.smallBold = platform::createFont(small.face.c_str(), pixelHeight(small.height), small.weight);
    }
    UiFontSpec large = uiFontSpec(true);
    fonts.large = createFontOrFallback(large);
}

void deleteUiFonts() {
    UiFonts& fonts = dialogState().fonts;
    for (platform::FontHandle* font : {&fonts.large, &fonts.small, &fonts.smallBold}) {
        if (*font != nullptr) platform::deleteObject(*font);
        *font = nullptr;
    }
}

Rect largestViewRectFor(const Rect& screen, std::int32_t frameWidth, std::int32_t frameHeight,
                        const LayoutTable& layout) {
    const Rect& design = layout.w[kLayoutClientArea];
    const Rect& view = layout.w[kLayoutView];
    return Rect{view.x, view.y, view.width + (screen.width - 40 - frameWidth - design.width),
                view.height + (screen.height - 40 - frameHeight - design.height)};
}

Rect largestViewRect() {
    // Measure the main window's frame (modal-dialog frame, popup, caption, no sizing border)
    // by adjusting a sample client rectangle for that style.
    const platform::Bounds sample{100, 100, 400, 400};
    platform::Bounds outer = platform::adjustBoundsForStyle(
        sample, platform::kStylePopup | platform::kStyleCaption, platform::kExStyleModalFrame);
    return largestViewRectFor(dialogState().fonts.screen, outer.width() - sample.width(),
                              outer.height() - sample.height(), dialogState().layout);
}

bool isPaletteDisplay() {
    platform::ContextHandle screen = platform::getContext(nullptr);
    std::int32_t bits = platform::getDeviceCaps(screen, platform::kCapBitsPerPixel);
    platform::releaseContext(nullptr, screen);
    return bits < 9;
}

}  // namespace smudra
