// The do-nothing services shared by meshes built without a host.
#include "mesh/MeshServices.h"

namespace smudra {

ChannelReader& MeshServices::channels() {
    // No record: no selection, and a read fails as without a host.
    static RecordChannelReader none;
    return none;
}

MeshServices& MeshServices::none() {
    static MeshServices instance;
    return instance;
}

}  // namespace smudra
