// The filtered sample of the apply: cubic taps spread over a shrinking pixel's footprint.
#include "imaging/Resample.h"

namespace smudra {
int filteredSample(const SourceView& window, Point a, Point b, Point c, Point d, float width,
                   float height, int* horizontalTaps, int* verticalTaps) {
    float extentX = 0.0f, stepX = 0.0f, extentY = 0.0f, stepY = 0.0f;
    tapSpacing(width, extentX, stepX);
    tapSpacing(height, extentY, stepY);
    float sum = 0.0f;
    float total = 0.0f;
    int rows = 0;
    int columns = 0;
    for (float n = -extentY; n <= extentY; n += stepY) {
        ++rows;
        // The edges of the footprint at this vertical offset.
        const Point left{a.x + n * (c.x - a.x), a.y + n * (c.y - a.y)};
        const Point right{b.x + n * (d.x - b.x), b.y + n * (d.y - b.y)};
        const float weightN = cubicWeight(n);
        columns = 0;
        for (float m = -extentX; m <= extentX; m += stepX) {
            ++columns;
            // The kernel is zero at exactly one footprint; such taps add nothing.
            if (m == 1.0f || n == 1.0f) continue;
            const float x = left.x + m * (right.x - left.x);
            const float y = left.y + m * (right.y - left.y);
            const int value = bilinearSample(window, x, y);
            const float weight = cubicWeight(m) * weightN;
            sum += weight * static_cast<float>(value);
            total += weight;
        }
    }
    if (horizontalTaps != nullptr) *horizontalTaps = columns;
    if (verticalTaps != nullptr) *verticalTaps = rows;
    if (sum < 0.0f) sum = 0.0f;
    float result = sum / total;
    if (result > 255.0f) result = 255.0f;
    return static_cast<int>(result);
}

}  // namespace smudra
