// The dialog's stage handlers and their slots. Tools register at stage 1 in slot order, which
// is the registry's order; stage 2 empties the registry.
#include "host/DialogStages.h"

#include <cstdint>
#include <iterator>

#include "host/ModuleStages.h"
#include "imaging/Palette.h"
#include "module/ModuleState.h"
#include "tools/BrushTools.h"
#include "tools/CommandTools.h"
#include "module/CommandIds.h"
#include "tools/ToolRegistry.h"
#include "ui/OptionsPanel.h"
#include "ui/PopupSlider.h"
#include "ui/ToolBar.h"
#include "ui/ViewTool.h"

namespace smudra {
namespace {

// Passes the module's current filter record to the palette on every stage.
void displayPaletteStage(std::int32_t stage) { paletteStage(stage, gModule.filterRecord); }

// Reacts only to the run's end, by emptying the registry. Registering happens in the tool handlers
// further down the table.
void toolRegistryStage(std::int32_t stage) {
    if (stage == kStageRunEnd) clearToolRegistry();
}

// A tool module's handler: the lookup constructs the static tool on its first call (library
// load in practice); stage 1 registers it. A tool that is not built is not registered.
template <std::int32_t Id>
void brushToolStage(std::int32_t stage) {
    // The lookup runs at every stage, not only at stage 1.
    Tool* tool = brushTool(Id);
    if (stage == kStageRunStart && tool != nullptr) registerTool(Id, *tool);
}

// One slot can register several command tools, in the order of the template arguments. For
// example, the `NoOpCommands` slot registers Delete, then Undo, then Redo. A tool whose lookup
// yields null is skipped without failing the others.
template <std::int32_t... Ids>
void commandToolStage(std::int32_t stage) {
    for (std::int32_t id : {Ids...}) {
        Tool* tool = commandTool(id);
        if (stage == kStageRunStart && tool != nullptr) registerTool(id, *tool);
    }
}

// Pairs a stage slot with the handler that the stage dispatcher calls for it.
struct SlotHandler {
    StageSlot slot;
    StageHandler handler;
};

// The tool entries follow the same order as the start order in the dialog's parts. Keep the two
// lists in step when adding or moving a tool.
constexpr SlotHandler kDialogStages[] = {
    {StageSlot::DisplayPalette, &displayPaletteStage},
    {StageSlot::OptionsPanel, &optionsPanelStage},
    {StageSlot::ToolRegistry, &toolRegistryStage},
    {StageSlot::ToolBar, &toolBarStage},
    {StageSlot::FreezeBrush, &brushToolStage<kToolFreeze>},
    {StageSlot::ReconstructBrush, &brushToolStage<kToolReconstruct>},
    {StageSlot::WarpBrush, &brushToolStage<kToolWarp>},
    {StageSlot::ThawBrush, &brushToolStage<kToolThaw>},
    {StageSlot::TwirlClockwise, &brushToolStage<kToolTwirlClockwise>},
    {StageSlot::Bloat, &brushToolStage<kToolBloat>},
    {StageSlot::TwirlCounterClockwise, &brushToolStage<kToolTwirlCounterClockwise>},
    {StageSlot::OkCancel, &commandToolStage<kCommandOk, kCommandCancel>},
    {StageSlot::NoOpCommands, &commandToolStage<kCommandDelete, kCommandUndo, kCommandRedo>},
    {StageSlot::ShowFrozen, &commandToolStage<kCommandShowFrozen>},
    {StageSlot::InvertMask, &commandToolStage<kCommandInvert>},
    {StageSlot::ThawAll, &commandToolStage<kCommandThawAll>},
    {StageSlot::Undo, &commandToolStage<kCommandUndoMesh>},
    {StageSlot::ShowImage, &commandToolStage<kCommandShowImage>},
    {StageSlot::ShowMesh, &commandToolStage<kCommandShowMesh>},
    {StageSlot::PenPressure, &commandToolStage<kCommandPenPressure>},
    {StageSlot::ReconstructAll, &commandToolStage<kCommandReconstructAll>},
    {StageSlot::Reflection, &brushToolStage<kToolReflect>},
    {StageSlot::Reset, &commandToolStage<kCommandReset>},
    {StageSlot::PreviewView, &previewViewStage},
    {StageSlot::Revert, &commandToolStage<kCommandRevert>},
    {StageSlot::Pucker, &brushToolStage<kToolPucker>},
    {StageSlot::PopupSlider, &popupSliderStage},
    {StageSlot::ShiftPixels, &brushToolStage<kToolShiftPixels>},
};
// One entry per slot except one. Adding a slot without a handler, or a handler twice, fails the
// build here.
static_assert(std::size(kDialogStages) == kStageSlotCount - 1, "every slot but the settings' own");

}  // namespace

// The call comes before `&& placed` so that a failed registration cannot short-circuit the ones
// after it. Every entry is tried, and the result is false if any one failed. Entries that were
// placed stay registered.
bool registerDialogStages() {
    bool placed = true;
    for (const SlotHandler& entry : kDialogStages) placed = registerStageHandler(entry.slot, entry.handler) && placed;
    return placed;
}

// Removes each entry by the same slot and handler pair it was registered with.
void unregisterDialogStages() {
    for (const SlotHandler& entry : kDialogStages) unregisterStageHandler(entry.slot, entry.handler);
}

}  // namespace smudra
