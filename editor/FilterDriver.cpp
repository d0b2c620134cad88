// The host's side of the selector sequence.
#include "editor/FilterDriver.h"

#include "platform/Module.h"

namespace smudra::editor {

namespace {

// A rectangle with no rows or no columns counts as empty. When inRect, outRect and maskRect are
// all empty, the filter is asking for no more data.
bool emptyRect(const Rect16& rect) { return rect.bottom <= rect.top || rect.right <= rect.left; }

// The per-plug-in data word is passed by address, so the plug-in can replace it between selectors.
// result starts at 0, so an entry that never writes it counts as success.
int16_t call(const LoadedPlugin& plugin, int16_t selector, FilterRecord* record, intptr_t& data) {
    int16_t result = 0;
    plugin.entry()(selector, record, &data, &result);
    return result;
}

}  // namespace

LoadedPlugin::~LoadedPlugin() {
    if (module_ != nullptr) platform::freeModule(module_);
}

std::unique_ptr<LoadedPlugin> LoadedPlugin::load(const std::string& path, std::string& error) {
    // A bare name is refused, so the module loader is always given a path with a folder. For
    // example, "blur.so" is refused and "./blur.so" is loaded.
    if (path.find('/') == std::string::npos) {
        error = "plug-in path " + path + " names no folder; give it as ./" + path +
                " to load it from the current folder";
        return nullptr;
    }
    // If a later check fails, returning nullptr destroys plugin, and its destructor frees the
    // module that was already loaded.
    std::unique_ptr<LoadedPlugin> plugin(new LoadedPlugin());
    std::string why;
    plugin->module_ = platform::loadModule(path.c_str(), &why);
    if (plugin->module_ == nullptr) {
        error = "cannot load the plug-in " + path + ": " + why;
        return nullptr;
    }
    const ResourceEntry* list = platform::findResource(plugin->module_, "PIPL", kPiplResourceId);
    if (list == nullptr || list->data == nullptr) {
        error = path + " has no property list; it is not a filter plug-in";
        return nullptr;
    }
    auto info = parsePipl(list->data, list->size, why);
    if (!info) {
        error = path + ": " + why;
        return nullptr;
    }
    plugin->info_ = std::move(*info);
    if (!checkPlugin(plugin->info_, -1, 0, why)) {
        error = path + ": " + why;
        return nullptr;
    }
    void* symbol = platform::findSymbol(plugin->module_, plugin->info_.entryPoint.c_str());
    if (symbol == nullptr) {
        error = path + " does not export the entry point its property list names (" +
                plugin->info_.entryPoint + ")";
        return nullptr;
    }
    plugin->entry_ = reinterpret_cast<FilterEntryProc>(symbol);
    return plugin;
}

// Sends parameters, prepare and start, stopping at the first non-zero result. It then sends
// continue while any of the three rectangles is non-empty, and sends finish only if that loop
// ended normally. The host is active only for the length of this call, so the callbacks reach it.
RunResult runFilterSelectors(const LoadedPlugin& plugin, FilterHost& host, intptr_t& data) {
    host.activate();
    FilterRecord* record = host.record();
    RunResult run;
    auto step = [&](int16_t selector) {
        run.result = call(plugin, selector, record, data);
        if (run.result != 0) run.failedSelector = selector;
        return run.result == 0;
    };
    if (step(kSelectorParameters) && step(kSelectorPrepare) && step(kSelectorStart)) {
        bool finished = true;
        for (int32_t calls = 0; !(emptyRect(record->inRect) && emptyRect(record->outRect) &&
                                  emptyRect(record->maskRect));
             ++calls) {
            // Once kMaxContinueCalls continue calls have been made and the filter still asks for
            // data, the run stops with bad parameters charged to the continue selector. Finish is
            // not sent.
            if (calls == kMaxContinueCalls) {
                run.result = kResultBadParameters;
                run.failedSelector = kSelectorContinue;
                finished = false;
                break;
            }
            if (!step(kSelectorContinue)) {
                finished = false;
                break;
            }
        }
        // Finish goes through step, so a failing finish also sets result and failedSelector.
        if (finished) step(kSelectorFinish);
    }
    // Reached on every path, so callbacks made after the run find no active host.
    host.deactivate();
    return run;
}

RunResult runAboutSelector(const LoadedPlugin& plugin, FilterHost& host, intptr_t& data) {
    host.activate();
    RunResult run;
    // The about selector is given the separate about record, cast to the record type the entry
    // point takes.
    run.result = call(plugin, kSelectorAbout, reinterpret_cast<FilterRecord*>(host.aboutRecord()), data);
    if (run.result != 0) run.failedSelector = kSelectorAbout;
    host.deactivate();
    return run;
}

std::string resultMessage(int16_t result) {
    switch (result) {
    case kResultNoError: return "done";
    case kResultUserCanceled: return "cancelled";
    case kResultOutOfMemory: return "the filter ran out of memory";
    case kResultBadParameters: return "the filter reported bad parameters or an internal failure";
    case kResultCannotOpenFile: return "the filter could not open a file";
    case kResultHostServiceMissing: return "the filter needs a host service that is missing";
    default: return "the filter failed with result code " + std::to_string(result);
    }
}

}  // namespace smudra::editor
