// The plug-in's compiled resources (strings, property list, dialogs), generated at build time
// from the files in this folder and exported to the platform through ModuleResources.
#pragma once

#include <cstdint>

#include "platform/ModuleAbi.h"

namespace smudra::resources {

const ResourceDirectory* directory();

}  // namespace smudra::resources
