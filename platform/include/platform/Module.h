// The module loader: plug-in libraries loaded by path, in-process resource directories registered
// as modules, and resource lookup by type and id or name.
#pragma once

#include "platform/ModuleAbi.h"

#include <cstdint>
#include <string>

namespace platform {

// Loads a plug-in library by explicit path (dlopen RTLD_NOW|RTLD_LOCAL; never searches the
// current directory, so a path without a '/' is refused), requires the exports ModuleEntry and
// ModuleResources (see ModuleAbi.h), calls ModuleEntry(handle, kModuleAttach); a zero answer
// unloads it and fails the load. On failure returns null and, when whyNot is given, a clear
// reason.
ModuleHandle loadModule(const char* path, std::string* whyNot = nullptr);

// Calls ModuleEntry(handle, kModuleDetach), then unloads. False for an unknown handle and for a
// registered in-process directory (that one ends with unregisterModule).
bool freeModule(ModuleHandle module);

// An exported symbol of a loaded module; null when absent or for a registered directory.
void* findSymbol(ModuleHandle module, const char* name);

// An in-process resource directory as a module (the editor itself; unit tests of the plug-in
// that call its entry directly). Null for a null directory.
ModuleHandle registerModule(const ResourceDirectory* directory);
void unregisterModule(ModuleHandle module);

// True while the handle names a loaded or registered module.
bool isModule(ModuleHandle module);

// Type names compare without regard to ASCII case, as do resource names. Null when absent.
const ResourceEntry* findResource(ModuleHandle module, const char* type, uint32_t id);
const ResourceEntry* findNamedResource(ModuleHandle module, const char* type, const char* name);

// Copies STRING resource `id` (UTF-8) into buffer, NUL-terminated, cut to at most size-1 bytes
// without splitting a UTF-8 sequence; returns the bytes copied, 0 (empty text) when absent.
int loadString(ModuleHandle module, uint32_t id, char* buffer, int size);

}  // namespace platform
