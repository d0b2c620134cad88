// The apply's cell loop in 16-lane vector code, one lane per pixel of a 4 × 4 cell: the pixel
// footprints, the bilinear samples and the taps of the filtered samples. Every lane performs the
// scalar code's single-precision operations in the same order and its integer arithmetic
// exactly, so the bytes are the scalar loop's.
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
#define SMUDRA_HAVE_AVX512 1
#define SMUDRA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#endif

namespace smudra {

#if defined(SMUDRA_HAVE_AVX512)
namespace {

// The source window as the vector samples see it. Checked samples clamp to the filter
// rectangle, as if the window held all of it; a lane whose clamped pixel or needed neighbour
// lies outside the window's valid rectangle is a miss and reads nothing, and the cell is
// sampled again after the window has been moved to hold everything the cell reads. Unchecked
// samples are for positions known to lie, with their neighbours, inside the valid rectangle.
struct WindowLanes {
    std::uintptr_t imageOrigin;  // the paired window, see WindowGeometry
    __m512i rowBytes;
    __m512i firstX, firstY, lastX, lastY;  // the filter rectangle
    __m512i validX, validY;                // the window's valid rectangle, first column and row
    __m512i spanX, spanY;  // last valid column (row) whose right (lower) neighbour is at hand, minus the first
    // Byte shuffles of the four bytes (p, below, right, below-right) read for a lane into the
    // 16-bit halves (p, right) and (below, below-right), or (p, p) and (below, below) where
    // there is no right neighbour.
    __m512i upperPair, upperSelf, lowerPair, lowerSelf;
    // For the samples inside the window: shuffles taking the integer part (bytes 1 and 2) of a
    // fixed-point value into the low or the high half of its lane, and the fraction into both;
    // the multipliers (1, row length) that turn (column, row) into an index; shuffles taking
    // (p, below) and (right, below-right) into the halves.
    __m512i integerLow, integerHigh, fractionTwice, rowStep, leftColumn, rightColumn;
    // Positions inside these bounds have their pixel and its neighbours in the valid rectangle.
    float insideLeft, insideTop, insideRight, insideBottom;
};

// A byte shuffle control: the block repeated across the register.
SMUDRA_AVX512 inline __m512i byteControl(int b0, int b1, int b2, int b3) {
    const ShuffleBlock block = shuffleBlock(b0, b1, b2, b3);
    return _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(block.bytes)));
}

SMUDRA_AVX512 WindowLanes windowLanes(const SourceView& view, const std::uint16_t* pairs, const Rect& filter) {
    const WindowGeometry g = windowGeometry(view, pairs, filter);
    return WindowLanes{g.imageOrigin,
                       _mm512_set1_epi32(view.rowBytes),
                       _mm512_set1_epi32(filter.x),
                       _mm512_set1_epi32(filter.y),
                       _mm512_set1_epi32(g.filterLastX),
                       _mm512_set1_epi32(g.filterLastY),
                       _mm512_set1_epi32(view.valid.x),
                       _mm512_set1_epi32(view.valid.y),
                       _mm512_set1_epi32(g.spanX),
                       _mm512_set1_epi32(g.spanY),
                       byteControl(0, -1, 2, -1),
                       byteControl(0, -1, 0, -1),
                       byteControl(1, -1, 3, -1),
                       byteControl(1, -1, 1, -1),
                       byteControl(1, 2, -1, -1),
                       byteControl(-1, -1, 1, 2),
                       byteControl(0, -1, 0, -1),
                       _mm512_set1_epi32(1 | (view.rowBytes << 16)),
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
SMUDRA_AVX512 inline __m512i bilinearChecked(const WindowLanes& w, __m512 x256, __m512 y256, __mmask16 active,
                                           __mmask16& miss) {
    const __m512i low = _mm512_set1_epi32(255);
    const __m512i sx = _mm512_cvttps_epi32(x256);
    const __m512i sy = _mm512_cvttps_epi32(y256);
    const __m512i ix = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(sx, 8), w.firstX), w.lastX);
    const __m512i iy = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(sy, 8), w.firstY), w.lastY);
    const __mmask16 outside = _mm512_cmpgt_epu32_mask(_mm512_sub_epi32(ix, w.validX), w.spanX) |
                              _mm512_cmpgt_epu32_mask(_mm512_sub_epi32(iy, w.validY), w.spanY);
    miss = static_cast<__mmask16>(miss | (outside & active));
    const auto read = static_cast<__mmask16>(active & ~outside);
    const __mmask16 hasRight = _mm512_cmplt_epi32_mask(ix, w.lastX);
    const __m512i upperSpread = _mm512_mask_mov_epi32(w.upperSelf, hasRight, w.upperPair);
    const __m512i lowerSpread = _mm512_mask_mov_epi32(upperSpread, _mm512_cmplt_epi32_mask(iy, w.lastY),
                                                      _mm512_mask_mov_epi32(w.lowerSelf, hasRight, w.lowerPair));
    // Coordinates are below 2^15 and rows at most 32767 long, so the index fits 32 bits.
    const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(iy, w.rowBytes), ix);
    const void* base = reinterpret_cast<const void*>(w.imageOrigin);
    // Four bytes for each pixel: it, the one below, its right neighbour and the one below that.
    // Spread to 16-bit halves, one multiply-add gives p·(256 − fx) + right·fx, which is
    // p·256 + (right − p)·fx.
    const __m512i quad = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), read, at, base, 2);
    const __m512i fx = _mm512_and_si512(sx, low);
    const __m512i fy = _mm512_and_si512(sy, low);
    const __m512i weightsX = _mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(fx, 16), fx), _mm512_set1_epi32(256));
    const __m512i top = _mm512_madd_epi16(_mm512_shuffle_epi8(quad, upperSpread), weightsX);
    const __m512i bottom = _mm512_madd_epi16(_mm512_shuffle_epi8(quad, lowerSpread), weightsX);
    const __m512i rounded = _mm512_slli_epi32(_mm512_add_epi32(top, _mm512_set1_epi32(128)), 8);
    return _mm512_srai_epi32(_mm512_add_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(bottom, top), fy), rounded), 16);
}

// The bilinear sample of lanes known to lie, with their neighbours, inside the window, the
// same value by other means: the pixel and the one below are weighted first,
// left = p·(256 − fy) + below·fy and right likewise, and then left·(256 − fx) + right·fx, which
// is the same sum of the four products as the horizontal-first formula. Both steps are 16-bit
// multiply-adds; the second takes left and right less 32768, so they fit signed halves, and adds
// 32768 · 256 back.
SMUDRA_AVX512 inline __m512i bilinearInside(const WindowLanes& w, __m512 x256, __m512 y256, __mmask16 active) {
    // Positions are below 2^15, so the integer parts are bytes 1 and 2 of the fixed-point values.
    const __m512i sx = _mm512_cvttps_epi32(x256);
    const __m512i sy = _mm512_cvttps_epi32(y256);
    const __m512i columnAndRow = _mm512_or_si512(_mm512_shuffle_epi8(sx, w.integerLow), _mm512_shuffle_epi8(sy, w.integerHigh));
    const __m512i at = _mm512_madd_epi16(columnAndRow, w.rowStep);
    const __m512i quad =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), active, at, reinterpret_cast<const void*>(w.imageOrigin), 2);
    // (256 − f, f) in the 16-bit halves of each lane.
    const __mmask32 lowHalves = 0x55555555u;
    const __m512i fractionX = _mm512_shuffle_epi8(sx, w.fractionTwice);
    const __m512i fractionY = _mm512_shuffle_epi8(sy, w.fractionTwice);
    const __m512i whole = _mm512_set1_epi16(256);
    const __m512i weightsX = _mm512_mask_sub_epi16(fractionX, lowHalves, whole, fractionX);
    const __m512i weightsY = _mm512_mask_sub_epi16(fractionY, lowHalves, whole, fractionY);
    const __m512i left = _mm512_madd_epi16(_mm512_shuffle_epi8(quad, w.leftColumn), weightsY);
    const __m512i right = _mm512_madd_epi16(_mm512_shuffle_epi8(quad, w.rightColumn), weightsY);
    // (left | right << 16) ^ 0x80008000: both less 32768 as signed halves (left < 2^16).
    const __m512i halves = _mm512_ternarylogic_epi32(left, _mm512_slli_epi32(right, 16), _mm512_set1_epi32(static_cast<int>(0x80008000u)), 0x56);
    const __m512i sum = _mm512_madd_epi16(halves, weightsX);
    return _mm512_srai_epi32(_mm512_add_epi32(sum, _mm512_set1_epi32(32768 * 256 + 32768)), 16);
}

template <bool Checked>
SMUDRA_AVX512 inline __m512i bilinearLanes(const WindowLanes& w, __m512 x256, __m512 y256, __mmask16 active,
                                           __mmask16& miss) {
    if constexpr (Checked) return bilinearChecked(w, x256, y256, active, miss);
    return bilinearInside(w, x256, y256, active);
}

// Lattice coordinate (r, c) of a cell along one axis: the left edge p0 + r·(p2 − p0)/4, the
// right edge p1 + r·(p3 − p1)/4, then left + c·(right − left)·0.25. Dividing by 4 and
// multiplying by 0.25 round the same real number, so both spellings give the same float.
SMUDRA_AVX512 inline __m512 latticeLanes(__m512 p0, __m512 d02, __m512 p1, __m512 d13, __m512 r, __m512 c) {
    const __m512 quarter = _mm512_set1_ps(0.25f);
    const __m512 left = _mm512_add_ps(p0, _mm512_mul_ps(_mm512_mul_ps(r, d02), quarter));
    const __m512 right = _mm512_add_ps(p1, _mm512_mul_ps(_mm512_mul_ps(r, d13), quarter));
    return _mm512_add_ps(left, _mm512_mul_ps(_mm512_mul_ps(c, _mm512_sub_ps(right, left)), quarter));
}

// A cell's corners as broadcast lanes, with the differences the lattice uses.
struct CornerLanes {
    __m512 p0x, p0y, p1x, p1y, d02x, d02y, d13x, d13y;
};

SMUDRA_AVX512 inline CornerLanes cornerLanes(const Point (&p)[4]) {
    return CornerLanes{_mm512_set1_ps(p[0].x),          _mm512_set1_ps(p[0].y),          _mm512_set1_ps(p[1].x),
                       _mm512_set1_ps(p[1].y),          _mm512_set1_ps(p[2].x - p[0].x), _mm512_set1_ps(p[2].y - p[0].y),
                       _mm512_set1_ps(p[3].x - p[1].x), _mm512_set1_ps(p[3].y - p[1].y)};
}

// Pixel (i, j) of the cell in lane 4i + j.
SMUDRA_AVX512 inline __m512 rowLanes() { return _mm512_setr_ps(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3); }
SMUDRA_AVX512 inline __m512 columnLanes() { return _mm512_setr_ps(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3); }

// The footprints of a cell's 16 pixels.
struct CellLanes {
    __m512 ax, ay, bx, by, cx, cy, dx, dy;
    __m512 width, height;
    __mmask16 filtered;
};

SMUDRA_AVX512 inline CellLanes cellLanes(const CornerLanes& k) {
    const __m512 rowOf = rowLanes(), columnOf = columnLanes();
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 rowBelow = _mm512_add_ps(rowOf, one), columnRight = _mm512_add_ps(columnOf, one);
    CellLanes cell;
    cell.ax = latticeLanes(k.p0x, k.d02x, k.p1x, k.d13x, rowOf, columnOf);
    cell.ay = latticeLanes(k.p0y, k.d02y, k.p1y, k.d13y, rowOf, columnOf);
    cell.bx = latticeLanes(k.p0x, k.d02x, k.p1x, k.d13x, rowOf, columnRight);
    cell.by = latticeLanes(k.p0y, k.d02y, k.p1y, k.d13y, rowOf, columnRight);
    cell.cx = latticeLanes(k.p0x, k.d02x, k.p1x, k.d13x, rowBelow, columnOf);
    cell.cy = latticeLanes(k.p0y, k.d02y, k.p1y, k.d13y, rowBelow, columnOf);
    cell.dx = latticeLanes(k.p0x, k.d02x, k.p1x, k.d13x, rowBelow, columnRight);
    cell.dy = latticeLanes(k.p0y, k.d02y, k.p1y, k.d13y, rowBelow, columnRight);
    cell.width = _mm512_sub_ps(_mm512_max_ps(_mm512_max_ps(cell.ax, cell.bx), _mm512_max_ps(cell.cx, cell.dx)),
                               _mm512_min_ps(_mm512_min_ps(cell.ax, cell.bx), _mm512_min_ps(cell.cx, cell.dx)));
    cell.height = _mm512_sub_ps(_mm512_max_ps(_mm512_max_ps(cell.ay, cell.by), _mm512_max_ps(cell.cy, cell.dy)),
                                _mm512_min_ps(_mm512_min_ps(cell.ay, cell.by), _mm512_min_ps(cell.cy, cell.dy)));
    const __m512 limit = _mm512_set1_ps(kBilinearFootprint);
    cell.filtered = static_cast<__mmask16>(_mm512_cmp_ps_mask(cell.width, limit, _CMP_GT_OQ) |
                                           _mm512_cmp_ps_mask(cell.height, limit, _CMP_GT_OQ));
    return cell;
}

// Size class of each lane's footprint dimension: 0 below 2, 1 below 3, 2 above.
SMUDRA_AVX512 inline __m512i classLanes(__m512 size) {
    const __m512i one = _mm512_set1_epi32(1);
    __m512i c = _mm512_setzero_si512();
    c = _mm512_mask_add_epi32(c, _mm512_cmp_ps_mask(size, _mm512_set1_ps(2.0f), _CMP_GE_OQ), c, one);
    return _mm512_mask_add_epi32(c, _mm512_cmp_ps_mask(size, _mm512_set1_ps(3.0f), _CMP_GE_OQ), c, one);
}

// Whether the taps of the lanes in `group` (offsets up to ±1.5 or ±1.75 footprints by size)
// all sample inside the window without clamps. The taps span the bilinear extension of each
// footprint, whose extremes lie at the four extreme offsets.
SMUDRA_AVX512 bool tapsInside(const WindowLanes& w, const CellLanes& cell, __mmask16 group) {
    const __m512 three = _mm512_set1_ps(3.0f);
    const __m512 extentX = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(cell.width, three, _CMP_LT_OQ), _mm512_set1_ps(1.75f),
                                                _mm512_set1_ps(1.5f));
    const __m512 extentY = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(cell.height, three, _CMP_LT_OQ), _mm512_set1_ps(1.75f),
                                                _mm512_set1_ps(1.5f));
    __m512 lowX = _mm512_set1_ps(3.0e38f), highX = _mm512_set1_ps(-3.0e38f);
    __m512 lowY = lowX, highY = highX;
    for (const float signY : {-1.0f, 1.0f}) {
        const __m512 n = _mm512_mul_ps(extentY, _mm512_set1_ps(signY));
        const __m512 leftX = _mm512_add_ps(cell.ax, _mm512_mul_ps(n, _mm512_sub_ps(cell.cx, cell.ax)));
        const __m512 leftY = _mm512_add_ps(cell.ay, _mm512_mul_ps(n, _mm512_sub_ps(cell.cy, cell.ay)));
        const __m512 rightX = _mm512_add_ps(cell.bx, _mm512_mul_ps(n, _mm512_sub_ps(cell.dx, cell.bx)));
        const __m512 rightY = _mm512_add_ps(cell.by, _mm512_mul_ps(n, _mm512_sub_ps(cell.dy, cell.by)));
        for (const float signX : {-1.0f, 1.0f}) {
            const __m512 m = _mm512_mul_ps(extentX, _mm512_set1_ps(signX));
            const __m512 x = _mm512_add_ps(leftX, _mm512_mul_ps(m, _mm512_sub_ps(rightX, leftX)));
            const __m512 y = _mm512_add_ps(leftY, _mm512_mul_ps(m, _mm512_sub_ps(rightY, leftY)));
            lowX = _mm512_mask_min_ps(lowX, group, lowX, x);
            highX = _mm512_mask_max_ps(highX, group, highX, x);
            lowY = _mm512_mask_min_ps(lowY, group, lowY, y);
            highY = _mm512_mask_max_ps(highY, group, highY, y);
        }
    }
    const float minX = _mm512_reduce_min_ps(lowX), maxX = _mm512_reduce_max_ps(highX);
    const float minY = _mm512_reduce_min_ps(lowY), maxY = _mm512_reduce_max_ps(highY);
    const float magnitude = std::max(std::max(std::fabs(minX), std::fabs(maxX)), std::max(std::fabs(minY), std::fabs(maxY)));
    return insideWindow(w, minX, minY, maxX, maxY, roundingMargin(magnitude));
}

// The filtered samples of the lanes in `group`, whose footprints share the size classes
// (horizontal, vertical). The weighted sums are taken in integers of 1/4096 and equal the
// float walk whenever neither a lane's positive nor its negative part reaches 2^24 units (no
// partial sum is rounded then); lanes where it might, which only 15 × 15 offsets over bright
// pixels can give, are returned in `inexact`.
template <bool Checked>
SMUDRA_AVX512 __m512i filteredLanes(const WindowLanes& w, const CellLanes& cell, __mmask16 group, int horizontalClass,
                                    int verticalClass, __mmask16& miss, __mmask16& inexact) {
    const TapList& taps = tapList(horizontalClass, verticalClass);
    const __m512 scale = _mm512_set1_ps(256.0f);
    const __m512 acx = _mm512_sub_ps(cell.cx, cell.ax), acy = _mm512_sub_ps(cell.cy, cell.ay);
    const __m512 bdx = _mm512_sub_ps(cell.dx, cell.bx), bdy = _mm512_sub_ps(cell.dy, cell.by);
    const bool mayRound = horizontalClass == 2 && verticalClass == 2;
    __m512i sum = _mm512_setzero_si512();
    __m512i positive = _mm512_setzero_si512();
    const std::int32_t* weight = taps.weight4096;
    for (int row = 0; row < taps.rows; ++row) {
        // The footprint's edges at this vertical offset, shared by the row's taps. Scaling by
        // 256 is exact and commutes with rounding, so (left + m·span)·256 is computed as
        // left·256 + m·(span·256).
        const __m512 n = _mm512_set1_ps(taps.rowOffset[row]);
        const __m512 leftX = _mm512_add_ps(cell.ax, _mm512_mul_ps(n, acx));
        const __m512 leftY = _mm512_add_ps(cell.ay, _mm512_mul_ps(n, acy));
        const __m512 spanX = _mm512_mul_ps(_mm512_sub_ps(_mm512_add_ps(cell.bx, _mm512_mul_ps(n, bdx)), leftX), scale);
        const __m512 spanY = _mm512_mul_ps(_mm512_sub_ps(_mm512_add_ps(cell.by, _mm512_mul_ps(n, bdy)), leftY), scale);
        const __m512 leftX256 = _mm512_mul_ps(leftX, scale), leftY256 = _mm512_mul_ps(leftY, scale);
        for (int column = 0; column < taps.columns; ++column, ++weight) {
            const __m512 m = _mm512_set1_ps(taps.columnOffset[column]);
            const __m512 x = _mm512_add_ps(leftX256, _mm512_mul_ps(m, spanX));
            const __m512 y = _mm512_add_ps(leftY256, _mm512_mul_ps(m, spanY));
            // Values and weights fit 16 bits (|weight| ≤ 4096), so the multiply-add is exact.
            const __m512i product =
                _mm512_madd_epi16(bilinearLanes<Checked>(w, x, y, group, miss), _mm512_set1_epi32(*weight));
            sum = _mm512_add_epi32(sum, product);
            if (mayRound) positive = _mm512_add_epi32(positive, _mm512_max_epi32(product, _mm512_setzero_si512()));
        }
    }
    if (mayRound) {
        const __m512i exact = _mm512_set1_epi32(1 << 24);
        inexact = static_cast<__mmask16>(inexact | (group & (_mm512_cmpge_epi32_mask(positive, exact) |
                                                             _mm512_cmpge_epi32_mask(_mm512_sub_epi32(positive, sum), exact))));
    }
    __m512 value = _mm512_mul_ps(_mm512_cvtepi32_ps(sum), _mm512_set1_ps(1.0f / 4096.0f));
    value = _mm512_max_ps(value, _mm512_setzero_ps());
    __m512 result = _mm512_div_ps(value, _mm512_set1_ps(tapWeightTotal(horizontalClass, verticalClass)));
    result = _mm512_min_ps(result, _mm512_set1_ps(255.0f));
    return _mm512_cvttps_epi32(result);
}

SMUDRA_AVX512 inline void storeBytes(__m512i values, std::uint8_t out[16]) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(values));
}

// The 16 bytes of a cell, or false when a lane needs pixels the window does not hold.
SMUDRA_AVX512 bool sampleCellLanes(const WindowLanes& w, const SourceView& view, const Point (&corners)[4],
                                   std::uint8_t out[16]) {
    const CellBounds bounds = cellBounds(corners);
    const CornerLanes k = cornerLanes(corners);
    // Pixel positions are bilinear blends of the corners and lie in their box.
    const bool inside = insideWindow(w, bounds.minX, bounds.minY, bounds.maxX, bounds.maxY, bounds.margin);
    const __m512 scale = _mm512_set1_ps(256.0f);
    __mmask16 miss = 0;
    if (bounds.bilinearOnly) {
        const __m512 rowOf = rowLanes(), columnOf = columnLanes();
        const __m512 x = _mm512_mul_ps(latticeLanes(k.p0x, k.d02x, k.p1x, k.d13x, rowOf, columnOf), scale);
        const __m512 y = _mm512_mul_ps(latticeLanes(k.p0y, k.d02y, k.p1y, k.d13y, rowOf, columnOf), scale);
        const __m512i values = inside ? bilinearLanes<false>(w, x, y, 0xFFFF, miss) : bilinearLanes<true>(w, x, y, 0xFFFF, miss);
        if (miss != 0) return false;
        storeBytes(values, out);
        return true;
    }
    const CellLanes cell = cellLanes(k);
    const __mmask16 single = static_cast<__mmask16>(~cell.filtered);
    const __m512 ax = _mm512_mul_ps(cell.ax, scale), ay = _mm512_mul_ps(cell.ay, scale);
    __m512i values = inside ? bilinearLanes<false>(w, ax, ay, single, miss) : bilinearLanes<true>(w, ax, ay, single, miss);
    __mmask16 inexact = 0;
    if (cell.filtered != 0) {
        const __m512i classes =
            _mm512_add_epi32(_mm512_mullo_epi32(classLanes(cell.width), _mm512_set1_epi32(3)), classLanes(cell.height));
        alignas(64) std::int32_t classOf[16];
        _mm512_store_si512(classOf, classes);
        __mmask16 left = cell.filtered;
        while (left != 0) {
            const std::int32_t pair = classOf[__builtin_ctz(left)];
            const __mmask16 group = static_cast<__mmask16>(left & _mm512_cmpeq_epi32_mask(classes, _mm512_set1_epi32(pair)));
            const __m512i filtered = tapsInside(w, cell, group)
                                         ? filteredLanes<false>(w, cell, group, pair / 3, pair % 3, miss, inexact)
                                         : filteredLanes<true>(w, cell, group, pair / 3, pair % 3, miss, inexact);
            values = _mm512_mask_mov_epi32(values, group, filtered);
            left = static_cast<__mmask16>(left & ~group);
        }
    }
    if (miss != 0) return false;
    alignas(64) std::int32_t lanes[16];
    _mm512_store_si512(lanes, values);
    if (inexact != 0) {
        // The float walk in its documented order decides these.
        alignas(64) float v[10][16];
        const __m512 all[10] = {cell.ax, cell.ay, cell.bx, cell.by, cell.cx, cell.cy, cell.dx, cell.dy, cell.width, cell.height};
        for (int j = 0; j < 10; ++j) _mm512_store_ps(v[j], all[j]);
        for (unsigned bits = inexact; bits != 0; bits &= bits - 1) {
            const int j = __builtin_ctz(bits);
            lanes[j] = filteredSample<true>(view, Point{v[0][j], v[1][j]}, Point{v[2][j], v[3][j]},
                                            Point{v[4][j], v[5][j]}, Point{v[6][j], v[7][j]}, v[8][j], v[9][j]);
        }
    }
    storeBytes(_mm512_load_si512(lanes), out);
    return true;
}

}  // namespace

// Sixteen neighbouring cells of a row, one lane each, taken together when none of their pixels
// can take the filtered sample and everything they read lies inside the window. Pixel (i, j)
// of every cell is computed at once; row i of the sixteen cells is then 64 consecutive bytes of
// the tile.
struct CellBatch {
    __m512 x0, y0, x1, y1, x2, y2, x3, y3;  // top-left, top-right, bottom-left, bottom-right
    __mmask16 simple;                          // bilinear only, and inside the window
};

// cellBounds' footprint bound along one axis, lane by lane.
SMUDRA_AVX512 inline __m512 footprintBound(__m512 top, __m512 bottom, __m512 left, __m512 right) {
    const __m512 across = _mm512_max_ps(_mm512_abs_ps(top), _mm512_abs_ps(bottom));
    const __mmask16 same = _mm512_cmp_ps_mask(_mm512_mul_ps(top, bottom), _mm512_setzero_ps(), _CMP_GE_OQ);
    return _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(0.25f), _mm512_max_ps(_mm512_abs_ps(left), _mm512_abs_ps(right))),
                         _mm512_mul_ps(_mm512_mask_blend_ps(same, _mm512_set1_ps(0.5f), _mm512_set1_ps(0.25f)), across));
}

SMUDRA_AVX512 inline CellBatch classifyCells(const WindowLanes& w, const float* x, const float* y, std::int32_t pitch,
                                             __mmask16 cells) {
    CellBatch b;
    b.x0 = _mm512_loadu_ps(x), b.x1 = _mm512_loadu_ps(x + 1);
    b.x2 = _mm512_loadu_ps(x + pitch), b.x3 = _mm512_loadu_ps(x + pitch + 1);
    b.y0 = _mm512_loadu_ps(y), b.y1 = _mm512_loadu_ps(y + 1);
    b.y2 = _mm512_loadu_ps(y + pitch), b.y3 = _mm512_loadu_ps(y + pitch + 1);
    // The same tests as cellBounds, lane by lane.
    const __m512 minX = _mm512_min_ps(_mm512_min_ps(b.x0, b.x1), _mm512_min_ps(b.x2, b.x3));
    const __m512 maxX = _mm512_max_ps(_mm512_max_ps(b.x0, b.x1), _mm512_max_ps(b.x2, b.x3));
    const __m512 minY = _mm512_min_ps(_mm512_min_ps(b.y0, b.y1), _mm512_min_ps(b.y2, b.y3));
    const __m512 maxY = _mm512_max_ps(_mm512_max_ps(b.y0, b.y1), _mm512_max_ps(b.y2, b.y3));
    const __m512 magnitude = _mm512_max_ps(_mm512_max_ps(_mm512_abs_ps(minX), _mm512_abs_ps(maxX)),
                                           _mm512_max_ps(_mm512_abs_ps(minY), _mm512_abs_ps(maxY)));
    const __m512 margin = _mm512_add_ps(_mm512_mul_ps(magnitude, _mm512_set1_ps(1.0f / 262144.0f)), _mm512_set1_ps(1.0f / 1024.0f));
    const __m512 slack = _mm512_add_ps(_mm512_mul_ps(magnitude, _mm512_set1_ps(1.0f / 131072.0f)), _mm512_set1_ps(1.0f / 256.0f));
    const __m512 sizeX = footprintBound(_mm512_sub_ps(b.x1, b.x0), _mm512_sub_ps(b.x3, b.x2), _mm512_sub_ps(b.x2, b.x0),
                               _mm512_sub_ps(b.x3, b.x1));
    const __m512 sizeY = footprintBound(_mm512_sub_ps(b.y2, b.y0), _mm512_sub_ps(b.y3, b.y1), _mm512_sub_ps(b.y1, b.y0),
                               _mm512_sub_ps(b.y3, b.y2));
    const __m512 limit = _mm512_sub_ps(_mm512_set1_ps(kBilinearFootprint), slack);
    __mmask16 simple = static_cast<__mmask16>(cells & _mm512_cmp_ps_mask(sizeX, limit, _CMP_LT_OQ) &
                                              _mm512_cmp_ps_mask(sizeY, limit, _CMP_LT_OQ));
    simple &= _mm512_cmp_ps_mask(_mm512_sub_ps(minX, margin), _mm512_set1_ps(w.insideLeft), _CMP_GE_OQ);
    simple &= _mm512_cmp_ps_mask(_mm512_sub_ps(minY, margin), _mm512_set1_ps(w.insideTop), _CMP_GE_OQ);
    simple &= _mm512_cmp_ps_mask(_mm512_add_ps(maxX, margin), _mm512_set1_ps(w.insideRight), _CMP_LT_OQ);
    simple &= _mm512_cmp_ps_mask(_mm512_add_ps(maxY, margin), _mm512_set1_ps(w.insideBottom), _CMP_LT_OQ);
    b.simple = simple;
    return b;
}

// The simple cells of a batch, written to the four tile rows starting at `to`.
SMUDRA_AVX512 inline void warpBatch(const WindowLanes& w, const CellBatch& b, std::uint8_t* to, std::int32_t rowBytes) {
    const __m512 quarter = _mm512_set1_ps(0.25f), scale = _mm512_set1_ps(256.0f);
    const __m512 d02x = _mm512_sub_ps(b.x2, b.x0), d02y = _mm512_sub_ps(b.y2, b.y0);
    const __m512 d13x = _mm512_sub_ps(b.x3, b.x1), d13y = _mm512_sub_ps(b.y3, b.y1);
    __mmask16 miss = 0;
    for (int i = 0; i < 4; ++i) {
        // The left and right edges at row i, then the pixels along it: the lattice of the
        // single-cell code with the cells in the lanes.
        const __m512 r = _mm512_set1_ps(static_cast<float>(i));
        const __m512 leftX = _mm512_add_ps(b.x0, _mm512_mul_ps(_mm512_mul_ps(r, d02x), quarter));
        const __m512 leftY = _mm512_add_ps(b.y0, _mm512_mul_ps(_mm512_mul_ps(r, d02y), quarter));
        const __m512 spanX = _mm512_sub_ps(_mm512_add_ps(b.x1, _mm512_mul_ps(_mm512_mul_ps(r, d13x), quarter)), leftX);
        const __m512 spanY = _mm512_sub_ps(_mm512_add_ps(b.y1, _mm512_mul_ps(_mm512_mul_ps(r, d13y), quarter)), leftY);
        __m512i word = _mm512_setzero_si512();
        for (int j = 0; j < 4; ++j) {
            const __m512 c = _mm512_set1_ps(static_cast<float>(j));
            const __m512 x = _mm512_add_ps(leftX, _mm512_mul_ps(_mm512_mul_ps(c, spanX), quarter));
            const __m512 y = _mm512_add_ps(leftY, _mm512_mul_ps(_mm512_mul_ps(c, spanY), quarter));
            const __m512i value = bilinearLanes<false>(w, _mm512_mul_ps(x, scale), _mm512_mul_ps(y, scale), b.simple, miss);
            word = _mm512_or_si512(word, _mm512_slli_epi32(value, 8 * j));
        }
        _mm512_mask_storeu_epi32(to + static_cast<std::ptrdiff_t>(i) * rowBytes, b.simple, word);
    }
}

SMUDRA_AVX512 void ApplyRun::warpCellsAvx512(const Rect& tile, std::int32_t columns, std::int32_t rows) {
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
        for (std::int32_t c0 = 0; c0 < columns; c0 += 16) {
            const std::int32_t at = r * kCornerPitch + c0;
            const std::uint8_t* flags = cornerDisplaced_ + at;
            const __m128i displaced = _mm_or_si128(
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(flags)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + 1))),
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + kCornerPitch)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + kCornerPitch + 1))));
            const std::int32_t count = std::min(16, columns - c0);
            const auto inRow = static_cast<__mmask16>((1u << count) - 1u);
            const __mmask16 todo = static_cast<__mmask16>(_mm_test_epi8_mask(displaced, displaced) & inRow);
            if (todo == 0) continue;
            const std::int32_t whole = r < wholeRows ? std::clamp(wholeColumns - c0, 0, 16) : 0;
            const auto wholeCells = static_cast<__mmask16>((1u << whole) - 1u);
            CellBatch batch = classifyCells(window, cornerX_ + at, cornerY_ + at, kCornerPitch,
                                            static_cast<__mmask16>(todo & wholeCells));
            if (batch.simple != 0)
                warpBatch(window, batch, destinationTile.at(tile.x + c0 * kCellSize, tile.y + r * kCellSize),
                          destinationTile.rowBytes);
            for (unsigned rest = static_cast<unsigned>(todo & ~batch.simple); rest != 0; rest &= rest - 1)
                oneCell(r, c0 + __builtin_ctz(rest));
        }
    }
}

SMUDRA_AVX512 void ApplyRun::pairRowsAvx512() {
    const Rect& valid = sourceWindow.valid;
    if (valid.empty()) return;
    const std::int32_t rowBytes = sourceWindow.rowBytes;
    for (std::int32_t y = valid.y; y < valid.bottom(); ++y) {
        const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(y - sourceWindow.originY) * rowBytes + (valid.x - sourceWindow.originX);
        const std::uint8_t* here = sourceWindow.data + first;
        const std::uint8_t* below = here + rowBytes;  // the spare row under the last one
        std::uint16_t* to = sourcePairs_ + first;
        for (std::int32_t x = 0; x < valid.width; x += 32) {
            const auto part = static_cast<__mmask32>(valid.width - x >= 32 ? 0xFFFFFFFFu : (1u << (valid.width - x)) - 1u);
            const __m512i upper = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(part, here + x));
            const __m512i lower = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(part, below + x));
            _mm512_mask_storeu_epi16(to + x, part, _mm512_or_si512(upper, _mm512_slli_epi16(lower, 8)));
        }
    }
}

SMUDRA_AVX512 bool ApplyRun::tileCornersAvx512(std::int32_t firstColumn, std::int32_t firstRow, std::int32_t columns,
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
        __m512i bits = _mm512_setzero_si512();
        for (std::int32_t r = r0; r <= r1; ++r) {
            const float* node = grid_.grid + 2 * (static_cast<std::ptrdiff_t>(r) * grid_.gridWidth + c0);
            for (std::int32_t k = 0; k < length; k += 16) {
                const auto part = static_cast<__mmask16>(length - k >= 16 ? 0xFFFFu : (1u << (length - k)) - 1u);
                bits = _mm512_or_si512(bits, _mm512_maskz_loadu_epi32(part, node + k));
            }
        }
        if (_mm512_test_epi32_mask(bits, _mm512_set1_epi32(0x7fffffff)) == 0) return false;
    }
    const float originX = static_cast<float>(filterRect_.x);
    const float originY = static_cast<float>(filterRect_.y);
    const __m512 limit = _mm512_set1_ps(1048576.0f), negativeLimit = _mm512_set1_ps(-1048576.0f);
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds = _mm512_add_epi32(evens, _mm512_set1_epi32(1));
    const __m512i steps = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60);
    bool anyDisplaced = false;
    for (std::int32_t r = 0; r <= rows; ++r) {
        const std::int32_t b = firstRow + r;
        const std::int32_t at = r * kCornerPitch;
        const float* gridRow = grid_.grid + 2 * static_cast<std::ptrdiff_t>(std::clamp(b, 0, lastGridRow)) * grid_.gridWidth;
        const __m512 rowY = _mm512_set1_ps(static_cast<float>(4 * b));
        for (std::int32_t k = 0; k <= columns; k += 16) {
            const std::int32_t a = firstColumn + k;
            const std::int32_t count = std::min(16, columns + 1 - k);
            bool done = false;
            if (a >= 0 && a + 16 <= grid_.gridWidth) {
                const __m512 first = _mm512_loadu_ps(gridRow + 2 * a), second = _mm512_loadu_ps(gridRow + 2 * a + 16);
                const __m512 nodeX = _mm512_permutex2var_ps(first, evens, second);
                const __m512 nodeY = _mm512_permutex2var_ps(first, odds, second);
                const __m512 x = _mm512_add_ps(_mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(4 * a), steps)), nodeX);
                const __m512 y = _mm512_add_ps(rowY, nodeY);
                // NaN takes cornerPosition's own path.
                if (_mm512_cmp_ps_mask(x, y, _CMP_UNORD_Q) == 0) {
                    const __m512 px = _mm512_min_ps(_mm512_max_ps(x, negativeLimit), limit);
                    const __m512 py = _mm512_min_ps(_mm512_max_ps(y, negativeLimit), limit);
                    const auto part = static_cast<__mmask16>((1u << count) - 1u);
                    _mm512_mask_storeu_ps(cornerX_ + at + k, part, _mm512_add_ps(px, _mm512_set1_ps(originX)));
                    _mm512_mask_storeu_ps(cornerY_ + at + k, part, _mm512_add_ps(py, _mm512_set1_ps(originY)));
                    const __mmask16 displaced = static_cast<__mmask16>(
                        (_mm512_cmp_ps_mask(nodeX, _mm512_setzero_ps(), _CMP_NEQ_UQ) |
                         _mm512_cmp_ps_mask(nodeY, _mm512_setzero_ps(), _CMP_NEQ_UQ)) & part);
                    _mm_mask_storeu_epi8(cornerDisplaced_ + at + k, part, _mm_maskz_mov_epi8(displaced, _mm_set1_epi8(1)));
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

SMUDRA_AVX512 bool ApplyRun::tileReachAvx512(std::int32_t columns, std::int32_t rows, float (&box)[4]) const {
    // tileReach lane by lane; minima and maxima are exact, so the box is the same.
    const __m512 huge = _mm512_set1_ps(3.0e38f), half = _mm512_set1_ps(0.5f), two = _mm512_set1_ps(2.0f);
    __m512 lowX = huge, lowY = huge, highX = _mm512_set1_ps(-3.0e38f), highY = highX;
    bool any = false;
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c0 = 0; c0 < columns; c0 += 16) {
            const std::int32_t at = r * kCornerPitch + c0;
            const std::uint8_t* flags = cornerDisplaced_ + at;
            const __m128i displaced = _mm_or_si128(
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(flags)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + 1))),
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + kCornerPitch)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + kCornerPitch + 1))));
            const auto inRow = static_cast<__mmask16>((1u << std::min(16, columns - c0)) - 1u);
            const __mmask16 cells = static_cast<__mmask16>(_mm_test_epi8_mask(displaced, displaced) & inRow);
            if (cells == 0) continue;
            any = true;
            const float* x = cornerX_ + at;
            const float* y = cornerY_ + at;
            const __m512 x0 = _mm512_min_ps(_mm512_min_ps(_mm512_loadu_ps(x), _mm512_loadu_ps(x + 1)),
                                            _mm512_min_ps(_mm512_loadu_ps(x + kCornerPitch), _mm512_loadu_ps(x + kCornerPitch + 1)));
            const __m512 x1 = _mm512_max_ps(_mm512_max_ps(_mm512_loadu_ps(x), _mm512_loadu_ps(x + 1)),
                                            _mm512_max_ps(_mm512_loadu_ps(x + kCornerPitch), _mm512_loadu_ps(x + kCornerPitch + 1)));
            const __m512 y0 = _mm512_min_ps(_mm512_min_ps(_mm512_loadu_ps(y), _mm512_loadu_ps(y + 1)),
                                            _mm512_min_ps(_mm512_loadu_ps(y + kCornerPitch), _mm512_loadu_ps(y + kCornerPitch + 1)));
            const __m512 y1 = _mm512_max_ps(_mm512_max_ps(_mm512_loadu_ps(y), _mm512_loadu_ps(y + 1)),
                                            _mm512_max_ps(_mm512_loadu_ps(y + kCornerPitch), _mm512_loadu_ps(y + kCornerPitch + 1)));
            const __m512 grow = _mm512_add_ps(_mm512_mul_ps(half, _mm512_max_ps(_mm512_sub_ps(x1, x0), _mm512_sub_ps(y1, y0))), two);
            lowX = _mm512_mask_min_ps(lowX, cells, lowX, _mm512_sub_ps(x0, grow));
            highX = _mm512_mask_max_ps(highX, cells, highX, _mm512_add_ps(x1, grow));
            lowY = _mm512_mask_min_ps(lowY, cells, lowY, _mm512_sub_ps(y0, grow));
            highY = _mm512_mask_max_ps(highY, cells, highY, _mm512_add_ps(y1, grow));
        }
    }
    if (!any) return false;
    box[0] = _mm512_reduce_min_ps(lowX);
    box[1] = _mm512_reduce_min_ps(lowY);
    box[2] = _mm512_reduce_max_ps(highX);
    box[3] = _mm512_reduce_max_ps(highY);
    return true;
}

#else

// Never chosen where the vector code is not built (simdLevel() is Scalar there); the plain
// loop keeps these correct all the same.
void ApplyRun::warpCellsAvx512(const Rect& tile, std::int32_t columns, std::int32_t rows) { warpCells(tile, columns, rows); }
void ApplyRun::pairRowsAvx512() {}
bool ApplyRun::tileCornersAvx512(std::int32_t firstColumn, std::int32_t firstRow, std::int32_t columns, std::int32_t rows) {
    return tileCorners(firstColumn, firstRow, columns, rows);
}
bool ApplyRun::tileReachAvx512(std::int32_t columns, std::int32_t rows, float (&box)[4]) const {
    return tileReach(columns, rows, box);
}

#endif

}  // namespace smudra
