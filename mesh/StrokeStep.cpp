// The stroke walk: dabs spaced by a step length that grows with the brush radius.
#include "mesh/StrokeStep.h"

#include <cmath>
#include <cstdint>

#include "mesh/Mesh.h"

namespace smudra {

void strokeStep(Mesh& mesh, StrokePoint& lastPoint, const StrokePoint& point) {
    float dx = static_cast<float>(point.x - lastPoint.x);
    float dy = static_cast<float>(point.y - lastPoint.y);
    if (dx * dx + dy * dy == 0.0f) {
        // A press, or a timer tick while the pointer rests: one dab in place.
        mesh.dabAt(static_cast<std::int32_t>(point.x), static_cast<std::int32_t>(point.y), dx, dy);
        return;
    }
    const std::int32_t r = mesh.brush->radius();
    const float step = r >= 16 ? 4.0f : (r >= 8 ? 2.0f : 1.0f);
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
        mesh.dabAt(static_cast<std::int32_t>(lastPoint.x + dx),
                   static_cast<std::int32_t>(lastPoint.y + dy), dx, dy);
        lastPoint.x += dx;
        lastPoint.y += dy;
    }
}

}  // namespace smudra
