// The filtering run: host checks, module start, mesh, dialog, apply, scripting and cleanup.
#include "host/FilterRun.h"

#include <cstring>

#include "core/ErrData.h"
#include "host/ModuleStages.h"
#include "module/ModuleState.h"
#include "module/ParamBlock.h"
#include "platform/Kernel.h"
#include "platform/Window.h"
#include "support/PluginSupport.h"
#include "ui/Layout.h"
#include "ui/UiFonts.h"

namespace smudra {
namespace {

bool shiftDown() {
    if (gRunSteps.isShiftDown != nullptr) return gRunSteps.isShiftDown();
    return (platform::getAsyncKeyState(platform::kKeyShift) & 0x8000) != 0;
}

bool meshExists() { return gRunSteps.meshExists != nullptr && gRunSteps.meshExists(); }

void releaseMeshIfAny() {
    if (meshExists() && gRunSteps.releaseMesh != nullptr) gRunSteps.releaseMesh();
}

std::int16_t low16(std::int32_t code) { return static_cast<std::int16_t>(code & 0xFFFF); }

// Steps 2-9 of the run; failures are caught by runFilter.
void runSteps() {
    createUiFonts();
    runStage(kStageRunStart);
    bool show = readScriptParams();
    loadLayout();

    if (gRunSteps.createMesh != nullptr) {
        gRunSteps.createMesh();
        loadFromTempFile();
    }

    if (show) {
        if (gRunSteps.runMainWindow != nullptr) gRunSteps.runMainWindow();
        std::int16_t scriptError = 0;
        if (gModule.resultCode != 0) {
            writeScriptParams(&scriptError);  // after Cancel its error is ignored
        } else {
            saveToTempFile();
            if (gRunSteps.meshWarped != nullptr && gRunSteps.meshWarped() &&
                gRunSteps.applyMesh != nullptr)
                gRunSteps.applyMesh();
            writeScriptParams(&scriptError);
            if (gModule.resultCode == 0 && scriptError != 0) gModule.resultCode = scriptError;
        }
    }

    releaseMeshIfAny();
    runStage(kStageRunEnd);
    deleteUiFonts();
}

}  // namespace

void runFilter() {
    FilterRecord* record = gModule.filterRecord;
    if (record == nullptr) throw ErrData{-30100};
    if (!WarnHostAdvanceStateAvailable(record->advanceState) ||
        !WarnHostBufferProcsAvailable(record->bufferProcs)) {
        gModule.resultCode = -128;
        return;
    }
    try {
        runSteps();
    } catch (const ErrData& failure) {
        gModule.resultCode = low16(failure.code);
        releaseMeshIfAny();
        runStage(kStageRunEnd);
        deleteUiFonts();
    } catch (...) {
        // Not a failure of ours: clean up as for one, then let the entry point report it.
        releaseMeshIfAny();
        runStage(kStageRunEnd);
        deleteUiFonts();
        throw;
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
        if (error != nullptr) *error = -108;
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

void loadFromTempFile() {
    if (!shiftDown() || gRunSteps.meshGrid == nullptr) return;
    MeshGridView grid;
    if (!gRunSteps.meshGrid(&grid)) return;
    switch (readMeshTempFile(grid)) {
    case MeshFileLoad::NotOpened: return;
    case MeshFileLoad::Loaded:
        if (gRunSteps.meshGridLoaded != nullptr) gRunSteps.meshGridLoaded();
        break;
    case MeshFileLoad::Rejected:
        if (gRunSteps.meshClearGrid != nullptr) gRunSteps.meshClearGrid();
        break;
    }
    if (gRunSteps.meshRenderAll != nullptr) gRunSteps.meshRenderAll();
}

void saveToTempFile() {
    if (!shiftDown() || gRunSteps.meshGrid == nullptr) return;
    MeshGridView grid;
    if (gRunSteps.meshGrid(&grid)) writeMeshTempFile(grid);  // failures are silently skipped
}

void stageParams(std::int32_t stage) {
    if (stage == kStageRunStart) {
        loadDefaults(gSettings);
        if (gModule.dataValue == 0) {
            // The host keeps this block between runs; the module never frees it.
            platform::GlobalHandle memory =
                platform::globalAlloc(platform::kGlobalMovable | platform::kGlobalZero, sizeof(ParamBlock));
            void* block = memory != nullptr ? platform::globalLock(memory) : nullptr;
            if (block == nullptr) {
                if (memory != nullptr) platform::globalFree(memory);
                throw ErrData{-108};
            }
            gModule.dataValue = reinterpret_cast<std::intptr_t>(block);
        } else {
            ParamBlock stored;
            std::memcpy(&stored, reinterpret_cast<const void*>(gModule.dataValue), sizeof stored);
            clampParamBlock(stored);
            gSettings = stored;
        }
    } else if (stage == kStageRunEnd && gModule.dataValue != 0) {
        std::int32_t toolId = 0;
        if (gRunSteps.currentToolId != nullptr && gRunSteps.currentToolId(&toolId))
            gSettings.toolId = toolId;
        std::memcpy(reinterpret_cast<void*>(gModule.dataValue), &gSettings, sizeof gSettings);
    }
}

}  // namespace smudra
