// What the preview renderer's portable part (Renderer.cpp) and its vector kernels
// (RendererVector.cpp) share: the per-call frame, the constants both compute with, the scalar
// cell the kernels fall back to and the kernels' entry points. Internal to imaging/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/Renderer.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SMUDRA_RENDERER_X86 1
#endif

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

#if defined(SMUDRA_RENDERER_X86)
// Render the cells firstColumn … endColumn of the cell rows firstRow … endRow (inclusive, in
// cells) with the AVX-512 or the AVX2 kernels; the caller has checked the processor and that
// the call suits them. They write the bytes the scalar reference writes.
template <RenderPath Path>
void renderRowsAvx512(const Frame& frame, std::int32_t firstColumn, std::int32_t firstRow, std::int32_t endColumn,
                      std::int32_t endRow);
template <RenderPath Path>
void renderRowsAvx2(const Frame& frame, std::int32_t firstColumn, std::int32_t firstRow, std::int32_t endColumn,
                    std::int32_t endRow);
#endif

}  // namespace smudra::rendering
