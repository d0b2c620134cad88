// The walk from the brush tool's last point towards the pointer, one dab every 1, 2 or 4
// pixels depending on the brush radius.
#pragma once

namespace smudra {

class Mesh;

// A pointer position in proxy pixels (x right, y down); z is carried but not used.
struct StrokePoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Emits the dabs from lastPoint towards point and advances lastPoint; stops less than √0.5
// pixel short of the pointer, leaving the rest for the next call.
void strokeStep(Mesh& mesh, StrokePoint& lastPoint, const StrokePoint& point);

}  // namespace smudra
