// Loading a filter plug-in through the platform's loader and calling its entry point in the
// order a host does: about on its own; otherwise parameters, prepare, start, continue while
// the plug-in asks for data, finish.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/FilterHost.h"
#include "editor/Pipl.h"
#include "platform/ModuleAbi.h"

namespace smudra::editor {

// The entry point's C signature (exported under the name the property list announces).
using FilterEntryProc = void (*)(int16_t selector, FilterRecord* record, intptr_t* data,
                                 int16_t* result);

class LoadedPlugin {
public:
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    // Loads the module at `path` (an explicit path; a bare name is refused), reads and parses
    // its property list and resolves the entry point it names. Null with a reason.
    static std::unique_ptr<LoadedPlugin> load(const std::string& path, std::string& error);

    const PluginInfo& info() const { return info_; }
    ModuleHandle module() const { return module_; }
    FilterEntryProc entry() const { return entry_; }

private:
    LoadedPlugin() = default;
    ModuleHandle module_ = nullptr;
    FilterEntryProc entry_ = nullptr;
    PluginInfo info_;
};

struct RunResult {
    int16_t result = 0;
    int16_t failedSelector = -1;  // the selector that answered non-zero, or −1
};

// Calls the selectors for one filtering run with the host active; `data` is the data value,
// passed to and taken back from every call.
RunResult runFilterSelectors(const LoadedPlugin& plugin, FilterHost& host, intptr_t& data);

// The about selector, with the host's about record.
RunResult runAboutSelector(const LoadedPlugin& plugin, FilterHost& host, intptr_t& data);

// The plug-in's data requests are not served here (the run produces its pixels through the
// channel ports), so a plug-in that keeps asking is stopped after this many continue calls.
inline constexpr int32_t kMaxContinueCalls = 1000;

// "the filter was cancelled", "out of memory", … for a result code.
std::string resultMessage(int16_t result);

}  // namespace smudra::editor
