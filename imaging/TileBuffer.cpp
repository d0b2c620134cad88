// Tile buffers of the apply: allocation with the spare row, the tile walk and the host reads
// and writes.
#include "imaging/TileBuffer.h"

#include <cstring>
#include <utility>

#include "core/ErrData.h"
#include "imaging/CellGeometry.h"
#include "sdk/Types.h"

namespace smudra {

// rowBytes is the tile's byte pitch; for example, 256 pixels at 4 bytes per pixel give 1024.
TileBuffer::TileBuffer(std::int32_t tileWidth_, std::int32_t tileHeight_,
                       std::int32_t bytesPerPixel_, const Rect& bounds_)
    : rowBytes(tileWidth_ * bytesPerPixel_),
      tileWidth(tileWidth_),
      tileHeight(tileHeight_),
      bounds(bounds_),
      bytesPerPixel(bytesPerPixel_) {
    // Room for tileHeight + 1 rows plus one pixel. For a 256 × 256 tile at 1 byte per pixel: 1 ×
    // (256 × 257 + 1) = 65793 bytes.
    const std::size_t size = static_cast<std::size_t>(bytesPerPixel) *
                             (static_cast<std::size_t>(tileWidth) * (tileHeight + 1) + 1);
    data = static_cast<std::uint8_t*>(allocBlock(size));
    // Cleared so the spare row and the parts the host does not fill read as 0, not as garbage.
    std::memset(data, 0, size);
    // Places the tile at the bounds' top-left corner, so a walk with next() can start right away.
    reset();
}

TileBuffer::~TileBuffer() { freeBlock(data); }

// Exchanges ownership of the blocks as well, so each destructor frees the block its object holds
// after the swap.
void TileBuffer::swap(TileBuffer& other) noexcept {
    std::swap(data, other.data);
    std::swap(rowBytes, other.rowBytes);
    std::swap(originX, other.originX);
    std::swap(originY, other.originY);
    std::swap(tileWidth, other.tileWidth);
    std::swap(tileHeight, other.tileHeight);
    std::swap(bounds, other.bounds);
    std::swap(valid, other.valid);
    std::swap(bytesPerPixel, other.bytesPerPixel);
}

void TileBuffer::reset() { moveTo(bounds.x, bounds.y); }

void TileBuffer::moveTo(std::int32_t x, std::int32_t y) {
    originX = x;
    originY = y;
    // valid is the tile clipped to the bounds; it is empty when the tile lies outside them.
    valid = intersect(Rect{originX, originY, tileWidth, tileHeight}, bounds);
}

// Walks the bounds row by row. With bounds x 0, width 600 and 256-pixel tiles, origins run 0, 256,
// 512; then 768 ≥ 600 wraps to x = 0, one tile lower.
bool TileBuffer::next() {
    std::int32_t x = originX + tileWidth;
    std::int32_t y = originY;
    if (x >= bounds.right()) {
        x = bounds.x;
        y += tileHeight;
    }
    moveTo(x, y);
    // Past the last row, valid is forced empty, so the walk reports its end.
    if (y >= bounds.bottom()) valid = Rect{x, y, 0, 0};
    return !valid.empty();
}

// Copies only the overlap of the two valid rectangles, each row addressed from the other buffer's
// own origin and pitch.
void TileBuffer::copyFrom(const TileBuffer& other) {
    const Rect common = intersect(valid, other.valid);
    if (common.empty()) return;
    const std::size_t rowLength = static_cast<std::size_t>(common.width) * bytesPerPixel;
    for (std::int32_t y = common.y; y < common.bottom(); ++y) {
        const std::uint8_t* from = other.data +
                                   static_cast<std::ptrdiff_t>(y - other.originY) * other.rowBytes +
                                   (common.x - other.originX) * other.bytesPerPixel;
        std::memcpy(at(common.x, y), from, rowLength);
    }
}

// Tells the host that rows lie rowBytes apart, starting at data.
PixelMemoryDesc TileBuffer::memoryDesc() const {
    PixelMemoryDesc desc{};
    desc.data = data;
    desc.rowBits = rowBytes * 8;
    desc.colBits = 8;
    desc.bitOffset = 0;
    desc.depth = 8;
    return desc;
}

void TileBuffer::readRect(const ChannelPortProcs& procs, ChannelReadPort port, std::int32_t offsetX,
                          std::int32_t offsetY, const Rect& rect) {
    // The scaling pair is the full tile rectangle, unclipped, so no scaling takes place; the
    // host fills `rect` (tile coordinates) from the byte at its first pixel.
    const Rect32 tile{originY, originX, originY + tileHeight, originX + tileWidth};
    ChannelScaling scaling{};
    scaling.sourceRect = Rect32{tile.top + offsetY, tile.left + offsetX, tile.bottom + offsetY,
                                tile.right + offsetX};
    scaling.destinationRect = tile;
    const Rect32 fill{rect.y, rect.x, rect.bottom(), rect.right()};
    PixelMemoryDesc desc = memoryDesc();
    desc.data = at(rect.x, rect.y);
    Rect32 wrote{};
    // Any non-zero host result is raised as out-of-memory.
    if (procs.readPixelsProc(port, &scaling, &fill, &desc, &wrote) != 0) throw ErrData{kResultOutOfMemory};
}

void TileBuffer::read(const ChannelPortProcs& procs, ChannelReadPort port, std::int32_t offsetX,
                      std::int32_t offsetY) {
    // The whole tile rectangle is read, unclipped by the bounds.
    readRect(procs, port, offsetX, offsetY, Rect{originX, originY, tileWidth, tileHeight});
}

void TileBuffer::readPart(const ChannelPortProcs& procs, ChannelReadPort port, std::int32_t offsetX,
                          std::int32_t offsetY, const Rect& part) {
    // valid becomes the requested part clipped to the tile and the bounds; when that is empty,
    // nothing is read and later writes and copies see nothing.
    valid = intersect(intersect(part, Rect{originX, originY, tileWidth, tileHeight}), bounds);
    if (valid.empty()) return;
    readRect(procs, port, offsetX, offsetY, valid);
}

void TileBuffer::write(const ChannelPortProcs& procs, ChannelWritePort port,
                       std::int32_t offsetX, std::int32_t offsetY) const {
    const Rect32 rect{valid.y + offsetY, valid.x + offsetX, valid.bottom() + offsetY,
                      valid.right() + offsetX};
    // The data's first byte is the valid rectangle's first pixel: a walked tile's origin always
    // lies inside the bounds.
    const PixelMemoryDesc desc = memoryDesc();
    // A failed host write is raised as kResultHostServiceMissing.
    if (procs.writeBasePixelsProc(port, &rect, &desc) != 0) throw ErrData{kResultHostServiceMissing};
}

}  // namespace smudra
