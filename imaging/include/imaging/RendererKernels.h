// What the preview renderer's portable part (Renderer.cpp) and its vector kernels
// (RendererVector.cpp) share: the per-call frame, the constants both compute with, the scalar
// cell the kernels fall back to and the kernels' entry points. Internal to imaging/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/Renderer.h"

namespace smudra::rendering {

// Squares of the checkerboard behind transparent pixels.
constexpr int kCheckerLight = 255;
constexpr int kCheckerDark = 196;

// A direction whose step exceeds this many source pixels per output pixel is squeezed, and its
// mesh lines are smoothed over three taps so they do not break up.
constexpr float kSqueezeStep = 2.0f;

// Per-call constants shared by every cell.
struct Frame {
    const RenderParams& params;
    std::ptrdiff_t rowBytes;  // stride × 4
    std::int32_t linePeriodMask;
    const std::uint8_t* mask;  // null when no tint is drawn
    std::uint32_t colourBits;  // the red, green and blue bytes of a pixel word
    std::uint16_t colourByteMask;  // the same bytes as a mask over four pixels' 16 bytes
};

// Renders cell (j, i) with the scalar reference, its reads clamped into the picture: the
// kernels hand it the cells whose corners leave the picture.
template <RenderPath Path>
void renderCellClamped(const Frame& frame, std::int32_t j, std::int32_t i);

// Renders the cells firstColumn … endColumn of the cell rows firstRow … endRow (inclusive, in
// cells) with the vector kernels of the best instruction set the processor has; the caller has
// checked that the call suits them. They write the bytes the scalar reference writes. Returns
// false, having written nothing, where no vector kernel runs.
bool renderRowsVector(RenderPath path, const Frame& frame, std::int32_t firstColumn, std::int32_t firstRow,
                      std::int32_t endColumn, std::int32_t endRow);

}  // namespace smudra::rendering
