// The apply's cell loop in 16-lane vector code, one lane per pixel of a 4 × 4 cell: the pixel
// footprints, the bilinear samples and the taps of the filtered samples. Every lane performs the
// scalar code's single-precision operations in the same order and its integer arithmetic
// exactly, so the bytes are the scalar loop's.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "imaging/ApplyRun.h"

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

// The source window as the vector samples see it. Samples clamp to the filter rectangle, as
// if the window held all of it; a lane whose clamped pixel or needed neighbour lies outside the
// window's valid rectangle is a miss and reads nothing, and the cell is sampled again after
// the window has been moved to hold everything the cell reads.
struct WindowLanes {
    const std::uint8_t* data;
    __m512i originX, originY, rowBytes;
    int rowShift;  // log2 of the row length when it is a power of two, else −1
    __m512i firstX, firstY, lastX, lastY;  // the filter rectangle
    __m512i validX, validY;                // the window's valid rectangle, first column and row
    __m512i spanX, spanY;  // last valid column (row) whose right (lower) neighbour is at hand, minus the first
};

SMUDRA_AVX512 WindowLanes windowLanes(const SourceView& view, const Rect& filter) {
    const std::int32_t validLastX = view.valid.x + view.valid.width - 1;
    const std::int32_t validLastY = view.valid.y + view.valid.height - 1;
    const std::int32_t filterLastX = filter.x + filter.width - 1;
    const std::int32_t filterLastY = filter.y + filter.height - 1;
    // Below the filter rectangle's last column the right neighbour is read too, so it must be
    // inside the window; at the last column it is the column itself.
    const std::int32_t usableX = validLastX == filterLastX ? validLastX : validLastX - 1;
    const std::int32_t usableY = validLastY == filterLastY ? validLastY : validLastY - 1;
    int shift = -1;
    if (view.rowBytes > 0 && (view.rowBytes & (view.rowBytes - 1)) == 0) shift = __builtin_ctz(static_cast<unsigned>(view.rowBytes));
    return WindowLanes{view.data,
                       _mm512_set1_epi32(view.originX),
                       _mm512_set1_epi32(view.originY),
                       _mm512_set1_epi32(view.rowBytes),
                       shift,
                       _mm512_set1_epi32(filter.x),
                       _mm512_set1_epi32(filter.y),
                       _mm512_set1_epi32(filterLastX),
                       _mm512_set1_epi32(filterLastY),
                       _mm512_set1_epi32(view.valid.x),
                       _mm512_set1_epi32(view.valid.y),
                       _mm512_set1_epi32(usableX - view.valid.x),
                       _mm512_set1_epi32(usableY - view.valid.y)};
}

// The bilinear sample of every active lane: integer parts clamped, neighbours repeating the
// last column and row, fractions kept, rounded to nearest with halves upward. Inactive and
// missed lanes read nothing and give 0; missed lanes are added to `miss`.
SMUDRA_AVX512 inline __m512i bilinearLanes(const WindowLanes& w, __m512 x, __m512 y, __mmask16 active, __mmask16& miss) {
    const __m512 scale = _mm512_set1_ps(256.0f);
    const __m512i low = _mm512_set1_epi32(255);
    const __m512i sx = _mm512_cvttps_epi32(_mm512_mul_ps(x, scale));
    const __m512i sy = _mm512_cvttps_epi32(_mm512_mul_ps(y, scale));
    const __m512i ix = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(sx, 8), w.firstX), w.lastX);
    const __m512i iy = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(sy, 8), w.firstY), w.lastY);
    const __mmask16 outside = _mm512_cmpgt_epu32_mask(_mm512_sub_epi32(ix, w.validX), w.spanX) |
                              _mm512_cmpgt_epu32_mask(_mm512_sub_epi32(iy, w.validY), w.spanY);
    miss = static_cast<__mmask16>(miss | (outside & active));
    const __mmask16 read = static_cast<__mmask16>(active & ~outside);
    const __m512i fx = _mm512_and_si512(sx, low);
    const __m512i fy = _mm512_and_si512(sy, low);
    const __mmask16 hasRight = _mm512_cmplt_epi32_mask(ix, w.lastX);
    const __mmask16 hasBelow = _mm512_cmplt_epi32_mask(iy, w.lastY);
    const __m512i row = _mm512_sub_epi32(iy, w.originY);
    const __m512i rowStart = w.rowShift >= 0 ? _mm512_sll_epi32(row, _mm_cvtsi32_si128(w.rowShift))
                                             : _mm512_mullo_epi32(row, w.rowBytes);
    const __m512i at = _mm512_add_epi32(rowStart, _mm512_sub_epi32(ix, w.originX));
    const __m512i atBelow = _mm512_mask_add_epi32(at, hasBelow, at, w.rowBytes);
    // Four bytes from each pixel: the pixel and its right neighbour are the low two.
    const __m512i upper = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), read, at, w.data, 1);
    const __m512i lower = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), read, atBelow, w.data, 1);
    const __m512i here = _mm512_and_si512(upper, low);
    const __m512i right = _mm512_mask_and_epi32(here, hasRight, _mm512_srli_epi32(upper, 8), low);
    const __m512i below = _mm512_and_si512(lower, low);
    const __m512i belowRight = _mm512_mask_and_epi32(below, hasRight, _mm512_srli_epi32(lower, 8), low);
    // (right − p)·fx has 16-bit factors, so the one-instruction multiply-add is exact.
    const __m512i top = _mm512_add_epi32(_mm512_madd_epi16(_mm512_sub_epi32(right, here), fx), _mm512_slli_epi32(here, 8));
    const __m512i bottom =
        _mm512_add_epi32(_mm512_madd_epi16(_mm512_sub_epi32(belowRight, below), fx), _mm512_slli_epi32(below, 8));
    const __m512i rounded = _mm512_slli_epi32(_mm512_add_epi32(top, _mm512_set1_epi32(128)), 8);
    return _mm512_srai_epi32(_mm512_add_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(bottom, top), fy), rounded), 16);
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

// The footprints of a cell's 16 pixels.
struct CellLanes {
    __m512 ax, ay, bx, by, cx, cy, dx, dy;
    __m512 width, height;
    __mmask16 filtered;
};

SMUDRA_AVX512 inline CellLanes cellLanes(const Point (&p)[4]) {
    // Pixel (i, j) of the cell in lane 4i + j.
    const __m512 rowOf = _mm512_setr_ps(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512 columnOf = _mm512_setr_ps(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 rowBelow = _mm512_add_ps(rowOf, one), columnRight = _mm512_add_ps(columnOf, one);
    const __m512 p0x = _mm512_set1_ps(p[0].x), p0y = _mm512_set1_ps(p[0].y);
    const __m512 p1x = _mm512_set1_ps(p[1].x), p1y = _mm512_set1_ps(p[1].y);
    const __m512 d02x = _mm512_set1_ps(p[2].x - p[0].x), d02y = _mm512_set1_ps(p[2].y - p[0].y);
    const __m512 d13x = _mm512_set1_ps(p[3].x - p[1].x), d13y = _mm512_set1_ps(p[3].y - p[1].y);
    CellLanes cell;
    cell.ax = latticeLanes(p0x, d02x, p1x, d13x, rowOf, columnOf);
    cell.ay = latticeLanes(p0y, d02y, p1y, d13y, rowOf, columnOf);
    cell.bx = latticeLanes(p0x, d02x, p1x, d13x, rowOf, columnRight);
    cell.by = latticeLanes(p0y, d02y, p1y, d13y, rowOf, columnRight);
    cell.cx = latticeLanes(p0x, d02x, p1x, d13x, rowBelow, columnOf);
    cell.cy = latticeLanes(p0y, d02y, p1y, d13y, rowBelow, columnOf);
    cell.dx = latticeLanes(p0x, d02x, p1x, d13x, rowBelow, columnRight);
    cell.dy = latticeLanes(p0y, d02y, p1y, d13y, rowBelow, columnRight);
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

// The filtered samples of the lanes in `group`, whose footprints share the size classes
// (horizontal, vertical). The weighted sums are taken in integers of 1/4096 and equal the
// float walk whenever neither a lane's positive nor its negative part reaches 2^24 units (no
// partial sum is rounded then); lanes where it might, which only 15 × 15 offsets over bright
// pixels can give, are returned in `inexact`.
SMUDRA_AVX512 inline __m512i filteredLanes(const WindowLanes& w, const CellLanes& cell, __mmask16 group,
                                           int horizontalClass, int verticalClass, __mmask16& miss,
                                           __mmask16& inexact) {
    const TapList& taps = tapList(horizontalClass, verticalClass);
    const __m512 acx = _mm512_sub_ps(cell.cx, cell.ax), acy = _mm512_sub_ps(cell.cy, cell.ay);
    const __m512 bdx = _mm512_sub_ps(cell.dx, cell.bx), bdy = _mm512_sub_ps(cell.dy, cell.by);
    const bool mayRound = horizontalClass == 2 && verticalClass == 2;
    __m512i sum = _mm512_setzero_si512();
    __m512i positive = _mm512_setzero_si512();
    for (int k = 0; k < taps.weighted; ++k) {
        const __m512 n = _mm512_set1_ps(taps.n[k]);
        const __m512 m = _mm512_set1_ps(taps.m[k]);
        const __m512 leftX = _mm512_add_ps(cell.ax, _mm512_mul_ps(n, acx));
        const __m512 leftY = _mm512_add_ps(cell.ay, _mm512_mul_ps(n, acy));
        const __m512 rightX = _mm512_add_ps(cell.bx, _mm512_mul_ps(n, bdx));
        const __m512 rightY = _mm512_add_ps(cell.by, _mm512_mul_ps(n, bdy));
        const __m512 x = _mm512_add_ps(leftX, _mm512_mul_ps(m, _mm512_sub_ps(rightX, leftX)));
        const __m512 y = _mm512_add_ps(leftY, _mm512_mul_ps(m, _mm512_sub_ps(rightY, leftY)));
        // Values and weights fit 16 bits (|weight| ≤ 4096), so the multiply-add is exact.
        const __m512i product = _mm512_madd_epi16(bilinearLanes(w, x, y, group, miss), _mm512_set1_epi32(taps.weight4096[k]));
        sum = _mm512_add_epi32(sum, product);
        if (mayRound) positive = _mm512_add_epi32(positive, _mm512_max_epi32(product, _mm512_setzero_si512()));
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

// The 16 bytes of a cell, or false when a lane needs pixels the window does not hold.
SMUDRA_AVX512 bool sampleCellLanes(const WindowLanes& w, const SourceView& view, const CellLanes& cell,
                                   std::uint8_t out[16]) {
    __mmask16 miss = 0, inexact = 0;
    __m512i values = bilinearLanes(w, cell.ax, cell.ay, static_cast<__mmask16>(~cell.filtered), miss);
    if (cell.filtered != 0) {
        const __m512i classes =
            _mm512_add_epi32(_mm512_mullo_epi32(classLanes(cell.width), _mm512_set1_epi32(3)), classLanes(cell.height));
        __mmask16 left = cell.filtered;
        while (left != 0) {
            alignas(64) std::int32_t classOf[16];
            _mm512_store_si512(classOf, classes);
            const std::int32_t pair = classOf[__builtin_ctz(left)];
            const __mmask16 group = static_cast<__mmask16>(left & _mm512_cmpeq_epi32_mask(classes, _mm512_set1_epi32(pair)));
            values = _mm512_mask_mov_epi32(values, group, filteredLanes(w, cell, group, pair / 3, pair % 3, miss, inexact));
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
        for (int k = 0; k < 10; ++k) _mm512_store_ps(v[k], all[k]);
        for (unsigned bits = inexact; bits != 0; bits &= bits - 1) {
            const int k = __builtin_ctz(bits);
            lanes[k] = filteredSample<true>(view, Point{v[0][k], v[1][k]}, Point{v[2][k], v[3][k]},
                                            Point{v[4][k], v[5][k]}, Point{v[6][k], v[7][k]}, v[8][k], v[9][k]);
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(_mm512_load_si512(lanes)));
    return true;
}

}  // namespace

SMUDRA_AVX512 void ApplyRun::warpCellsAvx512(const Rect& tile, std::int32_t columns, std::int32_t rows,
                                             std::int32_t pitch) {
    const float originX = static_cast<float>(filterRect_.x);
    const float originY = static_cast<float>(filterRect_.y);
    WindowLanes window = windowLanes(sourceWindow.view(), filterRect_);
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t cellY = tile.y + r * kCellSize;
        for (std::int32_t c = 0; c < columns; ++c) {
            const CornerPosition* top = corners_ + r * pitch + c;
            const CornerPosition* bottom = top + pitch;
            if (!(top[0].displaced || top[1].displaced || bottom[0].displaced || bottom[1].displaced)) continue;
            const Point corners[4] = {
                {top[0].position.x + originX, top[0].position.y + originY},
                {top[1].position.x + originX, top[1].position.y + originY},
                {bottom[0].position.x + originX, bottom[0].position.y + originY},
                {bottom[1].position.x + originX, bottom[1].position.y + originY},
            };
            const CellLanes cell = cellLanes(corners);
            alignas(16) std::uint8_t out[16];
            if (!sampleCellLanes(window, sourceWindow.view(), cell, out)) {
                // The window lacks pixels this cell reads: plan its exact reach, move the window
                // to hold it, and sample again.
                planCell(corners, plan_);
                ensureSource(intersect(plan_.reach, filterRect_));
                window = windowLanes(sourceWindow.view(), filterRect_);
                if (!sampleCellLanes(window, sourceWindow.view(), cell, out)) sampleCell(sourceWindow.view(), plan_, out);
            }
            // The cell is computed in full and copied only where it overlaps the tile.
            const std::int32_t cellX = tile.x + c * kCellSize;
            const std::int32_t cellWidth = std::min(kCellSize, tile.right() - cellX);
            const std::int32_t cellHeight = std::min(kCellSize, tile.bottom() - cellY);
            std::uint8_t* to = destinationTile.at(cellX, cellY);
            if (cellWidth == kCellSize) {
                for (std::int32_t i = 0; i < cellHeight; ++i) std::memcpy(to + i * destinationTile.rowBytes, out + i * 4, 4);
            } else {
                for (std::int32_t i = 0; i < cellHeight; ++i)
                    for (std::int32_t j = 0; j < cellWidth; ++j) to[i * destinationTile.rowBytes + j] = out[i * 4 + j];
            }
        }
    }
}

bool ApplyRun::vectorCellsAvailable() { return simdLevel() == SimdLevel::Avx512; }

#else

void ApplyRun::warpCellsAvx512(const Rect&, std::int32_t, std::int32_t, std::int32_t) {}
bool ApplyRun::vectorCellsAvailable() { return false; }

#endif

}  // namespace smudra
