// The proxy: the filter rectangle read from the host at preview scale, channel by channel,
// converted to display colours and given an alpha byte from the document's masks.
#include <algorithm>
#include <cstring>

#include "core/ErrData.h"
#include "core/Memory.h"
#include "imaging/Pic.h"
#include "sdk/FilterRecord.h"
#include "sdk/MeshTempFile.h"

namespace smudra {
namespace {

// Which byte of the 4-byte pixel a composite channel of the mode goes to; -1 when the channel
// type does not belong to the mode.
int byteForChannel(std::int32_t mode, std::int16_t type) {
    switch (mode) {
    // Three-channel modes use bytes 1–3 and grey uses byte 3; only CMYK's cyan uses byte 0.
    case kModeGrayScale: return type == kChannelBlack ? 3 : -1;
    case kModeRGBColor:
        return type == kChannelRed ? 1 : type == kChannelGreen ? 2 : type == kChannelBlue ? 3 : -1;
    case kModeCMYKColor:
        return type == kChannelCyan ? 0 : type == kChannelMagenta ? 1 : type == kChannelYellow ? 2
               : type == kChannelBlack ? 3 : -1;
    case kModeLabColor: return type == kChannelL ? 1 : type == kChannelA ? 2 : type == kChannelB ? 3 : -1;
    default: return -1;
    }
}

// A row buffer from the module's allocator, freed on every way out.
struct RowBuffer {
    // Not copyable, so the block is freed exactly once.
    explicit RowBuffer(std::size_t size) : data(static_cast<std::uint8_t*>(allocBlock(size))) {}
    ~RowBuffer() { freeBlock(data); }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;
    std::uint8_t* data;
};

}  // namespace

// For example, w 100, h 50 in a 400×300 area is magnified: scale min(399/100, 299/50, 4) = 3,
// giving a 300×150 proxy. A 1000×500 rectangle is reduced: scale max(3, 2) = 3, giving a 334×167
// proxy.
Pic::ProxyLayout Pic::proxyLayout(std::int32_t w, std::int32_t h, std::int32_t aw, std::int32_t ah) {
    // An empty rectangle or area would divide by zero; one pixel is the least there is.
    w = std::max(w, 1);
    h = std::max(h, 1);
    aw = std::max(aw, 1);
    ah = std::max(ah, 1);
    ProxyLayout layout;
    // The host sizes a mesh it hands over by the same rule.
    auto pictureSide = [&layout](std::int32_t proxySide) {
        return meshPictureSideForPreview(proxySide, layout.scaleFactor, layout.magnified ? 1 : 0);
    };
    if (w < aw && h < ah) {
        // Dividing aw − 1 keeps the magnified proxy strictly smaller than the area. Since w < aw,
        // the quotient is at least 1.
        layout.scaleFactor = std::max(1, std::min({(aw - 1) / w, (ah - 1) / h, 4}));
        layout.magnified = true;
        layout.proxyWidth = layout.scaleFactor * w;
        layout.proxyHeight = layout.scaleFactor * h;
        layout.pictureWidth = pictureSide(layout.proxyWidth);
        layout.pictureHeight = pictureSide(layout.proxyHeight);
    } else {
        layout.scaleFactor = std::max((w - 1) / aw + 1, (h - 1) / ah + 1);
        layout.magnified = false;
        layout.proxyWidth = (w + layout.scaleFactor - 1) / layout.scaleFactor;
        layout.proxyHeight = (h + layout.scaleFactor - 1) / layout.scaleFactor;
        layout.pictureWidth = pictureSide(layout.proxyWidth);
        layout.pictureHeight = pictureSide(layout.proxyHeight);
    }
    return layout;
}

void Pic::readChannel(const FilterRecord& record, const ChannelDesc& channel, int byte, bool intoAlpha,
                      std::int32_t pw, std::int32_t ph, std::uint8_t* row) {
    const DocumentDesc& document = *record.documentInfo;
    // These offsets move the filter rectangle from document coordinates to the channel's own
    // bounds before the host reads it.
    const std::int32_t offsetX = channel.bounds.left - document.bounds.left;
    const std::int32_t offsetY = channel.bounds.top - document.bounds.top;
    const Rect16& filter = record.filterRect;
    ChannelScaling scaling{};
    scaling.sourceRect = Rect32{filter.top + offsetY, filter.left + offsetX, filter.bottom + offsetY,
                                filter.right + offsetX};
    // The host scales the source rectangle to the proxy's size, ph rows by pw columns.
    scaling.destinationRect = Rect32{0, 0, ph, pw};
    PixelMemoryDesc desc{};
    desc.data = row;
    // One byte per pixel, and the row buffer is width bytes long.
    desc.rowBits = width * 8;
    desc.colBits = 8;
    desc.bitOffset = 0;
    desc.depth = 8;
    // A failed read keeps what the buffer held: white on the first row, the previous row after.
    std::memset(row, 255, static_cast<std::size_t>(width));
    const int position = intoAlpha ? alphaPosition : byte;
    for (std::int32_t r = 0; r < height; ++r) {
        if (r < ph) {
            const Rect32 writeRect{r, 0, r + 1, pw};
            Rect32 wrote{};
            // The return value is ignored; each call writes one proxy row into row.
            record.channelPortProcs->readPixelsProc(channel.port, &scaling, &writeRect, &desc, &wrote);
        }
        // Rows past the proxy reuse the last row read, so the spare rows repeat it.
        std::uint8_t* pixel = pixelAt(0, r);
        for (std::int32_t i = 0; i < pw; ++i, pixel += 4) {
            if (intoAlpha)
                pixel[position] = static_cast<std::uint8_t>(pixel[position] * row[i] / 255);
            else
                pixel[position] = row[i];
        }
        // Columns right of the proxy repeat its last column.
        const std::uint8_t last = pixel[position - 4];
        for (std::int32_t i = pw; i < width; ++i, pixel += 4) pixel[position] = last;
    }
}

// Without the colour-space suite, or without convertToDisplay, bytes 1–3 are moved into the
// display positions.
void Pic::convertColours(const FilterRecord& record, std::int32_t space) {
    const BasicSuite* suites = record.basicSuite;
    const void* acquired = nullptr;
    const bool haveSuite = suites->acquireSuite(SDK_COLOR_SPACE_SUITE, 1, &acquired) == 0 && acquired != nullptr;
    const auto* suite = static_cast<const ColorSpaceSuite*>(acquired);
    if (!haveSuite || suite->convertToDisplay == nullptr) {
        if (haveSuite && suites->releaseSuite != nullptr) suites->releaseSuite(SDK_COLOR_SPACE_SUITE, 1);
        // Without the host's conversion the bytes as read stand for red, green and blue.
        for (std::int32_t r = 0; r < height; ++r) {
            std::uint8_t* pixel = pixelAt(0, r);
            for (std::int32_t i = 0; i < width; ++i, pixel += 4) {
                // The bytes are saved first because the display positions can overlap bytes 1–3,
                // such as 0, 1, 2 on a palette display.
                const std::uint8_t b1 = pixel[1], b2 = pixel[2], b3 = pixel[3];
                pixel[redPosition] = b1;
                pixel[greenPosition] = b2;
                pixel[bluePosition] = b3;
            }
        }
        return;
    }
    // An exception releases the suite and is rethrown; the RowBuffer frees itself.
    try {
        RowBuffer converted(static_cast<std::size_t>(width) * 4);
        for (std::int32_t r = 0; r < height; ++r) {
            std::uint8_t* pixel = pixelAt(0, r);
            // Each row is converted whole into the buffer, whose bytes 1–3 are then placed at the
            // display positions.
            suite->convertToDisplay(space, pixel, converted.data, width);
            const std::uint8_t* from = converted.data;
            for (std::int32_t i = 0; i < width; ++i, pixel += 4, from += 4) {
                pixel[redPosition] = from[1];
                pixel[greenPosition] = from[2];
                pixel[bluePosition] = from[3];
            }
        }
    } catch (...) {
        if (suites->releaseSuite != nullptr) suites->releaseSuite(SDK_COLOR_SPACE_SUITE, 1);
        throw;
    }
    if (suites->releaseSuite != nullptr) suites->releaseSuite(SDK_COLOR_SPACE_SUITE, 1);
}

void Pic::buildProxy(const FilterRecord& record, std::int32_t areaWidth, std::int32_t areaHeight) {
    // The error is thrown before any memory is touched when the read proc or the suite acquirer is
    // absent.
    if (record.channelPortProcs == nullptr || record.channelPortProcs->readPixelsProc == nullptr ||
        record.basicSuite == nullptr || record.basicSuite->acquireSuite == nullptr)
        throw ErrData{-30900};

    const Rect16& filter = record.filterRect;
    sourceRect = Rect{filter.left, filter.top, filter.right - filter.left, filter.bottom - filter.top};
    const ProxyLayout layout = proxyLayout(sourceRect.width, sourceRect.height, areaWidth, areaHeight);
    createDib(32, Rect{0, 0, layout.pictureWidth, layout.pictureHeight});
    scaleFactor = layout.scaleFactor;
    magnified = layout.magnified ? 1 : 0;
    imageRect = Rect{0, 0, layout.proxyWidth, layout.proxyHeight};
    // The drawing flag is on only while the proxy is being built, and it is cleared on both the
    // normal and the throwing exit.
    setDrawing(true);
    try {
        // White and opaque everywhere, spare rows included.
        std::memset(pixels, 255, static_cast<std::size_t>(byteCount()));
        const DocumentDesc* document = record.documentInfo;
        const std::int32_t mode = document != nullptr ? document->imageMode : -1;
        RowBuffer row(static_cast<std::size_t>(width));
        int channelsRead = 0;
        int firstByte = -1;
        if (document != nullptr) {
            for (const ChannelDesc* c = document->targetCompositeChannels; c != nullptr; c = c->next) {
                const int byte = byteForChannel(mode, c->channelType);
                // Skips untargeted channels, channels of the wrong type for the mode, and channels
                // without a port.
                if (c->target == 0 || byte < 0 || c->port == nullptr) continue;
                readChannel(record, *c, byte, false, layout.proxyWidth, layout.proxyHeight, row.data);
                // Remembers the first channel's byte for the single-channel grey view.
                if (channelsRead++ == 0) firstByte = byte;
            }
        }
        // RGB or Lab with exactly 2 channels read gets neither conversion nor grey, so the bytes
        // stay as read.
        const int fullCount = mode == kModeCMYKColor ? 4 : 3;
        if (mode == kModeGrayScale) {
            // Grayscale is converted however many channels were read.
            convertColours(record, kColorSpaceGray);
        } else if (mode == kModeRGBColor || mode == kModeCMYKColor || mode == kModeLabColor) {
            if (channelsRead == fullCount) {
                convertColours(record, mode == kModeRGBColor ? kColorSpaceRGB
                                       : mode == kModeCMYKColor ? kColorSpaceCMYK : kColorSpaceLab);
            } else if (channelsRead == 1) {
                // A grey view of the one channel read.
                for (std::int32_t r = 0; r < height; ++r) {
                    std::uint8_t* pixel = pixelAt(0, r);
                    for (std::int32_t i = 0; i < width; ++i, pixel += 4) {
                        const std::uint8_t v = pixel[firstByte];
                        pixel[redPosition] = pixel[greenPosition] = pixel[bluePosition] = v;
                    }
                }
            }
        }

        // Alpha: the product of the targeted alpha channels, transparency and layer masks.
        for (std::int64_t k = 0; k < static_cast<std::int64_t>(stride) * height; ++k)
            pixels[k * 4 + alphaPosition] = 255;
        hasTransparency = 0;
        if (document != nullptr) {
            for (const ChannelDesc* list : {document->alphaChannels, document->targetTransparency,
                                            document->targetLayerMask}) {
                // Set as soon as a list exists, even when none of its channels is targeted or
                // read.
                if (list != nullptr) hasTransparency = 1;
                for (const ChannelDesc* c = list; c != nullptr; c = c->next) {
                    if (c->target == 0 || c->port == nullptr) continue;
                    readChannel(record, *c, alphaPosition, true, layout.proxyWidth, layout.proxyHeight,
                                row.data);
                }
            }
        }
        if (channelsRead == 0) {
            // Only masks were targeted: show their product as grey.
            for (std::int64_t k = 0; k < static_cast<std::int64_t>(stride) * height; ++k) {
                // Alpha is then made opaque again, so the grey view itself is not transparent.
                // Without a document this yields plain white.
                std::uint8_t* pixel = pixels + k * 4;
                const std::uint8_t a = pixel[alphaPosition];
                pixel[redPosition] = pixel[greenPosition] = pixel[bluePosition] = a;
                pixel[alphaPosition] = 255;
            }
        }
    } catch (...) {
        setDrawing(false);
        throw;
    }
    setDrawing(false);
}

}  // namespace smudra
