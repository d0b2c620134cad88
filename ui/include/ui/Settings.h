// Readers of settings lines: string resources of four ";"-separated fields (the letter u, a
// section, a key, the value), addressed by id. Only the value is read; a value that cannot be
// read leaves the target as it was.
#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "ui/Text.h"

namespace smudra {

// A decimal integer (leading blanks skipped, optional sign).
void readSettingInt(std::uint32_t lineId, std::int32_t& value);
// Four blank-separated integers into x, y, width, height; reading stops at the first that
// cannot be read.
void readSettingRect(std::uint32_t lineId, Rect& rect);
// The value field itself.
void readSettingText(std::uint32_t lineId, Text& value);

}  // namespace smudra
