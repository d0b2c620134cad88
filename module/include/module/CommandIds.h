// Every command id of the dialog in one place: the brush tools, the command tools and the
// controls of the options panel that carry no tool. A control's id is its tool's command id.
// Each range has first and last markers so tables can be checked against it. Kept below the
// tools, so the settings can name the brush tools they may store.
#pragma once

#include <cstdint>

namespace smudra {

// The ten brush tools, in tool-bar order.
enum BrushToolId : std::int32_t {
    kBrushToolFirst = 140,
    kToolWarp = 40023,                   // "Skeva (W)", the default tool
    kToolTwirlClockwise = 40029,         // "Snurra medsols (R)"
    kToolTwirlCounterClockwise = 40030,  // "Snurra motsols (L)"
    kToolPucker = 140,                   // "Snörp ihop (P)", the fallback tool
    kToolBloat = 1003,                   // "Blås upp (B)"
    kToolShiftPixels = 40037,            // "Flytta pixlar (S)"
    kToolReflect = 40039,                // "Reflektera (M)"
    kToolReconstruct = 40026,            // "Rekonstruera (E)"
    kToolFreeze = 40027,                 // "Frys (F)"
    kToolThaw = 40028,                   // "Tina (T)"
    kBrushToolLast = 40039,
};
inline constexpr std::int32_t kBrushToolIdsInOrder[] = {
    kToolWarp,   kToolTwirlClockwise, kToolTwirlCounterClockwise, kToolPucker,
    kToolBloat,  kToolShiftPixels,    kToolReflect,               kToolReconstruct,
    kToolFreeze, kToolThaw,
};
inline constexpr int kBrushToolCount = 10;

// The fifteen command tools.
enum CommandId : std::int32_t {
    kCommandFirst = 1,
    kCommandOk = 1,
    kCommandCancel = 2,
    kCommandDelete = 106,  // Backspace; does nothing
    kCommandUndo = 107,    // no control; does nothing
    kCommandRedo = 108,    // no control; does nothing
    kCommandReset = 126,   // "Avbryt" with Alt held
    kCommandShowFrozen = 156,
    kCommandInvert = 157,
    kCommandThawAll = 158,
    kCommandUndoMesh = 159,
    kCommandShowImage = 160,
    kCommandShowMesh = 161,
    kCommandReconstructAll = 162,
    kCommandPenPressure = 186,
    kCommandRevert = 40022,
    kCommandLast = 40022,
};
inline constexpr std::int32_t kCommandIdsInOrder[] = {
    kCommandOk,         kCommandCancel,   kCommandDelete,  kCommandUndo,
    kCommandRedo,       kCommandReset,    kCommandShowFrozen, kCommandInvert,
    kCommandThawAll,    kCommandUndoMesh, kCommandShowImage,  kCommandShowMesh,
    kCommandReconstructAll, kCommandPenPressure, kCommandRevert,
};
inline constexpr int kCommandToolCount = 15;

// Controls of the options panel with an id but no tool of their own.
enum PanelControlId : std::int32_t {
    kPanelControlFirst = 136,
    kControlSizeField = 136,
    kControlPressureField = 138,
    kControlSizeSliderButton = 141,
    kControlPressureSliderButton = 142,
    kPanelControlLast = 142,
};

// The pending user-interface update bits.
enum UiUpdateBit : std::uint32_t {
    kUpdateWindowCreated = 0x80,
    kUpdateWindowDestroyed = 0x100,
    kUpdateLoopPass = 0x200,
};

// The view's button-held timer.
inline constexpr std::uint32_t kViewTimerId = 4661;

}  // namespace smudra
