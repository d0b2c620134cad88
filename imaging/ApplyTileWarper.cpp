// The warp of one destination tile: the tile's cells are planned once, then each channel's
// displaced cells are resampled from a source window filled on demand. Cells without
// displacement keep the destination's pixels.
#include "imaging/ApplyTileWarper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace smudra {

void planCell(const Point (&corners)[4], CellPlan& plan) {
    const Point& p0 = corners[0];
    const Point& p1 = corners[1];
    const Point& p2 = corners[2];
    const Point& p3 = corners[3];
    // Row r of the lattice runs from the left edge L(r) to the right edge R(r).
    for (int r = 0; r < 5; ++r) {
        const float fr = static_cast<float>(r);
        const Point left{p0.x + fr * (p2.x - p0.x) / 4.0f, p0.y + fr * (p2.y - p0.y) / 4.0f};
        const Point right{p1.x + fr * (p3.x - p1.x) / 4.0f, p1.y + fr * (p3.y - p1.y) / 4.0f};
        for (int c = 0; c < 5; ++c) {
            const float fc = static_cast<float>(c);
            plan.lattice[r][c] = Point{left.x + fc * (right.x - left.x) * 0.25f,
                                       left.y + fc * (right.y - left.y) * 0.25f};
        }
    }
    plan.filtered = 0;
    float minX = plan.lattice[0][0].x, maxX = minX;
    float minY = plan.lattice[0][0].y, maxY = minY;
    auto include = [&](float x, float y) {
        minX = lesser(minX, x);
        maxX = greater(maxX, x);
        minY = lesser(minY, y);
        maxY = greater(maxY, y);
    };
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const Point a = plan.lattice[i][j], b = plan.lattice[i][j + 1];
            const Point c = plan.lattice[i + 1][j], d = plan.lattice[i + 1][j + 1];
            const int k = i * 4 + j;
            footprintSize(a, b, c, d, plan.width[k], plan.height[k]);
            if (plan.width[k] <= kBilinearFootprint && plan.height[k] <= kBilinearFootprint) {
                include(a.x, a.y);
                continue;
            }
            plan.filtered = static_cast<std::uint16_t>(plan.filtered | (1u << k));
            // The taps sit on the bilinear extension of the footprint, which takes its extremes
            // at the four extreme offsets.
            float extentX = 0.0f, stepX = 0.0f, extentY = 0.0f, stepY = 0.0f;
            tapSpacing(plan.width[k], extentX, stepX);
            tapSpacing(plan.height[k], extentY, stepY);
            for (float n : {-extentY, extentY}) {
                const Point left{a.x + n * (c.x - a.x), a.y + n * (c.y - a.y)};
                const Point right{b.x + n * (d.x - b.x), b.y + n * (d.y - b.y)};
                for (float m : {-extentX, extentX})
                    include(left.x + m * (right.x - left.x), left.y + m * (right.y - left.y));
            }
        }
    }
    plan.reach = reachOf(minX, minY, maxX, maxY);
}

Rect reachOf(float minX, float minY, float maxX, float maxY) {
    constexpr float kMargin = 1.0f / 64.0f;
    constexpr float kLimit = 1048576.0f;
    minX = greater(minX - kMargin, -kLimit);
    minY = greater(minY - kMargin, -kLimit);
    maxX = lesser(maxX + kMargin, kLimit);
    maxY = lesser(maxY + kMargin, kLimit);
    // The floor of values this small, without a library call: truncate, then step down where
    // truncation went up.
    auto floorOf = [](float v) {
        const auto t = static_cast<std::int32_t>(v);
        return static_cast<float>(t) > v ? t - 1 : t;
    };
    Rect reach;
    reach.x = floorOf(minX);
    reach.y = floorOf(minY);
    reach.width = floorOf(maxX) + 2 - reach.x;
    reach.height = floorOf(maxY) + 2 - reach.y;
    return reach;
}

namespace {

template <bool Clamp>
void sampleCellWith(const SourceView& source, const CellPlan& plan, std::uint8_t out[16]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const int k = i * 4 + j;
            const Point a = plan.lattice[i][j];
            int value = 0;
            if ((plan.filtered & (1u << k)) == 0) {
                value = bilinearSample<Clamp>(source, a.x, a.y);
            } else {
                value = filteredSample<Clamp>(source, a, plan.lattice[i][j + 1], plan.lattice[i + 1][j],
                                              plan.lattice[i + 1][j + 1], plan.width[k], plan.height[k]);
            }
            out[k] = static_cast<std::uint8_t>(value);
        }
    }
}

bool holds(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

}  // namespace

void sampleCell(const SourceView& source, const CellPlan& plan, std::uint8_t out[16]) {
    // Where everything the samples read lies inside the valid rectangle, the clamps cannot act.
    if (holds(source.valid, plan.reach))
        sampleCellWith<false>(source, plan, out);
    else
        sampleCellWith<true>(source, plan, out);
}

bool tileMoves(const ApplyGrid& grid, std::int32_t a0, std::int32_t b0, std::int32_t columns, std::int32_t rows) {
    // The corners are a0 … a0 + columns and b0 … b0 + rows.
    if (grid.magnified || grid.scaleFactor <= 1) return anyCornerDisplaced(grid, a0, b0, columns + 1, rows + 1);
    // A reduced proxy's corner between nodes counts as displaced whatever the nodes hold, but
    // blended from zero nodes it sits exactly on its own pixel (s × ±0 added to a whole
    // number): every sample is then that pixel, bilinear with zero fractions. Its nodes are
    // columns a / s and a / s + 1, rows likewise.
    const std::int32_t s = grid.scaleFactor;
    return anyNodeMoves(grid, a0 / s, b0 / s, (a0 + columns) / s + 2 - a0 / s, (b0 + rows) / s + 2 - b0 / s);
}

ApplyTileWarper::ApplyTileWarper(const ApplyGrid& grid, const Rect& filter)
    : grid_(grid),
      filterRect_(filter),
      vector_(applying::vectorKernels()),
      sourceWindow_(kSourceWindowSize, kSourceWindowSize, 1, filter) {
    // Nothing is held until a warp asks for it.
    sourceWindow_.valid = Rect{sourceWindow_.originX, sourceWindow_.originY, 0, 0};
    // One block for the three corner arrays, so a failed allocation leaves nothing behind.
    const std::size_t cornerBytes = (2 * sizeof(float) + 1) * kCornersPerTile;
    cornerX_ = static_cast<float*>(allocBlock(cornerBytes));
    std::memset(cornerX_, 0, cornerBytes);
    cornerY_ = cornerX_ + kCornersPerTile;
    cornerDisplaced_ = reinterpret_cast<std::uint8_t*>(cornerY_ + kCornersPerTile);
    if (vector_) {
        // Two bytes per window byte, the spare row included, and one pair past the end for
        // reads four bytes wide.
        const std::size_t size =
            sizeof(std::uint16_t) * (static_cast<std::size_t>(kSourceWindowSize) * (kSourceWindowSize + 1) + 2);
        try {
            sourcePairs_ = static_cast<std::uint16_t*>(allocBlock(size));
        } catch (...) {
            freeBlock(cornerX_);
            throw;
        }
        std::memset(sourcePairs_, 0, size);
    }
}

ApplyTileWarper::~ApplyTileWarper() {
    freeBlock(sourcePairs_);
    freeBlock(cornerX_);
}

bool ApplyTileWarper::tileCorners(std::int32_t firstColumn, std::int32_t firstRow) {
    const float originX = static_cast<float>(filterRect_.x);
    const float originY = static_cast<float>(filterRect_.y);
    bool anyDisplaced = false;
    for (std::int32_t r = 0; r <= rows_; ++r) {
        const std::int32_t at = r * kCornerPitch;
        cornerRow(grid_, firstColumn, firstRow + r, columns_ + 1, originX, originY, cornerX_ + at, cornerY_ + at,
                  cornerDisplaced_ + at);
        for (std::int32_t c = 0; c <= columns_; ++c) anyDisplaced = anyDisplaced || cornerDisplaced_[at + c] != 0;
    }
    return anyDisplaced;
}

bool ApplyTileWarper::displacedCell(std::int32_t row, std::int32_t column, Point (&corners)[4]) const {
    const std::int32_t at = row * kCornerPitch + column;
    const std::uint8_t* displaced = cornerDisplaced_ + at;
    if ((displaced[0] | displaced[1] | displaced[kCornerPitch] | displaced[kCornerPitch + 1]) == 0) return false;
    corners[0] = Point{cornerX_[at], cornerY_[at]};
    corners[1] = Point{cornerX_[at + 1], cornerY_[at + 1]};
    corners[2] = Point{cornerX_[at + kCornerPitch], cornerY_[at + kCornerPitch]};
    corners[3] = Point{cornerX_[at + kCornerPitch + 1], cornerY_[at + kCornerPitch + 1]};
    return true;
}

bool ApplyTileWarper::tileReach(float (&box)[4]) const {
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    bool any = false;
    for (std::int32_t r = 0; r < rows_; ++r) {
        for (std::int32_t c = 0; c < columns_; ++c) {
            Point p[4];
            if (!displacedCell(r, c, p)) continue;
            float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
            for (const Point& q : p) {
                x0 = lesser(x0, q.x);
                x1 = greater(x1, q.x);
                y0 = lesser(y0, q.y);
                y1 = greater(y1, q.y);
            }
            const float grow = 0.5f * greater(x1 - x0, y1 - y0) + 2.0f;
            if (!any) {
                minX = x0 - grow, maxX = x1 + grow, minY = y0 - grow, maxY = y1 + grow;
                any = true;
            } else {
                minX = lesser(minX, x0 - grow);
                maxX = greater(maxX, x1 + grow);
                minY = lesser(minY, y0 - grow);
                maxY = greater(maxY, y1 + grow);
            }
        }
    }
    box[0] = minX, box[1] = minY, box[2] = maxX, box[3] = maxY;
    return any;
}

Rect ApplyTileWarper::tileSourcePart() const {
    // A generous estimate of what the tile's displaced cells read: each cell's corner box grown
    // by half its size (the filter taps reach 1.75 pixel footprints, a quarter of the cell
    // each) and two pixels for the bilinear neighbours. When it fits the window, one read
    // serves the whole tile; the exact reach of every cell is still checked before sampling.
    float box[4];
    const bool any = vector_ ? applying::tileReachVector(tileCornerArrays(), columns_, rows_, box) : tileReach(box);
    if (!any) return Rect{};
    const float minX = box[0], minY = box[1], maxX = box[2], maxY = box[3];
    constexpr float kLimit = 1048576.0f;
    if (!(maxX - minX < kSourceWindowSize - 2) || !(maxY - minY < kSourceWindowSize - 2)) return Rect{};
    const Rect estimate{static_cast<std::int32_t>(std::floor(greater(minX, -kLimit))),
                        static_cast<std::int32_t>(std::floor(greater(minY, -kLimit))),
                        static_cast<std::int32_t>(std::ceil(maxX - minX)) + 1,
                        static_cast<std::int32_t>(std::ceil(maxY - minY)) + 1};
    return intersect(estimate, filterRect_);
}

bool ApplyTileWarper::planTile(const Rect& tile) {
    tile_ = tile;
    // The cells coincide with the mesh's 4-pixel cells measured from the filter rectangle's
    // origin, because tiles start there and 256 is a multiple of 4. Neighbouring cells share
    // corners, so the tile's corners are taken once.
    columns_ = (tile.width + kCellSize - 1) / kCellSize;
    rows_ = (tile.height + kCellSize - 1) / kCellSize;
    const auto firstColumn = static_cast<std::int32_t>(static_cast<std::uint32_t>(tile.x - filterRect_.x) / kCellSize);
    const auto firstRow = static_cast<std::int32_t>(static_cast<std::uint32_t>(tile.y - filterRect_.y) / kCellSize);
    tileDisplaced_ =
        vector_ ? applying::tileCornersVector(grid_, filterRect_, firstColumn, firstRow, columns_, rows_, tileCornerArrays())
                : anyCornerDisplaced(grid_, firstColumn, firstRow, columns_ + 1, rows_ + 1) &&
                      tileCorners(firstColumn, firstRow);
    tilePart_ = tileDisplaced_ ? tileSourcePart() : Rect{};
    return tileDisplaced_;
}

void ApplyTileWarper::warp(const void* channel, TileBuffer& destination, SourceReader& reader) {
    if (!tileDisplaced_) return;
    if (channel != windowChannel_) {
        // The window holds another channel's pixels.
        sourceWindow_.valid = Rect{sourceWindow_.originX, sourceWindow_.originY, 0, 0};
        windowChannel_ = channel;
    }
    reader_ = &reader;
    if (!tilePart_.empty() && !holds(sourceWindow_.valid, tilePart_)) readSource(tilePart_.x, tilePart_.y, tilePart_);
    // The vector kernels' window tests assume a window that holds something: where the tile's
    // reach did not give one (it is too large, or lies wholly outside the filter rectangle),
    // start from the pixels at the tile.
    if (sourceWindow_.valid.empty()) ensureSource(tile_);
    if (vector_)
        applying::warpCellsVector(*this, filterRect_, tileCornerArrays(), tile_, columns_, rows_,
                                  destination.at(tile_.x, tile_.y), destination.rowBytes);
    else
        warpCells(destination);
    reader_ = nullptr;
}

void ApplyTileWarper::readSource(std::int32_t x, std::int32_t y, const Rect& part) {
    sourceWindow_.moveTo(x, y);
    // Until the read succeeds the window holds nothing of this channel.
    const void* channel = std::exchange(windowChannel_, nullptr);
    reader_->readSource(sourceWindow_, part);
    windowChannel_ = channel;
    // The vector code keeps a copy of the window with each pixel paired with the one below.
    if (vector_) applying::pairRowsVector(sourceWindow_.view(), sourcePairs_);
}

void ApplyTileWarper::ensureSource(const Rect& needed) {
    const Rect& valid = sourceWindow_.valid;
    if (!needed.empty() && holds(valid, needed)) return;
    // Cells are walked left to right and top to bottom, so the window is placed with the
    // needed pixels near its top-left corner (a little margin behind them) rather than centred
    // on them, and a part at least kPart pixels wide and high is read: it then serves the cells
    // that follow. Where it sits and how much is read never changes a pixel.
    constexpr std::int32_t kMarginBehind = 16;
    constexpr std::int32_t kPart = 512;
    std::int32_t x = std::max(needed.x - std::min(kMarginBehind, std::max(kSourceWindowSize - needed.width, 0)),
                              filterRect_.x);
    std::int32_t y = std::max(needed.y - std::min(kMarginBehind, std::max(kSourceWindowSize - needed.height, 0)),
                              filterRect_.y);
    // A window placed wholly past the filter rectangle's right or bottom edge would hold no
    // valid pixel; place it at that edge instead, so such samples read the nearest edge pixel
    // of the filter rectangle and stay inside the buffer.
    if (x >= filterRect_.right()) x = std::max(filterRect_.right() - kPart, filterRect_.x);
    if (y >= filterRect_.bottom()) y = std::max(filterRect_.bottom() - kPart, filterRect_.y);
    const Rect part{x, y, std::max(needed.right() - x, kPart), std::max(needed.bottom() - y, kPart)};
    // The host delivers the pixels as they were before writing began, so a window that
    // already holds the part need not be read again (a needed rectangle outside the filter
    // rectangle lands here).
    const Rect wanted = intersect(intersect(part, Rect{x, y, kSourceWindowSize, kSourceWindowSize}), filterRect_);
    if (x == sourceWindow_.originX && y == sourceWindow_.originY && !valid.empty() && holds(valid, wanted)) return;
    readSource(x, y, part);
}

applying::TileCorners ApplyTileWarper::tileCornerArrays() const {
    return applying::TileCorners{cornerX_, cornerY_, cornerDisplaced_, kCornerPitch};
}

applying::PairedWindow ApplyTileWarper::pairedWindow() const {
    return applying::PairedWindow{sourceWindow_.view(), sourcePairs_};
}

void ApplyTileWarper::holdCell(const Point (&corners)[4]) {
    planCell(corners, plan_);
    ensureSource(intersect(plan_.reach, filterRect_));
}

void ApplyTileWarper::sampleHeldCell(std::uint8_t out[16]) { sampleCell(sourceWindow_.view(), plan_, out); }

void ApplyTileWarper::warpCells(TileBuffer& destination) {
    for (std::int32_t r = 0; r < rows_; ++r) {
        const std::int32_t cellY = tile_.y + r * kCellSize;
        for (std::int32_t c = 0; c < columns_; ++c) {
            Point cell[4];
            if (!displacedCell(r, c, cell)) continue;
            // The box of the corners misses the bilinear neighbours and the filter taps of a
            // shrinking cell; plan the samples first so the window holds everything they read.
            planCell(cell, plan_);
            ensureSource(intersect(plan_.reach, filterRect_));
            std::uint8_t out[16];
            sampleCell(sourceWindow_.view(), plan_, out);
            // The cell is computed in full and copied only where it overlaps the tile.
            const std::int32_t cellX = tile_.x + c * kCellSize;
            const std::int32_t width = std::min(kCellSize, tile_.right() - cellX);
            const std::int32_t height = std::min(kCellSize, tile_.bottom() - cellY);
            for (std::int32_t i = 0; i < height; ++i)
                std::memcpy(destination.at(cellX, cellY + i), out + i * 4, static_cast<std::size_t>(width));
        }
    }
}

}  // namespace smudra
