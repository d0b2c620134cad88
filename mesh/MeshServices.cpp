// The do-nothing services shared by meshes built without a host.
#include "mesh/MeshServices.h"

namespace smudra {

MeshServices& MeshServices::none() {
    static MeshServices instance;
    return instance;
}

}  // namespace smudra
