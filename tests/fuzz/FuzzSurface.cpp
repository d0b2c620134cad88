// The pictures' graphics seam for the fuzz targets, without a platform: no bitmap section is
// ever available, so every picture keeps its pixels in ordinary memory (its own fallback), and
// nothing is drawn.
#include "imaging/PicSurface.h"

namespace smudra::surface {
void setDrawingWindow(platform::WindowHandle) {}
platform::BitmapHandle createSection(const platform::BitmapInfo&, void** bits) {
    *bits = nullptr;
    return nullptr;
}
void deleteSection(platform::BitmapHandle) {}
void sectionLayout(platform::BitmapHandle, std::int64_t& rowBytes, std::int64_t& rows) { rowBytes = rows = 0; }
bool replacePalette(const platform::PaletteEntry*) { return false; }
platform::PaletteHandle currentPalette() { return nullptr; }
bool systemPalette(platform::PaletteEntry*) { return false; }
void blitSection(platform::BitmapHandle, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                 std::int32_t, platform::ContextHandle) {}
void blitMemory(const std::uint8_t*, const platform::BitmapInfo&, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, std::int32_t, std::int32_t, platform::ContextHandle) {}
std::int32_t lastError() { return 0; }
}  // namespace smudra::surface
