// The preview renderer's AVX2 and AVX-512 cell kernels, picked at run time by Renderer.cpp.
// They write the same bytes as the scalar reference there.
#include "imaging/RendererKernels.h"

#if defined(SMUDRA_RENDERER_X86)

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace smudra::rendering {
namespace {

// Each kernel renders the cells of one cell row. A lane holds one output pixel and repeats the
// scalar path's operations in the same order: the positions are stepped with the same float
// additions (masked so every lane takes exactly its own pixel's steps), the samples and all the
// compositing are integer arithmetic with the same results. Cells that leave the picture go to
// the scalar cell, which clamps its reads.

#define SMUDRA_TARGET_AVX2 __attribute__((target("avx2")))
#define SMUDRA_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))

// The set-up of up to 16 consecutive cells of one cell row, entry c for cell first + c, computed
// lane-wise with the operations of Renderer.cpp's cellSteps and cellInside in the same order.
struct RowBatch {
    alignas(64) float rowX[16];
    alignas(64) float rowY[16];
    alignas(64) float leftStepX[16];
    alignas(64) float leftStepY[16];
    alignas(64) float columnStepX[16];
    alignas(64) float columnStepY[16];
    alignas(64) float twistX[16];
    alignas(64) float twistY[16];
    std::uint16_t inside;  // cells whose reads stay in the picture
};

// Always inlined: the vector kernels read mask rows with it.
[[gnu::always_inline]] inline std::uint32_t loadWord(const std::uint8_t* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// GCC 12's AVX-512 headers start the pass-through operand of many intrinsics from a
// self-initialised placeholder, which -Wuninitialized and -Wmaybe-uninitialized report at uses.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace avx512 {

// Lane 4v + u holds pixel (u, v) of the cell.
using Floats = __m512;
using Ints = __m512i;

SMUDRA_TARGET_AVX512 inline Ints splat(int value) { return _mm512_set1_epi32(value); }

// a·256 + (b − a)·w in each 16-bit half. The true value lies in 0 … 65280 (a, b bytes, w a
// fraction 0 … 255), so wrapping 16-bit arithmetic gives it exactly.
SMUDRA_TARGET_AVX512 inline Ints lerpPairs(Ints a, Ints b, Ints w) {
    return _mm512_add_epi16(_mm512_slli_epi16(a, 8), _mm512_mullo_epi16(_mm512_sub_epi16(b, a), w));
}

// The bilinear byte sample for two bytes per lane (one in each 16-bit half). The vertical step
// (top·256 + (bottom − top)·fy) >> 16 is (top·(256 − fy) + bottom·fy) >> 16, a sum of two
// products below 2^24: their high halves come from the unsigned high multiply, and the carry
// out of the sum of their low halves is the one bit the >> 16 keeps from them.
SMUDRA_TARGET_AVX512 inline Ints bilinearPairs(Ints p00, Ints p10, Ints p01, Ints p11, Ints wx, Ints wy,
                                               Ints wyRest) {
    const Ints top = lerpPairs(p00, p10, wx);
    const Ints bottom = lerpPairs(p01, p11, wx);
    const Ints high = _mm512_add_epi16(_mm512_mulhi_epu16(top, wyRest), _mm512_mulhi_epu16(bottom, wy));
    const Ints topLow = _mm512_mullo_epi16(top, wyRest);
    const Ints lowSum = _mm512_add_epi16(topLow, _mm512_mullo_epi16(bottom, wy));
    const __mmask32 carry = _mm512_cmplt_epu16_mask(lowSum, topLow);
    return _mm512_mask_add_epi16(high, carry, high, _mm512_set1_epi16(1));
}

// Source positions of the cell's 16 pixels and each lane's current column step of x.
struct Positions {
    Floats x, y, stepX;
};

// The x and y of `count` consecutive nodes (count ≤ 16); masked loads read no further.
SMUDRA_TARGET_AVX512 inline void loadNodes(const float* node, int count, Floats& x, Floats& y) {
    const int floats = 2 * count;
    const auto lowMask = static_cast<__mmask16>(floats >= 16 ? 0xFFFFu : (1u << floats) - 1u);
    const auto highMask = static_cast<__mmask16>(floats <= 16 ? 0u : floats >= 32 ? 0xFFFFu : (1u << (floats - 16)) - 1u);
    const Floats low = _mm512_maskz_loadu_ps(lowMask, node);
    const Floats high = _mm512_maskz_loadu_ps(highMask, node + 16);
    const Ints even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    x = _mm512_permutex2var_ps(low, even, high);
    y = _mm512_permutex2var_ps(low, _mm512_add_epi32(even, splat(1)), high);
}

SMUDRA_TARGET_AVX512 inline void rowBatch(const RenderParams& p, std::int32_t i, std::int32_t first, int count,
                                          RowBatch& b) {
    const float* top = p.grid + 2 * (static_cast<std::ptrdiff_t>(i) * p.gridWidth + first);
    const float* bottom = top + 2 * static_cast<std::ptrdiff_t>(p.gridWidth);
    Floats x00, y00, x10, y10, x01, y01, x11, y11;
    loadNodes(top, count, x00, y00);
    loadNodes(top + 2, count, x10, y10);
    loadNodes(bottom, count, x01, y01);
    loadNodes(bottom + 2, count, x11, y11);
    const Ints column = _mm512_add_epi32(splat(first), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    // 4·j and 4·(j + 1) as floats (exact, as the scalar conversions are).
    const Floats left = _mm512_cvtepi32_ps(_mm512_slli_epi32(column, 2));
    const Floats right = _mm512_cvtepi32_ps(_mm512_slli_epi32(_mm512_add_epi32(column, splat(1)), 2));
    const Floats upper = _mm512_set1_ps(static_cast<float>(4 * i));
    const Floats lower = _mm512_set1_ps(4.0f * static_cast<float>(i + 1));
    const Floats four = _mm512_set1_ps(4.0f), quarter = _mm512_set1_ps(0.25f), sixteenth = _mm512_set1_ps(0.0625f);

    const Floats rowX = _mm512_add_ps(left, x00);
    const Floats leftStepY = _mm512_mul_ps(_mm512_sub_ps(_mm512_add_ps(four, y01), y00), quarter);
    const Floats columnStepX = _mm512_mul_ps(_mm512_sub_ps(_mm512_add_ps(four, x10), x00), quarter);
    const Floats twistX =
        _mm512_mul_ps(_mm512_add_ps(_mm512_sub_ps(_mm512_sub_ps(x11, x10), x01), x00), sixteenth);
    _mm512_store_ps(b.rowX, rowX);
    _mm512_store_ps(b.rowY, _mm512_add_ps(upper, y00));
    _mm512_store_ps(b.leftStepX, _mm512_mul_ps(_mm512_sub_ps(x01, x00), quarter));
    _mm512_store_ps(b.leftStepY, leftStepY);
    _mm512_store_ps(b.columnStepX, columnStepX);
    _mm512_store_ps(b.columnStepY, _mm512_mul_ps(_mm512_sub_ps(y10, y00), quarter));
    _mm512_store_ps(b.twistX, twistX);
    _mm512_store_ps(b.twistY,
                    _mm512_mul_ps(_mm512_add_ps(_mm512_sub_ps(_mm512_sub_ps(y11, y10), y01), y00), sixteenth));

    // cellInside: every corner inside [0, stride − 1] × [0, height − 3]; NaN fails.
    const Floats zero = _mm512_setzero_ps();
    const Floats maxX = _mm512_set1_ps(static_cast<float>(p.stride) - 1.0f);
    const Floats maxY = _mm512_set1_ps(static_cast<float>(p.height) - 3.0f);
    auto inside = static_cast<__mmask16>(count >= 16 ? 0xFFFFu : (1u << count) - 1u);
    const Floats xs[4] = {rowX, _mm512_add_ps(right, x10), _mm512_add_ps(left, x01), _mm512_add_ps(right, x11)};
    const Floats ys[4] = {_mm512_add_ps(upper, y00), _mm512_add_ps(upper, y10), _mm512_add_ps(lower, y01),
                          _mm512_add_ps(lower, y11)};
    for (int k = 0; k < 4; ++k) {
        inside = _mm512_mask_cmp_ps_mask(inside, xs[k], zero, _CMP_GE_OQ);
        inside = _mm512_mask_cmp_ps_mask(inside, xs[k], maxX, _CMP_LE_OQ);
        inside = _mm512_mask_cmp_ps_mask(inside, ys[k], zero, _CMP_GE_OQ);
        inside = _mm512_mask_cmp_ps_mask(inside, ys[k], maxY, _CMP_LE_OQ);
    }
    b.inside = inside;
}

// Source positions of cell c of the batch, stepped per lane as the scalar loop steps them.
SMUDRA_TARGET_AVX512 inline Positions positions(const RowBatch& b, int c) {
    Floats rowX = _mm512_set1_ps(b.rowX[c]), rowY = _mm512_set1_ps(b.rowY[c]);
    Floats stepX = _mm512_set1_ps(b.columnStepX[c]), stepY = _mm512_set1_ps(b.columnStepY[c]);
    const Floats leftX = _mm512_set1_ps(b.leftStepX[c]), leftY = _mm512_set1_ps(b.leftStepY[c]);
    const Floats twistX = _mm512_set1_ps(b.twistX[c]), twistY = _mm512_set1_ps(b.twistY[c]);
    for (int k = 1; k < 4; ++k) {
        const auto rows = static_cast<__mmask16>(0xFFFFu << (4 * k));  // rows k … 3
        rowX = _mm512_mask_add_ps(rowX, rows, rowX, leftX);
        rowY = _mm512_mask_add_ps(rowY, rows, rowY, leftY);
        stepX = _mm512_mask_add_ps(stepX, rows, stepX, twistX);
        stepY = _mm512_mask_add_ps(stepY, rows, stepY, twistY);
    }
    Floats x = rowX, y = rowY;
    for (int k = 1; k < 4; ++k) {
        const auto columns = static_cast<__mmask16>(((0xFu << k) & 0xFu) * 0x1111u);  // columns k … 3
        x = _mm512_mask_add_ps(x, columns, x, stepX);
        y = _mm512_mask_add_ps(y, columns, y, stepY);
    }
    return Positions{x, y, stepX};
}

// A position split into the index of its top-left source pixel and the 8-bit fractions.
struct Located {
    Ints index, fx, fy;
};

SMUDRA_TARGET_AVX512 inline Located locate(const Positions& at, std::int32_t stride) {
    const Floats scale = _mm512_set1_ps(256.0f);
    const Ints sx = _mm512_cvttps_epi32(_mm512_mul_ps(at.x, scale));
    const Ints sy = _mm512_cvttps_epi32(_mm512_mul_ps(at.y, scale));
    const Ints index =
        _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srai_epi32(sy, 8), splat(stride)), _mm512_srai_epi32(sx, 8));
    return Located{index, _mm512_and_si512(sx, splat(255)), _mm512_and_si512(sy, splat(255))};
}

// The four bytes of every lane's sample: bytes 0 and 2 in `even`, 1 and 3 in `odd`, each in a
// 16-bit half of the lane.
struct Sampled {
    Ints even, odd;
};

SMUDRA_TARGET_AVX512 inline Sampled sample(const Frame& frame, const Located& at) {
    const std::uint8_t* base = frame.params.source;
    const Ints p00 = _mm512_i32gather_epi32(at.index, base, 4);
    const Ints p10 = _mm512_i32gather_epi32(at.index, base + 4, 4);
    const Ints p01 = _mm512_i32gather_epi32(at.index, base + frame.rowBytes, 4);
    const Ints p11 = _mm512_i32gather_epi32(at.index, base + frame.rowBytes + 4, 4);
    const Ints wx = _mm512_or_si512(at.fx, _mm512_slli_epi32(at.fx, 16));
    const Ints wy = _mm512_or_si512(at.fy, _mm512_slli_epi32(at.fy, 16));
    const Ints wyRest = _mm512_sub_epi16(_mm512_set1_epi16(256), wy);
    const Ints evenBytes = _mm512_set1_epi32(0x00FF00FF);
    Sampled out;
    out.even = bilinearPairs(_mm512_and_si512(p00, evenBytes), _mm512_and_si512(p10, evenBytes),
                             _mm512_and_si512(p01, evenBytes), _mm512_and_si512(p11, evenBytes), wx, wy, wyRest);
    out.odd = bilinearPairs(_mm512_srli_epi16(p00, 8), _mm512_srli_epi16(p10, 8), _mm512_srli_epi16(p01, 8),
                            _mm512_srli_epi16(p11, 8), wx, wy, wyRest);
    return out;
}

// Byte `position` (0 … 3) of every lane's sample.
SMUDRA_TARGET_AVX512 inline Ints component(const Sampled& s, int position) {
    const Ints pair = (position & 1) != 0 ? s.odd : s.even;
    return (position & 2) != 0 ? _mm512_srli_epi32(pair, 16) : _mm512_and_si512(pair, splat(0xFFFF));
}

// The 16 words of a 4 × 4 block of a 32-bit picture, rows `rowBytes` apart.
SMUDRA_TARGET_AVX512 inline Ints loadBlock(const std::uint8_t* p, std::ptrdiff_t rowBytes) {
    Ints block = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    block = _mm512_inserti32x4(block, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + rowBytes)), 1);
    block = _mm512_inserti32x4(block, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * rowBytes)), 2);
    return _mm512_inserti32x4(block, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * rowBytes)), 3);
}

SMUDRA_TARGET_AVX512 inline void storeBlock(std::uint8_t* p, std::ptrdiff_t rowBytes, Ints block) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_castsi512_si128(block));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + rowBytes), _mm512_extracti32x4_epi32(block, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * rowBytes), _mm512_extracti32x4_epi32(block, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 3 * rowBytes), _mm512_extracti32x4_epi32(block, 3));
}

// Only the bytes set in `bytes` (16 bits: four pixels) of each row are written.
SMUDRA_TARGET_AVX512 inline void storeBlockBytes(std::uint8_t* p, std::ptrdiff_t rowBytes, Ints block,
                                                 __mmask16 bytes) {
    _mm_mask_storeu_epi8(p, bytes, _mm512_castsi512_si128(block));
    _mm_mask_storeu_epi8(p + rowBytes, bytes, _mm512_extracti32x4_epi32(block, 1));
    _mm_mask_storeu_epi8(p + 2 * rowBytes, bytes, _mm512_extracti32x4_epi32(block, 2));
    _mm_mask_storeu_epi8(p + 3 * rowBytes, bytes, _mm512_extracti32x4_epi32(block, 3));
}

// Whether the columns xi − 1 … xi + 2 and the rows yi − 1 … yi + 2 around each lane's
// position lie on a mesh line; entry d + 1 is offset d.
struct LineTaps {
    __mmask16 column[4], row[4];
};

SMUDRA_TARGET_AVX512 inline __mmask16 onLine(Ints n, Ints periodMask) {
    return _mm512_cmpeq_epi32_mask(_mm512_and_si512(n, periodMask), periodMask);
}

SMUDRA_TARGET_AVX512 inline LineTaps lineTaps(const Positions& at, std::int32_t periodMask) {
    const Ints period = splat(periodMask);
    const Ints xi = _mm512_cvttps_epi32(at.x), yi = _mm512_cvttps_epi32(at.y);
    LineTaps t;
    for (int d = -1; d <= 2; ++d) {
        t.column[d + 1] = onLine(_mm512_add_epi32(xi, splat(d)), period);
        t.row[d + 1] = onLine(_mm512_add_epi32(yi, splat(d)), period);
    }
    return t;
}

// The indicator v at offset (d, e): 255, or 128 on a line.
SMUDRA_TARGET_AVX512 inline Ints tap(const LineTaps& t, int d, int e) {
    return _mm512_mask_blend_epi32(static_cast<__mmask16>(t.column[d + 1] | t.row[e + 1]), splat(255), splat(128));
}

// The centre tap of the three-tap sums: 511, or 256 on a line.
SMUDRA_TARGET_AVX512 inline Ints centreTap(const LineTaps& t, int d, int e) {
    return _mm512_mask_blend_epi32(static_cast<__mmask16>(t.column[d + 1] | t.row[e + 1]), splat(511), splat(256));
}

// a·256 + (b − a)·fx, written as a·(256 − fx) + b·fx (the same integer).
SMUDRA_TARGET_AVX512 inline Ints blendTaps(Ints a, Ints b, const Located& l) {
    return _mm512_add_epi32(_mm512_mullo_epi32(a, _mm512_sub_epi32(splat(256), l.fx)), _mm512_mullo_epi32(b, l.fx));
}

SMUDRA_TARGET_AVX512 inline Ints sum3(Ints a, Ints b, Ints c) { return _mm512_add_epi32(_mm512_add_epi32(a, b), c); }

// (n + 3) >> 2 of the smoothed rows and columns.
SMUDRA_TARGET_AVX512 inline Ints quarterUp(Ints n) { return _mm512_srai_epi32(_mm512_add_epi32(n, splat(3)), 2); }

// n / 5 for 0 ≤ n < 2^19: the float quotient is within 2^-8 of n / 5, whose fraction is 0 or
// at least 0.2 away from the next integer, so truncating it gives the integer quotient.
SMUDRA_TARGET_AVX512 inline Ints divideBy5(Ints n) {
    return _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(n), _mm512_set1_ps(5.0f)));
}

// Line factor g per lane. A lane's x is squeezed when its row's column step exceeds the limit;
// y is squeezed for the whole cell (`squeezedY`).
SMUDRA_TARGET_AVX512 inline Ints lineFactor(const Positions& at, const Located& l, std::int32_t periodMask,
                                            bool squeezedY) {
    const LineTaps t = lineTaps(at, periodMask);
    const __mmask16 squeezedX = _mm512_cmp_ps_mask(at.stepX, _mm512_set1_ps(kSqueezeStep), _CMP_GT_OQ);
    Ints top, bottom;
    if (!squeezedY) {
        top = blendTaps(tap(t, 0, 0), tap(t, 1, 0), l);
        bottom = blendTaps(tap(t, 0, 1), tap(t, 1, 1), l);
        if (squeezedX != 0) {
            // Three taps along each of the rows yi and yi + 1.
            Ints rows[2];
            for (int e = 0; e < 2; ++e) {
                const Ints left = sum3(tap(t, -1, e), centreTap(t, 0, e), tap(t, 1, e));
                const Ints right = sum3(tap(t, 0, e), centreTap(t, 1, e), tap(t, 2, e));
                rows[e] = quarterUp(blendTaps(left, right, l));
            }
            top = _mm512_mask_mov_epi32(top, squeezedX, rows[0]);
            bottom = _mm512_mask_mov_epi32(bottom, squeezedX, rows[1]);
        }
    } else {
        // Three taps down the columns xi and xi + 1, centred on rows yi and yi + 1.
        Ints rows[2];
        for (int e = 0; e < 2; ++e) {
            const Ints left = sum3(tap(t, 0, e - 1), centreTap(t, 0, e), tap(t, 0, e + 1));
            const Ints right = sum3(tap(t, 1, e - 1), centreTap(t, 1, e), tap(t, 1, e + 1));
            rows[e] = quarterUp(blendTaps(left, right, l));
        }
        top = rows[0];
        bottom = rows[1];
        if (squeezedX != 0) {
            // Each corner with its four diagonal neighbours.
            Ints both[2];
            for (int e = 0; e < 2; ++e) {
                Ints corner[2];
                for (int d = 0; d < 2; ++d)
                    corner[d] = _mm512_add_epi32(sum3(tap(t, d, e), tap(t, d - 1, e - 1), tap(t, d + 1, e - 1)),
                                                 _mm512_add_epi32(tap(t, d - 1, e + 1), tap(t, d + 1, e + 1)));
                both[e] = divideBy5(blendTaps(corner[0], corner[1], l));
            }
            top = _mm512_mask_mov_epi32(top, squeezedX, both[0]);
            bottom = _mm512_mask_mov_epi32(bottom, squeezedX, both[1]);
        }
    }
    const Ints restY = _mm512_sub_epi32(splat(256), l.fy);
    const Ints sum = _mm512_add_epi32(_mm512_mullo_epi32(top, restY), _mm512_mullo_epi32(bottom, l.fy));
    return _mm512_and_si512(_mm512_srli_epi32(sum, 16), splat(255));
}

SMUDRA_TARGET_AVX512 inline Ints shiftRight8(Ints a) { return _mm512_srli_epi32(a, 8); }
SMUDRA_TARGET_AVX512 inline Ints multiply(Ints a, Ints b) { return _mm512_mullo_epi32(a, b); }
SMUDRA_TARGET_AVX512 inline Ints shiftToByte(Ints value, int position) {
    return _mm512_sll_epi32(value, _mm_cvtsi32_si128(8 * position));
}

template <RenderPath Path>
SMUDRA_TARGET_AVX512 void renderRow(const Frame& frame, std::int32_t i, std::int32_t firstColumn,
                                    std::int32_t endColumn) {
    const RenderParams& p = frame.params;
    const ComponentOrder& o = p.order;
    const bool general = Path == RenderPath::General;
    const bool drawImage = !general || p.showImage || !p.showMesh;
    RowBatch batch;
    for (std::int32_t j = firstColumn; j <= endColumn; ++j) {
        const int lane = (j - firstColumn) & 15;
        if (lane == 0) rowBatch(p, i, j, std::min(16, endColumn - j + 1), batch);
        if (((batch.inside >> lane) & 1) == 0) {
            renderCellClamped<Path>(frame, j, i);
            continue;
        }
        const int checker = (((i >> 1) ^ (j >> 1)) & 1) == 0 ? kCheckerLight : kCheckerDark;
        const Positions at = positions(batch, lane);
        const Located l = locate(at, p.stride);
        const std::ptrdiff_t blockOffset = 4 * i * frame.rowBytes + static_cast<std::ptrdiff_t>(16) * j;
        std::uint8_t* out = p.display + blockOffset;
        if constexpr (Path == RenderPath::OpaqueShortcut) {
            const Sampled sampled = sample(frame, l);
            const Ints word = _mm512_or_si512(sampled.even, _mm512_slli_epi16(sampled.odd, 8));
            storeBlockBytes(out, frame.rowBytes, word, frame.colourByteMask);
            continue;
        }
        if constexpr (Path == RenderPath::TransparentShortcut) {
            // All four bytes go over the checkerboard in the 16-bit halves at once:
            // c·(a + 1) + (255 − a)·k is at most 255·256 for bytes c, a, k. The alpha byte then
            // takes a itself.
            const Sampled sampled = sample(frame, l);
            const Ints a = component(sampled, o.alpha);
            const Ints alphaPairs = _mm512_or_si512(a, _mm512_slli_epi32(a, 16));
            const Ints opacity = _mm512_add_epi16(alphaPairs, _mm512_set1_epi16(1));
            const Ints behind = _mm512_mullo_epi16(_mm512_sub_epi16(_mm512_set1_epi16(255), alphaPairs),
                                                   _mm512_set1_epi16(static_cast<short>(checker)));
            const Ints even = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(sampled.even, opacity), behind), 8);
            const Ints odd = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(sampled.odd, opacity), behind), 8);
            const Ints alphaBits = shiftToByte(splat(255), o.alpha);
            const Ints colours = _mm512_andnot_si512(alphaBits, _mm512_or_si512(even, _mm512_slli_epi16(odd, 8)));
            storeBlock(out, frame.rowBytes, _mm512_or_si512(colours, shiftToByte(a, o.alpha)));
            continue;
        }
        Ints c[3];
        Ints a = splat(255);
        if (drawImage) {
            const Sampled sampled = sample(frame, l);
            c[0] = component(sampled, o.red);
            c[1] = component(sampled, o.green);
            c[2] = component(sampled, o.blue);
            if (general && p.transparencyLocked) {
                // The image's alpha must not move: take it at the output position.
                const Ints own = loadBlock(p.source + blockOffset, frame.rowBytes);
                a = _mm512_and_si512(_mm512_srl_epi32(own, _mm_cvtsi32_si128(8 * o.alpha)), splat(255));
            } else {
                a = component(sampled, o.alpha);
            }
            const Ints opacity = _mm512_add_epi32(a, splat(1));
            const Ints behind = multiply(_mm512_sub_epi32(splat(255), a), splat(checker));
            for (Ints& value : c) value = shiftRight8(_mm512_add_epi32(multiply(value, opacity), behind));
        } else {
            c[0] = c[1] = c[2] = splat(255);
        }
        if (general && frame.mask != nullptr) {
            const std::uint8_t* m = frame.mask + static_cast<std::ptrdiff_t>(4 * i) * p.maskWidth + 4 * j;
            const __m128i bytes = _mm_setr_epi32(
                static_cast<int>(loadWord(m)), static_cast<int>(loadWord(m + p.maskWidth)),
                static_cast<int>(loadWord(m + 2 * p.maskWidth)), static_cast<int>(loadWord(m + 3 * p.maskWidth)));
            const Ints w = _mm512_srli_epi32(_mm512_sub_epi32(splat(255), _mm512_cvtepu8_epi32(bytes)), 1);
            for (int k = 0; k < 3; ++k) {
                if (p.freezeColour[k] != 0)
                    c[k] = _mm512_add_epi32(c[k], shiftRight8(multiply(_mm512_sub_epi32(splat(255), c[k]), w)));
                else
                    c[k] = shiftRight8(multiply(_mm512_sub_epi32(splat(256), w), c[k]));
            }
        }
        if (general && p.showMesh) {
            const Ints g = lineFactor(at, l, frame.linePeriodMask, batch.leftStepY[lane] > kSqueezeStep);
            for (int k = 0; k < 3; ++k) c[k] = shiftRight8(multiply(c[k], p.meshColour[k] == 0 ? g : splat(255)));
        }
        // The component positions are a permutation of the bytes, so the shifted values do not
        // overlap.
        Ints word = shiftToByte(a, o.alpha);
        word = _mm512_or_si512(word, shiftToByte(c[0], o.red));
        word = _mm512_or_si512(word, shiftToByte(c[1], o.green));
        word = _mm512_or_si512(word, shiftToByte(c[2], o.blue));
        storeBlock(out, frame.rowBytes, word);
    }
}

}  // namespace avx512

#pragma GCC diagnostic pop

namespace avx2 {

// A cell in two halves of 8 lanes: lane 4r + u of half h holds pixel (u, 2h + r).
using Floats = __m256;
using Ints = __m256i;

SMUDRA_TARGET_AVX2 inline Ints splat(int value) { return _mm256_set1_epi32(value); }

// As avx512::lerpPairs: the true value lies in 0 … 65280, exact in wrapping 16-bit halves.
SMUDRA_TARGET_AVX2 inline Ints lerpPairs(Ints a, Ints b, Ints w) {
    return _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), w));
}

// As avx512::bilinearPairs; the carry is found as lowSum < topLow, that is lowSum differing
// from max(lowSum, topLow).
SMUDRA_TARGET_AVX2 inline Ints bilinearPairs(Ints p00, Ints p10, Ints p01, Ints p11, Ints wx, Ints wy,
                                             Ints wyRest) {
    const Ints top = lerpPairs(p00, p10, wx);
    const Ints bottom = lerpPairs(p01, p11, wx);
    const Ints high = _mm256_add_epi16(_mm256_mulhi_epu16(top, wyRest), _mm256_mulhi_epu16(bottom, wy));
    const Ints topLow = _mm256_mullo_epi16(top, wyRest);
    const Ints lowSum = _mm256_add_epi16(topLow, _mm256_mullo_epi16(bottom, wy));
    const Ints noCarry = _mm256_cmpeq_epi16(_mm256_max_epu16(lowSum, topLow), lowSum);  // −1 or 0
    return _mm256_add_epi16(_mm256_add_epi16(high, noCarry), _mm256_set1_epi16(1));
}

struct Positions {
    Floats x, y, stepX;
};

// Adds `step` in the lanes set in Lanes, leaves the others.
template <int Lanes>
SMUDRA_TARGET_AVX2 inline Floats addIn(Floats value, Floats step) {
    return _mm256_blend_ps(value, _mm256_add_ps(value, step), Lanes);
}

// The x and y of `count` consecutive nodes (count ≤ 8); masked loads read no further.
SMUDRA_TARGET_AVX2 inline void loadNodes(const float* node, int count, Floats& x, Floats& y) {
    const Ints index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const Ints floats = splat(2 * count);
    const Floats low = _mm256_maskload_ps(node, _mm256_cmpgt_epi32(floats, index));
    const Floats high = _mm256_maskload_ps(node + 8, _mm256_cmpgt_epi32(floats, _mm256_add_epi32(index, splat(8))));
    // The shuffles leave nodes 0 1 4 5 2 3 6 7; the permutation puts them back in order.
    x = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
                                               _MM_SHUFFLE(3, 1, 2, 0)));
    y = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))),
                                               _MM_SHUFFLE(3, 1, 2, 0)));
}

// As avx512::rowBatch, eight cells at a time.
SMUDRA_TARGET_AVX2 inline void rowBatch(const RenderParams& p, std::int32_t i, std::int32_t first, int count,
                                        RowBatch& b) {
    b.inside = 0;
    for (int group = 0; group * 8 < count; ++group) {
        const int cells = std::min(8, count - 8 * group);
        const float* top = p.grid + 2 * (static_cast<std::ptrdiff_t>(i) * p.gridWidth + first + 8 * group);
        const float* bottom = top + 2 * static_cast<std::ptrdiff_t>(p.gridWidth);
        Floats x00, y00, x10, y10, x01, y01, x11, y11;
        loadNodes(top, cells, x00, y00);
        loadNodes(top + 2, cells, x10, y10);
        loadNodes(bottom, cells, x01, y01);
        loadNodes(bottom + 2, cells, x11, y11);
        const Ints column = _mm256_add_epi32(splat(first + 8 * group), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const Floats left = _mm256_cvtepi32_ps(_mm256_slli_epi32(column, 2));
        const Floats right = _mm256_cvtepi32_ps(_mm256_slli_epi32(_mm256_add_epi32(column, splat(1)), 2));
        const Floats upper = _mm256_set1_ps(static_cast<float>(4 * i));
        const Floats lower = _mm256_set1_ps(4.0f * static_cast<float>(i + 1));
        const Floats four = _mm256_set1_ps(4.0f), quarter = _mm256_set1_ps(0.25f), sixteenth = _mm256_set1_ps(0.0625f);

        const Floats rowX = _mm256_add_ps(left, x00);
        _mm256_storeu_ps(b.rowX + 8 * group, rowX);
        _mm256_storeu_ps(b.rowY + 8 * group, _mm256_add_ps(upper, y00));
        _mm256_storeu_ps(b.leftStepX + 8 * group, _mm256_mul_ps(_mm256_sub_ps(x01, x00), quarter));
        _mm256_storeu_ps(b.leftStepY + 8 * group,
                         _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(four, y01), y00), quarter));
        _mm256_storeu_ps(b.columnStepX + 8 * group,
                         _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(four, x10), x00), quarter));
        _mm256_storeu_ps(b.columnStepY + 8 * group, _mm256_mul_ps(_mm256_sub_ps(y10, y00), quarter));
        _mm256_storeu_ps(b.twistX + 8 * group,
                         _mm256_mul_ps(_mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(x11, x10), x01), x00), sixteenth));
        _mm256_storeu_ps(b.twistY + 8 * group,
                         _mm256_mul_ps(_mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(y11, y10), y01), y00), sixteenth));

        const Floats zero = _mm256_setzero_ps();
        const Floats maxX = _mm256_set1_ps(static_cast<float>(p.stride) - 1.0f);
        const Floats maxY = _mm256_set1_ps(static_cast<float>(p.height) - 3.0f);
        const Floats xs[4] = {rowX, _mm256_add_ps(right, x10), _mm256_add_ps(left, x01), _mm256_add_ps(right, x11)};
        const Floats ys[4] = {_mm256_add_ps(upper, y00), _mm256_add_ps(upper, y10), _mm256_add_ps(lower, y01),
                              _mm256_add_ps(lower, y11)};
        Floats inside = _mm256_castsi256_ps(_mm256_cmpgt_epi32(splat(cells), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        for (int k = 0; k < 4; ++k) {
            inside = _mm256_and_ps(inside, _mm256_cmp_ps(xs[k], zero, _CMP_GE_OQ));
            inside = _mm256_and_ps(inside, _mm256_cmp_ps(xs[k], maxX, _CMP_LE_OQ));
            inside = _mm256_and_ps(inside, _mm256_cmp_ps(ys[k], zero, _CMP_GE_OQ));
            inside = _mm256_and_ps(inside, _mm256_cmp_ps(ys[k], maxY, _CMP_LE_OQ));
        }
        b.inside = static_cast<std::uint16_t>(b.inside | (_mm256_movemask_ps(inside) << (8 * group)));
    }
}

// The four rows' start and column step, x of row v in lane v and y in lane 4 + v, stepped as
// the scalar rows are: row v has taken the first v row steps.
struct RowStates {
    Floats start, step;
};

SMUDRA_TARGET_AVX2 inline RowStates rowStates(const RowBatch& b, int c) {
    Floats start = _mm256_set_m128(_mm_set1_ps(b.rowY[c]), _mm_set1_ps(b.rowX[c]));
    Floats step = _mm256_set_m128(_mm_set1_ps(b.columnStepY[c]), _mm_set1_ps(b.columnStepX[c]));
    const Floats left = _mm256_set_m128(_mm_set1_ps(b.leftStepY[c]), _mm_set1_ps(b.leftStepX[c]));
    const Floats twist = _mm256_set_m128(_mm_set1_ps(b.twistY[c]), _mm_set1_ps(b.twistX[c]));
    start = addIn<0xEE>(start, left);  // rows 1 … 3
    step = addIn<0xEE>(step, twist);
    start = addIn<0xCC>(start, left);  // rows 2 and 3
    step = addIn<0xCC>(step, twist);
    start = addIn<0x88>(start, left);  // row 3
    step = addIn<0x88>(step, twist);
    return RowStates{start, step};
}

SMUDRA_TARGET_AVX2 inline Positions positions(const RowStates& rows, int half) {
    const Ints pickX = _mm256_setr_epi32(2 * half, 2 * half, 2 * half, 2 * half, 2 * half + 1, 2 * half + 1,
                                         2 * half + 1, 2 * half + 1);
    const Ints pickY = _mm256_add_epi32(pickX, splat(4));
    const Floats stepX = _mm256_permutevar8x32_ps(rows.step, pickX);
    const Floats stepY = _mm256_permutevar8x32_ps(rows.step, pickY);
    Floats x = _mm256_permutevar8x32_ps(rows.start, pickX);
    Floats y = _mm256_permutevar8x32_ps(rows.start, pickY);
    x = addIn<0xEE>(x, stepX);  // columns 1 … 3
    y = addIn<0xEE>(y, stepY);
    x = addIn<0xCC>(x, stepX);  // columns 2 and 3
    y = addIn<0xCC>(y, stepY);
    x = addIn<0x88>(x, stepX);  // column 3
    y = addIn<0x88>(y, stepY);
    return Positions{x, y, stepX};
}

struct Located {
    Ints index, fx, fy;
};

SMUDRA_TARGET_AVX2 inline Located locate(const Positions& at, std::int32_t stride) {
    const Floats scale = _mm256_set1_ps(256.0f);
    const Ints sx = _mm256_cvttps_epi32(_mm256_mul_ps(at.x, scale));
    const Ints sy = _mm256_cvttps_epi32(_mm256_mul_ps(at.y, scale));
    const Ints index =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(sy, 8), splat(stride)), _mm256_srai_epi32(sx, 8));
    return Located{index, _mm256_and_si256(sx, splat(255)), _mm256_and_si256(sy, splat(255))};
}

struct Sampled {
    Ints even, odd;
};

SMUDRA_TARGET_AVX2 inline Ints gather(const std::uint8_t* base, Ints index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4);
}

SMUDRA_TARGET_AVX2 inline Sampled sample(const Frame& frame, const Located& at) {
    const std::uint8_t* base = frame.params.source;
    const Ints p00 = gather(base, at.index);
    const Ints p10 = gather(base + 4, at.index);
    const Ints p01 = gather(base + frame.rowBytes, at.index);
    const Ints p11 = gather(base + frame.rowBytes + 4, at.index);
    const Ints wx = _mm256_or_si256(at.fx, _mm256_slli_epi32(at.fx, 16));
    const Ints wy = _mm256_or_si256(at.fy, _mm256_slli_epi32(at.fy, 16));
    const Ints wyRest = _mm256_sub_epi16(_mm256_set1_epi16(256), wy);
    const Ints evenBytes = _mm256_set1_epi32(0x00FF00FF);
    Sampled out;
    out.even = bilinearPairs(_mm256_and_si256(p00, evenBytes), _mm256_and_si256(p10, evenBytes),
                             _mm256_and_si256(p01, evenBytes), _mm256_and_si256(p11, evenBytes), wx, wy, wyRest);
    out.odd = bilinearPairs(_mm256_srli_epi16(p00, 8), _mm256_srli_epi16(p10, 8), _mm256_srli_epi16(p01, 8),
                            _mm256_srli_epi16(p11, 8), wx, wy, wyRest);
    return out;
}

SMUDRA_TARGET_AVX2 inline Ints component(const Sampled& s, int position) {
    const Ints pair = (position & 1) != 0 ? s.odd : s.even;
    return (position & 2) != 0 ? _mm256_srli_epi32(pair, 16) : _mm256_and_si256(pair, splat(0xFFFF));
}

// The 8 words of a 4 × 2 block of a 32-bit picture, rows `rowBytes` apart.
SMUDRA_TARGET_AVX2 inline Ints loadBlock(const std::uint8_t* p, std::ptrdiff_t rowBytes) {
    const Ints upper = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_inserti128_si256(upper, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + rowBytes)), 1);
}

SMUDRA_TARGET_AVX2 inline void storeBlock(std::uint8_t* p, std::ptrdiff_t rowBytes, Ints block) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(block));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + rowBytes), _mm256_extracti128_si256(block, 1));
}

// As avx512::LineTaps, each flag an all-ones or zero lane.
struct LineTaps {
    Ints column[4], row[4];
};

SMUDRA_TARGET_AVX2 inline Ints onLine(Ints n, Ints periodMask) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(n, periodMask), periodMask);
}

SMUDRA_TARGET_AVX2 inline LineTaps lineTaps(const Positions& at, std::int32_t periodMask) {
    const Ints period = splat(periodMask);
    const Ints xi = _mm256_cvttps_epi32(at.x), yi = _mm256_cvttps_epi32(at.y);
    LineTaps t;
    for (int d = -1; d <= 2; ++d) {
        t.column[d + 1] = onLine(_mm256_add_epi32(xi, splat(d)), period);
        t.row[d + 1] = onLine(_mm256_add_epi32(yi, splat(d)), period);
    }
    return t;
}

// 255, or 255 − 127 = 128 on a line.
SMUDRA_TARGET_AVX2 inline Ints tap(const LineTaps& t, int d, int e) {
    return _mm256_sub_epi32(splat(255), _mm256_and_si256(_mm256_or_si256(t.column[d + 1], t.row[e + 1]), splat(127)));
}

// 511, or 511 − 255 = 256 on a line.
SMUDRA_TARGET_AVX2 inline Ints centreTap(const LineTaps& t, int d, int e) {
    return _mm256_sub_epi32(splat(511), _mm256_and_si256(_mm256_or_si256(t.column[d + 1], t.row[e + 1]), splat(255)));
}

SMUDRA_TARGET_AVX2 inline Ints blendTaps(Ints a, Ints b, const Located& l) {
    return _mm256_add_epi32(_mm256_mullo_epi32(a, _mm256_sub_epi32(splat(256), l.fx)), _mm256_mullo_epi32(b, l.fx));
}

SMUDRA_TARGET_AVX2 inline Ints sum3(Ints a, Ints b, Ints c) { return _mm256_add_epi32(_mm256_add_epi32(a, b), c); }

SMUDRA_TARGET_AVX2 inline Ints quarterUp(Ints n) { return _mm256_srai_epi32(_mm256_add_epi32(n, splat(3)), 2); }

// As avx512::divideBy5.
SMUDRA_TARGET_AVX2 inline Ints divideBy5(Ints n) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(5.0f)));
}

SMUDRA_TARGET_AVX2 inline Ints select(Ints mask, Ints whereSet, Ints otherwise) {
    return _mm256_blendv_epi8(otherwise, whereSet, mask);
}

// As avx512::lineFactor.
SMUDRA_TARGET_AVX2 inline Ints lineFactor(const Positions& at, const Located& l, std::int32_t periodMask,
                                          bool squeezedY) {
    const LineTaps t = lineTaps(at, periodMask);
    const Ints squeezedX =
        _mm256_castps_si256(_mm256_cmp_ps(at.stepX, _mm256_set1_ps(kSqueezeStep), _CMP_GT_OQ));
    const bool anySqueezedX = _mm256_movemask_ps(_mm256_castsi256_ps(squeezedX)) != 0;
    Ints top, bottom;
    if (!squeezedY) {
        top = blendTaps(tap(t, 0, 0), tap(t, 1, 0), l);
        bottom = blendTaps(tap(t, 0, 1), tap(t, 1, 1), l);
        if (anySqueezedX) {
            Ints rows[2];
            for (int e = 0; e < 2; ++e) {
                const Ints left = sum3(tap(t, -1, e), centreTap(t, 0, e), tap(t, 1, e));
                const Ints right = sum3(tap(t, 0, e), centreTap(t, 1, e), tap(t, 2, e));
                rows[e] = quarterUp(blendTaps(left, right, l));
            }
            top = select(squeezedX, rows[0], top);
            bottom = select(squeezedX, rows[1], bottom);
        }
    } else {
        Ints rows[2];
        for (int e = 0; e < 2; ++e) {
            const Ints left = sum3(tap(t, 0, e - 1), centreTap(t, 0, e), tap(t, 0, e + 1));
            const Ints right = sum3(tap(t, 1, e - 1), centreTap(t, 1, e), tap(t, 1, e + 1));
            rows[e] = quarterUp(blendTaps(left, right, l));
        }
        top = rows[0];
        bottom = rows[1];
        if (anySqueezedX) {
            Ints both[2];
            for (int e = 0; e < 2; ++e) {
                Ints corner[2];
                for (int d = 0; d < 2; ++d)
                    corner[d] = _mm256_add_epi32(sum3(tap(t, d, e), tap(t, d - 1, e - 1), tap(t, d + 1, e - 1)),
                                                 _mm256_add_epi32(tap(t, d - 1, e + 1), tap(t, d + 1, e + 1)));
                both[e] = divideBy5(blendTaps(corner[0], corner[1], l));
            }
            top = select(squeezedX, both[0], top);
            bottom = select(squeezedX, both[1], bottom);
        }
    }
    const Ints restY = _mm256_sub_epi32(splat(256), l.fy);
    const Ints sum = _mm256_add_epi32(_mm256_mullo_epi32(top, restY), _mm256_mullo_epi32(bottom, l.fy));
    return _mm256_and_si256(_mm256_srli_epi32(sum, 16), splat(255));
}

SMUDRA_TARGET_AVX2 inline Ints shiftRight8(Ints a) { return _mm256_srli_epi32(a, 8); }
SMUDRA_TARGET_AVX2 inline Ints multiply(Ints a, Ints b) { return _mm256_mullo_epi32(a, b); }
SMUDRA_TARGET_AVX2 inline Ints shiftToByte(Ints value, int position) {
    return _mm256_sll_epi32(value, _mm_cvtsi32_si128(8 * position));
}

template <RenderPath Path>
SMUDRA_TARGET_AVX2 void renderRow(const Frame& frame, std::int32_t i, std::int32_t firstColumn,
                                  std::int32_t endColumn) {
    const RenderParams& p = frame.params;
    const ComponentOrder& o = p.order;
    const bool general = Path == RenderPath::General;
    const bool drawImage = !general || p.showImage || !p.showMesh;
    const Ints colourBits = splat(static_cast<int>(frame.colourBits));
    RowBatch batch;
    for (std::int32_t j = firstColumn; j <= endColumn; ++j) {
        const int lane = (j - firstColumn) & 15;
        if (lane == 0) rowBatch(p, i, j, std::min(16, endColumn - j + 1), batch);
        if (((batch.inside >> lane) & 1) == 0) {
            renderCellClamped<Path>(frame, j, i);
            continue;
        }
        const int checker = (((i >> 1) ^ (j >> 1)) & 1) == 0 ? kCheckerLight : kCheckerDark;
        const RowStates rows = rowStates(batch, lane);
        for (int half = 0; half < 2; ++half) {
            const Positions at = positions(rows, half);
            const Located l = locate(at, p.stride);
            const std::ptrdiff_t blockOffset =
                (4 * i + 2 * half) * frame.rowBytes + static_cast<std::ptrdiff_t>(16) * j;
            std::uint8_t* out = p.display + blockOffset;
            if constexpr (Path == RenderPath::OpaqueShortcut) {
                // Only the colour bytes change; the output's alpha byte stays as it was.
                const Sampled sampled = sample(frame, l);
                const Ints word = _mm256_or_si256(sampled.even, _mm256_slli_epi16(sampled.odd, 8));
                const Ints previous = loadBlock(out, frame.rowBytes);
                storeBlock(out, frame.rowBytes,
                           _mm256_or_si256(_mm256_and_si256(word, colourBits), _mm256_andnot_si256(colourBits, previous)));
                continue;
            }
            if constexpr (Path == RenderPath::TransparentShortcut) {
                // As in avx512::renderRow: all four bytes in 16-bit halves, then alpha itself.
                const Sampled sampled = sample(frame, l);
                const Ints a = component(sampled, o.alpha);
                const Ints alphaPairs = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
                const Ints opacity = _mm256_add_epi16(alphaPairs, _mm256_set1_epi16(1));
                const Ints behind = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_set1_epi16(255), alphaPairs),
                                                       _mm256_set1_epi16(static_cast<short>(checker)));
                const Ints even =
                    _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(sampled.even, opacity), behind), 8);
                const Ints odd =
                    _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(sampled.odd, opacity), behind), 8);
                const Ints alphaBits = shiftToByte(splat(255), o.alpha);
                const Ints colours =
                    _mm256_andnot_si256(alphaBits, _mm256_or_si256(even, _mm256_slli_epi16(odd, 8)));
                storeBlock(out, frame.rowBytes, _mm256_or_si256(colours, shiftToByte(a, o.alpha)));
                continue;
            }
            Ints c[3];
            Ints a = splat(255);
            if (drawImage) {
                const Sampled sampled = sample(frame, l);
                c[0] = component(sampled, o.red);
                c[1] = component(sampled, o.green);
                c[2] = component(sampled, o.blue);
                if (general && p.transparencyLocked) {
                    const Ints own = loadBlock(p.source + blockOffset, frame.rowBytes);
                    a = _mm256_and_si256(_mm256_srl_epi32(own, _mm_cvtsi32_si128(8 * o.alpha)), splat(255));
                } else {
                    a = component(sampled, o.alpha);
                }
                const Ints opacity = _mm256_add_epi32(a, splat(1));
                const Ints behind = multiply(_mm256_sub_epi32(splat(255), a), splat(checker));
                for (Ints& value : c) value = shiftRight8(_mm256_add_epi32(multiply(value, opacity), behind));
            } else {
                c[0] = c[1] = c[2] = splat(255);
            }
            if (general && frame.mask != nullptr) {
                const std::uint8_t* m =
                    frame.mask + static_cast<std::ptrdiff_t>(4 * i + 2 * half) * p.maskWidth + 4 * j;
                const __m128i bytes = _mm_setr_epi32(static_cast<int>(loadWord(m)),
                                                     static_cast<int>(loadWord(m + p.maskWidth)), 0, 0);
                const Ints w = _mm256_srli_epi32(_mm256_sub_epi32(splat(255), _mm256_cvtepu8_epi32(bytes)), 1);
                for (int k = 0; k < 3; ++k) {
                    if (p.freezeColour[k] != 0)
                        c[k] = _mm256_add_epi32(c[k], shiftRight8(multiply(_mm256_sub_epi32(splat(255), c[k]), w)));
                    else
                        c[k] = shiftRight8(multiply(_mm256_sub_epi32(splat(256), w), c[k]));
                }
            }
            if (general && p.showMesh) {
                const Ints g = lineFactor(at, l, frame.linePeriodMask, batch.leftStepY[lane] > kSqueezeStep);
                for (int k = 0; k < 3; ++k)
                    c[k] = shiftRight8(multiply(c[k], p.meshColour[k] == 0 ? g : splat(255)));
            }
            Ints word = shiftToByte(a, o.alpha);
            word = _mm256_or_si256(word, shiftToByte(c[0], o.red));
            word = _mm256_or_si256(word, shiftToByte(c[1], o.green));
            word = _mm256_or_si256(word, shiftToByte(c[2], o.blue));
            storeBlock(out, frame.rowBytes, word);
        }
    }
}

}  // namespace avx2

}  // namespace

template <RenderPath Path>
void renderRowsAvx512(const Frame& frame, std::int32_t firstColumn, std::int32_t firstRow, std::int32_t endColumn,
                      std::int32_t endRow) {
    for (std::int32_t i = firstRow; i <= endRow; ++i) avx512::renderRow<Path>(frame, i, firstColumn, endColumn);
}

template <RenderPath Path>
void renderRowsAvx2(const Frame& frame, std::int32_t firstColumn, std::int32_t firstRow, std::int32_t endColumn,
                    std::int32_t endRow) {
    for (std::int32_t i = firstRow; i <= endRow; ++i) avx2::renderRow<Path>(frame, i, firstColumn, endColumn);
}

template void renderRowsAvx512<RenderPath::General>(const Frame&, std::int32_t, std::int32_t, std::int32_t,
                                                    std::int32_t);
template void renderRowsAvx512<RenderPath::TransparentShortcut>(const Frame&, std::int32_t, std::int32_t, std::int32_t,
                                                                std::int32_t);
template void renderRowsAvx512<RenderPath::OpaqueShortcut>(const Frame&, std::int32_t, std::int32_t, std::int32_t,
                                                           std::int32_t);
template void renderRowsAvx2<RenderPath::General>(const Frame&, std::int32_t, std::int32_t, std::int32_t,
                                                  std::int32_t);
template void renderRowsAvx2<RenderPath::TransparentShortcut>(const Frame&, std::int32_t, std::int32_t, std::int32_t,
                                                              std::int32_t);
template void renderRowsAvx2<RenderPath::OpaqueShortcut>(const Frame&, std::int32_t, std::int32_t, std::int32_t,
                                                         std::int32_t);

}  // namespace smudra::rendering

#endif  // SMUDRA_RENDERER_X86
