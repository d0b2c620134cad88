// The walk from the brush tool's last point towards the pointer, one dab every 1, 2 or 4
// pixels depending on the brush radius.
#pragma once

#include <cmath>
#include <cstdint>

namespace smudra {

class Mesh;

// A pointer position in proxy pixels (x right, y down); z is carried but not used.
struct StrokePoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Pointer positions beyond this many pixels from the origin are refused. Far larger than any
// proxy, yet small enough that the distance stays finite in floats and every 4-pixel step still
// advances the last point, so the walk ends, and dab centres convert to 32-bit integers.
inline constexpr double kMaxStrokeCoordinate = 1048576.0;  // 2^20

inline bool usableStrokePoint(const StrokePoint& point) {
    return std::fabs(point.x) <= kMaxStrokeCoordinate &&
           std::fabs(point.y) <= kMaxStrokeCoordinate;  // false for NaN as well
}

// The walk itself: calls dab(x, y, vx, vy) for every dab of a brush of the given radius.
// A step from or to a non-finite or huge position does nothing and leaves lastPoint alone.
template <typename DabFunction>
void walkStroke(std::int32_t radius, StrokePoint& lastPoint, const StrokePoint& point,
                DabFunction&& dab) {
    if (!usableStrokePoint(point) || !usableStrokePoint(lastPoint)) return;
    float dx = static_cast<float>(point.x - lastPoint.x);
    float dy = static_cast<float>(point.y - lastPoint.y);
    if (dx * dx + dy * dy == 0.0f) {
        // A press, or a timer tick while the pointer rests: one dab in place.
        dab(static_cast<std::int32_t>(point.x), static_cast<std::int32_t>(point.y), dx, dy);
        return;
    }
    const float step = radius >= 16 ? 4.0f : (radius >= 8 ? 2.0f : 1.0f);
    for (;;) {
        dx = static_cast<float>(point.x - lastPoint.x);
        dy = static_cast<float>(point.y - lastPoint.y);
        const float d2 = dx * dx + dy * dy;
        if (d2 < 0.5f) break;
        if (d2 > step * step) {
            const float scale = step / std::sqrt(d2);
            dx *= scale;
            dy *= scale;
        }
        dab(static_cast<std::int32_t>(lastPoint.x + dx),
            static_cast<std::int32_t>(lastPoint.y + dy), dx, dy);
        lastPoint.x += dx;
        lastPoint.y += dy;
    }
}

// Emits the dabs from lastPoint towards point and advances lastPoint; stops less than √0.5
// pixel short of the pointer, leaving the rest for the next call.
void strokeStep(Mesh& mesh, StrokePoint& lastPoint, const StrokePoint& point);

}  // namespace smudra
