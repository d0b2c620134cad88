// A freeze mask: one byte per proxy pixel, 255 free and 0 fully frozen, with flags that the
// renderer, the options panel and the kernels read as hints.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Memory.h"
#include "core/Rect.h"
#include "mesh/ChannelReader.h"

struct ChannelDesc;

namespace smudra {

class Mask : public BlockAllocated {
public:
    // Combination of a channel with the mask (combineChannel).
    enum CombineMode : std::int32_t { Replace = 0, Add = 1, Subtract = 2, Intersect = 3 };

    // width × height bytes, all 255. imageRect is the part a channel read fills.
    Mask(std::int32_t width, std::int32_t height, const Rect& imageRect,
         std::int32_t scaleFactor, bool magnified);
    ~Mask();
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;

    std::uint8_t* row(std::int32_t y) { return data + static_cast<std::ptrdiff_t>(y) * width; }
    const std::uint8_t* row(std::int32_t y) const {
        return data + static_cast<std::ptrdiff_t>(y) * width;
    }
    std::uint8_t at(std::int32_t x, std::int32_t y) const { return row(y)[x]; }
    std::int64_t byteCount() const { return static_cast<std::int64_t>(width) * height; }

    // Every byte := value; 255 and 0 set the all-free / all-frozen flags.
    void fillMask(std::uint8_t value);
    // Takes the host document's selection (mode Replace); without one, all free. Marks the mask
    // as its own base.
    void fromSelection(ChannelReader& channels);
    // Reads `channel` row by row over imageRect through `channels` and combines each byte the
    // host reports as written. Throws ErrData -30900 when the host cannot read channels.
    void combineChannel(ChannelReader& channels, const ChannelDesc& channel, std::int32_t mode);
    // Lowers every byte to at most the base's and recomputes allFree, allFrozen, sameAsBase.
    void clampToBase(const Mask& base);
    void invertMask();
    // Byte and flag copies between masks of the same size.
    void copyMask(const Mask& from);
    void swapMask(Mask& with);
    bool equalsMask(const Mask& other) const;

    Rect imageRect;     // the proxy's image rectangle: rows and columns a channel read fills
    Rect sourceBounds;  // bounds of the host channel last read into the mask
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* data = nullptr;  // width × height bytes, row-major, owned
    std::int32_t scaleFactor = 1;
    std::uint8_t magnified = 0;
    std::uint8_t allFree = 1;     // every byte is 255
    std::uint8_t allFrozen = 0;   // every byte is 0
    std::uint8_t sameAsBase = 0;  // equals the base mask
    std::uint8_t modified = 0;    // edited by hand (brush, invert)
};

}  // namespace smudra
