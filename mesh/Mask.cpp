// Freeze mask bytes and their flags, and the combination of host channels into them.
#include "mesh/Mask.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "core/ErrData.h"
#include "sdk/FilterRecord.h"

namespace smudra {

namespace {

// Lets a unique_ptr hand a block from allocBlock back to freeBlock, so the row buffer in
// combineChannel is released on every way out of the function.
struct BlockDeleter {
    void operator()(void* block) const { freeBlock(block); }
};

}  // namespace

// Negative sizes are clamped to 0, and every byte starts at 255, the value fillMask treats as
// fully free; the flags are not set here.
Mask::Mask(std::int32_t width, std::int32_t height, const Rect& imageRect,
           std::int32_t scaleFactor, bool magnified)
    : imageRect(imageRect),
      width(std::max(width, 0)),
      height(std::max(height, 0)),
      scaleFactor(scaleFactor),
      magnified(magnified ? 1 : 0) {
    const auto bytes = static_cast<std::size_t>(byteCount());
    // At least one byte is allocated, so a 0 × 0 mask still owns a block to free; the memset of 0
    // bytes then writes nothing.
    data = static_cast<std::uint8_t*>(allocBlock(bytes == 0 ? 1 : bytes));
    std::memset(data, 255, bytes);
}

Mask::~Mask() { freeBlock(data); }

// The flags change only for 255 (all free) or 0 (all frozen); any other fill value leaves them as
// they were.
void Mask::fillMask(std::uint8_t value) {
    std::memset(data, value, static_cast<std::size_t>(byteCount()));
    if (value == 255) {
        allFree = 1;
        allFrozen = 0;
    } else if (value == 0) {
        allFree = 0;
        allFrozen = 1;
    }
}

// Without a selection the mask becomes all free; a selection without a port records its bounds but
// leaves the bytes untouched. In every case the result counts as the base.
void Mask::fromSelection(ChannelReader& channels) {
    const ChannelDesc* selection = channels.selection();
    if (selection != nullptr) {
        const Rect32& b = selection->bounds;
        // Edges become origin plus size: left 10, right 30 gives width 20.
        sourceBounds = Rect{b.left, b.top, b.right - b.left, b.bottom - b.top};
        if (selection->port != nullptr) combineChannel(channels, *selection, Replace);
    } else {
        fillMask(255);
    }
    sameAsBase = 1;
}

// The mode picks how each channel byte c meets the mask byte m. A failed beginRead throws before
// any byte or flag changes.
void Mask::combineChannel(ChannelReader& channels, const ChannelDesc& channel, std::int32_t mode) {
    const Rect32& b = channel.bounds;
    sourceBounds = Rect{b.left, b.top, b.right - b.left, b.bottom - b.top};
    if (!channels.beginRead(channel, imageRect)) throw ErrData{kResultHostServiceMissing};
    std::unique_ptr<std::uint8_t, BlockDeleter> rowBuffer(
        static_cast<std::uint8_t*>(allocBlock(width == 0 ? 1 : static_cast<std::size_t>(width))));

    // Rows and columns outside the mask are never asked for, whatever the image rectangle
    // says, so the row buffer of `width` bytes always holds a read.
    const std::int32_t left = std::max(imageRect.x, 0);
    const std::int32_t right = std::min(imageRect.right(), width);
    const std::int32_t top = std::max(imageRect.y, 0);
    const std::int32_t bottom = std::min(imageRect.bottom(), height);

    // Both flags start set and each written value can clear them, so they describe only the
    // combined pixels. An empty column range returns with both still set.
    allFree = 1;
    allFrozen = 1;
    if (left >= right) return;
    for (std::int32_t r = top; r < bottom; ++r) {
        const RowSpan wrote = channels.readRow(r, left, right, rowBuffer.get(), width);
        // Only what the host reports as written is combined; a failed or empty read leaves
        // the row as it was.
        if (r < wrote.top || r >= wrote.bottom) continue;
        const std::int32_t from = std::max(wrote.left, left);
        const std::int32_t to = std::min(wrote.right, right);
        std::uint8_t* maskRow = row(r);
        for (std::int32_t col = from; col < to; ++col) {
            // The buffer is indexed from `left`, not from column 0.
            const std::int32_t c = rowBuffer.get()[col - left];
            const std::int32_t m = maskRow[col];
            std::int32_t value = m;
            switch (mode) {
                case Replace: value = c; break;
                // Saturates: 200 + 100 gives 255.
                case Add: value = m + c >= 255 ? 255 : m + c; break;
                case Subtract: value = m > c ? m - c : 0; break;
                // Scales m by c: 128 · 128 / 255 = 64.
                case Intersect: value = m * c / 255; break;
                default: break;
            }
            maskRow[col] = static_cast<std::uint8_t>(value);
            if (value != 0) allFrozen = 0;
            if (value < 255) allFree = 0;
        }
    }
}

// Each byte becomes the smaller of its own and the base's. Bytes are only compared up to the
// shorter mask. sameAsBase is cleared when any byte lies below the base: 100 against 200 stays 100
// and clears it, while 250 against 200 becomes 200.
void Mask::clampToBase(const Mask& base) {
    allFree = 1;
    allFrozen = 1;
    sameAsBase = 1;
    const std::int64_t count = std::min(byteCount(), base.byteCount());
    for (std::int64_t k = 0; k < count; ++k) {
        std::uint8_t m = data[k];
        if (m < base.data[k])
            sameAsBase = 0;
        else
            m = base.data[k];
        data[k] = m;
        if (m != 255) allFree = 0;
        if (m != 0) allFrozen = 0;
    }
}

void Mask::invertMask() {
    const std::int64_t count = byteCount();
    for (std::int64_t k = 0; k < count; ++k) data[k] = static_cast<std::uint8_t>(255 - data[k]);
    // Inverting exchanges all-frozen and all-free; a mixed mask stays mixed.
    if (allFrozen != 0) {
        allFrozen = 0;
        allFree = 1;
    } else if (allFree != 0) {
        allFree = 0;
        allFrozen = 1;
    }
}

void Mask::copyMask(const Mask& from) {
    // A self-copy would hand memcpy overlapping ranges, so it returns early.
    if (&from == this) return;
    std::memcpy(data, from.data, static_cast<std::size_t>(std::min(byteCount(), from.byteCount())));
    allFree = from.allFree;
    allFrozen = from.allFrozen;
    sameAsBase = from.sameAsBase;
    modified = from.modified;
}

void Mask::swapMask(Mask& with) {
    // Masks of one mesh share their size, so exchanging the blocks exchanges every byte.
    if (width == with.width && height == with.height) {
        std::swap(data, with.data);
    } else {
        const std::int64_t count = std::min(byteCount(), with.byteCount());
        for (std::int64_t k = 0; k < count; ++k) std::swap(data[k], with.data[k]);
    }
    std::swap(allFree, with.allFree);
    std::swap(allFrozen, with.allFrozen);
    std::swap(sameAsBase, with.sameAsBase);
    std::swap(modified, with.modified);
}

// Only the bytes are compared; the flags play no part.
bool Mask::equalsMask(const Mask& other) const {
    if (byteCount() != other.byteCount()) return false;
    return std::memcmp(data, other.data, static_cast<std::size_t>(byteCount())) == 0;
}

}  // namespace smudra
