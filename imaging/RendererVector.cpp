// The preview renderer's vector cell kernels, written once over Highway and compiled for the
// SSE4, AVX2 and AVX-512 targets; Renderer.cpp calls the best one the processor has. They write
// the same bytes as the scalar reference there.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "RendererVector.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "VectorOps-inl.h"

#include <algorithm>
#include <cstring>

#include "imaging/RendererKernels.h"
#include "imaging/VectorTargets.h"

HWY_BEFORE_NAMESPACE();
namespace smudra::rendering::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

#if !SMUDRA_VECTOR_TARGET

// The one-lane targets cannot express the byte shuffles; the caller runs the scalar loop.
bool renderRowsTarget(RenderPath, const Frame&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return false;
}

#else

using simd::HWY_NAMESPACE::truncate;

// Each kernel renders the cells of one cell row. A cell's 16 pixels are spread over 16 / N
// vectors of N 32-bit lanes (one, two or four rows each): lane 4r + u of part h holds pixel
// (u, h · N / 4 + r). A lane repeats the scalar path's operations in the same order: the
// positions are stepped with the same float additions (masked so every lane takes exactly its
// own pixel's steps), the samples and all the compositing are integer arithmetic with the same
// results. Cells that leave the picture go to the scalar cell, which clamps its reads.
using D = hn::ScalableTag<std::int32_t>;
using DU = hn::RebindToUnsigned<D>;
using DF = hn::RebindToFloat<D>;
using D16 = hn::Repartition<std::uint16_t, D>;
using Ints = hn::Vec<D>;
using Floats = hn::Vec<DF>;
using Pairs = hn::Vec<D16>;
constexpr int kLanes = static_cast<int>(hn::MaxLanes(D()));
constexpr int kRowsPerPart = kLanes / 4;
constexpr int kParts = 16 / kLanes;
static_assert(kLanes >= 4 && kLanes <= 16, "a part holds whole rows of a cell");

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

inline Ints splat(int value) { return hn::Set(D(), value); }

// a·256 + (b − a)·w in each 16-bit half. The true value lies in 0 … 65280 (a, b bytes, w a
// fraction 0 … 255), so wrapping 16-bit arithmetic gives it exactly.
inline Pairs lerpPairs(Pairs a, Pairs b, Pairs w) { return hn::ShiftLeft<8>(a) + (b - a) * w; }

// The bilinear byte sample for two bytes per lane (one in each 16-bit half). The vertical step
// (top·256 + (bottom − top)·fy) >> 16 is (top·(256 − fy) + bottom·fy) >> 16, a sum of two
// products below 2^24: their high halves come from the unsigned high multiply, and the carry
// out of the sum of their low halves is the one bit the >> 16 keeps from them.
inline Pairs bilinearPairs(Pairs p00, Pairs p10, Pairs p01, Pairs p11, Pairs wx, Pairs wy, Pairs wyRest) {
    const D16 d16;
    const Pairs top = lerpPairs(p00, p10, wx);
    const Pairs bottom = lerpPairs(p01, p11, wx);
    const Pairs high = hn::MulHigh(top, wyRest) + hn::MulHigh(bottom, wy);
    const Pairs topLow = top * wyRest;
    const Pairs lowSum = topLow + bottom * wy;
    // A carried lane's mask is all ones, −1: subtracting it adds the carry.
    return high - hn::VecFromMask(d16, hn::Lt(lowSum, topLow));
}

// The x and y of `count` consecutive nodes (count ≤ kLanes); a short group is copied first so
// the loads read no further than its nodes.
inline void loadNodes(const float* node, int count, Floats& x, Floats& y) {
    const DF df;
    if (count == kLanes) {
        hn::LoadInterleaved2(df, node, x, y);
        return;
    }
    alignas(64) float nodes[2 * kLanes] = {};
    std::copy(node, node + 2 * count, nodes);
    hn::LoadInterleaved2(df, nodes, x, y);
}

inline void rowBatch(const RenderParams& p, std::int32_t i, std::int32_t first, int count, RowBatch& b) {
    const D d;
    const DF df;
    b.inside = 0;
    for (int group = 0; group * kLanes < count; ++group) {
        const int cells = std::min(kLanes, count - kLanes * group);
        const int at = kLanes * group;
        const float* top = p.grid + 2 * (static_cast<std::ptrdiff_t>(i) * p.gridWidth + first + at);
        const float* bottom = top + 2 * static_cast<std::ptrdiff_t>(p.gridWidth);
        Floats x00, y00, x10, y10, x01, y01, x11, y11;
        loadNodes(top, cells, x00, y00);
        loadNodes(top + 2, cells, x10, y10);
        loadNodes(bottom, cells, x01, y01);
        loadNodes(bottom + 2, cells, x11, y11);
        const Ints column = splat(first + at) + hn::Iota(d, 0);
        // 4·j and 4·(j + 1) as floats (exact, as the scalar conversions are).
        const Floats left = hn::ConvertTo(df, hn::ShiftLeft<2>(column));
        const Floats right = hn::ConvertTo(df, hn::ShiftLeft<2>(column + splat(1)));
        const Floats upper = hn::Set(df, static_cast<float>(4 * i));
        const Floats lower = hn::Set(df, 4.0f * static_cast<float>(i + 1));
        const Floats four = hn::Set(df, 4.0f), quarter = hn::Set(df, 0.25f), sixteenth = hn::Set(df, 0.0625f);

        const Floats rowX = left + x00;
        hn::Store(rowX, df, b.rowX + at);
        hn::Store(upper + y00, df, b.rowY + at);
        hn::Store((x01 - x00) * quarter, df, b.leftStepX + at);
        hn::Store(((four + y01) - y00) * quarter, df, b.leftStepY + at);
        hn::Store(((four + x10) - x00) * quarter, df, b.columnStepX + at);
        hn::Store((y10 - y00) * quarter, df, b.columnStepY + at);
        hn::Store((((x11 - x10) - x01) + x00) * sixteenth, df, b.twistX + at);
        hn::Store((((y11 - y10) - y01) + y00) * sixteenth, df, b.twistY + at);

        // cellInside: every corner inside [0, width − 1] × [0, height − 3]; NaN fails.
        const Floats zero = hn::Zero(df);
        const Floats maxX = hn::Set(df, static_cast<float>(p.width) - 1.0f);
        const Floats maxY = hn::Set(df, static_cast<float>(p.height) - 3.0f);
        const Floats xs[4] = {rowX, right + x10, left + x01, right + x11};
        const Floats ys[4] = {upper + y00, upper + y10, lower + y01, lower + y11};
        auto inside = hn::RebindMask(df, hn::Lt(hn::Iota(d, 0), splat(cells)));
        for (int k = 0; k < 4; ++k)
            inside = hn::And(inside, hn::And(hn::And(hn::Ge(xs[k], zero), hn::Le(xs[k], maxX)),
                                             hn::And(hn::Ge(ys[k], zero), hn::Le(ys[k], maxY))));
        std::uint8_t bits[8] = {};
        hn::StoreMaskBits(df, inside, bits);
        b.inside = static_cast<std::uint16_t>(b.inside | ((bits[0] | bits[1] << 8) << at));
    }
}

// Source positions of one part of a cell and each lane's current column step of x.
struct Positions {
    Floats x, y, stepX;
};

// The four rows' start and column step of cell c of the batch, row v in lane v, stepped as the
// scalar rows are: row v has taken the first v row steps.
using D4 = hn::CappedTag<float, 4>;
struct RowStates {
    hn::Vec<D4> x, y, stepX, stepY;
};

inline RowStates rowStates(const RowBatch& b, int c) {
    const D4 d4;
    const auto row = hn::Iota(hn::RebindToSigned<D4>(), 0);
    RowStates s{hn::Set(d4, b.rowX[c]), hn::Set(d4, b.rowY[c]), hn::Set(d4, b.columnStepX[c]),
                hn::Set(d4, b.columnStepY[c])};
    const auto leftX = hn::Set(d4, b.leftStepX[c]), leftY = hn::Set(d4, b.leftStepY[c]);
    const auto twistX = hn::Set(d4, b.twistX[c]), twistY = hn::Set(d4, b.twistY[c]);
    for (int k = 1; k < 4; ++k) {
        const auto rows = hn::RebindMask(d4, hn::Gt(row, hn::Set(hn::RebindToSigned<D4>(), k - 1)));  // rows k … 3
        s.x = hn::IfThenElse(rows, s.x + leftX, s.x);
        s.y = hn::IfThenElse(rows, s.y + leftY, s.y);
        s.stepX = hn::IfThenElse(rows, s.stepX + twistX, s.stepX);
        s.stepY = hn::IfThenElse(rows, s.stepY + twistY, s.stepY);
    }
    return s;
}

// The four row lanes in the low lanes of a full vector (the rest zero).
template <class DW>
inline hn::Vec<DW> widen(DW d, hn::Vec<D4> v) {
    if constexpr (hn::MaxLanes(DW()) == 4) {
        return v;
    } else {
        return hn::ZeroExtendVector(d, widen(hn::Half<DW>(), v));
    }
}

// Each lane of part `part` takes its row's value.
inline Floats spreadRows(hn::Vec<D4> v, int part) {
    const DF df;
    const Ints row = splat(part * kRowsPerPart) + hn::ShiftRight<2>(hn::Iota(D(), 0));
    return hn::TableLookupLanes(widen(df, v), hn::IndicesFromVec(df, row));
}

// Positions of part `part` of the cell, stepped per lane as the scalar loop steps them: column
// u has taken the first u column steps of its row.
inline Positions positions(const RowStates& rows, int part) {
    const DF df;
    const Ints column = hn::And(hn::Iota(D(), 0), splat(3));
    Floats x = spreadRows(rows.x, part), y = spreadRows(rows.y, part);
    const Floats stepX = spreadRows(rows.stepX, part), stepY = spreadRows(rows.stepY, part);
    for (int k = 1; k < 4; ++k) {
        const auto columns = hn::RebindMask(df, hn::Gt(column, splat(k - 1)));  // columns k … 3
        x = hn::IfThenElse(columns, x + stepX, x);
        y = hn::IfThenElse(columns, y + stepY, y);
    }
    return Positions{x, y, stepX};
}

// A position split into the index of its top-left source pixel and the 8-bit fractions.
struct Located {
    Ints index, fx, fy;
};

// The cell's corners lie inside the picture, whose sides are at most 2^22 (vectorUsable), so
// every position × 256 stays below 2^30.
inline Located locate(const Positions& at, std::int32_t stride) {
    const D d;
    const DF df;
    const Floats scale = hn::Set(df, 256.0f);
    const Ints sx = truncate(at.x * scale);
    const Ints sy = truncate(at.y * scale);
    const Ints index = hn::ShiftRight<8>(sy) * splat(stride) + hn::ShiftRight<8>(sx);
    return Located{index, hn::And(sx, splat(255)), hn::And(sy, splat(255))};
}

// The four bytes of every lane's sample: bytes 0 and 2 in `even`, 1 and 3 in `odd`, each in a
// 16-bit half of the lane.
struct Sampled {
    Pairs even, odd;
};

// Every index names a pixel of the picture (the cell is inside it), so no lane reads outside.
// `byLoads`: one load per lane rather than the gather instruction (see gatherByLoads).
inline Pairs gather(const std::uint8_t* base, Ints index, bool byLoads) {
#if HWY_TARGET == HWY_AVX2
    if (byLoads) return hn::BitCast(D16(), simd::HWY_NAMESPACE::loadEach(base, hn::ShiftLeft<2>(index)));
#else
    (void)byLoads;
#endif
    return hn::BitCast(D16(), hn::GatherIndex(D(), reinterpret_cast<const std::int32_t*>(base), index));
}

inline Sampled sample(const Frame& frame, const Located& at, bool byLoads) {
    const D16 d16;
    const std::uint8_t* base = frame.params.source;
    const Pairs p00 = gather(base, at.index, byLoads);
    const Pairs p10 = gather(base + 4, at.index, byLoads);
    const Pairs p01 = gather(base + frame.rowBytes, at.index, byLoads);
    const Pairs p11 = gather(base + frame.rowBytes + 4, at.index, byLoads);
    const Pairs wx = hn::BitCast(d16, hn::Or(at.fx, hn::ShiftLeft<16>(at.fx)));
    const Pairs wy = hn::BitCast(d16, hn::Or(at.fy, hn::ShiftLeft<16>(at.fy)));
    const Pairs wyRest = hn::Set(d16, 256) - wy;
    const Pairs evenBytes = hn::Set(d16, 0x00FF);
    Sampled out;
    out.even = bilinearPairs(hn::And(p00, evenBytes), hn::And(p10, evenBytes), hn::And(p01, evenBytes),
                             hn::And(p11, evenBytes), wx, wy, wyRest);
    out.odd = bilinearPairs(hn::ShiftRight<8>(p00), hn::ShiftRight<8>(p10), hn::ShiftRight<8>(p01),
                            hn::ShiftRight<8>(p11), wx, wy, wyRest);
    return out;
}

inline Ints asInts(Pairs v) { return hn::BitCast(D(), v); }

// Byte `position` (0 … 3) of every lane's sample.
inline Ints component(const Sampled& s, int position) {
    const Ints pair = asInts((position & 1) != 0 ? s.odd : s.even);
    return (position & 2) != 0 ? hn::BitCast(D(), hn::ShiftRight<16>(hn::BitCast(DU(), pair)))
                               : hn::And(pair, splat(0xFFFF));
}

// The words of a 4-pixel-wide block of a 32-bit picture, one row per four lanes, rows
// `rowBytes` apart.
template <class DB>
inline hn::Vec<DB> loadBlock(DB d, const std::uint8_t* p, std::ptrdiff_t rowBytes) {
    if constexpr (hn::MaxLanes(DB()) == 4) {
        return hn::LoadU(d, reinterpret_cast<const std::int32_t*>(p));
    } else {
        const hn::Half<DB> half;
        const std::ptrdiff_t upper = rowBytes * static_cast<std::ptrdiff_t>(hn::MaxLanes(half) / 4);
        return hn::Combine(d, loadBlock(half, p + upper, rowBytes), loadBlock(half, p, rowBytes));
    }
}

template <class DB>
inline void storeBlock(DB d, std::uint8_t* p, std::ptrdiff_t rowBytes, hn::Vec<DB> block) {
    if constexpr (hn::MaxLanes(DB()) == 4) {
        hn::StoreU(block, d, reinterpret_cast<std::int32_t*>(p));
    } else {
        const hn::Half<DB> half;
        const std::ptrdiff_t upper = rowBytes * static_cast<std::ptrdiff_t>(hn::MaxLanes(half) / 4);
        storeBlock(half, p, rowBytes, hn::LowerHalf(half, block));
        storeBlock(half, p + upper, rowBytes, hn::UpperHalf(half, block));
    }
}

// Whether the columns xi − 1 … xi + 2 and the rows yi − 1 … yi + 2 around each lane's
// position lie on a mesh line, as all-ones or zero lanes; entry d + 1 is offset d.
struct LineTaps {
    Ints column[4], row[4];
};

inline Ints onLine(Ints n, Ints periodMask) { return hn::VecFromMask(D(), hn::Eq(hn::And(n, periodMask), periodMask)); }

// The positions lie inside the picture (see locate).
inline LineTaps lineTaps(const Positions& at, std::int32_t periodMask) {
    const D d;
    const Ints period = splat(periodMask);
    const Ints xi = truncate(at.x), yi = truncate(at.y);
    LineTaps t;
    for (int offset = -1; offset <= 2; ++offset) {
        t.column[offset + 1] = onLine(xi + splat(offset), period);
        t.row[offset + 1] = onLine(yi + splat(offset), period);
    }
    return t;
}

// The indicator v at offset (d, e): 255, or 255 − 127 = 128 on a line.
inline Ints tap(const LineTaps& t, int d, int e) {
    return splat(255) - hn::And(hn::Or(t.column[d + 1], t.row[e + 1]), splat(127));
}

// The centre tap of the three-tap sums: 511, or 511 − 255 = 256 on a line.
inline Ints centreTap(const LineTaps& t, int d, int e) {
    return splat(511) - hn::And(hn::Or(t.column[d + 1], t.row[e + 1]), splat(255));
}

// a·256 + (b − a)·fx, written as a·(256 − fx) + b·fx (the same integer).
inline Ints blendTaps(Ints a, Ints b, const Located& l) { return a * (splat(256) - l.fx) + b * l.fx; }

inline Ints sum3(Ints a, Ints b, Ints c) { return (a + b) + c; }

// (n + 3) >> 2 of the smoothed rows and columns.
inline Ints quarterUp(Ints n) { return hn::ShiftRight<2>(n + splat(3)); }

// n / 5 for 0 ≤ n < 2^19 (so truncating is in range): the float quotient is within 2^-8 of n / 5, whose fraction is 0 or
// at least 0.2 away from the next integer, so truncating it gives the integer quotient.
inline Ints divideBy5(Ints n) {
    const DF df;
    return truncate(hn::ConvertTo(df, n) / hn::Set(df, 5.0f));
}

// Line factor g per lane. A lane's x is squeezed when its row's column step exceeds the limit;
// y is squeezed for the whole cell (`squeezedY`).
inline Ints lineFactor(const Positions& at, const Located& l, std::int32_t periodMask, bool squeezedY) {
    const D d;
    const DF df;
    const LineTaps t = lineTaps(at, periodMask);
    const auto squeezedX = hn::RebindMask(d, hn::Gt(at.stepX, hn::Set(df, kSqueezeStep)));
    const bool anySqueezedX = !hn::AllFalse(d, squeezedX);
    Ints top, bottom;
    if (!squeezedY) {
        top = blendTaps(tap(t, 0, 0), tap(t, 1, 0), l);
        bottom = blendTaps(tap(t, 0, 1), tap(t, 1, 1), l);
        if (anySqueezedX) {
            // Three taps along each of the rows yi and yi + 1.
            Ints rows[2];
            for (int e = 0; e < 2; ++e) {
                const Ints left = sum3(tap(t, -1, e), centreTap(t, 0, e), tap(t, 1, e));
                const Ints right = sum3(tap(t, 0, e), centreTap(t, 1, e), tap(t, 2, e));
                rows[e] = quarterUp(blendTaps(left, right, l));
            }
            top = hn::IfThenElse(squeezedX, rows[0], top);
            bottom = hn::IfThenElse(squeezedX, rows[1], bottom);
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
        if (anySqueezedX) {
            // Each corner with its four diagonal neighbours.
            Ints both[2];
            for (int e = 0; e < 2; ++e) {
                Ints corner[2];
                for (int c = 0; c < 2; ++c)
                    corner[c] = sum3(tap(t, c, e), tap(t, c - 1, e - 1), tap(t, c + 1, e - 1)) +
                                (tap(t, c - 1, e + 1) + tap(t, c + 1, e + 1));
                both[e] = divideBy5(blendTaps(corner[0], corner[1], l));
            }
            top = hn::IfThenElse(squeezedX, both[0], top);
            bottom = hn::IfThenElse(squeezedX, both[1], bottom);
        }
    }
    const Ints restY = splat(256) - l.fy;
    const Ints sum = top * restY + bottom * l.fy;
    return hn::And(hn::BitCast(d, hn::ShiftRight<16>(hn::BitCast(DU(), sum))), splat(255));
}

inline Ints shiftRight8(Ints a) { return hn::BitCast(D(), hn::ShiftRight<8>(hn::BitCast(DU(), a))); }
inline Ints shiftToByte(Ints value, int position) { return hn::ShiftLeftSame(value, 8 * position); }

// The mask bytes under one part of a cell, one row per four lanes, as 32-bit lanes.
inline Ints maskPart(const std::uint8_t* m, std::int32_t maskWidth) {
    alignas(16) std::uint8_t bytes[16];
    for (int r = 0; r < kRowsPerPart; ++r) std::memcpy(bytes + 4 * r, m + static_cast<std::ptrdiff_t>(r) * maskWidth, 4);
    return hn::PromoteTo(D(), hn::LoadU(hn::Rebind<std::uint8_t, D>(), bytes));
}

template <RenderPath Path>
void renderRow(const Frame& frame, std::int32_t i, std::int32_t firstColumn, std::int32_t endColumn, bool byLoads) {
    const D d;
    const D16 d16;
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
        for (int part = 0; part < kParts; ++part) {
            const Positions at = positions(rows, part);
            const Located l = locate(at, p.stride);
            const std::int32_t firstRow = 4 * i + kRowsPerPart * part;
            const std::ptrdiff_t blockOffset = firstRow * frame.rowBytes + static_cast<std::ptrdiff_t>(16) * j;
            std::uint8_t* out = p.display + blockOffset;
            if constexpr (Path == RenderPath::OpaqueShortcut) {
                // Only the colour bytes change; the output's alpha byte stays as it was.
                const Sampled sampled = sample(frame, l, byLoads);
                const Ints word = asInts(hn::Or(sampled.even, hn::ShiftLeft<8>(sampled.odd)));
                const Ints previous = loadBlock(d, out, frame.rowBytes);
                storeBlock(d, out, frame.rowBytes, hn::Or(hn::And(word, colourBits), hn::AndNot(colourBits, previous)));
                continue;
            }
            if constexpr (Path == RenderPath::TransparentShortcut) {
                // All four bytes go over the checkerboard in the 16-bit halves at once:
                // c·(a + 1) + (255 − a)·k is at most 255·256 for bytes c, a, k. The alpha byte
                // then takes a itself.
                const Sampled sampled = sample(frame, l, byLoads);
                const Ints a = component(sampled, o.alpha);
                const Pairs alphaPairs = hn::BitCast(d16, hn::Or(a, hn::ShiftLeft<16>(a)));
                const Pairs opacity = alphaPairs + hn::Set(d16, 1);
                const Pairs behind = (hn::Set(d16, 255) - alphaPairs) * hn::Set(d16, static_cast<std::uint16_t>(checker));
                const Pairs even = hn::ShiftRight<8>(sampled.even * opacity + behind);
                const Pairs odd = hn::ShiftRight<8>(sampled.odd * opacity + behind);
                const Ints alphaBits = shiftToByte(splat(255), o.alpha);
                const Ints colours = hn::AndNot(alphaBits, asInts(hn::Or(even, hn::ShiftLeft<8>(odd))));
                storeBlock(d, out, frame.rowBytes, hn::Or(colours, shiftToByte(a, o.alpha)));
                continue;
            }
            Ints c[3];
            Ints a = splat(255);
            if (drawImage) {
                const Sampled sampled = sample(frame, l, byLoads);
                c[0] = component(sampled, o.red);
                c[1] = component(sampled, o.green);
                c[2] = component(sampled, o.blue);
                if (general && p.transparencyLocked) {
                    // The image's alpha must not move: take it at the output position.
                    const Ints own = loadBlock(d, p.source + blockOffset, frame.rowBytes);
                    a = hn::And(hn::BitCast(d, hn::ShiftRightSame(hn::BitCast(DU(), own), 8 * o.alpha)), splat(255));
                } else {
                    a = component(sampled, o.alpha);
                }
                const Ints opacity = a + splat(1);
                const Ints behind = (splat(255) - a) * splat(checker);
                for (Ints& value : c) value = shiftRight8(value * opacity + behind);
            } else {
                c[0] = c[1] = c[2] = splat(255);
            }
            if (general && frame.mask != nullptr) {
                const std::uint8_t* m = frame.mask + static_cast<std::ptrdiff_t>(firstRow) * p.maskWidth + 4 * j;
                const Ints w = hn::ShiftRight<1>(splat(255) - maskPart(m, p.maskWidth));
                for (int k = 0; k < 3; ++k) {
                    if (p.freezeColour[k] != 0)
                        c[k] = c[k] + shiftRight8((splat(255) - c[k]) * w);
                    else
                        c[k] = shiftRight8((splat(256) - w) * c[k]);
                }
            }
            if (general && p.showMesh) {
                const Ints g = lineFactor(at, l, frame.linePeriodMask, batch.leftStepY[lane] > kSqueezeStep);
                for (int k = 0; k < 3; ++k) c[k] = shiftRight8(c[k] * (p.meshColour[k] == 0 ? g : splat(255)));
            }
            // The component positions are a permutation of the bytes, so the shifted values do
            // not overlap.
            Ints word = shiftToByte(a, o.alpha);
            word = hn::Or(word, shiftToByte(c[0], o.red));
            word = hn::Or(word, shiftToByte(c[1], o.green));
            word = hn::Or(word, shiftToByte(c[2], o.blue));
            storeBlock(d, out, frame.rowBytes, word);
        }
    }
}

template <RenderPath Path>
void renderRows(const Frame& frame, std::int32_t firstColumn, std::int32_t firstRow, std::int32_t endColumn,
                std::int32_t endRow) {
    const bool byLoads = gatherByLoads();
    for (std::int32_t i = firstRow; i <= endRow; ++i) renderRow<Path>(frame, i, firstColumn, endColumn, byLoads);
}

bool renderRowsTarget(RenderPath path, const Frame& frame, std::int32_t firstColumn, std::int32_t firstRow,
                      std::int32_t endColumn, std::int32_t endRow) {
    switch (path) {
    case RenderPath::General:
        renderRows<RenderPath::General>(frame, firstColumn, firstRow, endColumn, endRow);
        break;
    case RenderPath::TransparentShortcut:
        renderRows<RenderPath::TransparentShortcut>(frame, firstColumn, firstRow, endColumn, endRow);
        break;
    case RenderPath::OpaqueShortcut:
        renderRows<RenderPath::OpaqueShortcut>(frame, firstColumn, firstRow, endColumn, endRow);
        break;
    }
    return true;
}

#endif

}  // namespace
}  // namespace smudra::rendering::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace smudra::rendering {

HWY_EXPORT(renderRowsTarget);

bool renderRowsVector(RenderPath path, const Frame& frame, std::int32_t firstColumn, std::int32_t firstRow,
                      std::int32_t endColumn, std::int32_t endRow) {
    return HWY_DYNAMIC_DISPATCH(renderRowsTarget)(path, frame, firstColumn, firstRow, endColumn, endRow);
}

}  // namespace smudra::rendering
#endif
