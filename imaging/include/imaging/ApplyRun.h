// The full-resolution apply: every targeted, writable channel of the host document is warped
// by the mesh, 256 × 256 pixels at a time, through the host's channel read and write
// procedures.
#pragma once

#include <cstdint>

#include "imaging/ApplyKernels.h"
#include "imaging/CellGeometry.h"
#include "imaging/TileBuffer.h"
#include "sdk/FilterRecord.h"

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

// The state of one apply over the filter rectangle.
class ApplyRun : private applying::CellSource {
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

    // `resultCode` is the filtering run's: read before every channel, −128 after an abort.
    ApplyRun(FilterRecord& record, const ApplyGrid& grid, std::int16_t& resultCode);
    ~ApplyRun();
    ApplyRun(const ApplyRun&) = delete;
    ApplyRun& operator=(const ApplyRun&) = delete;

    // The channel loop. Throws ErrData −30900 when the channel procedures are missing or a
    // write fails, −108 when a read fails. Returns after finishing or after a user abort.
    void run();

    // The pieces of run() the apply's threads use (imaging/ApplyPool.h). On the calling thread:
    // the checks and allocations of a run and the progress total; false when there is nothing
    // to do. On a worker: the start of a channel (the first source window) and one tile, read
    // warped in `tile`, a buffer of the tile's size that the calling thread has placed and read
    // and will write, so the worker goes on with the next tile meanwhile.
    bool prepare();
    void beginChannel(const ChannelDesc& channel);
    void warpTileIn(TileBuffer& tile);

    const ChannelDesc* channel = nullptr;  // the channel being processed
    ChannelReadPort readPort = nullptr;
    ChannelWritePort writePort = nullptr;
    std::int32_t progressTotal = 0;  // pixels announced to the host
    std::int32_t progressDone = 0;   // pixels written so far

private:
    // Corner positions of one destination tile's cells, (columns + 1) × (rows + 1), in rows of
    // kCornerPitch: vector code reads sixteen corners past the last cell, and one spare row.
    static constexpr std::int32_t kCornerPitch = 96;
    static constexpr std::int32_t kCornerRows = kTileSize / kCellSize + 2;
    static constexpr std::int32_t kCornersPerTile = kCornerPitch * kCornerRows;

    void computeProgressTotal();
    void processChannel(const ChannelDesc& channel);
    void warpTile();
    // Reads the source window once for the whole tile when its cells' reach fits.
    void placeSourceForTile(std::int32_t columns, std::int32_t rows);
    // The box (min x, min y, max x, max y) the tile's displaced cells are estimated to read;
    // false when no cell is displaced.
    bool tileReach(std::int32_t columns, std::int32_t rows, float (&box)[4]) const;
    // The tile's corners into the corner arrays; false when none is displaced.
    bool tileCorners(std::int32_t firstColumn, std::int32_t firstRow, std::int32_t columns, std::int32_t rows);
    // Called after every read of the source window: the vector code keeps a copy of it with
    // each pixel paired with the one below.
    void sourceRead();
    // Makes the source window hold `needed` (image coordinates), reading it again when not.
    void ensureSource(const Rect& needed);
    // The displaced cells of a tile, planned, sampled and stored one by one.
    void warpCells(const Rect& tile, std::int32_t columns, std::int32_t rows);
    // The vector kernels' view of the corner arrays, and what they ask of the run.
    applying::TileCorners tileCornerArrays() const;
    applying::PairedWindow pairedWindow() const override;
    void holdCell(const Point (&corners)[4]) override;
    void sampleHeldCell(std::uint8_t out[16]) override;

    FilterRecord& record_;
    const ChannelPortProcs* procs_ = nullptr;
    ApplyGrid grid_;
    std::int16_t& resultCode_;
    Rect filterRect_;
    std::int32_t offsetX_ = 0;  // channel bounds origin minus document bounds origin
    std::int32_t offsetY_ = 0;

public:
    TileBuffer sourceWindow;     // over the filter rectangle, moved on demand
    TileBuffer destinationTile;  // over the filter rectangle, walked tile by tile

private:
    // The tile's corners in image coordinates and their displaced flags (0 or 1); owned,
    // kCornersPerTile entries each, cleared when allocated.
    float* cornerX_;
    float* cornerY_;
    std::uint8_t* cornerDisplaced_;
    bool vector_ = false;  // whether the vector kernels run, chosen once per run
    // Per destination tile, row-major over the filter rectangle: 0 not yet known, 1 no corner
    // displaced, 2 some displaced. The same for every channel, so only the first one looks.
    std::uint8_t* tileState_ = nullptr;
    std::int32_t tilesAcross_ = 0;
    // With the vector kernels: per source window byte, that byte and the one below it (low, high).
    std::uint16_t* sourcePairs_ = nullptr;
    CellPlan plan_;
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

// Runs the apply and then hands the host an empty output and mask rectangle. The busy cursor
// hook, when given, is called with true before and false after the channel loop.
void applyGrid(FilterRecord& record, const ApplyGrid& grid, std::int16_t& resultCode,
               void (*setBusyCursor)(bool on) = nullptr);

}  // namespace smudra
