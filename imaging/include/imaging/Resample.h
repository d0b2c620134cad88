// Resampling of the full-resolution apply: the 8-bit fixed-point bilinear sample and the
// cubic filtered sample sized to a pixel's footprint, both reading a source window that holds
// one byte per pixel.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/Rect.h"

namespace smudra {

// A read-only view of a source window: `data` is the byte at image position (originX,
// originY); `valid` is the part the host filled. The buffer holds one spare row and one spare
// byte past the tile so the neighbour reads of the bilinear sample stay inside it.
struct SourceView {
    const std::uint8_t* data = nullptr;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t rowBytes = 0;
    Rect valid;  // never empty while samples are taken
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// The cubic convolution kernel (Keys, a = −1) at |t| = 0, 0.25, … 1.75.
inline constexpr float kCubicKernel[8] = {1.0f,       0.890625f, 0.625f,  0.296875f,
                                          0.0f,       -0.140625f, -0.125f, -0.046875f};

// Kernel value for an offset that is a multiple of 0.25 below 2: entry trunc(|4t|).
inline float cubicWeight(float t) { return kCubicKernel[static_cast<int>(std::fabs(4.0f * t))]; }

// Bilinear sample at image position (x, y): 8 fractional bits per axis, truncated toward zero;
// the integer parts are clamped to the valid rectangle and the fractions kept. Rounds to
// nearest, halves upward. Result 0 … 255. Clamp = false is for callers that know the pixel
// and its right and lower neighbours lie inside the valid rectangle, where both agree.
template <bool Clamp = true>
inline int bilinearSample(const SourceView& window, float x, float y) {
    const std::int32_t sx = static_cast<std::int32_t>(x * 256.0f);
    const std::int32_t sy = static_cast<std::int32_t>(y * 256.0f);
    std::int32_t ix = sx >> 8;
    std::int32_t iy = sy >> 8;
    const int fx = sx & 255;
    const int fy = sy & 255;
    std::ptrdiff_t toRight = 1;
    std::ptrdiff_t toBelow = window.rowBytes;
    if constexpr (Clamp) {
        const std::int32_t lastX = window.valid.x + window.valid.width - 1;
        const std::int32_t lastY = window.valid.y + window.valid.height - 1;
        ix = ix < window.valid.x ? window.valid.x : (ix > lastX ? lastX : ix);
        iy = iy < window.valid.y ? window.valid.y : (iy > lastY ? lastY : iy);
        // The neighbours are clamped as well: at the last valid column or row they repeat it,
        // so no byte outside the valid rectangle (stale, unfilled, or the next row) is weighted.
        toRight = ix < lastX ? 1 : 0;
        toBelow = iy < lastY ? window.rowBytes : 0;
    }
    const std::uint8_t* p = window.data +
                            static_cast<std::ptrdiff_t>(iy - window.originY) * window.rowBytes +
                            (ix - window.originX);
    const int here = p[0], right = p[toRight];
    const int below = p[toBelow], belowRight = p[toBelow + toRight];
    const int top = (right - here) * fx + here * 256;
    const int bottom = (belowRight - below) * fx + below * 256;
    return ((bottom - top) * fy + (top + 128) * 256) >> 16;
}

inline float lesser(float a, float b) { return b < a ? b : a; }
inline float greater(float a, float b) { return b > a ? b : a; }

// Footprints up to this size in both directions take one bilinear sample.
inline constexpr float kBilinearFootprint = 1.4142135f;

// Width and height of a pixel footprint: the extent of its four corners.
inline void footprintSize(Point a, Point b, Point c, Point d, float& width, float& height) {
    const float minX = lesser(lesser(a.x, b.x), lesser(c.x, d.x));
    const float maxX = greater(greater(a.x, b.x), greater(c.x, d.x));
    const float minY = lesser(lesser(a.y, b.y), lesser(c.y, d.y));
    const float maxY = greater(greater(a.y, b.y), greater(c.y, d.y));
    width = maxX - minX;
    height = maxY - minY;
}

// Extent and step of the tap offsets along one axis, chosen by the footprint size: 5, 7 or 15
// offsets, in units of the footprint.
inline void tapSpacing(float size, float& extent, float& step) {
    if (size < 2.0f) {
        extent = 1.5f;
        step = 0.75f;
    } else if (size < 3.0f) {
        extent = 1.5f;
        step = 0.5f;
    } else {
        extent = 1.75f;
        step = 0.25f;
    }
}

// Size class of one footprint dimension: 0 below 2 (5 offsets), 1 below 3 (7), 2 above (15).
inline int tapClass(float size) { return size < 2.0f ? 0 : size < 3.0f ? 1 : 2; }

// The taps of a pair of size classes that carry weight, in the walk's order (vertical offset
// outer), padded with weightless taps at offset 0 to a multiple of 16 for vector code. Every
// kernel value is a multiple of 1/64, so a pair's weight is an integer number of 1/4096.
struct TapList {
    static constexpr int kCapacity = 176;  // 13 × 13 weighted taps, padded
    int count = 0;                         // padded count
    int weighted = 0;                      // the taps before the padding
    // The weighted taps form rows × columns: tap row · columns + column has offsets
    // (columnOffset[column], rowOffset[row]).
    int rows = 0;
    int columns = 0;
    float rowOffset[16];
    float columnOffset[16];
    alignas(64) float m[kCapacity];        // horizontal offsets
    alignas(64) float n[kCapacity];        // vertical offsets
    alignas(64) std::int32_t weight4096[kCapacity];
};
const TapList& tapList(int horizontalClass, int verticalClass);

// The sum of all the weights of a pair of classes, accumulated in the walk's order.
float tapWeightTotal(int horizontalClass, int verticalClass);

// Cubic-filtered sample over the footprint A (top-left), B (top-right), C (bottom-left),
// D (bottom-right) of width W and height H; `taps`, when given, receives the offsets used
// horizontally and vertically (for tests).
template <bool Clamp = true>
int filteredSample(const SourceView& window, Point a, Point b, Point c, Point d, float width,
                   float height, int* horizontalTaps = nullptr, int* verticalTaps = nullptr);

// The output byte of one pixel: a bilinear sample at A when the footprint is small, else the
// filtered sample.
inline int resampleFootprint(const SourceView& window, Point a, Point b, Point c, Point d) {
    float width = 0.0f, height = 0.0f;
    footprintSize(a, b, c, d, width, height);
    if (width <= kBilinearFootprint && height <= kBilinearFootprint)
        return bilinearSample(window, a.x, a.y);
    return filteredSample(window, a, b, c, d, width, height);
}

}  // namespace smudra
