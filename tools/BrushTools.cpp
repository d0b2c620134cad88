// The ten brush tools: each writes its dab mode into the mesh, shows its cursor in the view and
// walks the pointer path with the mesh's stroke step. Four of them work in their partner's
// mode while Alt is held.
#include "tools/BrushTools.h"

#include <cmath>

#include "mesh/Mesh.h"
#include "module/ParamBlock.h"
#include "platform/Messages.h"
#include "tools/BrushTool.h"
#include "tools/DialogRoles.h"
#include "tools/KeyState.h"
#include "module/CommandIds.h"
#include "tools/StepHistory.h"
#include "tools/ToolRegistry.h"

namespace smudra {

// ---- The tool class ---------------------------------------------------------------------------

void BrushTool::invoke(std::int32_t /*id*/, std::int32_t /*argument*/) {
    selectTool(this);
    if (gCurrentMesh != nullptr) gCurrentMesh->mode = spec_.mode;
}

void BrushTool::activate(bool on) {
    // A stroke never continues into another tool, nor into this one selected again; one cut
    // short is still a step.
    if (strokeActive) recordStep();
    strokeActive = false;
    if (!on) return;
    useMode(spec_.mode, spec_.cursorId);
}

void BrushTool::useMode(std::int32_t mode, std::int32_t cursorId) {
    if (gCurrentMesh != nullptr) gCurrentMesh->mode = mode;
    viewRole().setToolCursor(cursorId);
    viewRole().restoreCursor();
}

void BrushTool::step(const ToolPoint& point) {
    if (gCurrentMesh == nullptr || !gCurrentMesh->brush) return;
    strokeStep(*gCurrentMesh, lastPoint, StrokePoint{point.x, point.y, point.z});
}

void BrushTool::pointerEvent(std::uint32_t message, const ToolPoint& point,
                             std::uint32_t /*keyState*/) {
    Mesh* mesh = gCurrentMesh;
    if (mesh == nullptr) return;
    const KeyState keys = currentKeyState();
    switch (message) {
    case platform::kMsgLeftButtonDown:
        strokeActive = true;
        // With Shift the stroke goes on from where the previous one ended: the first step
        // walks a straight line from there to the press.
        if (!keys.shiftDown) lastPoint = StrokePoint{point.x, point.y, point.z};
        if (spec_.variant == StrokeVariant::Anchored && !keys.shiftDown)
            mesh->sampleAnchor(point.x, point.y, point.z);
        mesh->beginStroke();
        step(point);
        return;
    case platform::kMsgMouseMove:
        if (!strokeActive) return;
        if (spec_.variant == StrokeVariant::Moving) {
            // A move the walk cannot see would only dab in place, which these modes ignore.
            constexpr double kMinMotion = 0.000001;
            if (std::fabs(point.x - lastPoint.x) >= kMinMotion ||
                std::fabs(point.y - lastPoint.y) >= kMinMotion ||
                std::fabs(point.z - lastPoint.z) >= kMinMotion)
                step(point);
        } else {
            step(point);
        }
        flushUiUpdates(true);
        // The walk stops up to √0.5 pixel short; reconstruction snaps to the pointer so its
        // next step starts exactly there.
        if (spec_.variant == StrokeVariant::Anchored)
            lastPoint = StrokePoint{point.x, point.y, point.z};
        return;
    case platform::kMsgLeftButtonUp:
        if (!strokeActive) return;
        if (spec_.variant == StrokeVariant::Mask) panelRole().refreshEnabling();
        strokeActive = false;
        recordStep();
        return;
    case platform::kMsgTimer:
        // The pointer rests: one dab in place, which the repeating modes act on.
        if (strokeActive) step(point);
        return;
    default:
        return;
    }
}

void BrushTool::keyEvent(std::uint32_t message, std::uint32_t keyCode,
                         std::int32_t /*repeatCount*/, std::uint32_t /*highWord*/) {
    if (spec_.altMode == 0 || keyCode != platform::kKeyAlt) return;
    switch (message) {
    case platform::kMsgKeyDown:
    case platform::kMsgSystemKeyDown:
        useMode(spec_.altMode, spec_.altCursorId);
        return;
    case platform::kMsgKeyUp:
    case platform::kMsgSystemKeyUp:
        useMode(spec_.mode, spec_.cursorId);
        return;
    default:
        return;
    }
}

void BrushTool::updateUi(std::uint32_t bits) {
    if ((bits & kUpdateLoopPass) != 0) {
        toolBarRole().setButtonEnabled(commandId, true);
        toolBarRole().setButtonDown(commandId, currentTool() == this);
    } else if ((bits & kUpdateWindowCreated) != 0 && gSettings.toolId == commandId) {
        // The tool the previous invocation ended with becomes current when the window opens.
        selectTool(this);
    }
}

// ---- The ten tools ------------------------------------------------------------------------------

namespace {

constexpr BrushToolSpec kForward{DabMode::Warp, 132, StrokeVariant::Moving, 0, 0};
constexpr BrushToolSpec kRotateRight{DabMode::TwirlClockwise, 30990, StrokeVariant::Repeating,
                                     DabMode::TwirlCounterClockwise, 30994};
constexpr BrushToolSpec kRotateLeft{DabMode::TwirlCounterClockwise, 30994,
                                    StrokeVariant::Repeating, DabMode::TwirlClockwise, 30990};
constexpr BrushToolSpec kMinify{DabMode::Pucker, 30995, StrokeVariant::Repeating, DabMode::Bloat,
                                30996};
constexpr BrushToolSpec kMagnify{DabMode::Bloat, 30996, StrokeVariant::Repeating, DabMode::Pucker,
                                 30995};
constexpr BrushToolSpec kLeft{DabMode::ShiftPixels, 30997, StrokeVariant::Moving, 0, 0};
constexpr BrushToolSpec kMirror{DabMode::Reflect, 30998, StrokeVariant::Moving, 0, 0};
constexpr BrushToolSpec kErase{DabMode::Reconstruct, 30999, StrokeVariant::Anchored, 0, 0};
constexpr BrushToolSpec kSelect{DabMode::Freeze, 31000, StrokeVariant::Mask, 0, 0};
constexpr BrushToolSpec kDeselect{DabMode::Thaw, 31002, StrokeVariant::Mask, 0, 0};

class ForwardTool final : public BrushTool {
public:
    ForwardTool() : BrushTool(kForward) {}
};
class RotateRightTool final : public BrushTool {
public:
    RotateRightTool() : BrushTool(kRotateRight) {}
};
class RotateLeftTool final : public BrushTool {
public:
    RotateLeftTool() : BrushTool(kRotateLeft) {}
};
class MinifyTool final : public BrushTool {
public:
    MinifyTool() : BrushTool(kMinify) {}
};
class MagnifyTool final : public BrushTool {
public:
    MagnifyTool() : BrushTool(kMagnify) {}
};
class LeftTool final : public BrushTool {
public:
    LeftTool() : BrushTool(kLeft) {}
};
class MirrorTool final : public BrushTool {
public:
    MirrorTool() : BrushTool(kMirror) {}
};
class EraseTool final : public BrushTool {
public:
    EraseTool() : BrushTool(kErase) {}
};
class SelectTool final : public BrushTool {
public:
    SelectTool() : BrushTool(kSelect) {}
};
class DeselectTool final : public BrushTool {
public:
    DeselectTool() : BrushTool(kDeselect) {}
};

}  // namespace

Tool* brushTool(std::int32_t commandId) {
    // Static objects, built on first use and kept for the library's lifetime; the registry
    // only points at them during a run.
    static ForwardTool forward;
    static RotateRightTool rotateRight;
    static RotateLeftTool rotateLeft;
    static MinifyTool minify;
    static MagnifyTool magnify;
    static LeftTool left;
    static MirrorTool mirror;
    static EraseTool erase;
    static SelectTool select;
    static DeselectTool deselect;
    switch (commandId) {
    case kToolWarp: return &forward;
    case kToolTwirlClockwise: return &rotateRight;
    case kToolTwirlCounterClockwise: return &rotateLeft;
    case kToolPucker: return &minify;
    case kToolBloat: return &magnify;
    case kToolShiftPixels: return &left;
    case kToolReflect: return &mirror;
    case kToolReconstruct: return &erase;
    case kToolFreeze: return &select;
    case kToolThaw: return &deselect;
    default: return nullptr;
    }
}

}  // namespace smudra
