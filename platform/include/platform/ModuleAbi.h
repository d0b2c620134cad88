// What a loadable module exports for the platform's loader: a library entry called with
// attach/detach, and a directory of resources found by type and id. Plain C so the generator,
// the loader and any module agree without sharing code.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Reasons passed to the library entry.
enum { kModuleDetach = 0, kModuleAttach = 1 };

typedef struct ModuleRec* ModuleHandle;

// Exported as `ModuleEntry`; answers nonzero on success. A zero answer to attach fails the load.
typedef int (*ModuleEntryProc)(ModuleHandle module, uint32_t reason);

// One resource. `type` is a name ("STRING", "DIALOG", "CURSOR", "BMP", "PIPL", "MESSAGETABLE");
// a resource is addressed by numeric `id`, or by `name` when `name` is not null (id is then 0).
// `language` tags one translation of a text ("sv", "en"); null means the same in every
// language. The loader picks among translations by the process's resource languages.
typedef struct ResourceEntry {
    const char* type;
    uint32_t id;
    const char* name;
    const uint8_t* data;
    uint32_t size;
    const char* language;
} ResourceEntry;

typedef struct ResourceDirectory {
    uint32_t count;
    const ResourceEntry* entries;
} ResourceDirectory;

// Exported as `ModuleResources`.
typedef const ResourceDirectory* (*ModuleResourcesProc)(void);

#define MODULE_ENTRY_SYMBOL "ModuleEntry"
#define MODULE_RESOURCES_SYMBOL "ModuleResources"

#ifdef __cplusplus
}
#endif
