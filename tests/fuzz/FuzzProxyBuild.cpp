// The proxy build from a host document of any mode, channel set, contents and size, in a
// preview area of any size. The host here answers a read by filling exactly the rectangle asked
// for, through the memory description given, with bytes of the input (nearest source pixel);
// the picture's memory is exact-size, so a request that does not fit the plug-in's own buffer
// is a write past it.
//   - the picture has the proxy layout's size (two spare rows), scale and magnification;
//   - the rows below the proxy repeat its last row and the columns right of it its last column;
//   - without transparency, layer mask or alpha channels every pixel is opaque;
//   - no read asks for more than the document, or for a rectangle outside its destination.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/ObjPtr.h"
#include "imaging/Pic.h"
#include "sdk/FilterRecord.h"
#include "sdk/Suites.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

struct Input {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::uint32_t take(int count) {
        std::uint32_t value = 0;
        for (int k = 0; k < count; ++k) value = value << 8 | (at < size ? bytes[at++] : 0);
        return value;
    }
};

// The document: channels of documentWidth × documentHeight whose pixel (x, y) is a byte of the
// contents chosen by channel, x and y.
std::int32_t gWidth = 1, gHeight = 1;
const std::uint8_t* gContents = nullptr;
std::size_t gContentSize = 0;

std::uint8_t pixel(const ChannelPortRec* port, std::int32_t x, std::int32_t y) {
    if (gContentSize == 0) return 0;
    const std::size_t channel = reinterpret_cast<std::uintptr_t>(port);
    return gContents[(channel * 7919 + static_cast<std::size_t>(y) * gWidth + x) % gContentSize];
}

HostResult readPixels(ChannelReadPort port, const ChannelScaling* scaling, const Rect32* writeRect,
                      const PixelMemoryDesc* destination, Rect32* wroteRect) {
    FUZZ_CHECK(scaling != nullptr && writeRect != nullptr && destination != nullptr, "a read without its arguments");
    const Rect32& from = scaling->sourceRect;
    const Rect32& to = scaling->destinationRect;
    FUZZ_CHECK(from.left >= 0 && from.top >= 0 && from.right <= gWidth && from.bottom <= gHeight &&
                   from.left < from.right && from.top < from.bottom,
               "a read from outside the document");
    FUZZ_CHECK(writeRect->left >= to.left && writeRect->top >= to.top && writeRect->right <= to.right &&
                   writeRect->bottom <= to.bottom && to.left < to.right && to.top < to.bottom,
               "a read into a rectangle outside its destination");
    FUZZ_CHECK(destination->colBits == 8 && destination->depth == 8 && destination->bitOffset == 0,
               "a read into memory of another depth");
    auto* base = static_cast<std::uint8_t*>(destination->data);
    for (std::int32_t y = writeRect->top; y < writeRect->bottom; ++y)
        for (std::int32_t x = writeRect->left; x < writeRect->right; ++x) {
            const std::int64_t sx =
                from.left + std::int64_t{x - to.left} * (from.right - from.left) / (to.right - to.left);
            const std::int64_t sy =
                from.top + std::int64_t{y - to.top} * (from.bottom - from.top) / (to.bottom - to.top);
            base[std::int64_t{y - writeRect->top} * (destination->rowBits / 8) + (x - writeRect->left)] =
                pixel(port, static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
        }
    if (wroteRect != nullptr) *wroteRect = *writeRect;
    return 0;
}

// The colour suite copies the components as they are, so its use of the pixel count is
// checked by the memory's bounds.
SuiteResult convert(std::int32_t, const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) {
    FUZZ_CHECK(count >= 0, "a conversion of a negative count");
    std::memmove(destination, source, static_cast<std::size_t>(count) * 4);
    return 0;
}
const ColorSpaceSuite kColours{convert};
bool gSuitePresent = true;

SuiteResult acquire(const char* name, std::int32_t, const void** suite) {
    if (!gSuitePresent || std::strcmp(name, SDK_COLOR_SPACE_SUITE) != 0) return kResultSuiteMissing;
    *suite = &kColours;
    return 0;
}
SuiteResult release(const char*, std::int32_t) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input{data, size};
    const std::uint32_t choice = input.take(2);
    static constexpr std::int32_t kModes[] = {kModeGrayScale, kModeRGBColor, kModeCMYKColor, kModeLabColor};
    const std::int32_t mode = kModes[choice & 3];
    gWidth = 1 + static_cast<std::int32_t>(input.take(2) % 700);
    gHeight = 1 + static_cast<std::int32_t>(input.take(2) % 700);
    const std::int32_t left = static_cast<std::int32_t>(input.take(1)) % gWidth;
    const std::int32_t top = static_cast<std::int32_t>(input.take(1)) % gHeight;
    const std::int32_t right = left + 1 + static_cast<std::int32_t>(input.take(2)) % (gWidth - left);
    const std::int32_t bottom = top + 1 + static_cast<std::int32_t>(input.take(2)) % (gHeight - top);
    const std::int32_t areaWidth = static_cast<std::int32_t>(input.take(2) % 1100);
    const std::int32_t areaHeight = static_cast<std::int32_t>(input.take(2) % 1100);
    gSuitePresent = (choice & 4) != 0;
    gContents = data + input.at;
    gContentSize = size - std::min(size, input.at);

    // Up to four composite channels of the mode's types (some not targeted), then the masks.
    static constexpr std::int16_t kTypes[][4] = {{kChannelBlack, 0, 0, 0},
                                                 {kChannelRed, kChannelGreen, kChannelBlue, 0},
                                                 {kChannelCyan, kChannelMagenta, kChannelYellow, kChannelBlack},
                                                 {kChannelL, kChannelA, kChannelB, 0}};
    std::vector<ChannelDesc> channels(8);
    auto describe = [&](int index, std::int16_t type, bool targeted) {
        ChannelDesc& c = channels[static_cast<std::size_t>(index)];
        c.version = 1;
        c.port = reinterpret_cast<ChannelReadPort>(static_cast<std::uintptr_t>(index + 1));
        c.bounds = Rect32{0, 0, gHeight, gWidth};
        c.depth = 8;
        c.target = targeted ? 1 : 0;
        c.channelType = type;
        return &c;
    };
    DocumentDesc document{};
    document.version = 1;
    document.imageMode = mode;
    document.depth = 8;
    document.bounds = Rect32{0, 0, gHeight, gWidth};
    ChannelDesc* previous = nullptr;
    for (int k = 0; k < 4 && kTypes[choice & 3][k] != 0; ++k) {
        ChannelDesc* c = describe(k, kTypes[choice & 3][k], (choice >> (3 + k) & 1) == 0);
        if (previous != nullptr) previous->next = c;
        else document.targetCompositeChannels = c;
        previous = c;
    }
    const bool transparency = (choice >> 7 & 1) != 0, layerMask = (choice >> 8 & 1) != 0, alpha = (choice >> 9 & 1) != 0;
    if (transparency) document.targetTransparency = describe(4, kChannelTransparency, true);
    if (layerMask) document.targetLayerMask = describe(5, kChannelLayerMask, true);
    if (alpha) document.alphaChannels = describe(6, kChannelAlpha, (choice >> 10 & 1) != 0);

    ChannelPortProcs ports{1, readPixels, nullptr, nullptr};
    BasicSuite suites{acquire, release};
    FilterRecord record{};
    record.filterRect = Rect16{static_cast<std::int16_t>(top), static_cast<std::int16_t>(left),
                               static_cast<std::int16_t>(bottom), static_cast<std::int16_t>(right)};
    record.imageMode = static_cast<std::int16_t>(mode);
    record.documentInfo = &document;
    record.channelPortProcs = &ports;
    record.basicSuite = &suites;

    smudra::ObjPtr<smudra::Pic> picture(new smudra::Pic(false));
    picture->buildProxy(record, areaWidth, areaHeight);

    const auto layout = smudra::Pic::proxyLayout(right - left, bottom - top, areaWidth, areaHeight);
    FUZZ_CHECK(picture->width == layout.pictureWidth && picture->height == layout.pictureHeight + 2,
               "the picture is not the layout's size with two spare rows");
    FUZZ_CHECK(picture->scaleFactor == layout.scaleFactor && (picture->magnified != 0) == layout.magnified,
               "the picture's scale is not the layout's");
    FUZZ_CHECK(picture->imageRect.width == layout.proxyWidth && picture->imageRect.height == layout.proxyHeight,
               "the image rectangle is not the proxy's size");
    const std::int32_t pw = layout.proxyWidth, ph = layout.proxyHeight;
    for (std::int32_t r = 0; r < picture->height; ++r) {
        const std::uint8_t* row = picture->pixelAt(0, r);
        const std::uint8_t* model = picture->pixelAt(0, std::min(r, ph - 1));
        for (std::int32_t i = 0; i < picture->width; ++i) {
            const std::uint8_t* p = row + 4 * i;
            if (r >= ph && i < pw)
                FUZZ_CHECK(std::memcmp(p, model + 4 * i, 4) == 0, "a spare row does not repeat the last row");
            if (i >= pw && r < ph)
                FUZZ_CHECK(std::memcmp(p, row + 4 * (pw - 1), 4) == 0,
                           "a column right of the proxy does not repeat its last column");
            if (!transparency && !layerMask && !alpha)
                FUZZ_CHECK(p[picture->alphaPosition] == 255, "a pixel of a document without masks is not opaque");
        }
    }
    return 0;
}
