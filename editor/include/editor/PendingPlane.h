// The plug-in's writes to one plane, kept apart from the originals until the run succeeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace smudra::editor {

// Written pixels in 256 × 256 blocks of the plane, a block stored only once a write changes one
// of its bytes: a local edit costs the blocks it changes, not a second copy of the picture,
// and the commit needs no plane-sized buffer either. Blocks are aligned to the plane's origin;
// the right and bottom blocks hold only the part inside the plane.
class PendingPlane {
public:
    static constexpr int32_t kBlockSide = 256;

    // True until a write has reached the plane, whether or not it changed a byte.
    bool empty() const { return !written_; }
    // Stores `count` bytes of row `y` from column `left` on, read from `from` with `step` bytes
    // between pixels. `original` is the plane (`width` × `height`, row-major) the writes
    // replace; the span must lie inside it. A block is stored when a write first changes it.
    void writeRow(const std::vector<uint8_t>& original, int32_t width, int32_t height, int64_t y,
                  int64_t left, int64_t count, const uint8_t* from, int64_t step);
    // Writes a whole plane at once, as writeRow on every row.
    void writePlane(const std::vector<uint8_t>& original, int32_t width, int32_t height,
                    const std::vector<uint8_t>& plane);
    // The plane as committing would leave it without a selection: `original` with every
    // written byte in place.
    std::vector<uint8_t> plane(const std::vector<uint8_t>& original) const;
    // Moves the written bytes into `pixels` (the originals), freeing each block as it goes.
    // With `coverage` (one byte per pixel, 255 = all) each pixel moves toward its written value
    // by its coverage, rounded to nearest. Leaves the plane empty.
    void commitInto(std::vector<uint8_t>& pixels, const uint8_t* coverage);
    void clear();
    // Bytes held in blocks (for tests and measurements).
    size_t storedBytes() const;

private:
    uint8_t* blockFor(const std::vector<uint8_t>& original, int64_t blockColumn, int64_t blockRow);
    int32_t blockWidth(int64_t blockColumn) const;
    int32_t blockHeight(int64_t blockRow) const;

    bool written_ = false;
    int32_t width_ = 0, height_ = 0;
    int64_t blocksAcross_ = 0;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};

}  // namespace smudra::editor
