// The apply's channel loop, tile walk and per-cell warp. Cells without displacement keep the
// destination's pixels; displaced cells are resampled from a source window moved on demand.
#include "imaging/ApplyRun.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ErrData.h"
#include "imaging/ApplyPool.h"

namespace smudra {
namespace {

Rect filterRectOf(const FilterRecord& record) {
    const Rect16& r = record.filterRect;
    return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::int64_t areaOf(const Rect32& r) {
    const std::int64_t width = static_cast<std::int64_t>(r.right) - r.left;
    const std::int64_t height = static_cast<std::int64_t>(r.bottom) - r.top;
    return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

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

}  // namespace

void sampleCell(const SourceView& source, const CellPlan& plan, std::uint8_t out[16]) {
    // Where everything the samples read lies inside the valid rectangle, the clamps cannot act.
    const Rect& v = source.valid;
    const Rect& r = plan.reach;
    if (r.x >= v.x && r.y >= v.y && r.right() <= v.right() && r.bottom() <= v.bottom())
        sampleCellWith<false>(source, plan, out);
    else
        sampleCellWith<true>(source, plan, out);
}

ApplyRun::ApplyRun(FilterRecord& record, const ApplyGrid& grid, std::int16_t& resultCode)
    : record_(record),
      grid_(grid),
      resultCode_(resultCode),
      filterRect_(filterRectOf(record)),
      sourceWindow(kSourceWindowSize, kSourceWindowSize, 1, filterRect_),
      destinationTile(kTileSize, kTileSize, 1, filterRect_),
      // One block for the three corner arrays, so a failed allocation leaves nothing behind.
      cornerX_(static_cast<float*>(allocBlock((2 * sizeof(float) + 1) * kCornersPerTile))),
      cornerY_(cornerX_ + kCornersPerTile),
      cornerDisplaced_(reinterpret_cast<std::uint8_t*>(cornerY_ + kCornersPerTile)) {
    std::memset(cornerX_, 0, (2 * sizeof(float) + 1) * kCornersPerTile);
}

ApplyRun::~ApplyRun() {
    freeBlock(tileState_);
    freeBlock(sourcePairs_);
    freeBlock(cornerX_);
}

void ApplyRun::computeProgressTotal() {
    const DocumentDesc* document = record_.documentInfo;
    std::int64_t total = 0;
    const ChannelDesc* lists[4] = {document->targetCompositeChannels, document->targetTransparency,
                                   document->targetLayerMask, document->alphaChannels};
    for (const ChannelDesc* list : lists) {
        for (const ChannelDesc* c = list; c != nullptr; c = c->next) {
            if (c->port == nullptr || c->writePort == nullptr) continue;
            total += document->selection != nullptr ? areaOf(document->selection->bounds)
                                                    : areaOf(c->bounds);
        }
    }
    // The host's progress counts are 32-bit.
    progressTotal = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
    progressDone = 0;
}

bool ApplyRun::prepare() {
    procs_ = record_.channelPortProcs;
    if (procs_ == nullptr || procs_->readPixelsProc == nullptr ||
        procs_->writeBasePixelsProc == nullptr)
        throw ErrData{-30900};
    const DocumentDesc* document = record_.documentInfo;
    if (document == nullptr || filterRect_.empty()) return false;
    vector_ = applying::vectorKernels();
    if (vector_ && sourcePairs_ == nullptr) {
        // Two bytes per window byte, the spare row included, and one pair past the end for
        // reads four bytes wide.
        const std::size_t size = sizeof(std::uint16_t) * (static_cast<std::size_t>(kSourceWindowSize) * (kSourceWindowSize + 1) + 2);
        sourcePairs_ = static_cast<std::uint16_t*>(allocBlock(size));
        std::memset(sourcePairs_, 0, size);
    }
    if (tileState_ == nullptr) {
        tilesAcross_ = (filterRect_.width + kTileSize - 1) / kTileSize;
        const std::size_t tiles = static_cast<std::size_t>(tilesAcross_) * ((filterRect_.height + kTileSize - 1) / kTileSize);
        tileState_ = static_cast<std::uint8_t*>(allocBlock(tiles));
        std::memset(tileState_, 0, tiles);
    }
    computeProgressTotal();
    return true;
}

void ApplyRun::run() {
    if (!prepare()) return;
    const DocumentDesc* document = record_.documentInfo;
    const ChannelDesc* lists[4] = {document->targetCompositeChannels, document->targetTransparency,
                                   document->targetLayerMask, document->alphaChannels};
    for (const ChannelDesc* list : lists) {
        for (const ChannelDesc* c = list; c != nullptr; c = c->next) {
            if (resultCode_ != 0) return;
            if (c->port == nullptr || c->writePort == nullptr || c->target == 0) continue;
            processChannel(*c);
        }
    }
}

void ApplyRun::beginChannel(const ChannelDesc& desc) {
    channel = &desc;
    readPort = desc.port;
    writePort = desc.writePort;
    const DocumentDesc* document = record_.documentInfo;
    offsetX_ = desc.bounds.left - document->bounds.left;
    offsetY_ = desc.bounds.top - document->bounds.top;
    sourceWindow.reset();
    sourceWindow.read(*procs_, readPort, offsetX_, offsetY_);
    sourceRead();
}

void ApplyRun::warpTileIn(TileBuffer& tile) {
    // After a failure the run stops and each buffer still frees whatever it holds, so only
    // the way through swaps back.
    destinationTile.swap(tile);
    warpTile();
    destinationTile.swap(tile);
}

void ApplyRun::processChannel(const ChannelDesc& desc) {
    beginChannel(desc);
    destinationTile.reset();
    destinationTile.read(*procs_, readPort, offsetX_, offsetY_);
    for (;;) {
        warpTile();
        destinationTile.write(*procs_, writePort, offsetX_, offsetY_);
        const std::int64_t done = static_cast<std::int64_t>(progressDone) +
                                  static_cast<std::int64_t>(destinationTile.valid.width) *
                                      destinationTile.valid.height;
        progressDone = static_cast<std::int32_t>(std::min<std::int64_t>(done, INT32_MAX));
        if (record_.progressProc != nullptr) record_.progressProc(progressDone, progressTotal);
        if (record_.abortProc != nullptr && record_.abortProc() != 0) {
            resultCode_ = -128;
            return;
        }
        if (!destinationTile.next()) return;
        destinationTile.read(*procs_, readPort, offsetX_, offsetY_);
    }
}

void ApplyRun::ensureSource(const Rect& needed) {
    const Rect& valid = sourceWindow.valid;
    if (!needed.empty() && needed.x >= valid.x && needed.y >= valid.y &&
        needed.right() <= valid.right() && needed.bottom() <= valid.bottom())
        return;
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
    if (x == sourceWindow.originX && y == sourceWindow.originY && wanted.x >= valid.x && wanted.y >= valid.y &&
        wanted.right() <= valid.right() && wanted.bottom() <= valid.bottom())
        return;
    sourceWindow.moveTo(x, y);
    sourceWindow.readPart(*procs_, readPort, offsetX_, offsetY_, part);
    sourceRead();
}

bool ApplyRun::tileReach(std::int32_t columns, std::int32_t rows, float (&box)[4]) const {
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    bool any = false;
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            const std::int32_t at = r * kCornerPitch + c;
            const std::uint8_t* displaced = cornerDisplaced_ + at;
            if ((displaced[0] | displaced[1] | displaced[kCornerPitch] | displaced[kCornerPitch + 1]) == 0) continue;
            const Point p[4] = {{cornerX_[at], cornerY_[at]},
                                {cornerX_[at + 1], cornerY_[at + 1]},
                                {cornerX_[at + kCornerPitch], cornerY_[at + kCornerPitch]},
                                {cornerX_[at + kCornerPitch + 1], cornerY_[at + kCornerPitch + 1]}};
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

void ApplyRun::placeSourceForTile(std::int32_t columns, std::int32_t rows) {
    // A generous estimate of what the tile's displaced cells read: each cell's corner box grown
    // by half its size (the filter taps reach 1.75 pixel footprints, a quarter of the cell
    // each) and two pixels for the bilinear neighbours. When it fits the window, one read
    // serves the whole tile; the exact reach of every cell is still checked before sampling.
    float box[4];
    const bool any = vector_ ? applying::tileReachVector(tileCornerArrays(), columns, rows, box) : tileReach(columns, rows, box);
    if (!any) return;
    const float minX = box[0], minY = box[1], maxX = box[2], maxY = box[3];
    constexpr float kLimit = 1048576.0f;
    if (!(maxX - minX < kSourceWindowSize - 2) || !(maxY - minY < kSourceWindowSize - 2)) return;
    const Rect estimate{static_cast<std::int32_t>(std::floor(greater(minX, -kLimit))),
                        static_cast<std::int32_t>(std::floor(greater(minY, -kLimit))),
                        static_cast<std::int32_t>(std::ceil(maxX - minX)) + 1,
                        static_cast<std::int32_t>(std::ceil(maxY - minY)) + 1};
    const Rect needed = intersect(estimate, filterRect_);
    if (needed.empty()) return;
    const Rect& valid = sourceWindow.valid;
    if (needed.x >= valid.x && needed.y >= valid.y && needed.right() <= valid.right() &&
        needed.bottom() <= valid.bottom())
        return;
    sourceWindow.moveTo(needed.x, needed.y);
    sourceWindow.readPart(*procs_, readPort, offsetX_, offsetY_, needed);
    sourceRead();
}

void ApplyRun::sourceRead() {
    if (vector_) applying::pairRowsVector(sourceWindow.view(), sourcePairs_);
}

applying::TileCorners ApplyRun::tileCornerArrays() const {
    return applying::TileCorners{cornerX_, cornerY_, cornerDisplaced_, kCornerPitch};
}

applying::PairedWindow ApplyRun::pairedWindow() const { return applying::PairedWindow{sourceWindow.view(), sourcePairs_}; }

void ApplyRun::holdCell(const Point (&corners)[4]) {
    planCell(corners, plan_);
    ensureSource(intersect(plan_.reach, filterRect_));
}

void ApplyRun::sampleHeldCell(std::uint8_t out[16]) { sampleCell(sourceWindow.view(), plan_, out); }

bool ApplyRun::tileCorners(std::int32_t firstColumn, std::int32_t firstRow, std::int32_t columns, std::int32_t rows) {
    const float originX = static_cast<float>(filterRect_.x);
    const float originY = static_cast<float>(filterRect_.y);
    bool anyDisplaced = false;
    for (std::int32_t r = 0; r <= rows; ++r) {
        const std::int32_t at = r * kCornerPitch;
        cornerRow(grid_, firstColumn, firstRow + r, columns + 1, originX, originY, cornerX_ + at, cornerY_ + at,
                  cornerDisplaced_ + at);
        for (std::int32_t c = 0; c <= columns; ++c) anyDisplaced = anyDisplaced || cornerDisplaced_[at + c] != 0;
    }
    return anyDisplaced;
}

void ApplyRun::warpTile() {
    const Rect tile = destinationTile.valid;
    // The cells coincide with the mesh's 4-pixel cells measured from the filter rectangle's
    // origin, because tiles start there and 256 is a multiple of 4. Neighbouring cells share
    // corners, so the tile's corners are taken once.
    const std::int32_t columns = (tile.width + kCellSize - 1) / kCellSize;
    const std::int32_t rows = (tile.height + kCellSize - 1) / kCellSize;
    const auto firstColumn = static_cast<std::int32_t>(static_cast<std::uint32_t>(tile.x - filterRect_.x) / kCellSize);
    const auto firstRow = static_cast<std::int32_t>(static_cast<std::uint32_t>(tile.y - filterRect_.y) / kCellSize);
    std::uint8_t& state = tileState_[(tile.y - filterRect_.y) / kTileSize * tilesAcross_ + (tile.x - filterRect_.x) / kTileSize];
    if (state == 1) return;
    const bool displaced =
        vector_ ? applying::tileCornersVector(grid_, filterRect_, firstColumn, firstRow, columns, rows, tileCornerArrays())
                : anyCornerDisplaced(grid_, firstColumn, firstRow, columns + 1, rows + 1) &&
                      tileCorners(firstColumn, firstRow, columns, rows);
    state = displaced ? 2 : 1;
    if (!displaced) return;
    placeSourceForTile(columns, rows);
    if (vector_)
        applying::warpCellsVector(*this, filterRect_, tileCornerArrays(), tile, columns, rows,
                                  destinationTile.at(tile.x, tile.y), destinationTile.rowBytes);
    else
        warpCells(tile, columns, rows);
}

void ApplyRun::warpCells(const Rect& tile, std::int32_t columns, std::int32_t rows) {
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t cellY = tile.y + r * kCellSize;
        for (std::int32_t c = 0; c < columns; ++c) {
            const std::int32_t at = r * kCornerPitch + c;
            const std::uint8_t* displaced = cornerDisplaced_ + at;
            if ((displaced[0] | displaced[1] | displaced[kCornerPitch] | displaced[kCornerPitch + 1]) == 0) continue;
            const Point cell[4] = {{cornerX_[at], cornerY_[at]},
                                   {cornerX_[at + 1], cornerY_[at + 1]},
                                   {cornerX_[at + kCornerPitch], cornerY_[at + kCornerPitch]},
                                   {cornerX_[at + kCornerPitch + 1], cornerY_[at + kCornerPitch + 1]}};
            // The box of the corners misses the bilinear neighbours and the filter taps of a
            // shrinking cell; plan the samples first so the window holds everything they read.
            planCell(cell, plan_);
            ensureSource(intersect(plan_.reach, filterRect_));
            std::uint8_t out[16];
            sampleCell(sourceWindow.view(), plan_, out);
            // The cell is computed in full and copied only where it overlaps the tile.
            const std::int32_t cellX = tile.x + c * kCellSize;
            const std::int32_t width = std::min(kCellSize, tile.right() - cellX);
            const std::int32_t height = std::min(kCellSize, tile.bottom() - cellY);
            for (std::int32_t i = 0; i < height; ++i)
                std::memcpy(destinationTile.at(cellX, cellY + i), out + i * 4, static_cast<std::size_t>(width));
        }
    }
}

void applyGrid(FilterRecord& record, const ApplyGrid& grid, std::int16_t& resultCode,
               void (*setBusyCursor)(bool on)) {
    const int threads = applyThreads();
    if (threads > 1) {
        if (setBusyCursor != nullptr) setBusyCursor(true);
        applyInParallel(record, grid, resultCode, threads);
    } else {
        ApplyRun run(record, grid, resultCode);
        if (setBusyCursor != nullptr) setBusyCursor(true);
        run.run();
    }
    if (setBusyCursor != nullptr) setBusyCursor(false);
    record.outRect = Rect16{0, 0, 0, 0};
    record.maskRect = Rect16{0, 0, 0, 0};
}

}  // namespace smudra
