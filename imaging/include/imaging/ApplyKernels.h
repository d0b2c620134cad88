// The full-resolution apply's vector kernels: free functions over a tile's corner arrays, the
// source window and the destination tile, written once and run in the best instruction set the
// processor has. They give the bytes of ApplyTileWarper's plain loops. Internal to imaging/.
#pragma once

#include <cstdint>

#include "imaging/CellGeometry.h"
#include "imaging/Resample.h"

namespace smudra::applying {

// The corners of one destination tile's cells, (columns + 1) × (rows + 1) in rows of `pitch`,
// image coordinates, with 0 or 1 per corner for displaced. The kernels read up to 16 corners
// past the last cell of a row and one spare row, so the arrays are that much larger.
struct TileCorners {
    float* x;
    float* y;
    std::uint8_t* displaced;
    std::int32_t pitch;
};

// The source window and its copy with every pixel paired with the one below (low, high),
// indexed as the window's bytes.
struct PairedWindow {
    SourceView view;
    const std::uint16_t* pairs;
};

// What the cell loop asks of the apply when a cell reads pixels the window does not hold.
class CellSource {
public:
    virtual PairedWindow pairedWindow() const = 0;
    // Moves the window to hold everything the cell with these corners (image coordinates:
    // top-left, top-right, bottom-left, bottom-right) reads.
    virtual void holdCell(const Point (&corners)[4]) = 0;
    // That cell's 16 bytes, row-major, from the plain per-cell code.
    virtual void sampleHeldCell(std::uint8_t out[16]) = 0;

protected:
    ~CellSource() = default;
};

// True when the processor runs a vector target; otherwise the functions below do nothing and
// the apply keeps to its plain loops.
bool vectorKernels();

// Fills the pairs of the window's valid rectangle; nothing past its width is read or written.
void pairRowsVector(const SourceView& window, std::uint16_t* pairs);

// The corners of cells firstColumn … firstColumn + columns − 1 and rows firstRow … of the filter
// rectangle into `corners`, as cornerRow gives them; false when none is displaced.
bool tileCornersVector(const ApplyGrid& grid, const Rect& filter, std::int32_t firstColumn, std::int32_t firstRow,
                       std::int32_t columns, std::int32_t rows, const TileCorners& corners);

// The box (min x, min y, max x, max y) the displaced cells are estimated to read, as
// ApplyTileWarper::tileReach gives it; false when no cell is displaced.
bool tileReachVector(const TileCorners& corners, std::int32_t columns, std::int32_t rows, float (&box)[4]);

// Samples the displaced cells of `tile` (image coordinates) into the destination, whose byte
// for the tile's top-left pixel is `destination`, rows `rowBytes` apart.
void warpCellsVector(CellSource& source, const Rect& filter, const TileCorners& corners, const Rect& tile,
                     std::int32_t columns, std::int32_t rows, std::uint8_t* destination, std::int32_t rowBytes);

}  // namespace smudra::applying
