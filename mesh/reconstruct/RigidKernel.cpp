// The rigid brush kernel: relaxes the mesh towards rotations and uniform scales.
#include "mesh/Mesh.h"

namespace smudra {

// FIXME: placeholder body until the kernel lands.
void Mesh::rigidKernel(std::int32_t, const Rect&, float, float, float) {}

}  // namespace smudra
