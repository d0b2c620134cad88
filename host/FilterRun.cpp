// The filtering run: host checks, module start, mesh, dialog, apply, scripting and cleanup.
#include "host/FilterRun.h"

#include <cstring>
#include <exception>

#include "core/ErrData.h"
#include "ui/Messages.h"
#include "module/ModuleState.h"
#include "module/ParamBlock.h"
#include "platform/Kernel.h"
#include "platform/Window.h"
#include "resources/StringIds.h"
#include "sdk/Types.h"
#include "support/PluginSupport.h"
#include "ui/Layout.h"
#include "ui/UiFonts.h"

namespace smudra {
namespace {

std::int16_t low16(std::int32_t code) { return static_cast<std::int16_t>(code & 0xFFFF); }

void loadSettingsBlock();
void storeSettingsBlock();

// The parts' end, then the settings back into the host's block (skipped when a part fails).
void endPartsAndStoreSettings(RunContext& run) {
    run.endParts();
    storeSettingsBlock();
}

// Ends the run on every path out of it: the mesh released, the current tool kept in the
// settings, the parts ended, the settings stored and the dialog fonts deleted. A failure of the
// parts' end reaches the caller, except while another failure is already on its way out: that
// one is the run's answer.
class RunEnd {
public:
    explicit RunEnd(RunContext& run) : run_(run), uncaught_(std::uncaught_exceptions()) {}
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

    ~RunEnd() noexcept(false) {
        struct Fonts {
            ~Fonts() { deleteUiFonts(); }
        } fonts;  // also when the parts' end fails
        run_.releaseMesh();
        std::int32_t toolId = 0;
        if (gModule.dataValue != 0 && run_.currentToolId(toolId)) gSettings.toolId = toolId;
        if (std::uncaught_exceptions() > uncaught_) {
            try {
                endPartsAndStoreSettings(run_);
            } catch (...) {
            }
        } else {
            endPartsAndStoreSettings(run_);
        }
    }

private:
    RunContext& run_;
    int uncaught_;
};

// Steps 2-8 of the run; RunEnd ends it.
void runSteps(RunContext& run) {
    createUiFonts();
    run.startParts();
    loadSettingsBlock();
    bool show = readScriptParams();
    loadLayout();

    run.createMesh();
    loadFromTempFile(run);

    if (!show) return;
    run.runMainWindow();
    std::int16_t scriptError = 0;
    if (gModule.resultCode != 0) {
        writeScriptParams(&scriptError);  // after Cancel its error is ignored
        return;
    }
    saveToTempFile(run);
    if (run.meshWarped()) run.applyMesh();
    writeScriptParams(&scriptError);
    if (gModule.resultCode == 0 && scriptError != 0) gModule.resultCode = scriptError;
}

// The host's "kpMs" answer: whether it takes the confirmed mesh from the temporary file.
bool hostKeepsMesh() {
    const FilterRecord* record = gModule.filterRecord;
    if (record == nullptr || record->propertyProcs == nullptr || record->propertyProcs->getPropertyProc == nullptr)
        return false;
    intptr_t value = 0;
    HostHandle complex = nullptr;
    const HostResult result = record->propertyProcs->getPropertyProc(SDK_SIGNATURE, SDK_PROP_KEEP_MESH, 0, &value, &complex);
    if (complex != nullptr && record->handleProcs != nullptr && record->handleProcs->disposeProc != nullptr)
        record->handleProcs->disposeProc(complex);
    return result == kResultNoError && value != 0;
}

// The settings from the host's block, or the defaults in a new block the host then keeps.
void loadSettingsBlock() {
    loadDefaults(gSettings);
    if (gModule.dataValue == 0) {
        // The host keeps this block between runs; the module never frees it.
        platform::GlobalHandle memory =
            platform::globalAlloc(platform::kGlobalMovable | platform::kGlobalZero, sizeof(ParamBlock));
        void* block = memory != nullptr ? platform::globalLock(memory) : nullptr;
        if (block == nullptr) {
            if (memory != nullptr) platform::globalFree(memory);
            throw ErrData{kResultOutOfMemory};
        }
        gModule.dataValue = reinterpret_cast<std::intptr_t>(block);
    } else {
        ParamBlock stored;
        std::memcpy(&stored, reinterpret_cast<const void*>(gModule.dataValue), sizeof stored);
        clampParamBlock(stored);
        gSettings = stored;
    }
}

// The run put the current tool into the settings before this.
void storeSettingsBlock() {
    if (gModule.dataValue != 0)
        std::memcpy(reinterpret_cast<void*>(gModule.dataValue), &gSettings, sizeof gSettings);
}

}  // namespace

void runFilter(RunContext& run) {
    FilterRecord* record = gModule.filterRecord;
    if (record == nullptr) throw ErrData{kResultBadParameters};
    if (!WarnHostAdvanceStateAvailable(record->advanceState) ||
        !WarnHostBufferProcsAvailable(record->bufferProcs)) {
        gModule.resultCode = kResultUserCanceled;
        return;
    }
    // Only ErrData is the run's own failure; anything else reaches the entry point.
    try {
        RunEnd end(run);
        runSteps(run);
    } catch (const ErrData& failure) {
        gModule.resultCode = low16(failure.code);
    }
}

bool readScriptParams() { return true; }

bool writeScriptParams(std::int16_t* error) {
    std::int16_t result = 0;
    FilterRecord* record = gModule.filterRecord;
    DescriptorParams* params = record != nullptr ? record->descriptorParameters : nullptr;
    WriteDescriptorProcs* procs = params != nullptr ? params->writeDescriptorProcs : nullptr;
    if (procs == nullptr || procs->openWriteDescriptorProc == nullptr ||
        procs->closeWriteDescriptorProc == nullptr) {
        if (error != nullptr) *error = 0;
        return false;
    }
    DescriptorToken token = procs->openWriteDescriptorProc();
    if (token == 0) {
        if (error != nullptr) *error = kResultOutOfMemory;
        return false;
    }
    params->recordInfo = 1;  // no key is written: the descriptor stays empty
    if (params->descriptor != nullptr) {
        if (record->handleProcs != nullptr && record->handleProcs->disposeProc != nullptr)
            record->handleProcs->disposeProc(params->descriptor);
        params->descriptor = nullptr;
    }
    result = procs->closeWriteDescriptorProc(token, &params->descriptor);
    if (error != nullptr) *error = result;
    return result == 0;
}

void loadFromTempFile(RunContext& run) {
    if (!run.isShiftDown()) return;
    MeshGridView grid;
    if (!run.meshGrid(grid)) return;
    switch (readMeshTempFile(grid)) {
    case MeshFileLoad::NotOpened: return;
    case MeshFileLoad::Loaded: run.meshGridLoaded(); break;
    case MeshFileLoad::Rejected: run.meshClearGrid(); break;
    }
    run.meshRenderAll();
}

void saveToTempFile(RunContext& run) {
    const bool shift = run.isShiftDown();
    if (!shift && !hostKeepsMesh()) return;
    MeshGridView grid;
    // The user held Shift to keep this mesh: say when it could not be kept. A host that asked
    // for it finds no file and says so itself.
    if (run.meshGrid(grid) && !writeMeshTempFile(grid) && shift)
        showMessage(kMessageIconError, kTextMeshNotSaved);
}

}  // namespace smudra
