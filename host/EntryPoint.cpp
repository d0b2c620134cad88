// The entry point's selector dispatch and the library entry.
#include "host/EntryPoint.h"

#include "core/ErrData.h"
#include "host/FilterRun.h"
#include "host/PluginRun.h"
#include "module/ModuleState.h"
#include "resources/Resources.h"
#include "support/PluginSupport.h"
#include "ui/MainWindow.h"
#include "ui/UiFonts.h"

namespace smudra {
namespace {

constexpr int32_t kPenSuiteVersion = 1;

// Per-call resources that must be given back on every path, a thrown failure included.
struct CallResources {
    const BasicSuite* basicSuite = nullptr;
    bool dialogsInitialised = false;

    void releasePenSuite() {
        if (gModule.penSuiteHeld && basicSuite != nullptr && basicSuite->releaseSuite != nullptr)
            basicSuite->releaseSuite(SDK_MOUSE_TRACKING_SUITE, kPenSuiteVersion);
        gModule.penSuiteHeld = false;
        gModule.penSuite = nullptr;
    }
    void endDialogSupport() {
        if (dialogsInitialised) DeinitializePIExpressDialogs(basicSuite);
        dialogsInitialised = false;
    }
};

void acquirePenSuite(const BasicSuite* basicSuite) {
    gModule.penSuite = nullptr;
    gModule.penSuiteHeld = false;
    gModule.penPressureAvailable = 0;
    if (basicSuite == nullptr || basicSuite->acquireSuite == nullptr) return;
    const void* suite = nullptr;
    if (basicSuite->acquireSuite(SDK_MOUSE_TRACKING_SUITE, kPenSuiteVersion, &suite) != 0) return;
    gModule.penSuiteHeld = true;
    gModule.penSuite = static_cast<const MouseTrackingSuite*>(suite);
    if (gModule.penSuite != nullptr && gModule.penSuite->isAvailable != nullptr)
        gModule.penPressureAvailable = gModule.penSuite->isAvailable();
}

// Deletes the dialog fonts on every path out of the about box.
struct UiFontsScope {
    UiFontsScope() { createUiFonts(); }
    ~UiFontsScope() { deleteUiFonts(); }
};

void about(FilterRecord* record) {
    // Selector 0 passes the about record; its platform data leads to the host window.
    auto* aboutRecord = reinterpret_cast<AboutRecord*>(record);
    std::intptr_t owner = aboutRecord->platformData != nullptr ? aboutRecord->platformData->hostWindow : 0;
    // No filter record while the box is up: allocations come from the process heap.
    gModule.filterRecord = nullptr;
    UiFontsScope fonts;
    showAbout(owner);
}

void zero(Rect16& rect) { rect = Rect16{0, 0, 0, 0}; }

void dispatch(int16_t selector, FilterRecord* record, RunContext& run) {
    switch (selector) {
    case kSelectorAbout: about(record); break;
    case kSelectorParameters: break;  // the filter has no separate parameter dialog
    case kSelectorPrepare:
        // The module allocates through the host's buffer procedures itself.
        record->bufferSpace = 0;
        break;
    case kSelectorStart: runFilter(run); break;
    case kSelectorContinue:
        // Every pixel was produced during start: ask for no more data.
        zero(record->inRect);
        zero(record->outRect);
        zero(record->maskRect);
        break;
    case kSelectorFinish: break;
    default: gModule.resultCode = kResultBadParameters; break;
    }
}

}  // namespace

void runEntryPoint(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result,
                   RunContext& run) noexcept {
    // Selector 0 passes the smaller about record: it is never used as a filter record, so the
    // allocator cannot read buffer procedures past its end.
    gModule.filterRecord = selector == kSelectorAbout ? nullptr : record;
    gModule.dataValue = data != nullptr ? *data : 0;
    gModule.resultCode = 0;

    CallResources call;
    try {
        if (record != nullptr) {
            call.basicSuite = selector == kSelectorAbout
                                  ? reinterpret_cast<AboutRecord*>(record)->basicSuite
                                  : record->basicSuite;
        }
        if (InitializePIExpressDialogs(call.basicSuite) != 0) {
            gModule.resultCode = kResultHostServiceMissing;
            DeinitializePIExpressDialogs(call.basicSuite);
        } else {
            call.dialogsInitialised = true;
            acquirePenSuite(call.basicSuite);
            dispatch(selector, record, run);  // a null record has no basic suite: refused above
            call.releasePenSuite();
            call.endDialogSupport();
        }
        if (result != nullptr) *result = gModule.resultCode;
        if (data != nullptr) *data = gModule.dataValue;
    } catch (...) {
        // Nothing reaches the host: report bad parameters and leave its data value alone.
        call.releasePenSuite();
        call.endDialogSupport();
        gModule.resultCode = kResultBadParameters;
        if (result != nullptr) *result = gModule.resultCode;
    }
}

}  // namespace smudra

using namespace smudra;

namespace {

// The plug-in's run lives for one call of the entry point.
__attribute__((noinline)) void entryPoint(int16_t selector, FilterRecord* record, intptr_t* data,
                                         int16_t* result) noexcept {
    PluginRun run;
    runEntryPoint(selector, record, data, result, run);
}

}  // namespace

// Kept to one call: the compiler cannot split a function with a quoted assembler name into hot
// and cold parts.
extern "C" void smudraEntryPoint(int16_t selector, FilterRecord* record, intptr_t* data,
                                 int16_t* result) {
    entryPoint(selector, record, data, result);
}

extern "C" int ModuleEntry(ModuleHandle module, uint32_t reason) {
    if (reason == kModuleAttach) {
        gModule.instance = module;
        try {
            registerMainWindowClass(module);
            return 1;
        } catch (...) {
            return 0;
        }
    }
    if (reason == kModuleDetach) {
        unregisterMainWindowClass(module);
        return 1;
    }
    return 1;  // thread attach and detach are ignored
}

extern "C" const ResourceDirectory* ModuleResources(void) { return smudra::resources::directory(); }
