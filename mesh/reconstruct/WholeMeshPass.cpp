// Whole-mesh reconstruction: one pass of a method over every interior node.
#include "mesh/Mesh.h"

namespace smudra {

// FIXME: placeholder bodies until the whole-mesh passes land.
bool Mesh::reconstructPass(std::int32_t) { return false; }
bool Mesh::supportsWholeMesh(std::int32_t) { return false; }

}  // namespace smudra
