// A window of one host channel, one byte per pixel: the apply's source window, destination
// tile and cell buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Memory.h"
#include "core/Rect.h"
#include "imaging/Resample.h"
#include "sdk/FilterRecord.h"

namespace smudra {

class TileBuffer : public BlockAllocated {
public:

    // Origin at the bounds' origin. The data array holds one spare row and one spare byte past
    // the tile (so the bilinear neighbour reads stay inside it) and starts cleared.
    TileBuffer(std::int32_t tileWidth, std::int32_t tileHeight, std::int32_t bytesPerPixel,
               const Rect& bounds);
    ~TileBuffer();
    TileBuffer(const TileBuffer&) = delete;
    TileBuffer& operator=(const TileBuffer&) = delete;

    // Origin back to the bounds' origin.
    void reset();
    // Moves the origin and recomputes the valid rectangle.
    void moveTo(std::int32_t x, std::int32_t y);
    // Next tile, rows of tiles left to right, top to bottom; false (valid empty) at the end.
    bool next();
    // Exchanges contents and place with `other`, a buffer of the same size, without copying.
    void swap(TileBuffer& other) noexcept;
    // Copies the intersection of both valid rectangles from `other`, row by row.
    void copyFrom(const TileBuffer& other);

    // Reads the whole tile rectangle from the channel; (offsetX, offsetY) is the channel's
    // bounds origin minus the document's. Throws ErrData -108 when the host reports failure.
    void read(const ChannelPortProcs& procs, ChannelReadPort port, std::int32_t offsetX,
              std::int32_t offsetY);
    // Reads only `part` of the tile rectangle (clipped to it and the bounds), which becomes the
    // valid rectangle. Throws ErrData -108 when the host reports failure.
    void readPart(const ChannelPortProcs& procs, ChannelReadPort port, std::int32_t offsetX,
                  std::int32_t offsetY, const Rect& part);
    // Writes the valid rectangle to the channel. Throws ErrData -30900 on failure.
    void write(const ChannelPortProcs& procs, ChannelWritePort port, std::int32_t offsetX,
               std::int32_t offsetY) const;

    std::uint8_t* at(std::int32_t x, std::int32_t y) {
        return data + static_cast<std::ptrdiff_t>(y - originY) * rowBytes + (x - originX) * bytesPerPixel;
    }
    SourceView view() const { return SourceView{data, originX, originY, rowBytes, valid}; }

    std::uint8_t* data = nullptr;
    std::int32_t rowBytes = 0;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t tileWidth = 0;
    std::int32_t tileHeight = 0;
    Rect bounds;
    Rect valid;
    std::int32_t bytesPerPixel = 1;

private:
    PixelMemoryDesc memoryDesc() const;
    void readRect(const ChannelPortProcs& procs, ChannelReadPort port, std::int32_t offsetX,
                  std::int32_t offsetY, const Rect& rect);
};

}  // namespace smudra
