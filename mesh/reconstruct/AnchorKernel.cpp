// The anchored reconstruction: the anchor sample, its projections and the anchor kernel.
#include "mesh/Mesh.h"

namespace smudra {

// FIXME: placeholder bodies until the anchored kernels land.
void Mesh::sampleAnchor(double, double, double) {}
void Mesh::anchorKernel(std::int32_t, const Rect&, float, float, float, AnchorProjection, bool) {}

}  // namespace smudra
