// FIXME: stands in for imaging/PicSurface.cpp until the platform library implements its
// graphics: every picture lives in ordinary memory, no palette object exists and transfers
// draw nothing.
#include "imaging/PicSurface.h"

#include "platform/Kernel.h"

namespace smudra::surface {

void setDrawingWindow(platform::WindowHandle) {}
platform::BitmapHandle createSection(const platform::BitmapInfo&, void** bits) {
    *bits = nullptr;
    return nullptr;
}
void deleteSection(platform::BitmapHandle) {}
void sectionLayout(platform::BitmapHandle, std::int64_t& rowBytes, std::int64_t& rows) { rowBytes = rows = 0; }
bool replacePalette(const platform::PaletteEntry* entries) { return entries == nullptr; }
platform::PaletteHandle currentPalette() { return nullptr; }
bool systemPalette(platform::PaletteEntry*) { return false; }
void blitSection(platform::BitmapHandle, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                 std::int32_t, std::int32_t, platform::ContextHandle) {}
void blitMemory(const std::uint8_t*, const platform::BitmapInfo&, std::int32_t, std::int32_t,
                std::int32_t, std::int32_t, std::int32_t, std::int32_t, platform::ContextHandle) {}
std::int32_t lastError() { return platform::kErrorResourceNotFound; }

}  // namespace smudra::surface
