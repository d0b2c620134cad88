// The module's rectangle: x, y, width, height as 32-bit signed integers. Empty when width or
// height is 0 or less. (The host's top/left/bottom/right rectangles are in sdk/.)
#pragma once

#include <cstdint>

namespace smudra {

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    std::int32_t right() const { return x + width; }
    std::int32_t bottom() const { return y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace smudra
