// The filtered sample of the apply: cubic taps spread over a shrinking pixel's footprint.
#include "imaging/Resample.h"

#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace smudra {
namespace {

// The offsets of one axis and their kernel weights, generated once per size class exactly as
// the sample walks them: 32-bit floats from −extent, adding the step while ≤ extent.
struct TapAxis {
    float offset[16];
    float weight[16];
    std::int32_t weight64[16];  // the weight × 64: every kernel value is a multiple of 1/64
    int count = 0;
    // The offsets padded to a multiple of 4 with the last one and weight 0, for groups of four.
    float paddedOffset[16];
    float paddedWeight64[16];
    int paddedCount = 0;
};

TapAxis makeAxis(float size) {
    TapAxis axis;
    float extent = 0.0f, step = 0.0f;
    tapSpacing(size, extent, step);
    for (float t = -extent; t <= extent && axis.count < 16; t += step) {
        axis.offset[axis.count] = t;
        axis.weight[axis.count] = cubicWeight(t);
        axis.weight64[axis.count] = static_cast<std::int32_t>(axis.weight[axis.count] * 64.0f);
        ++axis.count;
    }
    axis.paddedCount = (axis.count + 3) & ~3;
    for (int k = 0; k < axis.paddedCount; ++k) {
        const bool real = k < axis.count;
        axis.paddedOffset[k] = axis.offset[real ? k : axis.count - 1];
        // The tap at exactly one footprint is skipped; its kernel weight is 0 anyway.
        const bool skipped = real && axis.offset[k] == 1.0f;
        axis.paddedWeight64[k] = real && !skipped ? static_cast<float>(axis.weight64[k]) : 0.0f;
    }
    return axis;
}

const TapAxis& axis(int sizeClass) {
    static const TapAxis kAxes[3] = {makeAxis(1.0f), makeAxis(2.0f), makeAxis(3.0f)};
    return kAxes[sizeClass];
}

// The sum of the weights of a pair of axes, accumulated in the sample's order.
float weightTotal(int horizontalClass, int verticalClass) {
    static const auto kTotals = [] {
        struct Totals {
            float value[3][3];
        } totals{};
        for (int h = 0; h < 3; ++h)
            for (int v = 0; v < 3; ++v) {
                float total = 0.0f;
                for (int row = 0; row < axis(v).count; ++row)
                    for (int column = 0; column < axis(h).count; ++column) {
                        if (axis(h).offset[column] == 1.0f || axis(v).offset[row] == 1.0f) continue;
                        total += axis(h).weight[column] * axis(v).weight[row];
                    }
                totals.value[h][v] = total;
            }
        return totals;
    }();
    return kTotals.value[horizontalClass][verticalClass];
}

}  // namespace

const TapList& tapList(int horizontalClass, int verticalClass) {
    static const auto kLists = [] {
        struct Lists {
            TapList value[3][3];
        };
        auto lists = std::make_unique<Lists>();
        for (int h = 0; h < 3; ++h)
            for (int v = 0; v < 3; ++v) {
                TapList& list = lists->value[h][v];
                for (int row = 0; row < axis(v).count; ++row)
                    for (int column = 0; column < axis(h).count; ++column) {
                        const std::int32_t weight = axis(h).weight64[column] * axis(v).weight64[row];
                        if (weight == 0) continue;
                        list.m[list.count] = axis(h).offset[column];
                        list.n[list.count] = axis(v).offset[row];
                        list.weight4096[list.count] = weight;
                        ++list.count;
                    }
                list.weighted = list.count;
                for (int row = 0; row < axis(v).count; ++row)
                    if (axis(v).weight64[row] != 0) list.rowOffset[list.rows++] = axis(v).offset[row];
                for (int column = 0; column < axis(h).count; ++column)
                    if (axis(h).weight64[column] != 0) list.columnOffset[list.columns++] = axis(h).offset[column];
                while (list.count % 16 != 0) {
                    list.m[list.count] = 0.0f;
                    list.n[list.count] = 0.0f;
                    list.weight4096[list.count] = 0;
                    ++list.count;
                }
            }
        return lists;
    }();
    return kLists->value[horizontalClass][verticalClass];
}

float tapWeightTotal(int horizontalClass, int verticalClass) { return weightTotal(horizontalClass, verticalClass); }

#if defined(__SSE2__)
// The integer-class sum over the taps four at a time, for footprints whose every tap and
// neighbour lies inside the valid rectangle. Positions are the same single-precision
// expressions as the scalar walk; the bilinear step runs in floats on integers below 2^24
// (at most 65280 · 256 + 32768), so it is exact, and so are the weighted sums (see below).
float tapSum4096(const SourceView& window, const TapAxis& horizontal, const TapAxis& vertical, Point a,
                 Point b, Point c, Point d) {
    const __m128 scale = _mm_set1_ps(256.0f);
    const __m128i fraction = _mm_set1_epi32(255);
    const __m128 full = _mm_set1_ps(256.0f);
    const __m128 half = _mm_set1_ps(32768.0f);
    __m128 acc = _mm_setzero_ps();
    for (int row = 0; row < vertical.count; ++row) {
        const float n = vertical.offset[row];
        if (n == 1.0f || vertical.weight64[row] == 0) continue;
        const Point left{a.x + n * (c.x - a.x), a.y + n * (c.y - a.y)};
        const Point right{b.x + n * (d.x - b.x), b.y + n * (d.y - b.y)};
        const __m128 leftX = _mm_set1_ps(left.x), leftY = _mm_set1_ps(left.y);
        const __m128 spanX = _mm_set1_ps(right.x - left.x), spanY = _mm_set1_ps(right.y - left.y);
        const __m128 weightN = _mm_set1_ps(static_cast<float>(vertical.weight64[row]));
        for (int column = 0; column < horizontal.paddedCount; column += 4) {
            const __m128 m = _mm_loadu_ps(horizontal.paddedOffset + column);
            const __m128i sx = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(leftX, _mm_mul_ps(m, spanX)), scale));
            const __m128i sy = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(leftY, _mm_mul_ps(m, spanY)), scale));
            alignas(16) std::int32_t ix[4], iy[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(ix), _mm_srai_epi32(sx, 8));
            _mm_store_si128(reinterpret_cast<__m128i*>(iy), _mm_srai_epi32(sy, 8));
            alignas(16) std::int32_t here[4], right4[4], below[4], belowRight[4];
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t* p = window.data + static_cast<std::ptrdiff_t>(iy[k] - window.originY) * window.rowBytes +
                                        (ix[k] - window.originX);
                here[k] = p[0];
                right4[k] = p[1];
                below[k] = p[window.rowBytes];
                belowRight[k] = p[window.rowBytes + 1];
            }
            const __m128 fx = _mm_cvtepi32_ps(_mm_and_si128(sx, fraction));
            const __m128 fy = _mm_cvtepi32_ps(_mm_and_si128(sy, fraction));
            const __m128 fx0 = _mm_sub_ps(full, fx), fy0 = _mm_sub_ps(full, fy);
            auto load = [](const std::int32_t* v) { return _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(v))); };
            const __m128 top = _mm_add_ps(_mm_mul_ps(load(here), fx0), _mm_mul_ps(load(right4), fx));
            const __m128 bottom = _mm_add_ps(_mm_mul_ps(load(below), fx0), _mm_mul_ps(load(belowRight), fx));
            const __m128 scaled = _mm_add_ps(_mm_add_ps(_mm_mul_ps(top, fy0), _mm_mul_ps(bottom, fy)), half);
            const __m128 value = _mm_cvtepi32_ps(_mm_srli_epi32(_mm_cvttps_epi32(scaled), 16));
            const __m128 weight = _mm_mul_ps(_mm_loadu_ps(horizontal.paddedWeight64 + column), weightN);
            acc = _mm_add_ps(acc, _mm_mul_ps(weight, value));
        }
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, acc);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}
#endif

template <bool Clamp>
int filteredSample(const SourceView& window, Point a, Point b, Point c, Point d, float width,
                   float height, int* horizontalTaps, int* verticalTaps) {
    const int horizontalClass = tapClass(width), verticalClass = tapClass(height);
    const TapAxis& horizontal = axis(horizontalClass);
    const TapAxis& vertical = axis(verticalClass);
    // Every weight is a multiple of 2^-12 and every weight × value one with at most 20
    // significant bits, so the float sum is exact, whatever its order, while its partial sums
    // stay below 2^24 units of 2^-12: true unless both axes take 15 taps (at most 2470 · 4096
    // there otherwise). Those sums are accumulated exactly in integers; the largest
    // footprints keep the float accumulation in the documented order.
    const bool exactInIntegers = !(horizontalClass == 2 && verticalClass == 2);
    if (horizontalTaps != nullptr) *horizontalTaps = horizontal.count;
    if (verticalTaps != nullptr) *verticalTaps = vertical.count;
#if defined(__SSE2__)
    if (!Clamp && exactInIntegers) {
        // Every partial sum, lane by lane and across lanes, is an integer below 2^24.
        float sum = tapSum4096(window, horizontal, vertical, a, b, c, d) * (1.0f / 4096.0f);
        if (sum < 0.0f) sum = 0.0f;
        float result = sum / weightTotal(horizontalClass, verticalClass);
        if (result > 255.0f) result = 255.0f;
        return static_cast<int>(result);
    }
#endif
    float sum = 0.0f;
    std::int32_t sum4096 = 0;
    for (int row = 0; row < vertical.count; ++row) {
        const float n = vertical.offset[row];
        // The edges of the footprint at this vertical offset.
        const Point left{a.x + n * (c.x - a.x), a.y + n * (c.y - a.y)};
        const Point right{b.x + n * (d.x - b.x), b.y + n * (d.y - b.y)};
        const float weightN = vertical.weight[row];
        const std::int32_t weightN64 = vertical.weight64[row];
        for (int column = 0; column < horizontal.count; ++column) {
            const float m = horizontal.offset[column];
            // The kernel is zero at exactly one footprint; such taps add nothing.
            if (m == 1.0f || n == 1.0f) continue;
            const float x = left.x + m * (right.x - left.x);
            const float y = left.y + m * (right.y - left.y);
            const int value = bilinearSample<Clamp>(window, x, y);
            if (exactInIntegers) {
                sum4096 += horizontal.weight64[column] * weightN64 * value;
            } else {
                const float weight = horizontal.weight[column] * weightN;
                sum += weight * static_cast<float>(value);
            }
        }
    }
    if (exactInIntegers) sum = static_cast<float>(sum4096) * (1.0f / 4096.0f);
    if (sum < 0.0f) sum = 0.0f;
    float result = sum / weightTotal(horizontalClass, verticalClass);
    if (result > 255.0f) result = 255.0f;
    return static_cast<int>(result);
}

template int filteredSample<true>(const SourceView&, Point, Point, Point, Point, float, float, int*, int*);
template int filteredSample<false>(const SourceView&, Point, Point, Point, Point, float, float, int*, int*);

}  // namespace smudra
