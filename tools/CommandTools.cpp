// The fifteen command tools: each overrides only invoke and works on the current mesh, the
// settings and the dialog roles. They keep no state, so one static object serves every run.
#include "tools/CommandTools.h"

#include "mesh/Brush.h"
#include "mesh/Mesh.h"
#include "mesh/reconstruct/WholeMesh.h"
#include "module/ParamBlock.h"
#include "sdk/Types.h"
#include "tools/DialogRoles.h"
#include "tools/KeyState.h"
#include "module/CommandIds.h"
#include "tools/StepHistory.h"
#include "tools/ToolRegistry.h"

namespace smudra {
namespace {

void renderAll(Mesh& mesh, bool paintNow) { mesh.services().renderAll(mesh, paintNow); }

// The distortion and the freeze mask back to the start, undoable like a stroke.
void clearMesh() {
    if (Mesh* mesh = gCurrentMesh) {
        mesh->beginStroke();
        mesh->clearGrid();
        mesh->resetFreeze();
        recordStep();
    }
    panelRole().refreshEnabling();
    if (Mesh* mesh = gCurrentMesh) renderAll(*mesh, false);
}

class OkTool final : public Tool {
public:
    void invoke(std::int32_t, std::int32_t) override {
        panelRole().closeSlider();
        // An invalid number field keeps the dialog open; the panel has said why.
        if (!panelRole().commitActiveField()) return;
        dialogRole().endDialog(kResultNoError);
    }
};

class ResetTool final : public Tool {
public:
    void invoke(std::int32_t, std::int32_t) override {
        resetToDefaults();
        clearMesh();
    }
};
ResetTool gReset;

class CancelTool final : public Tool {
public:
    void invoke(std::int32_t id, std::int32_t argument) override {
        // With Alt held the button reads "Återställ" and resets instead.
        if (currentKeyState().altDown) {
            gReset.invoke(id, argument);
            return;
        }
        dialogRole().endDialog(kResultUserCanceled);
    }
};

class RevertTool final : public Tool {
public:
    void invoke(std::int32_t, std::int32_t) override {
        panelRole().selectNoChannel();
        clearMesh();
    }
};

// "Visa frysta områden", "Visa bild" and "Visa rutnät": the mesh flag and its setting together.
// The display settings are what the renderer reads on every render.
class DisplayToggleTool final : public Tool {
public:
    using Setting = std::int32_t ParamBlock::*;
    explicit DisplayToggleTool(Setting setting) : setting_(setting) {}
    void invoke(std::int32_t, std::int32_t) override {
        Mesh* mesh = gCurrentMesh;
        if (mesh == nullptr) return;
        gSettings.*setting_ = gSettings.*setting_ != 0 ? 0 : 1;
        renderAll(*mesh, false);
    }

private:
    Setting setting_;
};

class PenPressureTool final : public Tool {
public:
    void invoke(std::int32_t, std::int32_t) override {
        const std::int32_t value = gSettings.usePenPressure != 0 ? 0 : 1;
        gSettings.usePenPressure = value;
        if (gCurrentMesh != nullptr) gCurrentMesh->usePenPressure = value;
    }
};

class InvertTool final : public Tool {
public:
    void invoke(std::int32_t, std::int32_t) override {
        if (gCurrentMesh != nullptr) {
            gCurrentMesh->invertFreeze();
            recordStep();
        }
    }
};

class ThawTool final : public Tool {
public:
    void invoke(std::int32_t, std::int32_t) override {
        if (gCurrentMesh != nullptr) {
            gCurrentMesh->thawAll();
            recordStep();
        }
        panelRole().selectNoChannel();
    }
};

class UndoMeshTool final : public Tool {
public:
    void invoke(std::int32_t, std::int32_t) override {
        if (Mesh* mesh = gCurrentMesh) {
            toggleUndo();
            renderAll(*mesh, false);
        }
    }
};

// Leaves the busy cursor and brings the outline back on every way out of the passes.
class BusyPhase {
public:
    explicit BusyPhase(Mesh& mesh) : mesh_(mesh) {
        outlineRole().parkOutline();
        viewRole().showBusyCursor();
    }
    BusyPhase(const BusyPhase&) = delete;
    BusyPhase& operator=(const BusyPhase&) = delete;
    ~BusyPhase() {
        viewRole().restoreCursor();
        if (mesh_.brush) mesh_.brush->refreshSize();  // also brings the outline back
    }

private:
    Mesh& mesh_;
};

class GReconstructionTool final : public Tool {
public:
    void invoke(std::int32_t, std::int32_t) override {
        Mesh* mesh = gCurrentMesh;
        if (mesh == nullptr) return;
        const std::int32_t code = Mesh::reconstructionCode(gSettings.reconstructionIndex);
        mesh->beginStroke();
        // The method's own table says how many passes it runs; the anchored methods have none.
        const std::int32_t passes = reconstruct::wholeMeshMethod(code).passes;
        if (passes == 0) return;
        BusyPhase busy(*mesh);
        for (std::int32_t pass = 0; pass < passes; ++pass) {
            // True when the user holds the space bar: the pass in progress still completes.
            const bool stop = mesh->reconstructPass(code);
            renderAll(*mesh, true);
            if (code != ReconstructionCode::Revert) outlineRole().eraseOutline();
            if (stop) break;
        }
        // All the passes run, or those before the space bar stopped them, make one step.
        recordStep();
    }
};

// 106, 107 and 108: Backspace reaches 106; nothing happens.
class NoOpTool final : public Tool {};

OkTool gOk;
CancelTool gCancel;
RevertTool gRevert;
DisplayToggleTool gShowFrozen{&ParamBlock::showFrozen};
DisplayToggleTool gShowImage{&ParamBlock::showImage};
DisplayToggleTool gShowMesh{&ParamBlock::showMesh};
PenPressureTool gPenPressure;
InvertTool gInvert;
ThawTool gThaw;
UndoMeshTool gUndoMesh;
GReconstructionTool gReconstructAll;
NoOpTool gDelete, gUndo, gRedo;

}  // namespace

Tool* commandTool(std::int32_t commandId) {
    switch (commandId) {
    case kCommandOk: return &gOk;
    case kCommandCancel: return &gCancel;
    case kCommandDelete: return &gDelete;
    case kCommandUndo: return &gUndo;
    case kCommandRedo: return &gRedo;
    case kCommandReset: return &gReset;
    case kCommandShowFrozen: return &gShowFrozen;
    case kCommandInvert: return &gInvert;
    case kCommandThawAll: return &gThaw;
    case kCommandUndoMesh: return &gUndoMesh;
    case kCommandShowImage: return &gShowImage;
    case kCommandShowMesh: return &gShowMesh;
    case kCommandReconstructAll: return &gReconstructAll;
    case kCommandPenPressure: return &gPenPressure;
    case kCommandRevert: return &gRevert;
    default: return nullptr;
    }
}

void resetToDefaults() {
    loadDefaults(gSettings);
    Mesh* mesh = gCurrentMesh;
    if (mesh != nullptr && mesh->brush) {
        mesh->brush->setPressure(gSettings.brushPressure);
        mesh->brush->setSize(gSettings.brushSize);
    }
    PanelRole& panel = panelRole();
    panel.closeSlider();
    panel.focusMainWindow();
    panel.refreshNumber(NumberField::Size, true);
    panel.refreshNumber(NumberField::Pressure, true);
    invokeCommand(gSettings.toolId, 0);
    panel.setChecksFromSettings();
    panel.selectListsFromSettings();
    if (mesh != nullptr) mesh->usePenPressure = gSettings.usePenPressure;
    flushUiUpdates();
    if (mesh != nullptr) renderAll(*mesh, false);
}

}  // namespace smudra
