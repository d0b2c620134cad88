// Pictures and the palette on the platform's graphics: bitmap sections on the drawing
// window's context with the module palette selected, the palette object and transfers.
#include "imaging/PicSurface.h"

#include "platform/Kernel.h"

namespace smudra::surface {
namespace {

// The window whose context createSection borrows; it stays null until setDrawingWindow is called.
platform::WindowHandle gDrawingWindow = nullptr;
// The one palette this module owns. replacePalette deletes the old one before making another, and
// null means there is none.
platform::PaletteHandle gPalette = nullptr;

}  // namespace

void setDrawingWindow(platform::WindowHandle window) { gDrawingWindow = window; }

// The module palette, when there is one, is selected only while the section is created, and then
// the previous palette is put back. The window's context is left as it was found and is released
// before returning.
platform::BitmapHandle createSection(const platform::BitmapInfo& info, void** bits) {
    *bits = nullptr;
    platform::ContextHandle context = platform::getContext(gDrawingWindow);
    if (context == nullptr) return nullptr;
    platform::PaletteHandle previous = nullptr;
    if (gPalette != nullptr) previous = platform::selectPalette(context, gPalette, false);
    platform::BitmapHandle bitmap =
        platform::createBitmapSection(context, &info, platform::ColorUsage::PaletteIndices, bits);
    if (gPalette != nullptr) platform::selectPalette(context, previous, false);
    platform::releaseContext(gDrawingWindow, context);
    return bitmap;
}

void deleteSection(platform::BitmapHandle bitmap) { platform::deleteObject(bitmap); }

// Both outputs are zero when the description cannot be read or the bitmap has no bits.
void sectionLayout(platform::BitmapHandle bitmap, std::int64_t& rowBytes, std::int64_t& rows) {
    platform::BitmapDesc desc{};
    rowBytes = rows = 0;
    if (!platform::getBitmapDesc(bitmap, &desc) || desc.bits == nullptr) return;
    rowBytes = desc.stride;
    // A negative height marks a top-down layout, and rows takes its magnitude: height −480 gives
    // 480 rows.
    rows = desc.height < 0 ? -static_cast<std::int64_t>(desc.height) : desc.height;
}

// The old palette is deleted before anything else, so a failed creation leaves no palette at all.
// Null entries only clear it and count as success; otherwise entries must hold 256 colours.
bool replacePalette(const platform::PaletteEntry* entries) {
    if (gPalette != nullptr) platform::deleteObject(gPalette);
    gPalette = nullptr;
    if (entries == nullptr) return true;
    gPalette = platform::createPalette(entries, 256);
    return gPalette != nullptr;
}

platform::PaletteHandle currentPalette() { return gPalette; }

bool systemPalette(platform::PaletteEntry* entries) {
    platform::ContextHandle screen = platform::getContext(nullptr);
    if (screen == nullptr) return false;
    // True only for a palette device with 256 entries, 20 of them reserved; the entries are read
    // only after that test passes, and all 256 must come back.
    const bool paletteDevice =
        (platform::getDeviceCaps(screen, platform::kCapRasterCaps) & platform::kRasterPalette) != 0 &&
        platform::getDeviceCaps(screen, platform::kCapPaletteSize) == 256 &&
        platform::getDeviceCaps(screen, platform::kCapReservedColors) == 20;
    platform::releaseContext(nullptr, screen);
    return paletteDevice && platform::getSystemPaletteEntries(0, 256, entries) == 256;
}

void blitSection(platform::BitmapHandle bitmap, std::int32_t sourceX, std::int32_t sourceY,
                 std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y,
                 platform::ContextHandle context) {
    platform::ContextHandle memory = platform::createCompatibleContext(context);
    if (memory == nullptr) return;
    // The bitmap becomes the memory context's source. The old object is selected back before
    // deletion, so the bitmap is not left selected there.
    platform::GraphicsObject previous = platform::selectObject(memory, bitmap);
    platform::blockTransfer(context, x, y, width, height, memory, sourceX, sourceY, platform::kRopCopy);
    if (previous != nullptr) platform::selectObject(memory, previous);
    platform::deleteContext(memory);
}

void blitMemory(const std::uint8_t* pixels, const platform::BitmapInfo& info, std::int32_t sourceX,
                std::int32_t sourceY, std::int32_t width, std::int32_t height, std::int32_t x,
                std::int32_t y, platform::ContextHandle context) {
    // The memory is top down but described bottom up, so the destination is mirrored.
    platform::stretchBits(context, x, y + height - 1, width, -height, sourceX, sourceY, width, height,
                          pixels, &info, platform::ColorUsage::PaletteIndices, platform::kRopCopy);
}

std::int32_t lastError() { return static_cast<std::int32_t>(platform::lastError()); }

}  // namespace smudra::surface
