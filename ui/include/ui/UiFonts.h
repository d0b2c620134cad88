// The dialog fonts made from the font settings, the screen rectangle, and the two display
// queries the imaging parts need before the dialog exists.
#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "platform/Types.h"
#include "ui/Layout.h"
#include "ui/Text.h"

namespace smudra {

// Held by the dialog state, filled by createUiFonts and emptied by deleteUiFonts.
struct UiFonts {
    Rect screen;  // 0, 0, display width, display height
    platform::FontHandle large = nullptr;      // OK and Cancel
    platform::FontHandle small = nullptr;      // every other control, tool tips
    platform::FontHandle smallBold = nullptr;  // the group boxes
};

// A font description as the settings give it.
struct UiFontSpec {
    Text face;
    std::int32_t height = 0;  // font-mapper height: negative is the character height in pixels
    std::int32_t weight = 400;
    bool ansiCharacterSet = true;         // FontType (903) non-zero
    std::uint8_t pitchAndFamily = 0x20;   // Swiss family, default pitch
};
// The large (896, 897) or small (898, 899) description, with FontType (903).
UiFontSpec uiFontSpec(bool large);

void createUiFonts();
void deleteUiFonts();

// The preview rectangle the dialog would have at its default size: w2 grown by the room the
// screen leaves around the design client area w0 (20 pixels each side) and the window frame.
Rect largestViewRect();
// The same computation from explicit inputs: `frameWidth`/`frameHeight` are what the main
// window's frame adds to its client area.
Rect largestViewRectFor(const Rect& screen, std::int32_t frameWidth, std::int32_t frameHeight,
                        const LayoutTable& layout);

// True when the display has at most 8 bits per pixel.
bool isPaletteDisplay();

}  // namespace smudra
