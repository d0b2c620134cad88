// Picture life cycle: construction with the display's component order, pixel memory from a
// bitmap section or the allocator, and clearing.
#include "imaging/Pic.h"

#include <cstring>
#include <limits>

#include "core/ErrData.h"
#include "imaging/PicSurface.h"

namespace smudra {

Pic::Pic(bool paletteDisplay) {
    if (paletteDisplay) {
        redPosition = 0;
        greenPosition = 1;
        bluePosition = 2;
    }
}

Pic::~Pic() { clear(); }

void Pic::clear() {
    if (bitmap != nullptr) {
        if (bitmap->bitmap != nullptr) surface::deleteSection(bitmap->bitmap);
        delete bitmap;
        bitmap = nullptr;
    }
    if (ownsPixels_) freeBlock(pixels);
    pixels = nullptr;
    ownsPixels_ = false;
    width = height = stride = 0;
}

void Pic::allocate(std::int32_t bits, std::int32_t w, std::int32_t h, std::uint8_t* memory) {
    if (ownsPixels_) freeBlock(pixels);
    pixels = nullptr;
    ownsPixels_ = false;
    if (w < 0 || h < 0 || (bits != 8 && bits != 32)) throw ErrData{-108};
    bitsPerPixel = bits;
    width = w;
    height = h;
    stride = (w + 3) & ~3;
    const std::uint64_t size = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(h) *
                               static_cast<std::uint64_t>(bits / 8);
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) throw ErrData{-108};
    if (memory != nullptr) {
        pixels = memory;
    } else {
        pixels = static_cast<std::uint8_t*>(allocBlock(static_cast<std::size_t>(size)));
        ownsPixels_ = true;
    }
    std::memset(pixels, 0, static_cast<std::size_t>(size));
}

void Pic::createDib(std::int32_t bits, const Rect& rect) {
    clear();
    bitmap = new BitmapRecord;
    platform::BitmapHeader& header = bitmap->info.header;
    header.width = rect.width;
    header.height = -(rect.height + 2);  // top down, with the two spare rows
    header.planes = 1;
    header.bitCount = static_cast<std::uint16_t>(bits);
    header.colorsUsed = bits == 8 ? 256 : 0;
    // Palette indices 0 … 255 as 16-bit entries, so the bitmap is drawn against the module's
    // palette.
    auto* table = reinterpret_cast<unsigned char*>(bitmap->info.colors);
    for (std::uint16_t k = 0; k < 256; ++k) std::memcpy(table + 2 * k, &k, sizeof k);
    void* sectionBits = nullptr;
    bitmap->bitmap = surface::createSection(bitmap->info, &sectionBits);
    // The picture's rows are a multiple of 4 pixels long; a 32-bit section's rows are only as
    // long as its width, so a width that is no multiple of 4 would overrun the section. Such a
    // section (or any whose memory does not match) is given up for ordinary memory.
    if (bitmap->bitmap != nullptr && sectionBits != nullptr) {
        std::int64_t rowBytes = 0, rows = 0;
        surface::sectionLayout(bitmap->bitmap, rowBytes, rows);
        const std::int64_t pictureRowBytes = static_cast<std::int64_t>((rect.width + 3) & ~3) * (bits / 8);
        if (rowBytes != pictureRowBytes || rows < static_cast<std::int64_t>(rect.height) + 2) sectionBits = nullptr;
    }
    if (bitmap->bitmap != nullptr && sectionBits != nullptr) {
        allocate(bits, rect.width, rect.height + 2, static_cast<std::uint8_t*>(sectionBits));
    } else {
        if (bitmap->bitmap != nullptr) surface::deleteSection(bitmap->bitmap);
        bitmap->bitmap = nullptr;
        // Ordinary memory is drawn bottom up with a mirrored destination.
        header.height = rect.height + 2;
        allocate(bits, rect.width, rect.height + 2, nullptr);
    }
}

void Pic::setDrawing(bool flag) {
    if (bitmap != nullptr) bitmap->drawing = flag ? 1 : 0;
}

}  // namespace smudra
