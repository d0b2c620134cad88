// Written pixels kept by block beside the originals, and their commit.
#include "editor/PendingPlane.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace smudra::editor {

// Every block column is kBlockSide pixels wide except the last, which keeps only what is left of
// width_; were the side 64 and the width 100, column 0 would be 64 wide and column 1 would be 36.
int32_t PendingPlane::blockWidth(int64_t blockColumn) const {
    return static_cast<int32_t>(std::min<int64_t>(kBlockSide, width_ - blockColumn * kBlockSide));
}

// Same rule for rows: only the bottom block row can be shorter than kBlockSide.
int32_t PendingPlane::blockHeight(int64_t blockRow) const {
    return static_cast<int32_t>(std::min<int64_t>(kBlockSide, height_ - blockRow * kBlockSide));
}

// A new block starts as the originals it covers, rows blockWidth bytes apart.
uint8_t* PendingPlane::blockFor(const std::vector<uint8_t>& original, int64_t blockColumn, int64_t blockRow) {
    // Blocks are stored row-major, so this is a reference into blocks_, and assigning to it stores
    // the new block in place.
    std::unique_ptr<uint8_t[]>& block = blocks_[size_t(blockRow * blocksAcross_ + blockColumn)];
    if (block == nullptr) {
        const int32_t w = blockWidth(blockColumn), h = blockHeight(blockRow);
        // The bytes start uninitialised; the copy loop below fills every one of the w*h bytes
        // before the block is used.
        block = std::make_unique_for_overwrite<uint8_t[]>(size_t(w) * size_t(h));
        const uint8_t* from = original.data() + size_t(blockRow * kBlockSide) * size_t(width_) +
                              size_t(blockColumn * kBlockSide);
        // Source rows are width_ bytes apart in the originals, but block rows are packed w bytes
        // apart.
        for (int32_t r = 0; r < h; ++r) std::memcpy(block.get() + size_t(r) * size_t(w), from + size_t(r) * size_t(width_), size_t(w));
    }
    // The pointer is owned by blocks_ and stays valid until that entry is reset or clear() runs.
    return block.get();
}

// Writes count pixels of row y starting at column left, reading from every step-th byte of from. A
// block is allocated only when a write differs from the originals or the block already exists.
void PendingPlane::writeRow(const std::vector<uint8_t>& original, int32_t width, int32_t height, int64_t y,
                            int64_t left, int64_t count, const uint8_t* from, int64_t step) {
    assert(width > 0 && height > 0 && original.size() == size_t(width) * size_t(height));
    assert(y >= 0 && y < height && left >= 0 && count >= 0 && left + count <= width);
    // The first write after clear() fixes the plane's size. Writing at another size while writes
    // are pending trips the assertion.
    if (!written_ || width != width_ || height != height_) {
        assert(!written_ && "a plane keeps its size while writes are pending");
        width_ = width;
        height_ = height;
        // Ceiling division, so a partial block at the edge still gets a slot; a width of 100 with
        // a side of 64 gives 2 columns.
        blocksAcross_ = (int64_t(width) + kBlockSide - 1) / kBlockSide;
        const int64_t blocksDown = (int64_t(height) + kBlockSide - 1) / kBlockSide;
        blocks_.clear();
        // Every slot starts as nullptr, meaning the block still matches the originals.
        blocks_.resize(size_t(blocksAcross_ * blocksDown));
    }
    written_ = true;
    const int64_t blockRow = y / kBlockSide;
    const size_t rowInBlock = size_t(y % kBlockSide);
    const uint8_t* originalRow = original.data() + size_t(y) * size_t(width);
    for (int64_t x = left; x < left + count;) {
        const int64_t blockColumn = x / kBlockSide;
        // The span is cut at the next block boundary, so each pass touches exactly one block.
        const int64_t end = std::min(left + count, (blockColumn + 1) * kBlockSide);
        const uint8_t* source = from + (x - left) * step;
        const size_t length = size_t(end - x);
        std::unique_ptr<uint8_t[]>& stored = blocks_[size_t(blockRow * blocksAcross_ + blockColumn)];
        // An existing block must take the write even when it equals the originals, because it may
        // hold earlier, different values at these pixels.
        bool changes = stored != nullptr;
        if (!changes) {
            // A span that matches the originals allocates nothing.
            if (step == 1) {
                changes = std::memcmp(source, originalRow + x, length) != 0;
            } else {
                for (size_t i = 0; i < length && !changes; ++i) changes = source[int64_t(i) * step] != originalRow[x + int64_t(i)];
            }
        }
        if (changes) {
            // The position inside the block is the row times the block's own width plus the column
            // offset within the block.
            uint8_t* to = blockFor(original, blockColumn, blockRow) + rowInBlock * size_t(blockWidth(blockColumn)) +
                          size_t(x - blockColumn * kBlockSide);
            if (step == 1) std::memcpy(to, source, length);
            else
                for (size_t i = 0; i < length; ++i) to[i] = source[int64_t(i) * step];
        }
        x = end;
    }
}

// Stores a whole plane row by row; only the blocks that differ from the originals are kept.
void PendingPlane::writePlane(const std::vector<uint8_t>& original, int32_t width, int32_t height,
                              const std::vector<uint8_t>& plane) {
    assert(plane.size() == size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        writeRow(original, width, height, y, 0, width, plane.data() + size_t(y) * size_t(width), 1);
}

// Starts from a copy of the originals and overlays each stored block, giving the plane as written
// so far.
std::vector<uint8_t> PendingPlane::plane(const std::vector<uint8_t>& original) const {
    std::vector<uint8_t> result = original;
    for (size_t index = 0; index < blocks_.size(); ++index) {
        if (blocks_[index] == nullptr) continue;
        const int64_t blockColumn = int64_t(index) % blocksAcross_, blockRow = int64_t(index) / blocksAcross_;
        const int32_t w = blockWidth(blockColumn), h = blockHeight(blockRow);
        for (int32_t r = 0; r < h; ++r)
            std::memcpy(result.data() + size_t(blockRow * kBlockSide + r) * size_t(width_) + size_t(blockColumn * kBlockSide),
                        blocks_[index].get() + size_t(r) * size_t(w), size_t(w));
    }
    return result;
}

// Writes each stored block into pixels, which must have the plane's layout. coverage has the same
// layout, one byte per pixel; null means plain replacement. Afterwards the plane is empty.
void PendingPlane::commitInto(std::vector<uint8_t>& pixels, const uint8_t* coverage) {
    for (size_t index = 0; index < blocks_.size(); ++index) {
        if (blocks_[index] == nullptr) continue;
        const int64_t blockColumn = int64_t(index) % blocksAcross_, blockRow = int64_t(index) / blocksAcross_;
        const int32_t w = blockWidth(blockColumn), h = blockHeight(blockRow);
        for (int32_t r = 0; r < h; ++r) {
            const size_t start = size_t(blockRow * kBlockSide + r) * size_t(width_) + size_t(blockColumn * kBlockSide);
            const uint8_t* written = blocks_[index].get() + size_t(r) * size_t(w);
            if (coverage == nullptr) {
                std::memcpy(pixels.data() + start, written, size_t(w));
                continue;
            }
            // Blend towards the written value by the selection's coverage, rounded to nearest.
            for (int32_t x = 0; x < w; ++x) {
                const int original = pixels[start + size_t(x)];
                // The difference lies in -255..255 and the coverage in 0..255, so the product fits
                // in an int.
                const int delta = (written[x] - original) * coverage[start + size_t(x)];
                pixels[start + size_t(x)] =
                    static_cast<uint8_t>(original + (delta >= 0 ? (delta + 127) / 255 : -((-delta + 127) / 255)));
            }
        }
        // Each block is freed as soon as it is committed, so peak memory falls during the loop.
        blocks_[index].reset();
    }
    clear();
}

// shrink_to_fit releases the slot vector too; with written_ false, the next writeRow sets up the
// size afresh.
void PendingPlane::clear() {
    written_ = false;
    blocks_.clear();
    blocks_.shrink_to_fit();
    width_ = height_ = 0;
    blocksAcross_ = 0;
}

// Counts only allocated blocks, each at its real, possibly reduced edge size.
size_t PendingPlane::storedBytes() const {
    size_t bytes = 0;
    for (size_t index = 0; index < blocks_.size(); ++index)
        if (blocks_[index] != nullptr)
            bytes += size_t(blockWidth(int64_t(index) % blocksAcross_)) * size_t(blockHeight(int64_t(index) / blocksAcross_));
    return bytes;
}

}  // namespace smudra::editor
