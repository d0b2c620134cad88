// Drawing on pictures for the widgets: BMP resources with key colours, rectangle copy and fill,
// lines, frames and the transfer to a drawing context.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Memory.h"
#include "imaging/CellGeometry.h"
#include "imaging/Palette.h"
#include "imaging/Pic.h"
#include "imaging/PicSurface.h"
#include "platform/Kernel.h"
#include "platform/Module.h"

namespace smudra {
namespace {

// Returned for every resource that fails one of the format checks below.
constexpr std::int32_t kMalformedBitmap = 905;
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
// 54 bytes in all. The colour table starts right after it, at 4 bytes per entry.
constexpr std::uint32_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;

// BMP fields are little-endian, read byte by byte so alignment does not matter.
std::uint32_t read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Returns 0 on success, a platform error when the resource is missing, or kMalformedBitmap. On
// success the picture is indexed and holds key-colour palette indices.
std::int32_t Pic::loadBmpResource(ModuleHandle module, const char* name, const char* type) {
    const ResourceEntry* resource = platform::findNamedResource(module, type, name);
    if (resource == nullptr || resource->data == nullptr) {
        // A missing resource is never reported as success, whatever the last error says.
        const std::int32_t error = surface::lastError();
        return error != 0 ? error : static_cast<std::int32_t>(platform::kErrorResourceNotFound);
    }
    const std::uint8_t* data = resource->data;
    const std::uint32_t size = resource->size;
    if (size < kHeadersSize || data[0] != 'B' || data[1] != 'M') return kMalformedBitmap;
    // Offset 14 must hold the 40-byte info header size and offset 30 must hold compression 0, so
    // the rows are plain uncompressed pixels.
    if (read32(data + 14) != kInfoHeaderSize || read32(data + 30) != 0) return kMalformedBitmap;
    const auto bmpWidth = static_cast<std::int32_t>(read32(data + 18));
    const auto bmpHeight = static_cast<std::int32_t>(read32(data + 22));
    const std::uint16_t bitCount = read16(data + 28);
    const std::uint32_t coloursUsed = read32(data + 46);
    // Only bottom-up 4- and 8-bit pictures of a sane size are drawn.
    if (bitCount != 4 && bitCount != 8) return kMalformedBitmap;
    if (bmpWidth <= 0 || bmpHeight <= 0 || bmpWidth > 32767 || bmpHeight > 32767) return kMalformedBitmap;

    // With coloursUsed 0 the full table is assumed: 16 entries for 4 bits, 256 for 8. The table
    // must also fit in the bytes after the headers.
    const std::uint32_t colourCount = coloursUsed != 0 ? coloursUsed : (1u << bitCount);
    if (colourCount > 256 || colourCount > (size - kHeadersSize) / 4) return kMalformedBitmap;
    // Pixel rows start at the file header's pixel offset and must lie wholly inside the data.
    const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(bmpWidth) * bitCount + 31) / 32) * 4;
    const std::uint64_t pixelOffset = read32(data + 10);
    // The pixelOffset > size test runs first, so size − pixelOffset cannot wrap. The 64-bit
    // product cannot overflow for sides up to 32767.
    if (pixelOffset < kHeadersSize + 4ull * colourCount || pixelOffset > size ||
        rowBytes * static_cast<std::uint64_t>(bmpHeight) > size - pixelOffset)
        return kMalformedBitmap;

    // Table colours map to key-colour palette entries; indices past the table are unknown.
    std::uint8_t mapped[256];
    // Any index past colourCount stays kUnknownColourIndex.
    std::memset(mapped, kUnknownColourIndex, sizeof mapped);
    for (std::uint32_t k = 0; k < colourCount; ++k) {
        const std::uint8_t* entry = data + kHeadersSize + 4 * k;  // blue, green, red, reserved
        mapped[k] = static_cast<std::uint8_t>(keyColourIndex(entry[2], entry[1], entry[0]));
    }
    createIndexed(Rect{0, 0, bmpWidth, bmpHeight});
    // BMP rows are stored bottom up, so stored row j lands on picture row bmpHeight − 1 − j.
    for (std::int32_t j = 0; j < bmpHeight; ++j) {
        const std::uint8_t* stored = data + pixelOffset + rowBytes * static_cast<std::uint64_t>(j);
        std::uint8_t* row = pixelAt(0, bmpHeight - 1 - j);
        for (std::int32_t x = 0; x < bmpWidth; ++x) {
            std::uint8_t index = 0;
            if (bitCount == 8)
                index = stored[x];
            else
                index = (x & 1) == 0 ? stored[x / 2] >> 4 : stored[x / 2] & 15;
            row[x] = mapped[index];
        }
    }
    return 0;
}

void Pic::copyRect(const Pic& source, const Rect& from, const Rect& to) {
    // Pictures of different depth, or without memory, are left untouched.
    if (pixels == nullptr || source.pixels == nullptr || bitsPerPixel != source.bitsPerPixel) return;
    const Rect whole{0, 0, width, height};
    // The single memcpy is used only when both pictures share their whole geometry and the whole
    // picture is copied.
    if (width == source.width && height == source.height && stride == source.stride && from == to &&
        to == whole) {
        std::memcpy(pixels, source.pixels, static_cast<std::size_t>(byteCount()));
        return;
    }
    // Both rectangles are kept inside their pictures; the smaller extent wins.
    std::int32_t fromX = from.x, fromY = from.y, toX = to.x, toY = to.y;
    std::int32_t w = std::min(from.width, to.width), h = std::min(from.height, to.height);
    auto clip = [](std::int32_t& a, std::int32_t& b, std::int32_t& extent) {
        // Shifts both origins by the same amount so neither is negative: from.x −3, to.x 2, width
        // 10 becomes fromX 0, toX 5, width 7.
        const std::int32_t shift = std::max({0, -a, -b});
        a += shift;
        b += shift;
        extent -= shift;
    };
    clip(fromX, toX, w);
    clip(fromY, toY, h);
    // The right and bottom edges of both pictures then trim the extent.
    w = std::min({w, source.width - fromX, width - toX});
    h = std::min({h, source.height - fromY, height - toY});
    if (w <= 0 || h <= 0) return;
    const std::size_t rowLength = static_cast<std::size_t>(w) * bytesPerPixel();
    for (std::int32_t r = 0; r < h; ++r)
        std::memmove(pixelAt(toX, toY + r), source.pixelAt(fromX, fromY + r), rowLength);
}

void Pic::fillRect(const Rect& rect, std::uint8_t value) {
    if (pixels == nullptr) return;
    if (rect == Rect{0, 0, width, height}) {
        // value is written to every byte, so on a 32-bit picture each component of each pixel
        // becomes value.
        std::memset(pixels, value, static_cast<std::size_t>(byteCount()));
        return;
    }
    const Rect area = intersect(rect, Rect{0, 0, width, height});
    if (area.empty()) return;
    for (std::int32_t y = area.y; y < area.bottom(); ++y)
        std::memset(pixelAt(area.x, y), value, static_cast<std::size_t>(area.width) * bytesPerPixel());
}

// Works only on 8-bit pictures and draws both endpoints. Points off the picture are skipped while
// stepping continues, so a line crossing the edge is drawn where it lies inside.
void Pic::drawLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t index) {
    if (pixels == nullptr || bitsPerPixel != 8) return;
    const std::int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const std::int32_t stepX = x1 >= x0 ? 1 : -1, stepY = y1 >= y0 ? 1 : -1;
    const bool alongX = dx >= dy;
    const std::int32_t major = alongX ? dx : dy, minor = alongX ? dy : dx;
    // Tracing (0,0) to (4,2): major 4, minor 2, error starts at 0, and the plotted points are
    // (0,0), (1,1), (2,1), (3,2), (4,2).
    std::int32_t error = 2 * minor - major;
    std::int32_t x = x0, y = y0;
    for (std::int32_t k = 0; k <= major; ++k) {
        if (x >= 0 && x < width && y >= 0 && y < height) *pixelAt(x, y) = index;
        if (error >= 0) {
            if (alongX)
                y += stepY;
            else
                x += stepX;
            error -= 2 * major;
        }
        error += 2 * minor;
        if (alongX)
            x += stepX;
        else
            y += stepY;
    }
}

void Pic::frameRect(const Rect& rect, std::uint8_t index) {
    // The frame covers x … x + width − 1, and each corner is drawn twice.
    const std::int32_t right = rect.x + rect.width - 1, bottom = rect.y + rect.height - 1;
    drawLine(rect.x, rect.y, right, rect.y, index);
    drawLine(right, rect.y, right, bottom, index);
    drawLine(right, bottom, rect.x, bottom, index);
    drawLine(rect.x, bottom, rect.x, rect.y, index);
}

void Pic::blitTo(const Rect& from, const Rect& to, platform::ContextHandle context) const {
    // Needs the bitmap record from createDib. The blit uses to's size for both sides, so nothing
    // is scaled.
    if (pixels == nullptr || bitmap == nullptr) return;
    if (bitmap->bitmap != nullptr)
        surface::blitSection(bitmap->bitmap, from.x, from.y, to.width, to.height, to.x, to.y, context);
    else
        surface::blitMemory(pixels, bitmap->info, from.x, from.y, to.width, to.height, to.x, to.y, context);
}

}  // namespace smudra
