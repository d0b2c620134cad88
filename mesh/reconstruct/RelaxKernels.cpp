// The stiff, smooth and loose brush kernels: polyharmonic relaxation under the brush.
#include "mesh/Mesh.h"

namespace smudra {

// FIXME: placeholder bodies until the kernels land.
void Mesh::stiffKernel(std::int32_t, const Rect&, float, float, float) {}
void Mesh::smoothKernel(std::int32_t, const Rect&, float, float, float) {}
void Mesh::looseKernel(std::int32_t, const Rect&, float, float, float) {}

}  // namespace smudra
