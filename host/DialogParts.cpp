// The dialog's parts in their fixed order, called directly: a part missing from the build is a
// link error. The tools register in the order listed here.
#include "host/DialogParts.h"

#include <cassert>
#include <cstdint>
#include <iterator>

#include "imaging/Palette.h"
#include "module/CommandIds.h"
#include "module/Stages.h"
#include "tools/BrushTools.h"
#include "tools/CommandTools.h"
#include "tools/ToolRegistry.h"
#include "ui/OptionsPanel.h"
#include "ui/PopupSlider.h"
#include "ui/ToolBar.h"
#include "ui/ViewTool.h"

namespace smudra {
namespace {

enum class PartKind : std::uint8_t { BrushTool, CommandTool, PreviewView, PopupSlider };

struct PartLine {
    PartKind kind;
    std::int32_t commandId;  // the tools' only
};

// The parts that start after the tool bar, in their order. Never reorder: the registry's order,
// and with it the order in which every tool sees the update bits, follows it.
constexpr PartLine kStartOrder[] = {
    {PartKind::BrushTool, kToolFreeze},
    {PartKind::BrushTool, kToolReconstruct},
    {PartKind::BrushTool, kToolWarp},
    {PartKind::BrushTool, kToolThaw},
    {PartKind::BrushTool, kToolTwirlClockwise},
    {PartKind::BrushTool, kToolBloat},
    {PartKind::BrushTool, kToolTwirlCounterClockwise},
    {PartKind::CommandTool, kCommandOk},
    {PartKind::CommandTool, kCommandCancel},
    {PartKind::CommandTool, kCommandDelete},
    {PartKind::CommandTool, kCommandUndo},
    {PartKind::CommandTool, kCommandRedo},
    {PartKind::CommandTool, kCommandShowFrozen},
    {PartKind::CommandTool, kCommandInvert},
    {PartKind::CommandTool, kCommandThawAll},
    {PartKind::CommandTool, kCommandUndoMesh},
    {PartKind::CommandTool, kCommandShowImage},
    {PartKind::CommandTool, kCommandShowMesh},
    {PartKind::CommandTool, kCommandPenPressure},
    {PartKind::CommandTool, kCommandReconstructAll},
    {PartKind::BrushTool, kToolReflect},
    {PartKind::CommandTool, kCommandReset},
    {PartKind::PreviewView, 0},
    {PartKind::CommandTool, kCommandRevert},
    {PartKind::BrushTool, kToolPucker},
    {PartKind::PopupSlider, 0},
    {PartKind::BrushTool, kToolShiftPixels},
};
static_assert(std::size(kStartOrder) == kBrushToolCount + kCommandToolCount + 2,
              "every tool registers once");

void registerBuiltTool(Tool* tool, std::int32_t commandId) {
    // Every id of the order names a built tool: a missing one is a programming error.
    assert(tool != nullptr && "every tool of the start order is built");
    registerTool(commandId, *tool);
}

void startParts() {
    for (const PartLine& line : kStartOrder) {
        switch (line.kind) {
        case PartKind::BrushTool: registerBuiltTool(brushTool(line.commandId), line.commandId); break;
        case PartKind::CommandTool: registerBuiltTool(commandTool(line.commandId), line.commandId); break;
        case PartKind::PreviewView: previewViewStage(kStageRunStart); break;
        case PartKind::PopupSlider: popupSliderStage(kStageRunStart); break;
        }
    }
}

}  // namespace

void startDialogParts(const FilterRecord* record) {
    paletteStage(kStageRunStart, record);
    toolBarStage(kStageRunStart);
    startParts();
}

void endDialogParts() {
    paletteStage(kStageRunEnd, nullptr);
    optionsPanelStage(kStageRunEnd);
    clearToolRegistry();
    toolBarStage(kStageRunEnd);
    previewViewStage(kStageRunEnd);
    popupSliderStage(kStageRunEnd);
}

void refreshDialogColours(const FilterRecord* record) {
    paletteStage(kStageSystemColours, record);
    optionsPanelStage(kStageSystemColours);
    toolBarStage(kStageSystemColours);
    popupSliderStage(kStageSystemColours);
}

}  // namespace smudra
