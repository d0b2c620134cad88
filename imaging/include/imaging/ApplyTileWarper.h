// The apply's warp of one destination tile, free of the host: it plans a tile's cells once for
// every channel and samples them from a source window that whoever holds the channel fills on
// request. The channel loop, the host's reads and writes, progress and abort are the driver's
// (imaging/ApplyRun.h).
#pragma once

#include <cstdint>

#include "core/Memory.h"
#include "imaging/ApplyKernels.h"
#include "imaging/CellGeometry.h"
#include "imaging/TileBuffer.h"

namespace smudra {

// The plan of one displaced cell: the pixel corners of its 16 footprints, which pixels take the
// filtered sample, and the source pixels the samples reach.
struct CellPlan {
    Point lattice[5][5];  // pixel (i, j) has corners (i, j), (i, j + 1), (i + 1, j), (i + 1, j + 1)
    float width[16];      // footprint sizes, row-major
    float height[16];
    std::uint16_t filtered = 0;  // bit i·4 + j: pixel takes the filtered sample
    Rect reach;  // every pixel a sample of the cell reads, bilinear neighbours and taps included
};

// The pixels samples reach whose positions span (minX, minY) … (maxX, maxY): from the one under
// the smallest position to the right and lower neighbours of the largest, with a small margin
// for the rounding of taps between the extremes.
Rect reachOf(float minX, float minY, float maxX, float maxY);

// Plans the cell with the given corners (image coordinates: top-left, top-right, bottom-left,
// bottom-right).
void planCell(const Point (&corners)[4], CellPlan& plan);
// Computes the cell's 16 output bytes, row-major, from the source window.
void sampleCell(const SourceView& source, const CellPlan& plan, std::uint8_t out[16]);

// What the warper asks of whoever holds the channel: fill `part` (image coordinates, inside the
// window's tile rectangle and the filter rectangle) of `window` with the channel's pixels as they
// were before the apply began writing, and make it the window's valid rectangle
// (TileBuffer::readPart). Throws the ErrData of a failed read.
class SourceReader {
public:
    virtual void readSource(TileBuffer& window, const Rect& part) = 0;

protected:
    ~SourceReader() = default;
};

// Whether any cell of the tile whose cells are columns a0 … a0 + columns − 1 and rows b0 … (in
// 4-pixel steps from the filter rectangle's origin) can take its pixels from anywhere but
// themselves. False only when every node its corners are made of is zero: such a cell maps every
// pixel onto itself, so the destination keeps its pixels whether the tile is written or not.
bool tileMoves(const ApplyGrid& grid, std::int32_t a0, std::int32_t b0, std::int32_t columns, std::int32_t rows);

class ApplyTileWarper : public BlockAllocated, private applying::CellSource {
public:
    static constexpr std::int32_t kTileSize = 256;
    // The source window is larger than a tile: a displaced tile always reaches beyond its own
    // 256 × 256 (a shrinking one by its shrink factor), and a window of the tile's size would
    // be read again about twice per row of cells. Only the part a tile needs is read into it.
    // Where it sits and how much of it is read never changes a pixel.
    static constexpr std::int32_t kSourceWindowSize = 1024;
    // The vector code forms the byte offset 2 · (row × length + column) in 32 bits, with twice
    // the length as a signed 16-bit factor.
    static_assert(2 * (kSourceWindowSize + 1) <= 32767);
    static constexpr std::int32_t kCellSize = 4;

    // `filter` is the filter rectangle in image coordinates. Throws ErrData −108 when its
    // buffers cannot be had.
    ApplyTileWarper(const ApplyGrid& grid, const Rect& filter);
    ~ApplyTileWarper();
    ApplyTileWarper(const ApplyTileWarper&) = delete;
    ApplyTileWarper& operator=(const ApplyTileWarper&) = delete;

    // The geometry of the tile `tile` (image coordinates, a walked tile of the filter
    // rectangle), taken once for all its channels: the corners of its cells and what they read.
    // False when no cell is displaced; the destination then keeps its pixels.
    bool planTile(const Rect& tile);

    // Warps the planned tile of one channel in `destination`, a tile buffer placed on the tile
    // and holding that channel's pixels. Source pixels come through `reader`; `channel` names
    // the channel (a window that held another channel's pixels is read again).
    void warp(const void* channel, TileBuffer& destination, SourceReader& reader);

private:
    // Corner positions of one destination tile's cells, (columns + 1) × (rows + 1), in rows of
    // kCornerPitch: vector code reads sixteen corners past the last cell, and one spare row.
    static constexpr std::int32_t kCornerPitch = 96;
    static constexpr std::int32_t kCornerRows = kTileSize / kCellSize + 2;
    static constexpr std::int32_t kCornersPerTile = kCornerPitch * kCornerRows;

    // The box (min x, min y, max x, max y) the tile's displaced cells are estimated to read;
    // false when no cell is displaced.
    bool tileReach(float (&box)[4]) const;
    // The corners of the planned tile's cell (row, column), top-left, top-right, bottom-left,
    // bottom-right; false when none of them is displaced.
    bool displacedCell(std::int32_t row, std::int32_t column, Point (&corners)[4]) const;
    // The tile's corners into the corner arrays; false when none is displaced.
    bool tileCorners(std::int32_t firstColumn, std::int32_t firstRow);
    // The part of the source one read serves the whole tile with, when its cells' reach fits.
    Rect tileSourcePart() const;
    // Reads `part` into the source window placed at (x, y), through the current reader.
    void readSource(std::int32_t x, std::int32_t y, const Rect& part);
    // Makes the source window hold `needed` (image coordinates), reading it again when not.
    void ensureSource(const Rect& needed);
    // The displaced cells of the tile, planned, sampled and stored one by one.
    void warpCells(TileBuffer& destination);
    // The vector kernels' view of the corner arrays, and what they ask of the warper.
    applying::TileCorners tileCornerArrays() const;
    applying::PairedWindow pairedWindow() const override;
    void holdCell(const Point (&corners)[4]) override;
    void sampleHeldCell(std::uint8_t out[16]) override;

    ApplyGrid grid_;
    Rect filterRect_;
    bool vector_ = false;  // whether the vector kernels run, chosen once per warper
    TileBuffer sourceWindow_;  // over the filter rectangle, moved on demand
    const void* windowChannel_ = nullptr;  // whose pixels the source window holds
    SourceReader* reader_ = nullptr;       // the current warp's
    // The tile's corners in image coordinates and their displaced flags (0 or 1); owned,
    // kCornersPerTile entries each, cleared when allocated.
    float* cornerX_ = nullptr;
    float* cornerY_ = nullptr;
    std::uint8_t* cornerDisplaced_ = nullptr;
    // With the vector kernels: per source window byte, that byte and the one below it (low, high).
    std::uint16_t* sourcePairs_ = nullptr;
    // The planned tile.
    Rect tile_;
    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    bool tileDisplaced_ = false;
    Rect tilePart_;  // empty: the cells read what they need one by one
    CellPlan plan_;
};

}  // namespace smudra
