// The filtered sample of the apply: cubic taps spread over a shrinking pixel's footprint.
#include "imaging/Resample.h"

namespace smudra {
namespace {

// The offsets of one axis and their kernel weights, generated once per size class exactly as
// the sample walks them: 32-bit floats from −extent, adding the step while ≤ extent.
struct TapAxis {
    float offset[16];
    float weight[16];
    std::int32_t weight64[16];  // the weight × 64: every kernel value is a multiple of 1/64
    int count = 0;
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
    return axis;
}

int classFor(float size) { return size < 2.0f ? 0 : size < 3.0f ? 1 : 2; }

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

template <bool Clamp>
int filteredSample(const SourceView& window, Point a, Point b, Point c, Point d, float width,
                   float height, int* horizontalTaps, int* verticalTaps) {
    const int horizontalClass = classFor(width), verticalClass = classFor(height);
    const TapAxis& horizontal = axis(horizontalClass);
    const TapAxis& vertical = axis(verticalClass);
    // Every weight is a multiple of 2^-12 and every weight × value one with at most 20
    // significant bits, so the float sum is exact, whatever its order, while its partial sums
    // stay below 2^24 units of 2^-12: true unless both axes take 15 taps (at most 2470 · 4096
    // there otherwise). Those sums are accumulated exactly in integers; the largest
    // footprints keep the float accumulation in the documented order.
    const bool exactInIntegers = !(horizontalClass == 2 && verticalClass == 2);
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
    if (horizontalTaps != nullptr) *horizontalTaps = horizontal.count;
    if (verticalTaps != nullptr) *verticalTaps = vertical.count;
    if (sum < 0.0f) sum = 0.0f;
    float result = sum / weightTotal(horizontalClass, verticalClass);
    if (result > 255.0f) result = 255.0f;
    return static_cast<int>(result);
}

template int filteredSample<true>(const SourceView&, Point, Point, Point, Point, float, float, int*, int*);
template int filteredSample<false>(const SourceView&, Point, Point, Point, Point, float, float, int*, int*);

}  // namespace smudra
