// The anchor frame's projections and the target displacement it defines for every node.
#pragma once

#include <cstdint>

#include "mesh/AnchorFrame.h"

namespace smudra::reconstruct {

// Replaces the frame's linear map by its projection: Displace keeps a translation (a mirrored
// map keeps its reflection with scale 4), Amplitwist the rotation (or reflection) with uniform
// scale √|det| whose angle is the mean of the angles of the map's columns, None leaves it.
void projectFrame(AnchorFrame& frame, AnchorProjection projection);

// T(i, j) = offset + (map − 4·I) · ((i, j) − origin): the displacement under which node
// (i, j) shows the source position the anchor's affine transform gives it.
class AnchorTarget {
public:
    explicit AnchorTarget(const AnchorFrame& frame) : frame_(frame) {}
    void at(std::int32_t i, std::int32_t j, float& tx, float& ty) const;

private:
    AnchorFrame frame_;
};

}  // namespace smudra::reconstruct
