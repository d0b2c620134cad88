// The module's one image class: a rectangle of 8-bit palette-indexed or 32-bit pixels, rows top
// to bottom with two spare rows, backed by a bitmap section where the platform gives one so it
// can be drawn straight into a window. The proxy of the host document is a Pic.
#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "core/Obj.h"
#include "platform/Graphics.h"
#include "platform/ModuleAbi.h"

struct FilterRecord;
struct ChannelDesc;

namespace smudra {

// The bitmap behind a picture: the section (null when the pixels live in ordinary memory) and
// the header with its colour table of palette indices.
struct BitmapRecord : BlockAllocated {
    std::uint8_t drawing = 0;  // set while the picture is being filled; nothing depends on it
    platform::BitmapHandle bitmap = nullptr;
    platform::BitmapInfo info{};
};

class Pic : public Obj {
public:
    // Component positions follow the display: red, green, blue at 0, 1, 2 on a palette display,
    // else blue, green, red (the bitmap order); alpha always at 3.
    explicit Pic(bool paletteDisplay = false);

    // Deletes the bitmap and frees header, record and pixels; sizes back to 0.
    void clear();
    // Frees old pixels; stride = width raised to a multiple of 4; takes `memory` or allocates
    // stride × height × bits / 8 bytes; every byte 0. Throws ErrData -108 when out of memory.
    void allocate(std::int32_t bitsPerPixel, std::int32_t width, std::int32_t height,
                  std::uint8_t* memory = nullptr);
    // A bitmap section of rect.width × (rect.height + 2) pixels (two spare rows), or ordinary
    // memory when the system gives none.
    void createDib(std::int32_t bitsPerPixel, const Rect& rect);
    void createIndexed(const Rect& rect) { createDib(8, rect); }
    void setDrawing(bool flag);

    // Proxy scale and sizes for a filter rectangle of w × h in a preview area of aw × ah.
    struct ProxyLayout {
        std::int32_t scaleFactor = 1;
        bool magnified = false;
        std::int32_t proxyWidth = 0;  // image pixels of the proxy
        std::int32_t proxyHeight = 0;
        std::int32_t pictureWidth = 0;  // aligned to the mesh's cells; spare rows not included
        std::int32_t pictureHeight = 0;
    };
    static ProxyLayout proxyLayout(std::int32_t w, std::int32_t h, std::int32_t aw, std::int32_t ah);

    // Fills this 32-bit picture from the host document at proxy scale for a preview area of
    // areaWidth × areaHeight. Throws ErrData -30900 when the channel read or the suite access
    // is missing (before anything is allocated), -108 when out of memory.
    void buildProxy(const FilterRecord& record, std::int32_t areaWidth, std::int32_t areaHeight);

    // ---- Drawing (8-bit pictures unless said otherwise) -----------------------------------
    // Loads a 4- or 8-bit bottom-up BMP resource into an indexed picture, mapping its colours
    // through keyColourIndex. 0, 905 for malformed or unsupported data, or the platform's last
    // error when the resource is missing.
    std::int32_t loadBmpResource(ModuleHandle module, const char* name, const char* type);
    // Copies a rectangle from a picture of the same depth; both rectangles are clipped to
    // their pictures (the smaller size wins).
    void copyRect(const Pic& source, const Rect& from, const Rect& to);
    void fillRect(const Rect& rect, std::uint8_t value);
    // Bresenham line, both ends included; pixels outside the picture are skipped.
    void drawLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t index);
    void frameRect(const Rect& rect, std::uint8_t index);
    // Draws `from` of the picture at `to` in the context.
    void blitTo(const Rect& from, const Rect& to, platform::ContextHandle context) const;

    std::int32_t bytesPerPixel() const { return bitsPerPixel / 8; }
    std::uint8_t* pixelAt(std::int32_t x, std::int32_t y) const {
        return pixels + (static_cast<std::ptrdiff_t>(y) * stride + x) * bytesPerPixel();
    }
    std::int64_t byteCount() const {
        return static_cast<std::int64_t>(stride) * height * bytesPerPixel();
    }

    // ---- Fields, in the documented order --------------------------------------------------
    std::uint8_t hasTransparency = 0;
    std::int32_t bitsPerPixel = 0;
    Rect sourceRect;  // the proxy's filter rectangle in image coordinates
    std::int32_t width = 0;
    std::int32_t height = 0;  // spare rows included
    Rect imageRect;           // the part holding image pixels
    std::int32_t stride = 0;  // pixels per row
    std::uint8_t* pixels = nullptr;
    std::int32_t scaleFactor = 1;
    std::uint8_t magnified = 0;
    BitmapRecord* bitmap = nullptr;  // owned
    std::uint8_t redPosition = 2;
    std::uint8_t greenPosition = 1;
    std::uint8_t bluePosition = 0;
    std::uint8_t alphaPosition = 3;

protected:
    ~Pic() override;

private:
    bool ownsPixels_ = false;  // pixels from allocBlock, not a bitmap section
    void readChannel(const FilterRecord& record, const ::ChannelDesc& channel, int byte,
                     bool intoAlpha, std::int32_t proxyWidth, std::int32_t proxyHeight,
                     std::uint8_t* rowBuffer);
    void convertColours(const FilterRecord& record, std::int32_t space);
};

}  // namespace smudra
