// The revert brush kernel: pulls displacements under the brush towards rest.
#include "mesh/Mesh.h"

namespace smudra {

// FIXME: placeholder body until the kernel lands.
void Mesh::revertKernel(std::int32_t, const Rect&, float, float, float) {}

}  // namespace smudra
