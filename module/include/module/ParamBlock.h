// The user's settings: fifteen 32-bit values that live module-wide during a run and in the
// 60-byte block the host keeps between runs (its address is the entry point's data value).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Rect.h"
#include "module/CommandIds.h"

namespace smudra {

struct ParamBlock {
    std::int32_t windowX;       // main window, screen pixels; width or height 0: none saved
    std::int32_t windowY;
    std::int32_t windowWidth;
    std::int32_t windowHeight;
    std::int32_t toolId;        // command id of the current tool, one of the brush tools'
    std::int32_t brushPressure; // 1-100
    std::int32_t brushSize;     // 1-150
    std::int32_t reconstructionIndex;  // 0-7 into text 571
    std::int32_t meshSizeIndex;        // 0-2 into text 570
    std::int32_t meshColourIndex;      // 0-6 into text 569
    std::int32_t freezeColourIndex;    // 0-6 into text 569
    std::int32_t showFrozen;           // flags: 0 or 1
    std::int32_t showImage;
    std::int32_t showMesh;
    std::int32_t usePenPressure;
};
static_assert(sizeof(ParamBlock) == 60, "the host keeps exactly 60 bytes");
static_assert(offsetof(ParamBlock, toolId) == 16 && offsetof(ParamBlock, usePenPressure) == 56,
              "field offsets are part of the persistent layout");

inline constexpr std::int32_t kDefaultToolId = kToolWarp;
// A saved window rectangle lies within these bounds (screen pixels), so that x + width and
// y + height can never overflow; no screen comes near them.
inline constexpr std::int32_t kMaxWindowCoordinate = 1 << 20;
inline constexpr std::int32_t kMaxWindowExtent = 1 << 16;
inline constexpr std::int32_t kMinBrushPressure = 1, kMaxBrushPressure = 100;
inline constexpr std::int32_t kMinBrushSize = 1, kMaxBrushSize = 150;
inline constexpr std::int32_t kReconstructionMethods = 8;
inline constexpr std::int32_t kMeshSizes = 3;
inline constexpr std::int32_t kColours = 7;

// The module-wide settings of the run in progress.
inline ParamBlock gSettings{};

// Sets the eleven settings that have defaults; the window rectangle is left as it is.
void loadDefaults(ParamBlock& settings = gSettings);

// Brings a block read from the host back into range: list indices, size and pressure clamped
// to their ranges, any non-zero flag made 1, a tool id that is not a brush tool's replaced by
// the default, and a window rectangle outside the bounds above (or with a negative size)
// dropped, leaving none saved. A block written by this module is unchanged.
void clampParamBlock(ParamBlock& settings);

// The saved main-window rectangle (x, y, width, height); false when width or height is 0.
bool savedWindowRect(Rect& rect);

}  // namespace smudra
