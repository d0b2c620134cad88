// Module loader and resource lookup. Handles are validated against a registry, so a stale or
// foreign handle fails cleanly instead of being dereferenced.
#include "platform/Module.h"

#include "ModuleInternal.h"
#include "platform/Languages.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

// The record behind every ModuleHandle: a handle is only ever compared by pointer against the
// registry before any field is read. A loaded module fills all four fields, while a registered one
// has only a directory. Each record is heap-allocated and is deleted only after forget has taken
// it out of the registry.
struct ModuleRec {
    void* library = nullptr;                        // dlopen handle; null for a registered one
    const ResourceDirectory* directory = nullptr;
    ModuleEntryProc entry = nullptr;
    std::string path;
};

namespace platform {
namespace {

// Function-local statics are built on first use. This one mutex guards the registry and both hook
// lists.
std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<ModuleRec*>& registry()
{
    static std::vector<ModuleRec*> modules;
    return modules;
}

std::vector<ModuleGoneHook>& goneHooks()
{
    static std::vector<ModuleGoneHook> hooks;
    return hooks;
}

std::vector<ModuleGoneHook>& leavingHooks()
{
    static std::vector<ModuleGoneHook> hooks;
    return hooks;
}

// The hooks are copied under the lock and called outside it, so a hook may itself call isModule or
// add a hook without deadlocking. A hook added meanwhile does not disturb the loop.
void announceLeaving(ModuleHandle module)
{
    std::vector<ModuleGoneHook> hooks;
    {
        std::lock_guard lock(registryMutex());
        hooks = leavingHooks();
    }
    for (ModuleGoneHook hook : hooks)
        hook(module);
}

// Only ASCII letters are folded. A null on either side compares unequal, even when both are null.
// For example, "string" matches "STRING", but "ab" fails against "abc" because the loop stops with
// '\0' facing 'c'.
bool asciiEqualNoCase(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<char>(cb - 'a' + 'A');
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

// The directory of a live module, or null. The directory itself is immutable module data, so
// it may be read after the lock is dropped for as long as the module stays loaded.
const ResourceDirectory* directoryOf(ModuleHandle module)
{
    std::lock_guard lock(registryMutex());
    auto& modules = registry();
    if (std::find(modules.begin(), modules.end(), module) == modules.end())
        return nullptr;
    return module->directory;
}

void setReason(std::string* whyNot, std::string reason)
{
    if (whyNot != nullptr)
        *whyNot = std::move(reason);
}

// The handle leaves the registry before the gone hooks run, so isModule and resource lookups
// already fail inside them. Erasing a handle that is not present does nothing.
void forget(ModuleHandle module)
{
    std::vector<ModuleGoneHook> hooks;
    {
        std::lock_guard lock(registryMutex());
        auto& modules = registry();
        modules.erase(std::remove(modules.begin(), modules.end(), module), modules.end());
        hooks = goneHooks();
    }
    for (ModuleGoneHook hook : hooks)
        hook(module);
}

// Only reports and never erases: true when the handle is in the registry and is of the wanted
// kind. With true, only a loaded library passes; with false, only a registered directory passes.
// This keeps freeModule and unregisterModule from acting on the other kind.
bool removeIfLive(ModuleHandle module, bool wantLibrary)
{
    std::lock_guard lock(registryMutex());
    auto& modules = registry();
    auto it = std::find(modules.begin(), modules.end(), module);
    if (it == modules.end() || (module->library != nullptr) != wantLibrary)
        return false;
    return true;
}

}  // namespace

void addModuleGoneHook(ModuleGoneHook hook)
{
    std::lock_guard lock(registryMutex());
    goneHooks().push_back(hook);
}

void addModuleLeavingHook(ModuleGoneHook hook)
{
    std::lock_guard lock(registryMutex());
    leavingHooks().push_back(hook);
}

// Both addresses are resolved through dladdr, and the call succeeds only if they fall in the same
// loaded object, compared by its base address.
bool moduleHoldsCode(ModuleHandle module, const void* address)
{
    if (address == nullptr || !removeIfLive(module, true))
        return false;
    // The entry procedure is the module's own code: its object's base names the library.
    Dl_info entryInfo{};
    Dl_info codeInfo{};
    if (dladdr(reinterpret_cast<const void*>(module->entry), &entryInfo) == 0 ||
        dladdr(address, &codeInfo) == 0)
        return false;
    return entryInfo.dli_fbase != nullptr && entryInfo.dli_fbase == codeInfo.dli_fbase;
}

ModuleHandle loadModule(const char* path, std::string* whyNot)
{
    if (path == nullptr || path[0] == '\0') {
        setReason(whyNot, "no module path given");
        return nullptr;
    }
    // A name containing a slash makes dlopen treat it as a path, so the library search path is
    // never consulted.
    if (std::strchr(path, '/') == nullptr) {
        setReason(whyNot, std::string("'") + path +
                              "' is not an explicit path; modules are never searched for");
        return nullptr;
    }
    // Clears any earlier loader error, so the message read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL keeps
    // this library's symbols out of later symbol resolution.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        setReason(whyNot, std::string("cannot load '") + path + "': " +
                              (error != nullptr ? error : "unknown loader failure"));
        return nullptr;
    }
    auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(library, MODULE_ENTRY_SYMBOL));
    auto resources =
        reinterpret_cast<ModuleResourcesProc>(dlsym(library, MODULE_RESOURCES_SYMBOL));
    if (entry == nullptr || resources == nullptr) {
        dlclose(library);
        setReason(whyNot, std::string("'") + path + "' does not export " +
                              (entry == nullptr ? MODULE_ENTRY_SYMBOL : MODULE_RESOURCES_SYMBOL) +
                              "; it is not a loadable module");
        return nullptr;
    }
    const ResourceDirectory* directory = resources();
    // An empty directory (count 0) may have null entries. Any other count needs an entry array.
    if (directory == nullptr || (directory->count > 0 && directory->entries == nullptr)) {
        dlclose(library);
        setReason(whyNot, std::string("'") + path + "' has no valid resource directory");
        return nullptr;
    }

    auto* module = new ModuleRec;
    module->library = library;
    module->directory = directory;
    module->entry = entry;
    module->path = path;
    {
        std::lock_guard lock(registryMutex());
        registry().push_back(module);
    }
    // The module is registered before attach so that its attach can already find its own
    // resources and register classes under its handle.
    if (entry(module, kModuleAttach) == 0) {
        forget(module);
        dlclose(library);
        delete module;
        setReason(whyNot, std::string("'") + path + "' refused to attach");
        return nullptr;
    }
    return module;
}

// The order matters. Leaving hooks run while the library's code is still mapped, then detach runs,
// then forget removes the handle and runs the gone hooks, and only then is the library closed and
// the record deleted.
bool freeModule(ModuleHandle module)
{
    if (!removeIfLive(module, true))
        return false;
    announceLeaving(module);
    module->entry(module, kModuleDetach);
    forget(module);
    dlclose(module->library);
    delete module;
    return true;
}

// A registered module has no library, so it yields null here just like a stale handle.
void* findSymbol(ModuleHandle module, const char* name)
{
    if (name == nullptr || !removeIfLive(module, true))
        return nullptr;
    return dlsym(module->library, name);
}

// A module without a library: it has no entry procedure, so nothing is attached or detached. The
// directory pointer is stored as given, and lookups read it for as long as the handle stays
// registered.
ModuleHandle registerModule(const ResourceDirectory* directory)
{
    if (directory == nullptr || (directory->count > 0 && directory->entries == nullptr))
        return nullptr;
    auto* module = new ModuleRec;
    module->directory = directory;
    std::lock_guard lock(registryMutex());
    registry().push_back(module);
    return module;
}

// Stale handles and loaded modules are ignored. The leaving hooks and then the gone hooks still
// run, so windows and classes tied to this handle are cleaned up as for a freed library.
void unregisterModule(ModuleHandle module)
{
    if (!removeIfLive(module, false))
        return;
    announceLeaving(module);
    forget(module);
    delete module;
}

bool isModule(ModuleHandle module)
{
    return directoryOf(module) != nullptr;
}

const ResourceEntry* findResource(ModuleHandle module, const char* type, uint32_t id)
{
    const ResourceDirectory* directory = directoryOf(module);
    if (directory == nullptr || type == nullptr)
        return nullptr;
    // Among translations of one resource: the first wanted language the module has, then one
    // that is the same in every language, then the module's own (its first translation).
    const ResourceEntry* shared = nullptr;
    const ResourceEntry* own = nullptr;
    std::vector<const ResourceEntry*> translations;
    for (uint32_t i = 0; i < directory->count; ++i) {
        const ResourceEntry& entry = directory->entries[i];
        // Named entries belong to findNamedResource and are skipped. The id must match exactly,
        // while the type is compared case-insensitively.
        if (entry.name != nullptr || entry.id != id || !asciiEqualNoCase(entry.type, type))
            continue;
        if (entry.language == nullptr) {
            if (shared == nullptr)
                shared = &entry;
            continue;
        }
        if (own == nullptr)
            own = &entry;
        translations.push_back(&entry);
    }
    // The preference order comes from resourceLanguages, not from the directory. For example, with
    // translations "de" and "en" and wanted languages "fr" then "en", "en" is returned. With no
    // match, the shared entry wins if present, otherwise "de" as the first translation.
    if (!translations.empty())
        for (const std::string& language : resourceLanguages())
            for (const ResourceEntry* entry : translations)
                if (asciiEqualNoCase(entry->language, language.c_str()))
                    return entry;
    return shared != nullptr ? shared : own;
}

const ResourceEntry* findNamedResource(ModuleHandle module, const char* type, const char* name)
{
    const ResourceDirectory* directory = directoryOf(module);
    if (directory == nullptr || type == nullptr || name == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < directory->count; ++i) {
        const ResourceEntry& entry = directory->entries[i];
        if (entry.name != nullptr && asciiEqualNoCase(entry.name, name) &&
            asciiEqualNoCase(entry.type, type))
            return &entry;
    }
    return nullptr;
}

// Returns the number of bytes copied, without the terminator. Whenever the buffer is usable it is
// left terminated, even on failure.
int loadString(ModuleHandle module, uint32_t id, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    const ResourceEntry* entry = findResource(module, "STRING", id);
    if (entry == nullptr || entry->data == nullptr)
        return 0;
    // One byte is kept for the terminator. For example, with data "h", C3, A9, "llo" and size 3,
    // count is 2; data[2] is the continuation byte A9, so count drops to 1 and only "h" is copied.
    size_t count = std::min<size_t>(entry->size, static_cast<size_t>(size) - 1);
    // Back up to the start of a sequence when the cut would land inside one.
    if (count < entry->size)
        while (count > 0 && (entry->data[count] & 0xC0) == 0x80)
            --count;
    std::memcpy(buffer, entry->data, count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

}  // namespace platform
