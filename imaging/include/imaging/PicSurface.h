// What pictures and the palette need of the platform's graphics: bitmap sections on the
// drawing window's context with the module palette selected, their deletion, the logical
// palette object and block transfers. One seam, so the numeric code never sees the platform.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"
#include "platform/Types.h"

namespace smudra::surface {

// The window whose context bitmap sections are created on: the main window while it exists,
// else null (the whole screen).
void setDrawingWindow(platform::WindowHandle window);

// A bitmap section for `info` (palette indices), or null when the system gives none; then the
// caller keeps its pixels in ordinary memory.
platform::BitmapHandle createSection(const platform::BitmapInfo& info, void** bits);
void deleteSection(platform::BitmapHandle bitmap);
// Bytes per row and rows of a section's memory (0 when unknown).
void sectionLayout(platform::BitmapHandle bitmap, std::int64_t& rowBytes, std::int64_t& rows);

// Replaces the module's logical palette object by one made of the 256 entries (null: delete
// it). Returns false when the platform could not create it.
bool replacePalette(const platform::PaletteEntry* entries);
platform::PaletteHandle currentPalette();

// True when the screen is a palette device with 256 entries and 20 reserved; `entries` then
// receives the system palette.
bool systemPalette(platform::PaletteEntry* entries);

// Copies a section through a memory context, or draws ordinary memory as a bottom-up bitmap
// with a mirrored destination.
void blitSection(platform::BitmapHandle bitmap, std::int32_t sourceX, std::int32_t sourceY,
                 std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y,
                 platform::ContextHandle context);
void blitMemory(const std::uint8_t* pixels, const platform::BitmapInfo& info,
                std::int32_t sourceX, std::int32_t sourceY, std::int32_t width, std::int32_t height,
                std::int32_t x, std::int32_t y, platform::ContextHandle context);

// The platform's last error, for resources that cannot be found.
std::int32_t lastError();

}  // namespace smudra::surface
