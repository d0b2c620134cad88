// The plug-in's exports: the filter entry point, the library entry the platform's loader calls,
// and the resource directory.
#pragma once

#include <cstdint>

#include "platform/ModuleAbi.h"
#include "platform/Window.h"
#include "sdk/FilterRecord.h"

// The name the host looks up, as the property list announces it.
#define SMUDRA_ENTRY_POINT_NAME "?ENTRYPOINT@@YAXFPAUFilterRecord@@PAJPAF@Z"
// ELF linkers read "@@" inside a symbol name as a version tag and refuse the real name, so the
// objects carry this stand-in of the same length; the plug-in's link step writes the real name
// into the dynamic symbol table (host/build/PatchExportName.cpp).
#define SMUDRA_ENTRY_POINT_LINK_NAME "?ENTRYPOINT$$YAXFPAUFilterRecord$$PAJPAF$Z"

extern "C" {

// The filter entry point: selector 0-5, the host's record (the about record for selector 0),
// the persistent data value and the result. Nothing is ever thrown into the host.
__attribute__((visibility("default"))) void smudraEntryPoint(
    int16_t selector, FilterRecord* record, intptr_t* data,
    int16_t* result) __asm__("\"" SMUDRA_ENTRY_POINT_LINK_NAME "\"");

// Library attach and detach; nonzero on success.
__attribute__((visibility("default"))) int ModuleEntry(ModuleHandle module, uint32_t reason);

__attribute__((visibility("default"))) const ResourceDirectory* ModuleResources(void);
}

namespace smudra {

class RunContext;

// The entry point's body with the run context it passes down the start selector. The export
// calls it with the plug-in's own run (PluginRun); tests pass a run of their own.
void runEntryPoint(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result,
                   RunContext& run) noexcept;

inline constexpr const char* kMainWindowClass = "WarpMainClass";

// The modal about box, dialog 104, owned by `ownerWindow` (the host's window handle).
void showAbout(std::intptr_t ownerWindow);

}  // namespace smudra
