// Loader hooks for the rest of the layer: window classes registered by a module go when it goes.
#pragma once

#include "platform/ModuleAbi.h"

namespace platform {

using ModuleGoneHook = void (*)(ModuleHandle module);
// Called after a module has been removed from the registry (freed or unregistered).
void addModuleGoneHook(ModuleGoneHook hook);

}  // namespace platform
