// Loader hooks for the rest of the layer: the windows and classes of a module go when it goes.
#pragma once

#include "platform/ModuleAbi.h"

namespace platform {

using ModuleGoneHook = void (*)(ModuleHandle module);
// Called after a module has been removed from the registry (freed or unregistered).
void addModuleGoneHook(ModuleGoneHook hook);
// Called before a module is detached and unloaded, while its code can still run: windows whose
// procedures live in it are destroyed here, so nothing calls into an unloaded library.
void addModuleLeavingHook(ModuleGoneHook hook);
// Whether code at the address lies in the module's library (false for a registered module,
// which has no library of its own).
bool moduleHoldsCode(ModuleHandle module, const void* address);

}  // namespace platform
