// The apply's cell loop in 8-lane AVX2 code, for processors without AVX-512: the design of the
// 16-lane loop with a cell's 16 pixels as two halves of 8 lanes (rows 0–1 and 2–3) and batches
// of 8 neighbouring cells. Every lane performs the scalar code's single-precision operations in
// the same order and its integer arithmetic exactly, so the bytes are the scalar loop's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "imaging/ApplyRun.h"
#include "imaging/ApplyVectorCommon.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// GCC 12 warns inside its own intrinsics, which start some results from an undefined vector.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#define SMUDRA_HAVE_AVX2 1
// AVX2 only: no FMA, so every product is rounded before its sum, as in the scalar code.
#define SMUDRA_AVX2 __attribute__((target("avx2")))
#endif

namespace smudra {

#if defined(SMUDRA_HAVE_AVX2)
namespace {

// Masks are vectors here: all ones in a selected lane, zero elsewhere.

// The lanes whose bit is set in the low 8 bits of `bits`.
SMUDRA_AVX2 inline __m256i laneMask(unsigned bits) {
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), bit), bit);
}

// The first `count` lanes (0 … 8).
SMUDRA_AVX2 inline __m256i firstLanes(std::int32_t count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

SMUDRA_AVX2 inline unsigned maskBits(__m256i mask) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
}

SMUDRA_AVX2 inline unsigned maskBits(__m256 mask) { return static_cast<unsigned>(_mm256_movemask_ps(mask)); }

SMUDRA_AVX2 inline __m256i asMask(__m256 mask) { return _mm256_castps_si256(mask); }

// a > b as unsigned 32-bit numbers: both moved by 2^31 into the signed order.
SMUDRA_AVX2 inline __m256i greaterUnsigned(__m256i a, __m256i b) {
    const __m256i bias = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    return _mm256_cmpgt_epi32(_mm256_xor_si256(a, bias), _mm256_xor_si256(b, bias));
}

SMUDRA_AVX2 inline __m256 absolute(__m256 v) {
    return _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
}

// Reductions over the 8 lanes. Minima and maxima are exact, so the order does not matter.
SMUDRA_AVX2 inline float smallestLane(__m256 v) {
    __m128 m = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_min_ps(m, _mm_movehl_ps(m, m));
    m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

SMUDRA_AVX2 inline float largestLane(__m256 v) {
    __m128 m = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

// The source window as the vector samples see it; the 16-lane loop's description in 8 lanes.
// Checked samples clamp to the filter rectangle, as if the window held all of it; a lane whose
// clamped pixel or needed neighbour lies outside the window's valid rectangle is a miss and
// reads nothing, and the cell is sampled again after the window has been moved to hold
// everything the cell reads. Unchecked samples are for positions known to lie, with their
// neighbours, inside the valid rectangle.
struct WindowLanes {
    std::uintptr_t imageOrigin;  // the paired window, see WindowGeometry
    __m256i rowBytes;
    __m256i firstX, firstY, lastX, lastY;  // the filter rectangle
    __m256i validX, validY;                // the window's valid rectangle, first column and row
    __m256i spanX, spanY;  // last valid column (row) whose right (lower) neighbour is at hand, minus the first
    // Byte shuffles of the four bytes (p, below, right, below-right) read for a lane into the
    // 16-bit halves (p, right) and (below, below-right), or (p, p) and (below, below) where
    // there is no right neighbour.
    __m256i upperPair, upperSelf, lowerPair, lowerSelf;
    // For the samples inside the window: shuffles taking the integer part (bytes 1 and 2) of a
    // fixed-point value into the low or the high half of its lane, and the fraction into both;
    // the multipliers (1, row length) that turn (column, row) into an index; shuffles taking
    // (p, below) and (right, below-right) into the halves.
    __m256i integerLow, integerHigh, fractionTwice, rowStep, leftColumn, rightColumn;
    // Positions inside these bounds have their pixel and its neighbours in the valid rectangle.
    float insideLeft, insideTop, insideRight, insideBottom;
};

// A byte shuffle control: the block repeated across the register.
SMUDRA_AVX2 inline __m256i byteControl(int b0, int b1, int b2, int b3) {
    const ShuffleBlock block = shuffleBlock(b0, b1, b2, b3);
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(block.bytes)));
}

SMUDRA_AVX2 WindowLanes windowLanes(const SourceView& view, const std::uint16_t* pairs, const Rect& filter) {
    const WindowGeometry g = windowGeometry(view, pairs, filter);
    return WindowLanes{g.imageOrigin,
                       _mm256_set1_epi32(view.rowBytes),
                       _mm256_set1_epi32(filter.x),
                       _mm256_set1_epi32(filter.y),
                       _mm256_set1_epi32(g.filterLastX),
                       _mm256_set1_epi32(g.filterLastY),
                       _mm256_set1_epi32(view.valid.x),
                       _mm256_set1_epi32(view.valid.y),
                       _mm256_set1_epi32(g.spanX),
                       _mm256_set1_epi32(g.spanY),
                       byteControl(0, -1, 2, -1),
                       byteControl(0, -1, 0, -1),
                       byteControl(1, -1, 3, -1),
                       byteControl(1, -1, 1, -1),
                       byteControl(1, 2, -1, -1),
                       byteControl(-1, -1, 1, 2),
                       byteControl(0, -1, 0, -1),
                       _mm256_set1_epi32(1 | (view.rowBytes << 16)),
                       byteControl(0, -1, 1, -1),
                       byteControl(2, -1, 3, -1),
                       g.insideLeft,
                       g.insideTop,
                       g.insideRight,
                       g.insideBottom};
}

// The bilinear sample of every active lane at positions given × 256: integer parts (clamped when
// Checked), neighbours repeating the last column and row, fractions kept, rounded to nearest
// with halves upward. Inactive and missed lanes read nothing and give 0; missed lanes are added
// to `miss`.
SMUDRA_AVX2 inline __m256i bilinearChecked(const WindowLanes& w, __m256 x256, __m256 y256, __m256i active, __m256i& miss) {
    const __m256i low = _mm256_set1_epi32(255);
    const __m256i sx = _mm256_cvttps_epi32(x256);
    const __m256i sy = _mm256_cvttps_epi32(y256);
    const __m256i ix = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(sx, 8), w.firstX), w.lastX);
    const __m256i iy = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(sy, 8), w.firstY), w.lastY);
    const __m256i outside = _mm256_or_si256(greaterUnsigned(_mm256_sub_epi32(ix, w.validX), w.spanX),
                                            greaterUnsigned(_mm256_sub_epi32(iy, w.validY), w.spanY));
    miss = _mm256_or_si256(miss, _mm256_and_si256(outside, active));
    const __m256i read = _mm256_andnot_si256(outside, active);
    const __m256i hasRight = _mm256_cmpgt_epi32(w.lastX, ix);
    const __m256i upperSpread = _mm256_blendv_epi8(w.upperSelf, w.upperPair, hasRight);
    const __m256i lowerSpread = _mm256_blendv_epi8(upperSpread, _mm256_blendv_epi8(w.lowerSelf, w.lowerPair, hasRight),
                                                   _mm256_cmpgt_epi32(w.lastY, iy));
    // Coordinates are below 2^15 and rows at most 32767 long, so the index fits 32 bits.
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iy, w.rowBytes), ix);
    const int* base = reinterpret_cast<const int*>(w.imageOrigin);
    // Four bytes for each pixel: it, the one below, its right neighbour and the one below that.
    // Spread to 16-bit halves, one multiply-add gives p·(256 − fx) + right·fx, which is
    // p·256 + (right − p)·fx.
    const __m256i quad = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, at, read, 2);
    const __m256i fx = _mm256_and_si256(sx, low);
    const __m256i fy = _mm256_and_si256(sy, low);
    const __m256i weightsX = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fx, 16), fx), _mm256_set1_epi32(256));
    const __m256i top = _mm256_madd_epi16(_mm256_shuffle_epi8(quad, upperSpread), weightsX);
    const __m256i bottom = _mm256_madd_epi16(_mm256_shuffle_epi8(quad, lowerSpread), weightsX);
    const __m256i rounded = _mm256_slli_epi32(_mm256_add_epi32(top, _mm256_set1_epi32(128)), 8);
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(bottom, top), fy), rounded), 16);
}

// The bilinear sample of lanes known to lie, with their neighbours, inside the window, the
// same value by other means: the pixel and the one below are weighted first,
// left = p·(256 − fy) + below·fy and right likewise, and then left·(256 − fx) + right·fx, which
// is the same sum of the four products as the horizontal-first formula. Both steps are 16-bit
// multiply-adds; the second takes left and right less 32768, so they fit signed halves, and adds
// 32768 · 256 back.
SMUDRA_AVX2 inline __m256i bilinearInside(const WindowLanes& w, __m256 x256, __m256 y256, __m256i active) {
    // Positions are below 2^15, so the integer parts are bytes 1 and 2 of the fixed-point values.
    const __m256i sx = _mm256_cvttps_epi32(x256);
    const __m256i sy = _mm256_cvttps_epi32(y256);
    const __m256i columnAndRow = _mm256_or_si256(_mm256_shuffle_epi8(sx, w.integerLow), _mm256_shuffle_epi8(sy, w.integerHigh));
    const __m256i at = _mm256_madd_epi16(columnAndRow, w.rowStep);
    const __m256i quad =
        _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(w.imageOrigin), at, active, 2);
    // (256 − f, f) in the 16-bit halves of each lane: the low halves (blend bits 0, 2, 4, 6 of
    // each 128-bit block) take the difference.
    const __m256i fractionX = _mm256_shuffle_epi8(sx, w.fractionTwice);
    const __m256i fractionY = _mm256_shuffle_epi8(sy, w.fractionTwice);
    const __m256i whole = _mm256_set1_epi16(256);
    const __m256i weightsX = _mm256_blend_epi16(fractionX, _mm256_sub_epi16(whole, fractionX), 0x55);
    const __m256i weightsY = _mm256_blend_epi16(fractionY, _mm256_sub_epi16(whole, fractionY), 0x55);
    const __m256i left = _mm256_madd_epi16(_mm256_shuffle_epi8(quad, w.leftColumn), weightsY);
    const __m256i right = _mm256_madd_epi16(_mm256_shuffle_epi8(quad, w.rightColumn), weightsY);
    // (left | right << 16) ^ 0x80008000: both less 32768 as signed halves (left < 2^16).
    const __m256i halves = _mm256_xor_si256(_mm256_or_si256(left, _mm256_slli_epi32(right, 16)),
                                            _mm256_set1_epi32(static_cast<int>(0x80008000u)));
    const __m256i sum = _mm256_madd_epi16(halves, weightsX);
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768 * 256 + 32768)), 16);
}

template <bool Checked>
SMUDRA_AVX2 inline __m256i bilinearLanes(const WindowLanes& w, __m256 x256, __m256 y256, __m256i active, __m256i& miss) {
    if constexpr (Checked) return bilinearChecked(w, x256, y256, active, miss);
    return bilinearInside(w, x256, y256, active);
}

// Lattice coordinate (r, c) of a cell along one axis: the left edge p0 + r·(p2 − p0)/4, the
// right edge p1 + r·(p3 − p1)/4, then left + c·(right − left)·0.25. Dividing by 4 and
// multiplying by 0.25 round the same real number, so both spellings give the same float.
SMUDRA_AVX2 inline __m256 latticeLanes(__m256 p0, __m256 d02, __m256 p1, __m256 d13, __m256 r, __m256 c) {
    const __m256 quarter = _mm256_set1_ps(0.25f);
    const __m256 left = _mm256_add_ps(p0, _mm256_mul_ps(_mm256_mul_ps(r, d02), quarter));
    const __m256 right = _mm256_add_ps(p1, _mm256_mul_ps(_mm256_mul_ps(r, d13), quarter));
    return _mm256_add_ps(left, _mm256_mul_ps(_mm256_mul_ps(c, _mm256_sub_ps(right, left)), quarter));
}

// A cell's corners as broadcast lanes, with the differences the lattice uses.
struct CornerLanes {
    __m256 p0x, p0y, p1x, p1y, d02x, d02y, d13x, d13y;
};

SMUDRA_AVX2 inline CornerLanes cornerLanes(const Point (&p)[4]) {
    return CornerLanes{_mm256_set1_ps(p[0].x),          _mm256_set1_ps(p[0].y),          _mm256_set1_ps(p[1].x),
                       _mm256_set1_ps(p[1].y),          _mm256_set1_ps(p[2].x - p[0].x), _mm256_set1_ps(p[2].y - p[0].y),
                       _mm256_set1_ps(p[3].x - p[1].x), _mm256_set1_ps(p[3].y - p[1].y)};
}

// Half h of the cell holds rows 2h and 2h + 1: pixel (i, j) in lane 4(i − 2h) + j.
SMUDRA_AVX2 inline __m256 rowLanes(int half) {
    const auto top = static_cast<float>(2 * half), bottom = static_cast<float>(2 * half + 1);
    return _mm256_setr_ps(top, top, top, top, bottom, bottom, bottom, bottom);
}
SMUDRA_AVX2 inline __m256 columnLanes() { return _mm256_setr_ps(0, 1, 2, 3, 0, 1, 2, 3); }

// The footprints of one half of a cell's pixels.
struct HalfLanes {
    __m256 ax, ay, bx, by, cx, cy, dx, dy;
    __m256 width, height;
    __m256i filtered;
};

SMUDRA_AVX2 inline HalfLanes halfLanes(const CornerLanes& k, int half) {
    const __m256 rowOf = rowLanes(half), columnOf = columnLanes();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 rowBelow = _mm256_add_ps(rowOf, one), columnRight = _mm256_add_ps(columnOf, one);
    HalfLanes cell;
    cell.ax = latticeLanes(k.p0x, k.d02x, k.p1x, k.d13x, rowOf, columnOf);
    cell.ay = latticeLanes(k.p0y, k.d02y, k.p1y, k.d13y, rowOf, columnOf);
    cell.bx = latticeLanes(k.p0x, k.d02x, k.p1x, k.d13x, rowOf, columnRight);
    cell.by = latticeLanes(k.p0y, k.d02y, k.p1y, k.d13y, rowOf, columnRight);
    cell.cx = latticeLanes(k.p0x, k.d02x, k.p1x, k.d13x, rowBelow, columnOf);
    cell.cy = latticeLanes(k.p0y, k.d02y, k.p1y, k.d13y, rowBelow, columnOf);
    cell.dx = latticeLanes(k.p0x, k.d02x, k.p1x, k.d13x, rowBelow, columnRight);
    cell.dy = latticeLanes(k.p0y, k.d02y, k.p1y, k.d13y, rowBelow, columnRight);
    cell.width = _mm256_sub_ps(_mm256_max_ps(_mm256_max_ps(cell.ax, cell.bx), _mm256_max_ps(cell.cx, cell.dx)),
                               _mm256_min_ps(_mm256_min_ps(cell.ax, cell.bx), _mm256_min_ps(cell.cx, cell.dx)));
    cell.height = _mm256_sub_ps(_mm256_max_ps(_mm256_max_ps(cell.ay, cell.by), _mm256_max_ps(cell.cy, cell.dy)),
                                _mm256_min_ps(_mm256_min_ps(cell.ay, cell.by), _mm256_min_ps(cell.cy, cell.dy)));
    const __m256 limit = _mm256_set1_ps(kBilinearFootprint);
    cell.filtered = asMask(_mm256_or_ps(_mm256_cmp_ps(cell.width, limit, _CMP_GT_OQ), _mm256_cmp_ps(cell.height, limit, _CMP_GT_OQ)));
    return cell;
}

// Size class of each lane's footprint dimension: 0 below 2, 1 below 3, 2 above. A true
// comparison is −1, so subtracting it counts it.
SMUDRA_AVX2 inline __m256i classLanes(__m256 size) {
    const __m256i two = asMask(_mm256_cmp_ps(size, _mm256_set1_ps(2.0f), _CMP_GE_OQ));
    const __m256i three = asMask(_mm256_cmp_ps(size, _mm256_set1_ps(3.0f), _CMP_GE_OQ));
    return _mm256_sub_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), two), three);
}

// Whether the taps of the lanes in `group` (offsets up to ±1.5 or ±1.75 footprints by size)
// all sample inside the window without clamps, over both halves. The taps span the bilinear
// extension of each footprint, whose extremes lie at the four extreme offsets.
SMUDRA_AVX2 bool tapsInside(const WindowLanes& w, const HalfLanes (&cell)[2], const __m256i (&group)[2]) {
    const __m256 three = _mm256_set1_ps(3.0f);
    __m256 lowX = _mm256_set1_ps(3.0e38f), highX = _mm256_set1_ps(-3.0e38f);
    __m256 lowY = lowX, highY = highX;
    for (int h = 0; h < 2; ++h) {
        const HalfLanes& half = cell[h];
        const __m256 in = _mm256_castsi256_ps(group[h]);
        const __m256 extentX =
            _mm256_blendv_ps(_mm256_set1_ps(1.75f), _mm256_set1_ps(1.5f), _mm256_cmp_ps(half.width, three, _CMP_LT_OQ));
        const __m256 extentY =
            _mm256_blendv_ps(_mm256_set1_ps(1.75f), _mm256_set1_ps(1.5f), _mm256_cmp_ps(half.height, three, _CMP_LT_OQ));
        for (const float signY : {-1.0f, 1.0f}) {
            const __m256 n = _mm256_mul_ps(extentY, _mm256_set1_ps(signY));
            const __m256 leftX = _mm256_add_ps(half.ax, _mm256_mul_ps(n, _mm256_sub_ps(half.cx, half.ax)));
            const __m256 leftY = _mm256_add_ps(half.ay, _mm256_mul_ps(n, _mm256_sub_ps(half.cy, half.ay)));
            const __m256 rightX = _mm256_add_ps(half.bx, _mm256_mul_ps(n, _mm256_sub_ps(half.dx, half.bx)));
            const __m256 rightY = _mm256_add_ps(half.by, _mm256_mul_ps(n, _mm256_sub_ps(half.dy, half.by)));
            for (const float signX : {-1.0f, 1.0f}) {
                const __m256 m = _mm256_mul_ps(extentX, _mm256_set1_ps(signX));
                const __m256 x = _mm256_add_ps(leftX, _mm256_mul_ps(m, _mm256_sub_ps(rightX, leftX)));
                const __m256 y = _mm256_add_ps(leftY, _mm256_mul_ps(m, _mm256_sub_ps(rightY, leftY)));
                lowX = _mm256_blendv_ps(lowX, _mm256_min_ps(lowX, x), in);
                highX = _mm256_blendv_ps(highX, _mm256_max_ps(highX, x), in);
                lowY = _mm256_blendv_ps(lowY, _mm256_min_ps(lowY, y), in);
                highY = _mm256_blendv_ps(highY, _mm256_max_ps(highY, y), in);
            }
        }
    }
    const float minX = smallestLane(lowX), maxX = largestLane(highX);
    const float minY = smallestLane(lowY), maxY = largestLane(highY);
    const float magnitude = std::max(std::max(std::fabs(minX), std::fabs(maxX)), std::max(std::fabs(minY), std::fabs(maxY)));
    return insideWindow(w, minX, minY, maxX, maxY, roundingMargin(magnitude));
}

// The filtered samples of the lanes in `group` of one half, whose footprints share the size
// classes (horizontal, vertical). The weighted sums are taken in integers of 1/4096 and equal
// the float walk whenever neither a lane's positive nor its negative part reaches 2^24 units
// (no partial sum is rounded then); lanes where it might, which only 15 × 15 offsets over
// bright pixels can give, are added to `inexact`.
template <bool Checked>
SMUDRA_AVX2 __m256i filteredLanes(const WindowLanes& w, const HalfLanes& cell, __m256i group, int horizontalClass,
                                  int verticalClass, __m256i& miss, __m256i& inexact) {
    const TapList& taps = tapList(horizontalClass, verticalClass);
    const __m256 scale = _mm256_set1_ps(256.0f);
    const __m256 acx = _mm256_sub_ps(cell.cx, cell.ax), acy = _mm256_sub_ps(cell.cy, cell.ay);
    const __m256 bdx = _mm256_sub_ps(cell.dx, cell.bx), bdy = _mm256_sub_ps(cell.dy, cell.by);
    const bool mayRound = horizontalClass == 2 && verticalClass == 2;
    __m256i sum = _mm256_setzero_si256();
    __m256i positive = _mm256_setzero_si256();
    const std::int32_t* weight = taps.weight4096;
    for (int row = 0; row < taps.rows; ++row) {
        // The footprint's edges at this vertical offset, shared by the row's taps. Scaling by
        // 256 is exact and commutes with rounding, so (left + m·span)·256 is computed as
        // left·256 + m·(span·256).
        const __m256 n = _mm256_set1_ps(taps.rowOffset[row]);
        const __m256 leftX = _mm256_add_ps(cell.ax, _mm256_mul_ps(n, acx));
        const __m256 leftY = _mm256_add_ps(cell.ay, _mm256_mul_ps(n, acy));
        const __m256 spanX = _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(cell.bx, _mm256_mul_ps(n, bdx)), leftX), scale);
        const __m256 spanY = _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(cell.by, _mm256_mul_ps(n, bdy)), leftY), scale);
        const __m256 leftX256 = _mm256_mul_ps(leftX, scale), leftY256 = _mm256_mul_ps(leftY, scale);
        for (int column = 0; column < taps.columns; ++column, ++weight) {
            const __m256 m = _mm256_set1_ps(taps.columnOffset[column]);
            const __m256 x = _mm256_add_ps(leftX256, _mm256_mul_ps(m, spanX));
            const __m256 y = _mm256_add_ps(leftY256, _mm256_mul_ps(m, spanY));
            // Values and weights fit 16 bits (|weight| ≤ 4096), so the multiply-add is exact.
            const __m256i product =
                _mm256_madd_epi16(bilinearLanes<Checked>(w, x, y, group, miss), _mm256_set1_epi32(*weight));
            sum = _mm256_add_epi32(sum, product);
            if (mayRound) positive = _mm256_add_epi32(positive, _mm256_max_epi32(product, _mm256_setzero_si256()));
        }
    }
    if (mayRound) {
        // x ≥ 2^24 as x > 2^24 − 1: AVX2 compares only for greater.
        const __m256i belowExact = _mm256_set1_epi32((1 << 24) - 1);
        inexact = _mm256_or_si256(
            inexact, _mm256_and_si256(group, _mm256_or_si256(_mm256_cmpgt_epi32(positive, belowExact),
                                                             _mm256_cmpgt_epi32(_mm256_sub_epi32(positive, sum), belowExact))));
    }
    __m256 value = _mm256_mul_ps(_mm256_cvtepi32_ps(sum), _mm256_set1_ps(1.0f / 4096.0f));
    value = _mm256_max_ps(value, _mm256_setzero_ps());
    __m256 result = _mm256_div_ps(value, _mm256_set1_ps(tapWeightTotal(horizontalClass, verticalClass)));
    result = _mm256_min_ps(result, _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(result);
}

// The 16 bytes of a cell from its two halves; every value is 0 … 255, so the saturating packs
// keep it. The first pack interleaves the halves per 128-bit block; the permute restores the
// order.
SMUDRA_AVX2 inline void storeBytes(__m256i first, __m256i second, std::uint8_t out[16]) {
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(first, second), _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
}

// The 16 bytes of a cell, or false when a lane needs pixels the window does not hold.
SMUDRA_AVX2 bool sampleCellLanes(const WindowLanes& w, const SourceView& view, const Point (&corners)[4],
                                 std::uint8_t out[16]) {
    const CellBounds bounds = cellBounds(corners);
    const CornerLanes k = cornerLanes(corners);
    // Pixel positions are bilinear blends of the corners and lie in their box.
    const bool inside = insideWindow(w, bounds.minX, bounds.minY, bounds.maxX, bounds.maxY, bounds.margin);
    const __m256 scale = _mm256_set1_ps(256.0f);
    const __m256i all = _mm256_set1_epi32(-1);
    __m256i miss = _mm256_setzero_si256();
    __m256i values[2];
    if (bounds.bilinearOnly) {
        const __m256 columnOf = columnLanes();
        for (int h = 0; h < 2; ++h) {
            const __m256 rowOf = rowLanes(h);
            const __m256 x = _mm256_mul_ps(latticeLanes(k.p0x, k.d02x, k.p1x, k.d13x, rowOf, columnOf), scale);
            const __m256 y = _mm256_mul_ps(latticeLanes(k.p0y, k.d02y, k.p1y, k.d13y, rowOf, columnOf), scale);
            values[h] = inside ? bilinearLanes<false>(w, x, y, all, miss) : bilinearLanes<true>(w, x, y, all, miss);
        }
        if (!_mm256_testz_si256(miss, miss)) return false;
        storeBytes(values[0], values[1], out);
        return true;
    }
    const HalfLanes cell[2] = {halfLanes(k, 0), halfLanes(k, 1)};
    for (int h = 0; h < 2; ++h) {
        const __m256i single = _mm256_andnot_si256(cell[h].filtered, all);
        const __m256 ax = _mm256_mul_ps(cell[h].ax, scale), ay = _mm256_mul_ps(cell[h].ay, scale);
        values[h] = inside ? bilinearLanes<false>(w, ax, ay, single, miss) : bilinearLanes<true>(w, ax, ay, single, miss);
    }
    // Bit 8h + lane, as the 16-lane loop numbers the pixels.
    const unsigned filteredBits = maskBits(cell[0].filtered) | maskBits(cell[1].filtered) << 8;
    __m256i inexact[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    if (filteredBits != 0) {
        const __m256i classes[2] = {
            _mm256_add_epi32(_mm256_mullo_epi32(classLanes(cell[0].width), _mm256_set1_epi32(3)), classLanes(cell[0].height)),
            _mm256_add_epi32(_mm256_mullo_epi32(classLanes(cell[1].width), _mm256_set1_epi32(3)), classLanes(cell[1].height))};
        alignas(32) std::int32_t classOf[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(classOf), classes[0]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(classOf + 8), classes[1]);
        unsigned left = filteredBits;
        while (left != 0) {
            const std::int32_t pair = classOf[__builtin_ctz(left)];
            const __m256i same = _mm256_set1_epi32(pair);
            const __m256i group[2] = {_mm256_and_si256(laneMask(left), _mm256_cmpeq_epi32(classes[0], same)),
                                      _mm256_and_si256(laneMask(left >> 8), _mm256_cmpeq_epi32(classes[1], same))};
            const bool tapsFit = tapsInside(w, cell, group);
            for (int h = 0; h < 2; ++h) {
                if (_mm256_testz_si256(group[h], group[h])) continue;
                const __m256i filtered = tapsFit ? filteredLanes<false>(w, cell[h], group[h], pair / 3, pair % 3, miss, inexact[h])
                                                 : filteredLanes<true>(w, cell[h], group[h], pair / 3, pair % 3, miss, inexact[h]);
                values[h] = _mm256_blendv_epi8(values[h], filtered, group[h]);
            }
            left &= ~(maskBits(group[0]) | maskBits(group[1]) << 8);
        }
    }
    if (!_mm256_testz_si256(miss, miss)) return false;
    const unsigned inexactBits = maskBits(inexact[0]) | maskBits(inexact[1]) << 8;
    if (inexactBits != 0) {
        // The float walk in its documented order decides these.
        alignas(32) std::int32_t lanes[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), values[0]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 8), values[1]);
        alignas(32) float v[10][16];
        for (int h = 0; h < 2; ++h) {
            const HalfLanes& c = cell[h];
            const __m256 each[10] = {c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy, c.width, c.height};
            for (int j = 0; j < 10; ++j) _mm256_store_ps(v[j] + 8 * h, each[j]);
        }
        for (unsigned bits = inexactBits; bits != 0; bits &= bits - 1) {
            const int j = __builtin_ctz(bits);
            lanes[j] = filteredSample<true>(view, Point{v[0][j], v[1][j]}, Point{v[2][j], v[3][j]},
                                            Point{v[4][j], v[5][j]}, Point{v[6][j], v[7][j]}, v[8][j], v[9][j]);
        }
        values[0] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
        values[1] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes + 8));
    }
    storeBytes(values[0], values[1], out);
    return true;
}

// Eight neighbouring cells of a row, one lane each, taken together when none of their pixels
// can take the filtered sample and everything they read lies inside the window. Pixel (i, j)
// of every cell is computed at once; row i of the eight cells is then 32 consecutive bytes of
// the tile.
struct CellBatch {
    __m256 x0, y0, x1, y1, x2, y2, x3, y3;  // top-left, top-right, bottom-left, bottom-right
    __m256i simple;                          // bilinear only, and inside the window
};

// cellBounds' footprint bound along one axis, lane by lane.
SMUDRA_AVX2 inline __m256 footprintBound(__m256 top, __m256 bottom, __m256 left, __m256 right) {
    const __m256 across = _mm256_max_ps(absolute(top), absolute(bottom));
    const __m256 same = _mm256_cmp_ps(_mm256_mul_ps(top, bottom), _mm256_setzero_ps(), _CMP_GE_OQ);
    return _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.25f), _mm256_max_ps(absolute(left), absolute(right))),
                         _mm256_mul_ps(_mm256_blendv_ps(_mm256_set1_ps(0.5f), _mm256_set1_ps(0.25f), same), across));
}

SMUDRA_AVX2 inline CellBatch classifyCells(const WindowLanes& w, const float* x, const float* y, std::int32_t pitch,
                                           unsigned cells) {
    CellBatch b;
    b.x0 = _mm256_loadu_ps(x), b.x1 = _mm256_loadu_ps(x + 1);
    b.x2 = _mm256_loadu_ps(x + pitch), b.x3 = _mm256_loadu_ps(x + pitch + 1);
    b.y0 = _mm256_loadu_ps(y), b.y1 = _mm256_loadu_ps(y + 1);
    b.y2 = _mm256_loadu_ps(y + pitch), b.y3 = _mm256_loadu_ps(y + pitch + 1);
    // The same tests as cellBounds, lane by lane.
    const __m256 minX = _mm256_min_ps(_mm256_min_ps(b.x0, b.x1), _mm256_min_ps(b.x2, b.x3));
    const __m256 maxX = _mm256_max_ps(_mm256_max_ps(b.x0, b.x1), _mm256_max_ps(b.x2, b.x3));
    const __m256 minY = _mm256_min_ps(_mm256_min_ps(b.y0, b.y1), _mm256_min_ps(b.y2, b.y3));
    const __m256 maxY = _mm256_max_ps(_mm256_max_ps(b.y0, b.y1), _mm256_max_ps(b.y2, b.y3));
    const __m256 magnitude = _mm256_max_ps(_mm256_max_ps(absolute(minX), absolute(maxX)), _mm256_max_ps(absolute(minY), absolute(maxY)));
    const __m256 margin = _mm256_add_ps(_mm256_mul_ps(magnitude, _mm256_set1_ps(1.0f / 262144.0f)), _mm256_set1_ps(1.0f / 1024.0f));
    const __m256 slack = _mm256_add_ps(_mm256_mul_ps(magnitude, _mm256_set1_ps(1.0f / 131072.0f)), _mm256_set1_ps(1.0f / 256.0f));
    const __m256 sizeX = footprintBound(_mm256_sub_ps(b.x1, b.x0), _mm256_sub_ps(b.x3, b.x2), _mm256_sub_ps(b.x2, b.x0),
                                        _mm256_sub_ps(b.x3, b.x1));
    const __m256 sizeY = footprintBound(_mm256_sub_ps(b.y2, b.y0), _mm256_sub_ps(b.y3, b.y1), _mm256_sub_ps(b.y1, b.y0),
                                        _mm256_sub_ps(b.y3, b.y2));
    const __m256 limit = _mm256_sub_ps(_mm256_set1_ps(kBilinearFootprint), slack);
    __m256 simple = _mm256_and_ps(_mm256_cmp_ps(sizeX, limit, _CMP_LT_OQ), _mm256_cmp_ps(sizeY, limit, _CMP_LT_OQ));
    simple = _mm256_and_ps(simple, _mm256_cmp_ps(_mm256_sub_ps(minX, margin), _mm256_set1_ps(w.insideLeft), _CMP_GE_OQ));
    simple = _mm256_and_ps(simple, _mm256_cmp_ps(_mm256_sub_ps(minY, margin), _mm256_set1_ps(w.insideTop), _CMP_GE_OQ));
    simple = _mm256_and_ps(simple, _mm256_cmp_ps(_mm256_add_ps(maxX, margin), _mm256_set1_ps(w.insideRight), _CMP_LT_OQ));
    simple = _mm256_and_ps(simple, _mm256_cmp_ps(_mm256_add_ps(maxY, margin), _mm256_set1_ps(w.insideBottom), _CMP_LT_OQ));
    b.simple = _mm256_and_si256(asMask(simple), laneMask(cells));
    return b;
}

// The simple cells of a batch, written to the four tile rows starting at `to`.
SMUDRA_AVX2 inline void warpBatch(const WindowLanes& w, const CellBatch& b, std::uint8_t* to, std::int32_t rowBytes) {
    const __m256 quarter = _mm256_set1_ps(0.25f), scale = _mm256_set1_ps(256.0f);
    const __m256 d02x = _mm256_sub_ps(b.x2, b.x0), d02y = _mm256_sub_ps(b.y2, b.y0);
    const __m256 d13x = _mm256_sub_ps(b.x3, b.x1), d13y = _mm256_sub_ps(b.y3, b.y1);
    __m256i miss = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
        // The left and right edges at row i, then the pixels along it: the lattice of the
        // single-cell code with the cells in the lanes.
        const __m256 r = _mm256_set1_ps(static_cast<float>(i));
        const __m256 leftX = _mm256_add_ps(b.x0, _mm256_mul_ps(_mm256_mul_ps(r, d02x), quarter));
        const __m256 leftY = _mm256_add_ps(b.y0, _mm256_mul_ps(_mm256_mul_ps(r, d02y), quarter));
        const __m256 spanX = _mm256_sub_ps(_mm256_add_ps(b.x1, _mm256_mul_ps(_mm256_mul_ps(r, d13x), quarter)), leftX);
        const __m256 spanY = _mm256_sub_ps(_mm256_add_ps(b.y1, _mm256_mul_ps(_mm256_mul_ps(r, d13y), quarter)), leftY);
        __m256i word = _mm256_setzero_si256();
        for (int j = 0; j < 4; ++j) {
            const __m256 c = _mm256_set1_ps(static_cast<float>(j));
            const __m256 x = _mm256_add_ps(leftX, _mm256_mul_ps(_mm256_mul_ps(c, spanX), quarter));
            const __m256 y = _mm256_add_ps(leftY, _mm256_mul_ps(_mm256_mul_ps(c, spanY), quarter));
            const __m256i value = bilinearLanes<false>(w, _mm256_mul_ps(x, scale), _mm256_mul_ps(y, scale), b.simple, miss);
            word = _mm256_or_si256(word, _mm256_slli_epi32(value, 8 * j));
        }
        _mm256_maskstore_epi32(reinterpret_cast<int*>(to + static_cast<std::ptrdiff_t>(i) * rowBytes), b.simple, word);
    }
}

// Bit c set when cell c (0 … 7) of the row starting at `flags` has a displaced corner.
SMUDRA_AVX2 inline unsigned displacedCells(const std::uint8_t* flags, std::int32_t pitch) {
    auto eight = [](const std::uint8_t* at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)); };
    const __m128i displaced = _mm_or_si128(_mm_or_si128(eight(flags), eight(flags + 1)),
                                           _mm_or_si128(eight(flags + pitch), eight(flags + pitch + 1)));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(displaced, _mm_setzero_si128()))) & 0xFFu;
}

}  // namespace

SMUDRA_AVX2 void ApplyRun::warpCellsAvx2(const Rect& tile, std::int32_t columns, std::int32_t rows) {
    WindowLanes window = windowLanes(sourceWindow.view(), sourcePairs_, filterRect_);
    // Cells whose four columns (rows) all lie in the tile.
    const std::int32_t wholeColumns = tile.width / kCellSize;
    const std::int32_t wholeRows = tile.height / kCellSize;
    auto oneCell = [&](std::int32_t r, std::int32_t c) {
        const std::int32_t cellY = tile.y + r * kCellSize;
        const std::int32_t at = r * kCornerPitch + c;
        const Point corners[4] = {{cornerX_[at], cornerY_[at]},
                                  {cornerX_[at + 1], cornerY_[at + 1]},
                                  {cornerX_[at + kCornerPitch], cornerY_[at + kCornerPitch]},
                                  {cornerX_[at + kCornerPitch + 1], cornerY_[at + kCornerPitch + 1]}};
        alignas(16) std::uint8_t out[16];
        if (!sampleCellLanes(window, sourceWindow.view(), corners, out)) {
            // The window lacks pixels this cell reads: plan its exact reach, move the window to
            // hold it, and sample again.
            planCell(corners, plan_);
            ensureSource(intersect(plan_.reach, filterRect_));
            window = windowLanes(sourceWindow.view(), sourcePairs_, filterRect_);
            if (!sampleCellLanes(window, sourceWindow.view(), corners, out)) sampleCell(sourceWindow.view(), plan_, out);
        }
        // The cell is computed in full and copied only where it overlaps the tile.
        const std::int32_t cellX = tile.x + c * kCellSize;
        const std::int32_t cellWidth = std::min(kCellSize, tile.right() - cellX);
        const std::int32_t cellHeight = std::min(kCellSize, tile.bottom() - cellY);
        std::uint8_t* to = destinationTile.at(cellX, cellY);
        for (std::int32_t i = 0; i < cellHeight; ++i)
            for (std::int32_t j = 0; j < cellWidth; ++j) to[i * destinationTile.rowBytes + j] = out[i * 4 + j];
    };
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c0 = 0; c0 < columns; c0 += 8) {
            const std::int32_t at = r * kCornerPitch + c0;
            const std::int32_t count = std::min(8, columns - c0);
            const unsigned todo = displacedCells(cornerDisplaced_ + at, kCornerPitch) & ((1u << count) - 1u);
            if (todo == 0) continue;
            const std::int32_t whole = r < wholeRows ? std::clamp(wholeColumns - c0, 0, 8) : 0;
            const CellBatch batch = classifyCells(window, cornerX_ + at, cornerY_ + at, kCornerPitch, todo & ((1u << whole) - 1u));
            const unsigned simple = maskBits(batch.simple);
            if (simple != 0)
                warpBatch(window, batch, destinationTile.at(tile.x + c0 * kCellSize, tile.y + r * kCellSize),
                          destinationTile.rowBytes);
            for (unsigned rest = todo & ~simple; rest != 0; rest &= rest - 1) oneCell(r, c0 + __builtin_ctz(rest));
        }
    }
}

SMUDRA_AVX2 void ApplyRun::pairRowsAvx2() {
    const Rect& valid = sourceWindow.valid;
    if (valid.empty()) return;
    const std::int32_t rowBytes = sourceWindow.rowBytes;
    for (std::int32_t y = valid.y; y < valid.bottom(); ++y) {
        const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(y - sourceWindow.originY) * rowBytes + (valid.x - sourceWindow.originX);
        const std::uint8_t* here = sourceWindow.data + first;
        const std::uint8_t* below = here + rowBytes;  // the spare row under the last one
        std::uint16_t* to = sourcePairs_ + first;
        std::int32_t x = 0;
        for (; x + 16 <= valid.width; x += 16) {
            const __m256i upper = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(here + x)));
            const __m256i lower = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), _mm256_or_si256(upper, _mm256_slli_epi16(lower, 8)));
        }
        // The rest one by one: nothing past the valid width is read or written.
        for (; x < valid.width; ++x) to[x] = static_cast<std::uint16_t>(here[x] | below[x] << 8);
    }
}

SMUDRA_AVX2 bool ApplyRun::tileCornersAvx2(std::int32_t firstColumn, std::int32_t firstRow, std::int32_t columns,
                                           std::int32_t rows) {
    if (grid_.magnified || grid_.scaleFactor > 1) return tileCorners(firstColumn, firstRow, columns, rows);
    // At scale 1 a corner is displaced when its node holds anything but ±0 (NaN included); the
    // corners beyond the grid repeat its edge nodes, which lie in the clamped range.
    const std::int32_t lastGridColumn = grid_.gridWidth - 1, lastGridRow = grid_.gridHeight - 1;
    {
        const std::int32_t c0 = std::clamp(firstColumn, 0, lastGridColumn);
        const std::int32_t c1 = std::clamp(firstColumn + columns, 0, lastGridColumn);
        const std::int32_t r0 = std::clamp(firstRow, 0, lastGridRow);
        const std::int32_t r1 = std::clamp(firstRow + rows, 0, lastGridRow);
        const std::int32_t length = 2 * (c1 - c0 + 1);
        __m256i bits = _mm256_setzero_si256();
        for (std::int32_t r = r0; r <= r1; ++r) {
            const float* node = grid_.grid + 2 * (static_cast<std::ptrdiff_t>(r) * grid_.gridWidth + c0);
            for (std::int32_t k = 0; k < length; k += 8)
                bits = _mm256_or_si256(bits, _mm256_maskload_epi32(reinterpret_cast<const int*>(node + k),
                                                                   firstLanes(std::min(8, length - k))));
        }
        if (_mm256_testz_si256(bits, _mm256_set1_epi32(0x7fffffff))) return false;
    }
    const float originX = static_cast<float>(filterRect_.x);
    const float originY = static_cast<float>(filterRect_.y);
    const __m256 limit = _mm256_set1_ps(1048576.0f), negativeLimit = _mm256_set1_ps(-1048576.0f);
    const __m256i steps = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    bool anyDisplaced = false;
    for (std::int32_t r = 0; r <= rows; ++r) {
        const std::int32_t b = firstRow + r;
        const std::int32_t at = r * kCornerPitch;
        const float* gridRow = grid_.grid + 2 * static_cast<std::ptrdiff_t>(std::clamp(b, 0, lastGridRow)) * grid_.gridWidth;
        const __m256 rowY = _mm256_set1_ps(static_cast<float>(4 * b));
        for (std::int32_t k = 0; k <= columns; k += 8) {
            const std::int32_t a = firstColumn + k;
            const std::int32_t count = std::min(8, columns + 1 - k);
            bool done = false;
            if (a >= 0 && a + 8 <= grid_.gridWidth) {
                // Nodes a … a + 7 as (x, y) pairs; the shuffle takes the x (y) of each 128-bit
                // block's pairs as x0 x1 x4 x5 | x2 x3 x6 x7, the permute puts them in order.
                const __m256 first = _mm256_loadu_ps(gridRow + 2 * a), second = _mm256_loadu_ps(gridRow + 2 * a + 8);
                const __m256 nodeX = _mm256_castpd_ps(_mm256_permute4x64_pd(
                    _mm256_castps_pd(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0)));
                const __m256 nodeY = _mm256_castpd_ps(_mm256_permute4x64_pd(
                    _mm256_castps_pd(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0)));
                const __m256 x = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(4 * a), steps)), nodeX);
                const __m256 y = _mm256_add_ps(rowY, nodeY);
                // NaN takes cornerPosition's own path.
                if (maskBits(_mm256_cmp_ps(x, y, _CMP_UNORD_Q)) == 0) {
                    const __m256 px = _mm256_min_ps(_mm256_max_ps(x, negativeLimit), limit);
                    const __m256 py = _mm256_min_ps(_mm256_max_ps(y, negativeLimit), limit);
                    const __m256i part = firstLanes(count);
                    _mm256_maskstore_ps(cornerX_ + at + k, part, _mm256_add_ps(px, _mm256_set1_ps(originX)));
                    _mm256_maskstore_ps(cornerY_ + at + k, part, _mm256_add_ps(py, _mm256_set1_ps(originY)));
                    const unsigned displaced = maskBits(_mm256_or_ps(_mm256_cmp_ps(nodeX, _mm256_setzero_ps(), _CMP_NEQ_UQ),
                                                                     _mm256_cmp_ps(nodeY, _mm256_setzero_ps(), _CMP_NEQ_UQ))) &
                                               ((1u << count) - 1u);
                    for (std::int32_t j = 0; j < count; ++j)
                        cornerDisplaced_[at + k + j] = static_cast<std::uint8_t>((displaced >> j) & 1u);
                    anyDisplaced = anyDisplaced || displaced != 0;
                    done = true;
                }
            }
            if (!done) {
                cornerRow(grid_, a, b, count, originX, originY, cornerX_ + at + k, cornerY_ + at + k, cornerDisplaced_ + at + k);
                for (std::int32_t j = 0; j < count; ++j) anyDisplaced = anyDisplaced || cornerDisplaced_[at + k + j] != 0;
            }
        }
    }
    return anyDisplaced;
}

SMUDRA_AVX2 bool ApplyRun::tileReachAvx2(std::int32_t columns, std::int32_t rows, float (&box)[4]) const {
    // tileReach lane by lane; minima and maxima are exact, so the box is the same.
    const __m256 huge = _mm256_set1_ps(3.0e38f), half = _mm256_set1_ps(0.5f), two = _mm256_set1_ps(2.0f);
    __m256 lowX = huge, lowY = huge, highX = _mm256_set1_ps(-3.0e38f), highY = highX;
    bool any = false;
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c0 = 0; c0 < columns; c0 += 8) {
            const std::int32_t at = r * kCornerPitch + c0;
            const unsigned cells = displacedCells(cornerDisplaced_ + at, kCornerPitch) & ((1u << std::min(8, columns - c0)) - 1u);
            if (cells == 0) continue;
            any = true;
            const __m256 in = _mm256_castsi256_ps(laneMask(cells));
            const float* x = cornerX_ + at;
            const float* y = cornerY_ + at;
            const __m256 x0 = _mm256_min_ps(_mm256_min_ps(_mm256_loadu_ps(x), _mm256_loadu_ps(x + 1)),
                                            _mm256_min_ps(_mm256_loadu_ps(x + kCornerPitch), _mm256_loadu_ps(x + kCornerPitch + 1)));
            const __m256 x1 = _mm256_max_ps(_mm256_max_ps(_mm256_loadu_ps(x), _mm256_loadu_ps(x + 1)),
                                            _mm256_max_ps(_mm256_loadu_ps(x + kCornerPitch), _mm256_loadu_ps(x + kCornerPitch + 1)));
            const __m256 y0 = _mm256_min_ps(_mm256_min_ps(_mm256_loadu_ps(y), _mm256_loadu_ps(y + 1)),
                                            _mm256_min_ps(_mm256_loadu_ps(y + kCornerPitch), _mm256_loadu_ps(y + kCornerPitch + 1)));
            const __m256 y1 = _mm256_max_ps(_mm256_max_ps(_mm256_loadu_ps(y), _mm256_loadu_ps(y + 1)),
                                            _mm256_max_ps(_mm256_loadu_ps(y + kCornerPitch), _mm256_loadu_ps(y + kCornerPitch + 1)));
            const __m256 grow = _mm256_add_ps(_mm256_mul_ps(half, _mm256_max_ps(_mm256_sub_ps(x1, x0), _mm256_sub_ps(y1, y0))), two);
            lowX = _mm256_blendv_ps(lowX, _mm256_min_ps(lowX, _mm256_sub_ps(x0, grow)), in);
            highX = _mm256_blendv_ps(highX, _mm256_max_ps(highX, _mm256_add_ps(x1, grow)), in);
            lowY = _mm256_blendv_ps(lowY, _mm256_min_ps(lowY, _mm256_sub_ps(y0, grow)), in);
            highY = _mm256_blendv_ps(highY, _mm256_max_ps(highY, _mm256_add_ps(y1, grow)), in);
        }
    }
    if (!any) return false;
    box[0] = smallestLane(lowX);
    box[1] = smallestLane(lowY);
    box[2] = largestLane(highX);
    box[3] = largestLane(highY);
    return true;
}

#else

// Never chosen where the vector code is not built (simdLevel() is Scalar there); the plain
// loop keeps these correct all the same.
void ApplyRun::warpCellsAvx2(const Rect& tile, std::int32_t columns, std::int32_t rows) { warpCells(tile, columns, rows); }
void ApplyRun::pairRowsAvx2() {}
bool ApplyRun::tileCornersAvx2(std::int32_t firstColumn, std::int32_t firstRow, std::int32_t columns, std::int32_t rows) {
    return tileCorners(firstColumn, firstRow, columns, rows);
}
bool ApplyRun::tileReachAvx2(std::int32_t columns, std::int32_t rows, float (&box)[4]) const {
    return tileReach(columns, rows, box);
}

#endif

}  // namespace smudra
