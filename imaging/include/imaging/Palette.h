// The display palette of 256 entries (static colours, a grey ramp, sixteen fixed colours and
// the 14 interface colours) and the interface colours taken from the host.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"

struct FilterRecord;

namespace smudra {

inline constexpr int kInterfaceColourCount = 14;
inline constexpr int kInterfaceColourBase = 154;  // palette entry of interface colour 0
inline constexpr int kUnknownColourIndex = 170;   // what keyColourIndex answers for other colours

// Stage 1 (run starts) and 5 (system colours changed) build the palette from the host's
// interface colours (the record may be null: defaults); stage 2 deletes it.
void paletteStage(std::int32_t stage, const FilterRecord* record);

// Builds the 256 entries into `entries` (the module's palette uses the same routine).
void buildPaletteEntries(const FilterRecord* record, platform::PaletteEntry entries[256]);
// The module's current entries (all black before the first build).
const platform::PaletteEntry* paletteEntries();

// Reads the 14 interface colours through the host's 'iclr' property; any failure before all 14
// are read puts every entry back to its default.
void refreshInterfaceColours(const FilterRecord* record);
// Interface colour `index` (0 … 13) as a system colour value: red in the low byte.
std::uint32_t interfaceColour(std::int32_t index);

// 154 + the first key colour k of the button-face bitmap equal to (red, green, blue); 170 when
// none is.
std::int32_t keyColourIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace smudra
