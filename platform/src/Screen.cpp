// Reading the composed screen: pixels, PNG files and checksums.
#include "Core.h"

#include "platform/InputDriver.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace platform::input {

using namespace detail;

// withLayer runs the lambda under the layer's lock, so width and height are read as one consistent
// pair.
Size screenSize()
{
    return withLayer([&]() -> Size {
        return Size{layer().screen.width, layer().screen.height};
    });
}

int32_t screenBitsPerPixel()
{
    return withLayer([&]() -> int32_t {
        return layer().config.bitsPerPixel;
    });
}

namespace {

// Copies `area` (already clipped to the screen) as 0x00RRGGBB words; the caller holds the lock.
void copyScreenArea(const Surface& s, const Bounds& area, std::vector<uint32_t>& pixels)
{
    // Clamping to zero keeps an empty area from turning a negative size into a huge size_t.
    const size_t width = size_t(std::max(area.width(), 0));
    pixels.resize(width * size_t(std::max(area.height(), 0)));
    uint32_t* out = pixels.data();
    for (int32_t y = area.top; y < area.bottom; ++y, out += width) {
        // Each row is read as 32-bit words, and the mask drops the top byte so only RGB remains.
        const auto* line = reinterpret_cast<const uint32_t*>(s.row(y)) + area.left;
        for (size_t x = 0; x < width; ++x)
            out[x] = line[x] & 0xFFFFFF;
    }
}

}  // namespace

// Requests a box covering any possible screen, and the other constructor clips it to the real
// size.
ScreenSnapshot::ScreenSnapshot() : ScreenSnapshot(Bounds{0, 0, INT32_MAX, INT32_MAX}) {}

ScreenSnapshot::ScreenSnapshot(const Bounds& area)
{
    withLayer([&]() {
        const Surface& s = layer().screen;
        area_ = intersect(area, Bounds{0, 0, s.width, s.height});
        if (area_.isEmpty())
            area_ = Bounds{};
        copyScreenArea(s, area_, pixels_);
    });
}

// Indexing is row-major, relative to the snapshot's own corner. For example, in area
// {10,20,110,70} (width 100), the pixel at (15,22) is at index 2*100+5 = 205.
uint32_t ScreenSnapshot::pixel(int32_t screenX, int32_t screenY) const
{
    if (!area_.contains(Point{screenX, screenY}))
        return kOutside;
    return pixels_[size_t(screenY - area_.top) * size_t(area_.width()) +
                   size_t(screenX - area_.left)];
}

std::vector<uint32_t> readScreen()
{
    return withLayer([&]() -> std::vector<uint32_t> {
        const Surface& s = layer().screen;
        std::vector<uint32_t> pixels;
        copyScreenArea(s, Bounds{0, 0, s.width, s.height}, pixels);
        return pixels;
    });
}

uint64_t screenChecksum()
{
    // Hashed in place under the lock: no copy of the screen.
    return withLayer([&]() -> uint64_t {
        const Surface& s = layer().screen;
        // FNV-1a over four bytes per pixel, low byte first. The top byte is masked to zero, so its
        // value never changes the hash.
        uint64_t hash = 0xcbf29ce484222325ull;
        for (int32_t y = 0; y < s.height; ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(s.row(y));
            for (int32_t x = 0; x < s.width; ++x) {
                const uint32_t p = line[x] & 0xFFFFFF;
                for (int shift = 0; shift < 32; shift += 8) {
                    hash ^= (p >> shift) & 0xFF;
                    hash *= 0x100000001b3ull;
                }
            }
        }
        return hash;
    });
}

namespace {

// libpng reports errors by jumping back to setjmp, where both structs are destroyed. Each
// 0x00RRGGBB word becomes three bytes in R, G, B order.
bool writePng(FILE* file, const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<uint8_t> row(size_t(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            row[size_t(x) * 3] = uint8_t(p >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool saveScreenPng(const std::string& path, std::string* whyNot)
{
    if (path.empty()) {
        if (whyNot != nullptr)
            *whyNot = "no file name given";
        return false;
    }
    // One copy gives the pixels and their size together.
    const ScreenSnapshot shot;
    // A unique temporary beside the target, renamed over it once complete.
    std::string temporary = path + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        if (whyNot != nullptr)
            *whyNot = "cannot create a file beside '" + path + "': " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; a picture gets the usual read-for-all permissions (the
    // process umask is not read: changing it to look would race other threads).
    fchmod(descriptor, 0644);
    FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        close(descriptor);
        unlink(temporary.c_str());
        if (whyNot != nullptr)
            *whyNot = "cannot write '" + temporary + "'";
        return false;
    }
    bool written = writePng(file, shot.pixels(), shot.area().width(), shot.area().height());
    // The write result is combined last, so fflush and fclose still run after a failed write.
    written = (std::fflush(file) == 0) && written;
    written = (std::fclose(file) == 0) && written;
    // rename replaces the target in one step, so the path shows either the old file or the
    // complete new one. On any failure the temporary is removed.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        if (whyNot != nullptr)
            *whyNot = "cannot write the PNG file '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace platform::input
