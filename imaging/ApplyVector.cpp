// The apply's vector kernels, written once over Highway and compiled for the SSE4, AVX2 and
// AVX-512 targets. A cell's 16 pixels lie in 16 / N vectors of N lanes; batches of N
// neighbouring cells take one lane each. Every lane performs the scalar code's single-precision
// operations in the same order and its integer arithmetic exactly, so the bytes are the scalar
// loop's.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ApplyVector.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "VectorOps-inl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "imaging/ApplyKernels.h"
#include "imaging/ApplyVectorCommon.h"
#include "imaging/VectorTargets.h"

HWY_BEFORE_NAMESPACE();
namespace smudra::applying::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

#if !SMUDRA_VECTOR_TARGET

// The one-lane targets cannot express the byte shuffles; the apply keeps its plain loops.
bool vectorKernelsTarget() { return false; }
void pairRowsTarget(const SourceView&, std::uint16_t*) {}
bool tileCornersTarget(const ApplyGrid&, const Rect&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       const TileCorners&) {
    return false;
}
bool tileReachTarget(const TileCorners&, std::int32_t, std::int32_t, float (&)[4]) { return false; }
void warpCellsTarget(CellSource&, const Rect&, const TileCorners&, const Rect&, std::int32_t, std::int32_t,
                     std::uint8_t*, std::int32_t) {}

#else

using simd::HWY_NAMESPACE::truncate;

using D = hn::ScalableTag<std::int32_t>;
using DF = hn::RebindToFloat<D>;
using DU = hn::RebindToUnsigned<D>;
using D16 = hn::Repartition<std::int16_t, D>;
using D8 = hn::Repartition<std::uint8_t, D>;
using Ints = hn::Vec<D>;
using Floats = hn::Vec<DF>;
using Lanes = hn::Mask<D>;  // lane masks are kept on the integer lanes
constexpr int kLanes = static_cast<int>(hn::MaxLanes(D()));
constexpr int kParts = 16 / kLanes;
constexpr int kRowsPerPart = kLanes / 4;
static_assert(kLanes >= 4 && kLanes <= 16, "a part holds whole rows of a cell");

inline Ints splat(int value) { return hn::Set(D(), value); }
inline Floats splat(float value) { return hn::Set(DF(), value); }
inline Lanes noLanes() { return hn::FirstN(D(), 0); }
inline hn::Mask<DF> asFloat(Lanes m) { return hn::RebindMask(DF(), m); }
inline Lanes asInt(hn::Mask<DF> m) { return hn::RebindMask(D(), m); }

// Bit l of the result for lane l of `m`.
inline unsigned maskBits(Lanes m) {
    std::uint8_t bytes[8] = {};
    hn::StoreMaskBits(D(), m, bytes);
    return static_cast<unsigned>(bytes[0] | bytes[1] << 8);
}

// The lanes whose bit is set in the low kLanes bits of `bits`.
inline Lanes laneMask(unsigned bits) {
    const std::uint8_t bytes[8] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8)};
    return hn::LoadMaskBits(D(), bytes);
}

// a[2l]·b[2l] + a[2l + 1]·b[2l + 1] over the signed 16-bit halves of every 32-bit lane l. On the
// x86 targets Highway's widening multiply-accumulate is that one instruction, lanes in place.
static_assert(HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3,
              "the pairwise order of the multiply-add is that of the x86 targets");
inline Ints multiplyAddPairs(Ints a, Ints b) {
    const D16 d16;
    Ints unused = hn::Zero(D());
    return hn::ReorderWidenMulAccumulate(D(), hn::BitCast(d16, a), hn::BitCast(d16, b), hn::Zero(D()), unused);
}

// The bytes of each 128-bit block of `bytes` picked by `control` (0x80 gives zero).
inline Ints shuffleBytes(Ints bytes, Ints control) {
    const D8 d8;
    return hn::BitCast(D(), hn::TableLookupBytesOr0(hn::BitCast(d8, bytes), hn::BitCast(d8, control)));
}

// The source window as the vector samples see it. Checked samples clamp to the filter
// rectangle, as if the window held all of it; a lane whose clamped pixel or needed neighbour
// lies outside the window's valid rectangle is a miss, and the cell is sampled again after the
// window has been moved to hold everything the cell reads. Unchecked samples are for positions
// known to lie, with their neighbours, inside the valid rectangle.
struct WindowLanes {
    const std::int32_t* imageOrigin;  // the paired window, see WindowGeometry
    Ints rowBytes;
    Ints firstX, firstY, lastX, lastY;  // the filter rectangle
    Ints validX, validY;                // the window's valid rectangle, first column and row
    Ints spanX, spanY;  // last valid column (row) whose right (lower) neighbour is at hand, minus the first
    // Highway has no masked gather: checked lanes that must not read take the index of the
    // valid rectangle's first pixel, which is in the buffer, and their value is never used.
    Ints idle;
    // Byte shuffles of the four bytes (p, below, right, below-right) read for a lane into the
    // 16-bit halves (p, right) and (below, below-right), or (p, p) and (below, below) where
    // there is no right neighbour.
    Ints upperPair, upperSelf, lowerPair, lowerSelf;
    // For the samples inside the window: shuffles taking the integer part (bytes 1 and 2) of a
    // fixed-point value into the low or the high half of its lane, and the fraction into both;
    // the multipliers (2, 2 · row length) that turn (column, row) into a byte offset; shuffles
    // taking (p, below) and (right, below-right) into the halves.
    Ints integerLow, integerHigh, fractionTwice, rowStep, leftColumn, rightColumn;
    // Positions inside these bounds have their pixel and its neighbours in the valid rectangle.
    float insideLeft, insideTop, insideRight, insideBottom;
    bool byLoads;  // fetch with one load per lane rather than the gather instruction
};

// A byte shuffle control: the block repeated across the vector.
inline Ints byteControl(int b0, int b1, int b2, int b3) {
    const ShuffleBlock block = shuffleBlock(b0, b1, b2, b3);
    return hn::BitCast(D(), hn::LoadDup128(D8(), block.bytes));
}

WindowLanes windowLanes(const PairedWindow& window, const Rect& filter) {
    const SourceView& view = window.view;
    const WindowGeometry g = windowGeometry(view, window.pairs, filter);
    return WindowLanes{reinterpret_cast<const std::int32_t*>(g.imageOrigin),
                       splat(view.rowBytes),
                       splat(filter.x),
                       splat(filter.y),
                       splat(g.filterLastX),
                       splat(g.filterLastY),
                       splat(view.valid.x),
                       splat(view.valid.y),
                       splat(g.spanX),
                       splat(g.spanY),
                       splat(view.valid.y * view.rowBytes + view.valid.x),
                       byteControl(0, -1, 2, -1),
                       byteControl(0, -1, 0, -1),
                       byteControl(1, -1, 3, -1),
                       byteControl(1, -1, 1, -1),
                       byteControl(1, 2, -1, -1),
                       byteControl(-1, -1, 1, 2),
                       byteControl(0, -1, 0, -1),
                       splat(2 | (2 * view.rowBytes) << 16),
                       byteControl(0, -1, 1, -1),
                       byteControl(2, -1, 3, -1),
                       g.insideLeft,
                       g.insideTop,
                       g.insideRight,
                       g.insideBottom,
                       gatherByLoads()};
}

// Four bytes for each lane's byte offset into the paired window: the pixel, the one below, its
// right neighbour and the one below that. Offsets are below 2^31: coordinates are below 2^15
// and twice a row at most 32767 bytes (ApplyTileWarper's window).
inline Ints gatherQuads(const WindowLanes& w, Ints offset) {
#if HWY_TARGET == HWY_AVX2
    if (w.byLoads) return simd::HWY_NAMESPACE::loadEach(reinterpret_cast<const std::uint8_t*>(w.imageOrigin), offset);
#endif
    return hn::GatherOffset(D(), w.imageOrigin, offset);
}

// The bilinear sample of every active lane at positions given × 256: integer parts clamped,
// neighbours repeating the last column and row, fractions kept, rounded to nearest with halves
// upward. Inactive and missed lanes read the idle pixel and their values mean nothing; missed
// lanes are added to `miss`. Corners are clamped to ±2^20 and taps reach a few footprints past
// them, so the positions × 256 stay below 2^30 in magnitude and truncate in range.
inline Ints bilinearChecked(const WindowLanes& w, Floats x256, Floats y256, Lanes active, Lanes& miss) {
    const DU du;
    const Ints low = splat(255);
    const Ints sx = truncate(x256);
    const Ints sy = truncate(y256);
    const Ints ix = hn::Min(hn::Max(hn::ShiftRight<8>(sx), w.firstX), w.lastX);
    const Ints iy = hn::Min(hn::Max(hn::ShiftRight<8>(sy), w.firstY), w.lastY);
    // Unsigned: a column left of the valid rectangle wraps to a large number.
    const Lanes outside =
        hn::Or(hn::RebindMask(D(), hn::Gt(hn::BitCast(du, ix - w.validX), hn::BitCast(du, w.spanX))),
               hn::RebindMask(D(), hn::Gt(hn::BitCast(du, iy - w.validY), hn::BitCast(du, w.spanY))));
    miss = hn::Or(miss, hn::And(outside, active));
    const Lanes read = hn::AndNot(outside, active);
    const Lanes hasRight = hn::Lt(ix, w.lastX);
    const Ints upperSpread = hn::IfThenElse(hasRight, w.upperPair, w.upperSelf);
    const Ints lowerSpread =
        hn::IfThenElse(hn::Lt(iy, w.lastY), hn::IfThenElse(hasRight, w.lowerPair, w.lowerSelf), upperSpread);
    const Ints quad = gatherQuads(w, hn::ShiftLeft<1>(hn::IfThenElse(read, iy * w.rowBytes + ix, w.idle)));
    // Spread to 16-bit halves, one multiply-add gives p·(256 − fx) + right·fx, which is
    // p·256 + (right − p)·fx.
    const Ints fx = hn::And(sx, low);
    const Ints fy = hn::And(sy, low);
    const Ints weightsX = (hn::ShiftLeft<16>(fx) - fx) + splat(256);
    const Ints top = multiplyAddPairs(shuffleBytes(quad, upperSpread), weightsX);
    const Ints bottom = multiplyAddPairs(shuffleBytes(quad, lowerSpread), weightsX);
    const Ints rounded = hn::ShiftLeft<8>(top + splat(128));
    return hn::ShiftRight<16>((bottom - top) * fy + rounded);
}

// The bilinear sample of lanes known to lie, with their neighbours, inside the window, the
// same value by other means: the pixel and the one below are weighted first,
// left = p·(256 − fy) + below·fy and right likewise, and then left·(256 − fx) + right·fx, which
// is the same sum of the four products as the horizontal-first formula. Both steps are 16-bit
// multiply-adds; the second takes left and right less 32768, so they fit signed halves, and adds
// 32768 · 256 back. Every lane reads, so every lane's position must lie inside the window
// (callers move the lanes they do not need there).
inline Ints bilinearInside(const WindowLanes& w, Floats x256, Floats y256) {
    const D16 d16;
    // Positions are below 2^15, so the integer parts are bytes 1 and 2 of the fixed-point values.
    const Ints sx = truncate(x256);
    const Ints sy = truncate(y256);
    const Ints columnAndRow = hn::Or(shuffleBytes(sx, w.integerLow), shuffleBytes(sy, w.integerHigh));
    const Ints quad = gatherQuads(w, multiplyAddPairs(columnAndRow, w.rowStep));
    // (256 − f, f) in the 16-bit halves of each lane.
    const auto whole = hn::Set(d16, 256);
    const auto fractionX = hn::BitCast(d16, shuffleBytes(sx, w.fractionTwice));
    const auto fractionY = hn::BitCast(d16, shuffleBytes(sy, w.fractionTwice));
    const Ints weightsX = hn::BitCast(D(), hn::OddEven(fractionX, whole - fractionX));
    const Ints weightsY = hn::BitCast(D(), hn::OddEven(fractionY, whole - fractionY));
    const Ints left = multiplyAddPairs(shuffleBytes(quad, w.leftColumn), weightsY);
    const Ints right = multiplyAddPairs(shuffleBytes(quad, w.rightColumn), weightsY);
    // (left | right << 16) ^ 0x80008000: both less 32768 as signed halves (left < 2^16).
    const Ints halves = hn::Xor(hn::Or(left, hn::ShiftLeft<16>(right)), splat(static_cast<int>(0x80008000u)));
    return hn::ShiftRight<16>(multiplyAddPairs(halves, weightsX) + splat(32768 * 256 + 32768));
}

template <bool Checked>
inline Ints bilinearLanes(const WindowLanes& w, Floats x256, Floats y256, Lanes active, Lanes& miss) {
    if constexpr (Checked) return bilinearChecked(w, x256, y256, active, miss);
    return bilinearInside(w, x256, y256);
}

// Lattice coordinate (r, c) of a cell along one axis: the left edge p0 + r·(p2 − p0)/4, the
// right edge p1 + r·(p3 − p1)/4, then left + c·(right − left)·0.25. Dividing by 4 and
// multiplying by 0.25 round the same real number, so both spellings give the same float.
inline Floats lattice(Floats p0, Floats d02, Floats p1, Floats d13, Floats r, Floats c) {
    const Floats quarter = splat(0.25f);
    const Floats left = p0 + (r * d02) * quarter;
    const Floats right = p1 + (r * d13) * quarter;
    return left + (c * (right - left)) * quarter;
}

// A cell's corners as broadcast lanes, with the differences the lattice uses.
struct CornerLanes {
    Floats p0x, p0y, p1x, p1y, d02x, d02y, d13x, d13y;
};

inline CornerLanes cornerLanes(const Point (&p)[4]) {
    return CornerLanes{splat(p[0].x),          splat(p[0].y),          splat(p[1].x),          splat(p[1].y),
                       splat(p[2].x - p[0].x), splat(p[2].y - p[0].y), splat(p[3].x - p[1].x), splat(p[3].y - p[1].y)};
}

// Lane 4r + u of part h holds pixel (h · N / 4 + r, u) of the cell: its row and column.
inline Floats rowLanes(int part) {
    return hn::ConvertTo(DF(), splat(part * kRowsPerPart) + hn::ShiftRight<2>(hn::Iota(D(), 0)));
}
inline Floats columnLanes() { return hn::ConvertTo(DF(), hn::And(hn::Iota(D(), 0), splat(3))); }

// The footprints of one part of a cell's pixels.
struct PartLanes {
    Floats ax, ay, bx, by, cx, cy, dx, dy;
    Floats width, height;
    Lanes filtered;
};

inline PartLanes partLanes(const CornerLanes& k, int part) {
    const Floats rowOf = rowLanes(part), columnOf = columnLanes();
    const Floats one = splat(1.0f);
    const Floats rowBelow = rowOf + one, columnRight = columnOf + one;
    PartLanes cell;
    cell.ax = lattice(k.p0x, k.d02x, k.p1x, k.d13x, rowOf, columnOf);
    cell.ay = lattice(k.p0y, k.d02y, k.p1y, k.d13y, rowOf, columnOf);
    cell.bx = lattice(k.p0x, k.d02x, k.p1x, k.d13x, rowOf, columnRight);
    cell.by = lattice(k.p0y, k.d02y, k.p1y, k.d13y, rowOf, columnRight);
    cell.cx = lattice(k.p0x, k.d02x, k.p1x, k.d13x, rowBelow, columnOf);
    cell.cy = lattice(k.p0y, k.d02y, k.p1y, k.d13y, rowBelow, columnOf);
    cell.dx = lattice(k.p0x, k.d02x, k.p1x, k.d13x, rowBelow, columnRight);
    cell.dy = lattice(k.p0y, k.d02y, k.p1y, k.d13y, rowBelow, columnRight);
    cell.width = hn::Max(hn::Max(cell.ax, cell.bx), hn::Max(cell.cx, cell.dx)) -
                 hn::Min(hn::Min(cell.ax, cell.bx), hn::Min(cell.cx, cell.dx));
    cell.height = hn::Max(hn::Max(cell.ay, cell.by), hn::Max(cell.cy, cell.dy)) -
                  hn::Min(hn::Min(cell.ay, cell.by), hn::Min(cell.cy, cell.dy));
    const Floats limit = splat(kBilinearFootprint);
    cell.filtered = asInt(hn::Or(hn::Gt(cell.width, limit), hn::Gt(cell.height, limit)));
    return cell;
}

// Size class of each lane's footprint dimension: 0 below 2, 1 below 3, 2 above. A true lane is
// −1, so subtracting it counts it.
inline Ints classLanes(Floats size) {
    const D d;
    const Ints two = hn::VecFromMask(d, asInt(hn::Ge(size, splat(2.0f))));
    const Ints three = hn::VecFromMask(d, asInt(hn::Ge(size, splat(3.0f))));
    return (hn::Zero(d) - two) - three;
}

// Whether the taps of the lanes in `group` (offsets up to ±1.5 or ±1.75 footprints by size)
// all sample inside the window without clamps, over every part. The taps span the bilinear
// extension of each footprint, whose extremes lie at the four extreme offsets.
bool tapsInside(const WindowLanes& w, const PartLanes (&cell)[kParts], const Lanes (&group)[kParts]) {
    const DF df;
    const Floats three = splat(3.0f);
    Floats lowX = splat(3.0e38f), highX = splat(-3.0e38f);
    Floats lowY = lowX, highY = highX;
    for (int h = 0; h < kParts; ++h) {
        const PartLanes& part = cell[h];
        const auto in = asFloat(group[h]);
        const Floats extentX = hn::IfThenElse(hn::Lt(part.width, three), splat(1.5f), splat(1.75f));
        const Floats extentY = hn::IfThenElse(hn::Lt(part.height, three), splat(1.5f), splat(1.75f));
        for (const float signY : {-1.0f, 1.0f}) {
            const Floats n = extentY * splat(signY);
            const Floats leftX = part.ax + n * (part.cx - part.ax);
            const Floats leftY = part.ay + n * (part.cy - part.ay);
            const Floats rightX = part.bx + n * (part.dx - part.bx);
            const Floats rightY = part.by + n * (part.dy - part.by);
            for (const float signX : {-1.0f, 1.0f}) {
                const Floats m = extentX * splat(signX);
                const Floats x = leftX + m * (rightX - leftX);
                const Floats y = leftY + m * (rightY - leftY);
                lowX = hn::IfThenElse(in, hn::Min(lowX, x), lowX);
                highX = hn::IfThenElse(in, hn::Max(highX, x), highX);
                lowY = hn::IfThenElse(in, hn::Min(lowY, y), lowY);
                highY = hn::IfThenElse(in, hn::Max(highY, y), highY);
            }
        }
    }
    // Minima and maxima are exact, so the order of the reduction does not matter.
    const float minX = hn::GetLane(hn::MinOfLanes(df, lowX)), maxX = hn::GetLane(hn::MaxOfLanes(df, highX));
    const float minY = hn::GetLane(hn::MinOfLanes(df, lowY)), maxY = hn::GetLane(hn::MaxOfLanes(df, highY));
    const float magnitude = std::max(std::max(std::fabs(minX), std::fabs(maxX)), std::max(std::fabs(minY), std::fabs(maxY)));
    return insideWindow(w, minX, minY, maxX, maxY, roundingMargin(magnitude));
}

// The filtered samples of the lanes in `group` of one part, whose footprints share the size
// classes (horizontal, vertical). The weighted sums are taken in integers of 1/4096 and equal
// the float walk whenever neither a lane's positive nor its negative part reaches 2^24 units
// (no partial sum is rounded then); lanes where it might, which only 15 × 15 offsets over
// bright pixels can give, are added to `inexact`.
template <bool Checked>
Ints filteredLanes(const WindowLanes& w, const PartLanes& cell, Lanes group, int horizontalClass, int verticalClass,
                   Lanes& miss, Lanes& inexact) {
    const TapList& taps = tapList(horizontalClass, verticalClass);
    const Floats scale = splat(256.0f);
    const Floats acx = cell.cx - cell.ax, acy = cell.cy - cell.ay;
    const Floats bdx = cell.dx - cell.bx, bdy = cell.dy - cell.by;
    const bool mayRound = horizontalClass == 2 && verticalClass == 2;
    Ints sum = hn::Zero(D());
    Ints positive = hn::Zero(D());
    const std::int32_t* weight = taps.weight4096;
    for (int row = 0; row < taps.rows; ++row) {
        // The footprint's edges at this vertical offset, shared by the row's taps. Scaling by
        // 256 is exact and commutes with rounding, so (left + m·span)·256 is computed as
        // left·256 + m·(span·256).
        const Floats n = splat(taps.rowOffset[row]);
        const Floats leftX = cell.ax + n * acx;
        const Floats leftY = cell.ay + n * acy;
        const Floats spanX = ((cell.bx + n * bdx) - leftX) * scale;
        const Floats spanY = ((cell.by + n * bdy) - leftY) * scale;
        const Floats leftX256 = leftX * scale, leftY256 = leftY * scale;
        for (int column = 0; column < taps.columns; ++column, ++weight) {
            const Floats m = splat(taps.columnOffset[column]);
            const Floats x = leftX256 + m * spanX;
            const Floats y = leftY256 + m * spanY;
            // Values and weights fit 16 bits (|weight| ≤ 4096), so the multiply-add is exact.
            const Ints product = multiplyAddPairs(bilinearLanes<Checked>(w, x, y, group, miss), splat(*weight));
            sum = sum + product;
            if (mayRound) positive = positive + hn::Max(product, hn::Zero(D()));
        }
    }
    if (mayRound) {
        // x ≥ 2^24 as x > 2^24 − 1.
        const Ints belowExact = splat((1 << 24) - 1);
        inexact = hn::Or(inexact, hn::And(group, hn::Or(hn::Gt(positive, belowExact), hn::Gt(positive - sum, belowExact))));
    }
    Floats value = hn::ConvertTo(DF(), sum) * splat(1.0f / 4096.0f);
    value = hn::Max(value, hn::Zero(DF()));
    Floats result = value / splat(tapWeightTotal(horizontalClass, verticalClass));
    result = hn::Min(result, splat(255.0f));
    return truncate(result);  // 0 … 255
}

// The part's footprints with the lanes outside `group` moved to the window's first inside
// position, so that every lane's taps sample inside the window when the group's do.
inline PartLanes onlyGroup(const WindowLanes& w, const PartLanes& cell, Lanes group) {
    const auto keep = asFloat(group);
    const Floats left = splat(w.insideLeft), top = splat(w.insideTop);
    PartLanes moved = cell;
    for (Floats* x : {&moved.ax, &moved.bx, &moved.cx, &moved.dx}) *x = hn::IfThenElse(keep, *x, left);
    for (Floats* y : {&moved.ay, &moved.by, &moved.cy, &moved.dy}) *y = hn::IfThenElse(keep, *y, top);
    return moved;
}

// The 16 bytes of a cell from its parts. Every value is 0 … 255, so the saturating narrowing
// keeps it.
inline void storeBytes(const Ints (&values)[kParts], std::uint8_t out[16]) {
    const hn::Rebind<std::uint8_t, D> bytes;
    for (int h = 0; h < kParts; ++h) hn::StoreU(hn::DemoteTo(bytes, values[h]), bytes, out + kLanes * h);
}

// The 16 bytes of a cell, or false when a lane needs pixels the window does not hold.
bool sampleCellLanes(const WindowLanes& w, const SourceView& view, const Point (&corners)[4], std::uint8_t out[16]) {
    const D d;
    const CellBounds bounds = cellBounds(corners);
    const CornerLanes k = cornerLanes(corners);
    // Pixel positions are bilinear blends of the corners and lie in their box.
    const bool inside = insideWindow(w, bounds.minX, bounds.minY, bounds.maxX, bounds.maxY, bounds.margin);
    const Floats scale = splat(256.0f);
    const Lanes all = hn::FirstN(d, kLanes);
    Lanes miss = noLanes();
    Ints values[kParts];
    if (bounds.bilinearOnly) {
        const Floats columnOf = columnLanes();
        for (int h = 0; h < kParts; ++h) {
            const Floats rowOf = rowLanes(h);
            const Floats x = lattice(k.p0x, k.d02x, k.p1x, k.d13x, rowOf, columnOf) * scale;
            const Floats y = lattice(k.p0y, k.d02y, k.p1y, k.d13y, rowOf, columnOf) * scale;
            values[h] = inside ? bilinearLanes<false>(w, x, y, all, miss) : bilinearLanes<true>(w, x, y, all, miss);
        }
        if (!hn::AllFalse(d, miss)) return false;
        storeBytes(values, out);
        return true;
    }
    PartLanes cell[kParts];
    for (int h = 0; h < kParts; ++h) cell[h] = partLanes(k, h);
    unsigned filteredBits = 0;  // bit N·h + lane, the cell's pixels in order
    for (int h = 0; h < kParts; ++h) {
        const Lanes single = hn::Not(cell[h].filtered);
        const Floats ax = cell[h].ax * scale, ay = cell[h].ay * scale;
        // Every pixel's position lies in the corners' box, so inside holds for all lanes.
        values[h] = inside ? bilinearLanes<false>(w, ax, ay, single, miss) : bilinearLanes<true>(w, ax, ay, single, miss);
        filteredBits |= maskBits(cell[h].filtered) << (kLanes * h);
    }
    Lanes inexact[kParts];
    for (Lanes& lanes : inexact) lanes = noLanes();
    if (filteredBits != 0) {
        Ints classes[kParts];
        alignas(64) std::int32_t classOf[16];
        for (int h = 0; h < kParts; ++h) {
            classes[h] = classLanes(cell[h].width) * splat(3) + classLanes(cell[h].height);
            hn::Store(classes[h], d, classOf + kLanes * h);
        }
        unsigned left = filteredBits;
        while (left != 0) {
            const std::int32_t pair = classOf[__builtin_ctz(left)];
            Lanes group[kParts];
            unsigned groupBits = 0;
            for (int h = 0; h < kParts; ++h) {
                group[h] = hn::And(laneMask(left >> (kLanes * h)), hn::Eq(classes[h], splat(pair)));
                groupBits |= maskBits(group[h]) << (kLanes * h);
            }
            const bool tapsFit = tapsInside(w, cell, group);
            for (int h = 0; h < kParts; ++h) {
                if (hn::AllFalse(d, group[h])) continue;
                const Ints filtered =
                    tapsFit ? filteredLanes<false>(w, onlyGroup(w, cell[h], group[h]), group[h], pair / 3, pair % 3, miss,
                                                   inexact[h])
                            : filteredLanes<true>(w, cell[h], group[h], pair / 3, pair % 3, miss, inexact[h]);
                values[h] = hn::IfThenElse(group[h], filtered, values[h]);
            }
            left &= ~groupBits;
        }
    }
    if (!hn::AllFalse(d, miss)) return false;
    unsigned inexactBits = 0;
    for (int h = 0; h < kParts; ++h) inexactBits |= maskBits(inexact[h]) << (kLanes * h);
    if (inexactBits != 0) {
        // The float walk in its documented order decides these.
        const DF df;
        alignas(64) std::int32_t lanes[16];
        alignas(64) float v[10][16];
        for (int h = 0; h < kParts; ++h) {
            hn::Store(values[h], d, lanes + kLanes * h);
            const PartLanes& c = cell[h];
            const Floats each[10] = {c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy, c.width, c.height};
            for (int j = 0; j < 10; ++j) hn::Store(each[j], df, v[j] + kLanes * h);
        }
        for (unsigned bits = inexactBits; bits != 0; bits &= bits - 1) {
            const int j = __builtin_ctz(bits);
            lanes[j] = filteredSample<true>(view, Point{v[0][j], v[1][j]}, Point{v[2][j], v[3][j]},
                                            Point{v[4][j], v[5][j]}, Point{v[6][j], v[7][j]}, v[8][j], v[9][j]);
        }
        for (int h = 0; h < kParts; ++h) values[h] = hn::Load(d, lanes + kLanes * h);
    }
    storeBytes(values, out);
    return true;
}

// N neighbouring cells of a row, one lane each, taken together when none of their pixels can
// take the filtered sample and everything they read lies inside the window. Pixel (i, j) of
// every cell is computed at once; row i of the cells is then 4·N consecutive bytes of the tile.
struct CellBatch {
    // Top-left, top-right, bottom-left, bottom-right; the lanes of the other cells all hold the
    // window's first inside position, so every lane samples inside the window.
    Floats x0, y0, x1, y1, x2, y2, x3, y3;
    Lanes simple;  // bilinear only, and inside the window
};

// cellBounds' footprint bound along one axis, lane by lane.
inline Floats footprintBound(Floats top, Floats bottom, Floats left, Floats right) {
    const Floats across = hn::Max(hn::Abs(top), hn::Abs(bottom));
    const auto same = hn::Ge(top * bottom, hn::Zero(DF()));
    return splat(0.25f) * hn::Max(hn::Abs(left), hn::Abs(right)) + hn::IfThenElse(same, splat(0.25f), splat(0.5f)) * across;
}

inline CellBatch classifyCells(const WindowLanes& w, const float* x, const float* y, std::int32_t pitch, unsigned cells) {
    const DF df;
    CellBatch b;
    b.x0 = hn::LoadU(df, x), b.x1 = hn::LoadU(df, x + 1);
    b.x2 = hn::LoadU(df, x + pitch), b.x3 = hn::LoadU(df, x + pitch + 1);
    b.y0 = hn::LoadU(df, y), b.y1 = hn::LoadU(df, y + 1);
    b.y2 = hn::LoadU(df, y + pitch), b.y3 = hn::LoadU(df, y + pitch + 1);
    // The same tests as cellBounds, lane by lane.
    const Floats minX = hn::Min(hn::Min(b.x0, b.x1), hn::Min(b.x2, b.x3));
    const Floats maxX = hn::Max(hn::Max(b.x0, b.x1), hn::Max(b.x2, b.x3));
    const Floats minY = hn::Min(hn::Min(b.y0, b.y1), hn::Min(b.y2, b.y3));
    const Floats maxY = hn::Max(hn::Max(b.y0, b.y1), hn::Max(b.y2, b.y3));
    const Floats magnitude = hn::Max(hn::Max(hn::Abs(minX), hn::Abs(maxX)), hn::Max(hn::Abs(minY), hn::Abs(maxY)));
    const Floats margin = magnitude * splat(1.0f / 262144.0f) + splat(1.0f / 1024.0f);
    const Floats slack = magnitude * splat(1.0f / 131072.0f) + splat(1.0f / 256.0f);
    const Floats sizeX = footprintBound(b.x1 - b.x0, b.x3 - b.x2, b.x2 - b.x0, b.x3 - b.x1);
    const Floats sizeY = footprintBound(b.y2 - b.y0, b.y3 - b.y1, b.y1 - b.y0, b.y3 - b.y2);
    const Floats limit = splat(kBilinearFootprint) - slack;
    auto simple = hn::And(hn::Lt(sizeX, limit), hn::Lt(sizeY, limit));
    simple = hn::And(simple, hn::Ge(minX - margin, splat(w.insideLeft)));
    simple = hn::And(simple, hn::Ge(minY - margin, splat(w.insideTop)));
    simple = hn::And(simple, hn::Lt(maxX + margin, splat(w.insideRight)));
    simple = hn::And(simple, hn::Lt(maxY + margin, splat(w.insideBottom)));
    b.simple = hn::And(asInt(simple), laneMask(cells));
    const auto keep = asFloat(b.simple);
    const Floats left = splat(w.insideLeft), top = splat(w.insideTop);
    for (Floats* x : {&b.x0, &b.x1, &b.x2, &b.x3}) *x = hn::IfThenElse(keep, *x, left);
    for (Floats* y : {&b.y0, &b.y1, &b.y2, &b.y3}) *y = hn::IfThenElse(keep, *y, top);
    return b;
}

// The simple cells of a batch, written to the four tile rows starting at `to`.
inline void warpBatch(const WindowLanes& w, const CellBatch& b, std::uint8_t* to, std::int32_t rowBytes) {
    const Floats quarter = splat(0.25f), scale = splat(256.0f);
    const Floats d02x = b.x2 - b.x0, d02y = b.y2 - b.y0;
    const Floats d13x = b.x3 - b.x1, d13y = b.y3 - b.y1;
    Lanes miss = noLanes();
    for (int i = 0; i < 4; ++i) {
        // The left and right edges at row i, then the pixels along it: the lattice of the
        // single-cell code with the cells in the lanes.
        const Floats r = splat(static_cast<float>(i));
        const Floats leftX = b.x0 + (r * d02x) * quarter;
        const Floats leftY = b.y0 + (r * d02y) * quarter;
        const Floats spanX = (b.x1 + (r * d13x) * quarter) - leftX;
        const Floats spanY = (b.y1 + (r * d13y) * quarter) - leftY;
        Ints word = hn::Zero(D());
        for (int j = 0; j < 4; ++j) {
            const Floats c = splat(static_cast<float>(j));
            const Floats x = leftX + (c * spanX) * quarter;
            const Floats y = leftY + (c * spanY) * quarter;
            const Ints value = bilinearLanes<false>(w, x * scale, y * scale, b.simple, miss);
            word = hn::Or(word, hn::ShiftLeftSame(value, 8 * j));
        }
        hn::BlendedStore(word, b.simple, D(), reinterpret_cast<std::int32_t*>(to + static_cast<std::ptrdiff_t>(i) * rowBytes));
    }
}

// Bit c set when cell c (0 … N − 1) of the row starting at `flags` has a displaced corner. The
// flags are read N + 1 wide on two rows; the arrays hold that much.
inline unsigned displacedCells(const std::uint8_t* flags, std::int32_t pitch) {
    const hn::Rebind<std::uint8_t, D> d8;
    const auto displaced = hn::Or(hn::Or(hn::LoadU(d8, flags), hn::LoadU(d8, flags + 1)),
                                  hn::Or(hn::LoadU(d8, flags + pitch), hn::LoadU(d8, flags + pitch + 1)));
    std::uint8_t bytes[8] = {};
    hn::StoreMaskBits(d8, hn::Ne(displaced, hn::Zero(d8)), bytes);
    return static_cast<unsigned>(bytes[0] | bytes[1] << 8);
}

bool vectorKernelsTarget() { return true; }

void pairRowsTarget(const SourceView& window, std::uint16_t* pairs) {
    const Rect& valid = window.valid;
    if (valid.empty()) return;
    const hn::ScalableTag<std::uint16_t> d16;
    const hn::Rebind<std::uint8_t, decltype(d16)> d8;
    const std::int32_t step = static_cast<std::int32_t>(hn::MaxLanes(d16));
    const std::int32_t rowBytes = window.rowBytes;
    for (std::int32_t y = valid.y; y < valid.bottom(); ++y) {
        const std::ptrdiff_t first =
            static_cast<std::ptrdiff_t>(y - window.originY) * rowBytes + (valid.x - window.originX);
        const std::uint8_t* here = window.data + first;
        const std::uint8_t* below = here + rowBytes;  // the spare row under the last one
        std::uint16_t* to = pairs + first;
        std::int32_t x = 0;
        for (; x + step <= valid.width; x += step) {
            const auto upper = hn::PromoteTo(d16, hn::LoadU(d8, here + x));
            const auto lower = hn::PromoteTo(d16, hn::LoadU(d8, below + x));
            hn::StoreU(hn::Or(upper, hn::ShiftLeft<8>(lower)), d16, to + x);
        }
        // The rest one by one: nothing past the valid width is read or written.
        for (; x < valid.width; ++x) to[x] = static_cast<std::uint16_t>(here[x] | below[x] << 8);
    }
}

bool tileCornersTarget(const ApplyGrid& grid, const Rect& filter, std::int32_t firstColumn, std::int32_t firstRow,
                       std::int32_t columns, std::int32_t rows, const TileCorners& corners) {
    const float originX = static_cast<float>(filter.x);
    const float originY = static_cast<float>(filter.y);
    bool anyDisplaced = false;
    if (grid.magnified || grid.scaleFactor > 1) {
        for (std::int32_t r = 0; r <= rows; ++r) {
            const std::int32_t at = r * corners.pitch;
            cornerRow(grid, firstColumn, firstRow + r, columns + 1, originX, originY, corners.x + at, corners.y + at,
                      corners.displaced + at);
            for (std::int32_t c = 0; c <= columns; ++c) anyDisplaced = anyDisplaced || corners.displaced[at + c] != 0;
        }
        return anyDisplaced;
    }
    const D d;
    const DF df;
    // At scale 1 a corner is displaced when its node holds anything but ±0 (NaN included); the
    // corners beyond the grid repeat its edge nodes, which lie in the clamped range.
    const std::int32_t lastGridColumn = grid.gridWidth - 1, lastGridRow = grid.gridHeight - 1;
    {
        const std::int32_t c0 = std::clamp(firstColumn, 0, lastGridColumn);
        const std::int32_t c1 = std::clamp(firstColumn + columns, 0, lastGridColumn);
        const std::int32_t r0 = std::clamp(firstRow, 0, lastGridRow);
        const std::int32_t r1 = std::clamp(firstRow + rows, 0, lastGridRow);
        const std::int32_t length = 2 * (c1 - c0 + 1);
        Ints bits = hn::Zero(d);
        std::uint32_t restBits = 0;
        for (std::int32_t r = r0; r <= r1; ++r) {
            const float* node = grid.grid + 2 * (static_cast<std::ptrdiff_t>(r) * grid.gridWidth + c0);
            std::int32_t k = 0;
            for (; k + kLanes <= length; k += kLanes)
                bits = hn::Or(bits, hn::BitCast(d, hn::LoadU(df, node + k)));
            for (; k < length; ++k) {
                std::uint32_t word;
                std::memcpy(&word, node + k, 4);
                restBits |= word;
            }
        }
        if (hn::AllFalse(d, hn::Ne(hn::And(bits, splat(0x7fffffff)), hn::Zero(d))) && (restBits & 0x7fffffffu) == 0)
            return false;
    }
    const Floats limit = splat(1048576.0f), negativeLimit = splat(-1048576.0f);
    const Ints steps = hn::ShiftLeft<2>(hn::Iota(d, 0));
    for (std::int32_t r = 0; r <= rows; ++r) {
        const std::int32_t b = firstRow + r;
        const std::int32_t at = r * corners.pitch;
        const float* gridRow = grid.grid + 2 * static_cast<std::ptrdiff_t>(std::clamp(b, 0, lastGridRow)) * grid.gridWidth;
        const Floats rowY = splat(static_cast<float>(4 * b));
        for (std::int32_t k = 0; k <= columns; k += kLanes) {
            const std::int32_t a = firstColumn + k;
            const std::int32_t count = std::min(kLanes, columns + 1 - k);
            bool done = false;
            if (a >= 0 && a + kLanes <= grid.gridWidth) {
                Floats nodeX, nodeY;
                hn::LoadInterleaved2(df, gridRow + 2 * a, nodeX, nodeY);
                const Floats x = hn::ConvertTo(df, splat(4 * a) + steps) + nodeX;
                const Floats y = rowY + nodeY;
                // NaN takes cornerPosition's own path.
                if (hn::AllFalse(df, hn::Or(hn::IsNaN(x), hn::IsNaN(y)))) {
                    const Floats px = hn::Min(hn::Max(x, negativeLimit), limit);
                    const Floats py = hn::Min(hn::Max(y, negativeLimit), limit);
                    const auto part = hn::FirstN(df, static_cast<std::size_t>(count));
                    hn::BlendedStore(px + splat(originX), part, df, corners.x + at + k);
                    hn::BlendedStore(py + splat(originY), part, df, corners.y + at + k);
                    const Floats zero = hn::Zero(df);
                    // ±0 compare equal to zero; NaN nodes compare unequal.
                    const unsigned displaced =
                        maskBits(asInt(hn::Not(hn::And(hn::Eq(nodeX, zero), hn::Eq(nodeY, zero))))) & ((1u << count) - 1u);
                    for (std::int32_t j = 0; j < count; ++j)
                        corners.displaced[at + k + j] = static_cast<std::uint8_t>((displaced >> j) & 1u);
                    anyDisplaced = anyDisplaced || displaced != 0;
                    done = true;
                }
            }
            if (!done) {
                cornerRow(grid, a, b, count, originX, originY, corners.x + at + k, corners.y + at + k,
                          corners.displaced + at + k);
                for (std::int32_t j = 0; j < count; ++j) anyDisplaced = anyDisplaced || corners.displaced[at + k + j] != 0;
            }
        }
    }
    return anyDisplaced;
}

bool tileReachTarget(const TileCorners& corners, std::int32_t columns, std::int32_t rows, float (&box)[4]) {
    // tileReach lane by lane; minima and maxima are exact, so the box is the same.
    const DF df;
    const std::int32_t pitch = corners.pitch;
    const Floats half = splat(0.5f), two = splat(2.0f);
    Floats lowX = splat(3.0e38f), lowY = lowX, highX = splat(-3.0e38f), highY = highX;
    bool any = false;
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c0 = 0; c0 < columns; c0 += kLanes) {
            const std::int32_t at = r * pitch + c0;
            const unsigned cells =
                displacedCells(corners.displaced + at, pitch) & ((1u << std::min(kLanes, columns - c0)) - 1u);
            if (cells == 0) continue;
            any = true;
            const auto in = asFloat(laneMask(cells));
            const float* x = corners.x + at;
            const float* y = corners.y + at;
            const Floats x0 = hn::Min(hn::Min(hn::LoadU(df, x), hn::LoadU(df, x + 1)),
                                      hn::Min(hn::LoadU(df, x + pitch), hn::LoadU(df, x + pitch + 1)));
            const Floats x1 = hn::Max(hn::Max(hn::LoadU(df, x), hn::LoadU(df, x + 1)),
                                      hn::Max(hn::LoadU(df, x + pitch), hn::LoadU(df, x + pitch + 1)));
            const Floats y0 = hn::Min(hn::Min(hn::LoadU(df, y), hn::LoadU(df, y + 1)),
                                      hn::Min(hn::LoadU(df, y + pitch), hn::LoadU(df, y + pitch + 1)));
            const Floats y1 = hn::Max(hn::Max(hn::LoadU(df, y), hn::LoadU(df, y + 1)),
                                      hn::Max(hn::LoadU(df, y + pitch), hn::LoadU(df, y + pitch + 1)));
            const Floats grow = half * hn::Max(x1 - x0, y1 - y0) + two;
            lowX = hn::IfThenElse(in, hn::Min(lowX, x0 - grow), lowX);
            highX = hn::IfThenElse(in, hn::Max(highX, x1 + grow), highX);
            lowY = hn::IfThenElse(in, hn::Min(lowY, y0 - grow), lowY);
            highY = hn::IfThenElse(in, hn::Max(highY, y1 + grow), highY);
        }
    }
    if (!any) return false;
    box[0] = hn::GetLane(hn::MinOfLanes(df, lowX));
    box[1] = hn::GetLane(hn::MinOfLanes(df, lowY));
    box[2] = hn::GetLane(hn::MaxOfLanes(df, highX));
    box[3] = hn::GetLane(hn::MaxOfLanes(df, highY));
    return true;
}

void warpCellsTarget(CellSource& source, const Rect& filter, const TileCorners& corners, const Rect& tile,
                     std::int32_t columns, std::int32_t rows, std::uint8_t* destination, std::int32_t rowBytes) {
    constexpr std::int32_t kCellSize = 4;
    const std::int32_t pitch = corners.pitch;
    PairedWindow paired = source.pairedWindow();
    WindowLanes window = windowLanes(paired, filter);
    // Cells whose four columns (rows) all lie in the tile.
    const std::int32_t wholeColumns = tile.width / kCellSize;
    const std::int32_t wholeRows = tile.height / kCellSize;
    auto oneCell = [&](std::int32_t r, std::int32_t c) {
        const std::int32_t at = r * pitch + c;
        const Point cell[4] = {{corners.x[at], corners.y[at]},
                               {corners.x[at + 1], corners.y[at + 1]},
                               {corners.x[at + pitch], corners.y[at + pitch]},
                               {corners.x[at + pitch + 1], corners.y[at + pitch + 1]}};
        alignas(16) std::uint8_t out[16];
        if (!sampleCellLanes(window, paired.view, cell, out)) {
            // The window lacks pixels this cell reads: move it to hold everything the cell
            // reads, and sample again.
            source.holdCell(cell);
            paired = source.pairedWindow();
            window = windowLanes(paired, filter);
            if (!sampleCellLanes(window, paired.view, cell, out)) source.sampleHeldCell(out);
        }
        // The cell is computed in full and copied only where it overlaps the tile.
        const std::int32_t cellWidth = std::min(kCellSize, tile.width - c * kCellSize);
        const std::int32_t cellHeight = std::min(kCellSize, tile.height - r * kCellSize);
        std::uint8_t* to = destination + static_cast<std::ptrdiff_t>(r * kCellSize) * rowBytes + c * kCellSize;
        for (std::int32_t i = 0; i < cellHeight; ++i)
            for (std::int32_t j = 0; j < cellWidth; ++j) to[i * rowBytes + j] = out[i * 4 + j];
    };
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c0 = 0; c0 < columns; c0 += kLanes) {
            const std::int32_t at = r * pitch + c0;
            const std::int32_t count = std::min(kLanes, columns - c0);
            const unsigned todo = displacedCells(corners.displaced + at, pitch) & ((1u << count) - 1u);
            if (todo == 0) continue;
            const std::int32_t whole = r < wholeRows ? std::clamp(wholeColumns - c0, 0, kLanes) : 0;
            const CellBatch batch = classifyCells(window, corners.x + at, corners.y + at, pitch, todo & ((1u << whole) - 1u));
            const unsigned simple = maskBits(batch.simple);
            if (simple != 0)
                warpBatch(window, batch, destination + static_cast<std::ptrdiff_t>(r * kCellSize) * rowBytes + c0 * kCellSize,
                          rowBytes);
            for (unsigned rest = todo & ~simple; rest != 0; rest &= rest - 1) oneCell(r, c0 + __builtin_ctz(rest));
        }
    }
}

#endif

}  // namespace
}  // namespace smudra::applying::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace smudra::applying {

HWY_EXPORT(vectorKernelsTarget);
HWY_EXPORT(pairRowsTarget);
HWY_EXPORT(tileCornersTarget);
HWY_EXPORT(tileReachTarget);
HWY_EXPORT(warpCellsTarget);

bool vectorKernels() { return HWY_DYNAMIC_DISPATCH(vectorKernelsTarget)(); }

void pairRowsVector(const SourceView& window, std::uint16_t* pairs) {
    HWY_DYNAMIC_DISPATCH(pairRowsTarget)(window, pairs);
}

bool tileCornersVector(const ApplyGrid& grid, const Rect& filter, std::int32_t firstColumn, std::int32_t firstRow,
                       std::int32_t columns, std::int32_t rows, const TileCorners& corners) {
    return HWY_DYNAMIC_DISPATCH(tileCornersTarget)(grid, filter, firstColumn, firstRow, columns, rows, corners);
}

bool tileReachVector(const TileCorners& corners, std::int32_t columns, std::int32_t rows, float (&box)[4]) {
    return HWY_DYNAMIC_DISPATCH(tileReachTarget)(corners, columns, rows, box);
}

void warpCellsVector(CellSource& source, const Rect& filter, const TileCorners& corners, const Rect& tile,
                     std::int32_t columns, std::int32_t rows, std::uint8_t* destination, std::int32_t rowBytes) {
    HWY_DYNAMIC_DISPATCH(warpCellsTarget)(source, filter, corners, tile, columns, rows, destination, rowBytes);
}

}  // namespace smudra::applying
#endif
