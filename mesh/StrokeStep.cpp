// The stroke walk on a mesh: every step of the walk is one dab.
#include "mesh/StrokeStep.h"

#include "mesh/Mesh.h"

namespace smudra {

void strokeStep(Mesh& mesh, StrokePoint& lastPoint, const StrokePoint& point) {
    walkStroke(mesh.brush->radius(), lastPoint, point,
               [&mesh](std::int32_t x, std::int32_t y, float vx, float vy) {
                   mesh.dabAt(x, y, vx, vy);
               });
}

}  // namespace smudra
