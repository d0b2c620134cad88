// The stage table: one fixed slot per module, filled as modules register.
#include "host/ModuleStages.h"

namespace smudra {
namespace {

// Constant-initialised, so it is empty before any code of the library runs.
constinit StageHandler gHandlers[kStageSlotCount] = {};

int indexOf(StageSlot slot) { return static_cast<int>(slot); }

}  // namespace

bool registerStageHandler(StageSlot slot, StageHandler handler) {
    int index = indexOf(slot);
    if (index < 0 || index >= kStageSlotCount || slot == StageSlot::Params || handler == nullptr)
        return false;
    if (gHandlers[index] != nullptr && gHandlers[index] != handler) return false;
    gHandlers[index] = handler;
    return true;
}

void unregisterStageHandler(StageSlot slot, StageHandler handler) {
    int index = indexOf(slot);
    if (index >= 0 && index < kStageSlotCount && gHandlers[index] == handler)
        gHandlers[index] = nullptr;
}

StageHandler stageHandler(StageSlot slot) {
    if (slot == StageSlot::Params) return &stageParams;
    int index = indexOf(slot);
    return index >= 0 && index < kStageSlotCount ? gHandlers[index] : nullptr;
}

void runStage(std::int32_t stage) {
    for (int index = 0; index < kStageSlotCount; ++index) {
        StageHandler handler = stageHandler(static_cast<StageSlot>(index));
        if (handler != nullptr) handler(stage);
    }
}

}  // namespace smudra
