// The numbered module stages and their fixed fan-out order. Every module of the plug-in takes
// part through one stage handler placed in its own slot; the slot order is the call order and
// the order in which tools register, whatever order the modules were linked or registered in.
#pragma once

#include <cstdint>

#include "module/Stages.h"

namespace smudra {

// The fan-out order. Never reorder: tools register in this order.
enum class StageSlot : std::uint8_t {
    DisplayPalette,
    OptionsPanel,
    ToolRegistry,
    ToolBar,
    FreezeBrush,            // 40027
    ReconstructBrush,       // 40026
    WarpBrush,              // 40023
    ThawBrush,              // 40028
    TwirlClockwise,         // 40029
    Bloat,                  // 1003
    TwirlCounterClockwise,  // 40030
    OkCancel,               // 1, 2
    NoOpCommands,           // 106, 107, 108
    ShowFrozen,             // 156
    InvertMask,             // 157
    ThawAll,                // 158
    Undo,                   // 159
    ShowImage,              // 160
    ShowMesh,               // 161
    PenPressure,            // 186
    ReconstructAll,         // 162
    Reflection,             // 40039
    Reset,                  // 126
    PreviewView,
    Revert,                 // 40022
    Pucker,                 // 140
    PopupSlider,
    ShiftPixels,            // 40037
    Params,                 // stageParams, always last
    Count
};
inline constexpr int kStageSlotCount = static_cast<int>(StageSlot::Count);
static_assert(kStageSlotCount == 29, "the fan-out has 29 handlers");

using StageHandler = void (*)(std::int32_t stage);

// Places `handler` in its slot. False when the slot already holds a different handler or is
// the parameter block's own slot; registering the same handler again is harmless.
bool registerStageHandler(StageSlot slot, StageHandler handler);
// Empties the slot when it holds `handler`.
void unregisterStageHandler(StageSlot slot, StageHandler handler);
StageHandler stageHandler(StageSlot slot);

// Calls every registered handler in slot order with `stage`. A failure thrown by a handler
// ends the fan-out and reaches the caller.
void runStage(std::int32_t stage);

// The parameter block's handler (slot Params): stage 1 loads the settings, stage 2 stores them.
void stageParams(std::int32_t stage);

}  // namespace smudra
