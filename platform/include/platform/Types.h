// Basic types of the platform layer: handles, points, bounds and colours.
#pragma once

#include <cstdint>

namespace platform {

// Handles are opaque numbers, never addresses: the layer looks every one up, so a destroyed or
// made-up handle fails cleanly and a stale one never reaches a newer object.
struct WindowTag;
using WindowHandle = WindowTag*;
struct ContextTag;
using ContextHandle = ContextTag*;   // a drawing context
struct GraphicsTag;
using BitmapHandle = GraphicsTag*;   // bitmaps, palettes and fonts share one object table
using PaletteHandle = GraphicsTag*;
using FontHandle = GraphicsTag*;
using GraphicsObject = GraphicsTag*;
struct CursorTag;
using CursorHandle = CursorTag*;
struct ThreadTag;
using ThreadHandle = ThreadTag*;
struct GlobalTag;
using GlobalHandle = GlobalTag*;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Size&) const = default;
};

// Edges of a rectangle, right and bottom exclusive (a 10-pixel-wide box has right = left + 10).
struct Bounds {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool operator==(const Bounds&) const = default;
};

// Empty when the two do not overlap.
Bounds intersect(const Bounds& a, const Bounds& b);
// The smallest box holding both; an empty box adds nothing.
Bounds unite(const Bounds& a, const Bounds& b);
Bounds offsetBounds(const Bounds& b, int32_t dx, int32_t dy);

// 0x00BBGGRR, or a palette index when the top byte is 0x01 (see paletteIndexColor).
using Color = uint32_t;
constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return Color(r) | (Color(g) << 8) | (Color(b) << 16);
}
constexpr uint8_t redOf(Color c) { return uint8_t(c); }
constexpr uint8_t greenOf(Color c) { return uint8_t(c >> 8); }
constexpr uint8_t blueOf(Color c) { return uint8_t(c >> 16); }
// A colour that names entry `index` of the palette selected into the drawing context.
constexpr Color paletteIndexColor(uint8_t index) { return 0x01000000u | index; }
constexpr bool isPaletteIndexColor(Color c) { return (c & 0xFF000000u) == 0x01000000u; }

}  // namespace platform
