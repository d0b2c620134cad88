// The preview warp renderer: per-cell path choice, incremental bilinear cell geometry and the
// three pixel paths (general, transparent shortcut, opaque shortcut) as the scalar reference,
// with the vector kernels of RendererVector.cpp picked at run time.
#include "imaging/Renderer.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "imaging/RendererKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace smudra {
namespace {

using rendering::Frame;
using rendering::kCheckerDark;
using rendering::kCheckerLight;
using rendering::kSqueezeStep;

constexpr std::uint8_t kColourTable[7][3] = {
    {255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}, {0, 0, 0},
};

// Mesh line indicator: 255 off a line, 128 when column n or row r lies on one. n & (P − 1) is
// n mod P also for the negative neighbours of column or row 0.
inline int lineIndicator(std::int32_t n, std::int32_t r, std::int32_t periodMask) {
    bool onLine = (n & periodMask) == periodMask || (r & periodMask) == periodMask;
    return onLine ? 128 : 255;
}

// Centre tap of the three-tap smoothing: 511 off a line, 256 on one.
inline int lineCentre(std::int32_t n, std::int32_t r, std::int32_t periodMask) {
    return lineIndicator(n, r, periodMask) == 255 ? 511 : 256;
}

// Line factor g (0 … 255) at source position (x, y) with the 8-bit fractions fx, fy; sx is the
// current column step of x and sy the row step of y at the cell's left edge.
int lineFactor(float x, float y, int fx, int fy, float sx, float sy, std::int32_t pm) {
    const std::int32_t xi = static_cast<std::int32_t>(x);
    const std::int32_t yi = static_cast<std::int32_t>(y);
    const bool squeezedX = sx > kSqueezeStep;
    const bool squeezedY = sy > kSqueezeStep;
    int top = 0;
    int bottom = 0;
    if (!squeezedX && !squeezedY) {
        int v00 = lineIndicator(xi, yi, pm), v10 = lineIndicator(xi + 1, yi, pm);
        int v01 = lineIndicator(xi, yi + 1, pm), v11 = lineIndicator(xi + 1, yi + 1, pm);
        top = v00 * 256 + (v10 - v00) * fx;
        bottom = v01 * 256 + (v11 - v01) * fx;
    } else if (squeezedX && !squeezedY) {
        auto rowValue = [&](std::int32_t r) {
            int left = lineIndicator(xi - 1, r, pm) + lineCentre(xi, r, pm) +
                       lineIndicator(xi + 1, r, pm);
            int right = lineIndicator(xi, r, pm) + lineCentre(xi + 1, r, pm) +
                        lineIndicator(xi + 2, r, pm);
            return (left * 256 + (right - left) * fx + 3) >> 2;
        };
        top = rowValue(yi);
        bottom = rowValue(yi + 1);
    } else if (!squeezedX && squeezedY) {
        // Three taps down a column centred on row r.
        auto columnSum = [&](std::int32_t n, std::int32_t r) {
            return lineIndicator(n, r - 1, pm) + lineCentre(n, r, pm) + lineIndicator(n, r + 1, pm);
        };
        int leftTop = columnSum(xi, yi), rightTop = columnSum(xi + 1, yi);
        int leftBottom = columnSum(xi, yi + 1), rightBottom = columnSum(xi + 1, yi + 1);
        top = (leftTop * 256 + (rightTop - leftTop) * fx + 3) >> 2;
        bottom = (leftBottom * 256 + (rightBottom - leftBottom) * fx + 3) >> 2;
    } else {
        // The corner and its four diagonal neighbours.
        auto diagonalSum = [&](std::int32_t n, std::int32_t r) {
            return lineIndicator(n, r, pm) + lineIndicator(n - 1, r - 1, pm) +
                   lineIndicator(n + 1, r - 1, pm) + lineIndicator(n - 1, r + 1, pm) +
                   lineIndicator(n + 1, r + 1, pm);
        };
        int s00 = diagonalSum(xi, yi), s10 = diagonalSum(xi + 1, yi);
        int s01 = diagonalSum(xi, yi + 1), s11 = diagonalSum(xi + 1, yi + 1);
        top = (s00 * 256 + (s10 - s00) * fx) / 5;
        bottom = (s01 * 256 + (s11 - s01) * fx) / 5;
    }
    return ((top * 256 + (bottom - top) * fy) >> 16) & 255;
}

#if defined(__SSE2__)
// All four bytes of a 32-bit pixel sampled at once with SSE2: each byte product fits 16 bits
// (at most 65280), the horizontal sums too, and the vertical step's products and sum (at most
// 65280 · 256) are integers below 2^24, exact in single precision.
inline std::uint32_t samplePixel(const std::uint8_t* p, std::ptrdiff_t rowBytes, int fx, int fy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i upper = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    const __m128i lower = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + rowBytes)), zero);
    const __m128i weightsX = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - fx)),
                                                _mm_set1_epi16(static_cast<short>(fx)));
    const __m128i upperProducts = _mm_mullo_epi16(upper, weightsX);
    const __m128i lowerProducts = _mm_mullo_epi16(lower, weightsX);
    const __m128i top = _mm_add_epi16(upperProducts, _mm_srli_si128(upperProducts, 8));
    const __m128i bottom = _mm_add_epi16(lowerProducts, _mm_srli_si128(lowerProducts, 8));
    const __m128 topF = _mm_cvtepi32_ps(_mm_unpacklo_epi16(top, zero));
    const __m128 bottomF = _mm_cvtepi32_ps(_mm_unpacklo_epi16(bottom, zero));
    const __m128 sum = _mm_add_ps(_mm_mul_ps(topF, _mm_set1_ps(static_cast<float>(256 - fy))),
                                  _mm_mul_ps(bottomF, _mm_set1_ps(static_cast<float>(fy))));
    const __m128i value = _mm_srli_epi32(_mm_cvttps_epi32(sum), 16);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(value, zero), zero);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
}
#else
// All four bytes of a 32-bit pixel sampled at once with the bilinear byte arithmetic: the
// bytes spread to 16-bit lanes of a 64-bit word, where p·(256 − fx) + right·fx (the same as
// p·256 + (right − p)·fx, at most 65280) cannot carry into the next lane; the vertical step
// needs 32-bit lanes, so even and odd bytes go through it separately.
inline std::uint64_t spreadBytes(std::uint32_t pixel) {
    std::uint64_t x = pixel;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

inline std::uint32_t samplePixel(const std::uint8_t* p, std::ptrdiff_t rowBytes, int fx, int fy) {
    std::uint32_t here, right, below, belowRight;
    std::memcpy(&here, p, 4);
    std::memcpy(&right, p + 4, 4);
    std::memcpy(&below, p + rowBytes, 4);
    std::memcpy(&belowRight, p + rowBytes + 4, 4);
    const std::uint64_t wx = static_cast<std::uint64_t>(fx), wx0 = 256 - wx;
    const std::uint64_t top = spreadBytes(here) * wx0 + spreadBytes(right) * wx;
    const std::uint64_t bottom = spreadBytes(below) * wx0 + spreadBytes(belowRight) * wx;
    constexpr std::uint64_t kLanes = 0x0000FFFF0000FFFFull;
    const std::uint64_t wy = static_cast<std::uint64_t>(fy), wy0 = 256 - wy;
    const std::uint64_t even = ((top & kLanes) * wy0 + (bottom & kLanes) * wy) >> 16;
    const std::uint64_t odd = (((top >> 16) & kLanes) * wy0 + ((bottom >> 16) & kLanes) * wy) >> 16;
    // Bytes 0 and 2 sit at bits 0 and 32 of `even`, bytes 1 and 3 at bits 0 and 32 of `odd`.
    const std::uint64_t merged = (even & 0x000000FF000000FFull) | ((odd & 0x000000FF000000FFull) << 8);
    return static_cast<std::uint32_t>(merged | (merged >> 16));
}
#endif

// Splits a position into the byte address of its top-left pixel and 8-bit fractions.
// Clamp keeps the read inside the picture for cells whose corners leave it: the whole fixed-point
// position, fraction included, goes into columns 0 … width − 1 and rows 0 … height − 3 (the
// picture without its spare rows), so a position beyond an edge takes the edge pixel itself.
// Clamping only the integer part would leave the fraction weighting the pixel after the last
// column, which is the first pixel of the next row. Positions inside that range sample exactly
// as without the clamp.
template <bool Clamp>
inline const std::uint8_t* locate(const Frame& frame, float x, float y, int& fx, int& fy) {
    std::int32_t sx = static_cast<std::int32_t>(x * 256.0f);
    std::int32_t sy = static_cast<std::int32_t>(y * 256.0f);
    if constexpr (Clamp) {
        sx = std::clamp(sx, 0, (frame.params.width - 1) * 256);
        sy = std::clamp(sy, 0, (frame.params.height - 3) * 256);
    }
    const std::int32_t ix = sx >> 8;
    const std::int32_t iy = sy >> 8;
    fx = sx & 255;
    fy = sy & 255;
    return frame.params.source + iy * frame.rowBytes + static_cast<std::ptrdiff_t>(ix) * 4;
}

// The 8-bit fractions of a position as the mesh lines see it: lines are drawn where the source
// position crosses one, also beyond the picture's edge, so they take the unclamped position.
inline void lineFractions(float x, float y, int& fx, int& fy) {
    fx = static_cast<std::int32_t>(x * 256.0f) & 255;
    fy = static_cast<std::int32_t>(y * 256.0f) & 255;
}

// The set-up of one cell's incremental geometry; the vector kernels' rowBatch repeats these
// operations lane-wise, so every path starts from the same floats.
struct CellSteps {
    float rowX, rowY;                // position of pixel (0, 0)
    float leftStepX, leftStepY;      // row start step down the left edge
    float columnStepX, columnStepY;  // column step of row 0
    float twistX, twistY;            // growth of the column step per row
    int checker;                     // checkerboard value of the cell
};

inline CellSteps cellSteps(const RenderParams& p, std::int32_t j, std::int32_t i) {
    const float* n00 = p.grid + 2 * (static_cast<std::ptrdiff_t>(i) * p.gridWidth + j);
    const float* n10 = n00 + 2;
    const float* n01 = n00 + 2 * static_cast<std::ptrdiff_t>(p.gridWidth);
    const float* n11 = n01 + 2;
    CellSteps s;
    s.rowX = static_cast<float>(4 * j) + n00[0];
    s.rowY = static_cast<float>(4 * i) + n00[1];
    s.leftStepX = (n01[0] - n00[0]) * 0.25f;
    s.leftStepY = (4.0f + n01[1] - n00[1]) * 0.25f;
    s.columnStepX = (4.0f + n10[0] - n00[0]) * 0.25f;
    s.columnStepY = (n10[1] - n00[1]) * 0.25f;
    s.twistX = (n11[0] - n10[0] - n01[0] + n00[0]) * 0.0625f;
    s.twistY = (n11[1] - n10[1] - n01[1] + n00[1]) * 0.0625f;
    // Checkerboard squares of 8 × 8 pixels: light where bit 1 of row and column agree.
    s.checker = (((i >> 1) ^ (j >> 1)) & 1) == 0 ? kCheckerLight : kCheckerDark;
    return s;
}

template <RenderPath Path, bool Clamp>
void renderCell(const Frame& frame, std::int32_t j, std::int32_t i) {
    const RenderParams& p = frame.params;
    const ComponentOrder& o = p.order;
    // Bilinear interpolation of the four node positions, evaluated incrementally: per pixel
    // the position grows by the column step; per row the row start grows by the left-edge step
    // and the column step by the twist term.
    const CellSteps s = cellSteps(p, j, i);
    float rowX = s.rowX;
    float rowY = s.rowY;
    const float leftStepX = s.leftStepX;
    const float leftStepY = s.leftStepY;
    float columnStepX = s.columnStepX;
    float columnStepY = s.columnStepY;
    const float twistX = s.twistX;
    const float twistY = s.twistY;
    const int checker = s.checker;

    for (std::int32_t v = 0; v < 4; ++v) {
        const std::int32_t outY = 4 * i + v;
        std::uint8_t* out = p.display + outY * frame.rowBytes + static_cast<std::ptrdiff_t>(4 * j) * 4;
        float x = rowX;
        float y = rowY;
        for (std::int32_t u = 0; u < 4; ++u, out += 4) {
            int fx = 0, fy = 0;
            const std::uint8_t* s = locate<Clamp>(frame, x, y, fx, fy);
            if constexpr (Path == RenderPath::OpaqueShortcut) {
                // Only the colour bytes change; the output's alpha byte stays as it was.
                const std::uint32_t sampled = samplePixel(s, frame.rowBytes, fx, fy);
                std::uint32_t previous;
                std::memcpy(&previous, out, 4);
                const std::uint32_t merged = (sampled & frame.colourBits) | (previous & ~frame.colourBits);
                std::memcpy(out, &merged, 4);
            } else {
                int c[3];
                int a = 255;
                const bool general = Path == RenderPath::General;
                if (!general || p.showImage || !p.showMesh) {
                    std::uint8_t sampled[4];
                    const std::uint32_t word = samplePixel(s, frame.rowBytes, fx, fy);
                    std::memcpy(sampled, &word, 4);
                    c[0] = sampled[o.red];
                    c[1] = sampled[o.green];
                    c[2] = sampled[o.blue];
                    if (general && p.transparencyLocked) {
                        // The image's alpha must not move: take it at the output position.
                        a = p.source[outY * frame.rowBytes + static_cast<std::ptrdiff_t>(4 * j + u) * 4 +
                                     o.alpha];
                    } else {
                        a = sampled[o.alpha];
                    }
                    for (int& component : c)
                        component = (component * (a + 1) + (255 - a) * checker) >> 8;
                } else {
                    c[0] = c[1] = c[2] = 255;
                }
                if (general && frame.mask != nullptr) {
                    const int m = frame.mask[static_cast<std::ptrdiff_t>(outY) * p.maskWidth + 4 * j + u];
                    const int w = (255 - m) >> 1;  // 0 … 127: at most about half-way
                    for (int k = 0; k < 3; ++k) {
                        if (p.freezeColour[k] != 0)
                            c[k] = c[k] + (((255 - c[k]) * w) >> 8);
                        else
                            c[k] = ((256 - w) * c[k]) >> 8;
                    }
                }
                if (general && p.showMesh) {
                    int lineFx = fx, lineFy = fy;
                    if constexpr (Clamp) lineFractions(x, y, lineFx, lineFy);
                    const int g = lineFactor(x, y, lineFx, lineFy, columnStepX, leftStepY, frame.linePeriodMask);
                    for (int k = 0; k < 3; ++k)
                        c[k] = p.meshColour[k] == 0 ? (c[k] * g) >> 8 : (c[k] * 255) >> 8;
                }
                out[o.red] = static_cast<std::uint8_t>(c[0]);
                out[o.green] = static_cast<std::uint8_t>(c[1]);
                out[o.blue] = static_cast<std::uint8_t>(c[2]);
                out[o.alpha] = static_cast<std::uint8_t>(a);
            }
            x += columnStepX;
            y += columnStepY;
        }
        rowX += leftStepX;
        rowY += leftStepY;
        columnStepX += twistX;
        columnStepY += twistY;
    }
}

// True when every position of the cell lies where the unclamped sample stays in the picture.
// The pixel positions are bilinear blends of the four node positions, so the nodes' bounding
// box bounds them; truncation toward zero keeps positions just below 0 at column or row 0.
bool cellInside(const RenderParams& p, std::int32_t j, std::int32_t i) {
    const float* n00 = p.grid + 2 * (static_cast<std::ptrdiff_t>(i) * p.gridWidth + j);
    const float* n01 = n00 + 2 * static_cast<std::ptrdiff_t>(p.gridWidth);
    const float xs[4] = {4.0f * j + n00[0], 4.0f * (j + 1) + n00[2], 4.0f * j + n01[0],
                         4.0f * (j + 1) + n01[2]};
    const float ys[4] = {4.0f * i + n00[1], 4.0f * i + n00[3], 4.0f * (i + 1) + n01[1],
                         4.0f * (i + 1) + n01[3]};
    const float maxX = static_cast<float>(p.width) - 1.0f;
    const float maxY = static_cast<float>(p.height) - 3.0f;
    for (int k = 0; k < 4; ++k) {
        // Written so that NaN fails the test.
        if (!(xs[k] >= 0.0f && xs[k] <= maxX && ys[k] >= 0.0f && ys[k] <= maxY)) return false;
    }
    return true;
}

template <RenderPath Path>
void renderCellChecked(const Frame& frame, std::int32_t j, std::int32_t i) {
    if (cellInside(frame.params, j, i))
        renderCell<Path, false>(frame, j, i);
    else
        renderCell<Path, true>(frame, j, i);
}
// True when the vector kernels can take the call: positions × 256 fit 32-bit integers, source
// indices fit 32-bit gather offsets, and the paths that assemble words from components need the
// positions to be a permutation.
bool vectorUsable(const RenderParams& p, RenderPath path) {
    constexpr std::int32_t kMaxSide = 1 << 22;
    if (p.stride > kMaxSide || p.height > kMaxSide) return false;
    if (static_cast<std::int64_t>(p.stride) * p.height > INT32_MAX) return false;
    if (path == RenderPath::OpaqueShortcut) return true;
    unsigned seen = 0;
    for (std::uint8_t position : {p.order.red, p.order.green, p.order.blue, p.order.alpha})
        seen |= position < 4 ? 1u << position : 16u;
    return seen == 15u;
}


template <RenderPath Path>
void renderRows(const Frame& frame, bool vector, std::int32_t firstColumn, std::int32_t firstRow,
                std::int32_t endColumn, std::int32_t endRow) {
    if (vector && rendering::renderRowsVector(Path, frame, firstColumn, firstRow, endColumn, endRow)) return;
    for (std::int32_t i = firstRow; i <= endRow; ++i)
        for (std::int32_t j = firstColumn; j <= endColumn; ++j) renderCellChecked<Path>(frame, j, i);
}

}  // namespace

namespace rendering {

template <RenderPath Path>
void renderCellClamped(const Frame& frame, std::int32_t j, std::int32_t i) {
    renderCell<Path, true>(frame, j, i);
}

template void renderCellClamped<RenderPath::General>(const Frame&, std::int32_t, std::int32_t);
template void renderCellClamped<RenderPath::TransparentShortcut>(const Frame&, std::int32_t, std::int32_t);
template void renderCellClamped<RenderPath::OpaqueShortcut>(const Frame&, std::int32_t, std::int32_t);

}  // namespace rendering

void colourForIndex(std::int32_t index, std::uint8_t rgb[3]) {
    const std::uint8_t* entry = kColourTable[(index >= 0 && index < 7) ? index : 6];
    rgb[0] = entry[0];
    rgb[1] = entry[1];
    rgb[2] = entry[2];
}

RenderPath choosePath(const RenderParams& p) {
    const bool maskAllFree = p.freezeMask == nullptr || p.maskAllFree;
    if (p.paletteDisplay || p.showMesh || (p.showFrozen && !maskAllFree)) return RenderPath::General;
    if (p.sourceHasTransparency)
        return p.transparencyLocked ? RenderPath::General : RenderPath::TransparentShortcut;
    return RenderPath::OpaqueShortcut;
}

void renderCells(const RenderParams& p, const Rect& cells) {
    if (p.grid == nullptr || p.source == nullptr || p.display == nullptr) return;
    if (p.stride < p.width || p.height < 3) return;
    // Cells need four nodes and 4 × 4 output pixels inside both pictures (and the mask when a
    // tint is drawn).
    std::int32_t lastColumn = std::min(p.gridWidth - 2, p.width / 4 - 1);
    std::int32_t lastRow = std::min(p.gridHeight - 2, p.height / 4 - 1);
    const RenderPath path = choosePath(p);
    const bool tint = path == RenderPath::General && p.showFrozen && p.freezeMask != nullptr;
    if (tint) {
        lastColumn = std::min(lastColumn, p.maskWidth / 4 - 1);
        lastRow = std::min(lastRow, p.maskHeight / 4 - 1);
    }
    const std::int32_t firstColumn = std::max(cells.x, 0);
    const std::int32_t firstRow = std::max(cells.y, 0);
    const std::int32_t endColumn = std::min(cells.x + cells.width - 1, lastColumn);
    const std::int32_t endRow = std::min(cells.y + cells.height - 1, lastRow);

    const std::int32_t period = 4 << std::clamp(p.meshSizeIndex, 0, 2);
    std::uint32_t colourBits = 0;
    for (std::uint8_t position : {p.order.red, p.order.green, p.order.blue}) {
        std::uint8_t bytes[4] = {0, 0, 0, 0};
        bytes[position & 3] = 255;
        std::uint32_t word;
        std::memcpy(&word, bytes, 4);
        colourBits |= word;
    }
    std::uint16_t colourByteMask = 0;
    for (int byte = 0; byte < 16; ++byte)
        if (((colourBits >> (8 * (byte & 3))) & 255u) != 0) colourByteMask |= static_cast<std::uint16_t>(1u << byte);
    const Frame frame{p, static_cast<std::ptrdiff_t>(p.stride) * 4, period - 1,
                      tint ? p.freezeMask : nullptr, colourBits, colourByteMask};
    const bool vector = vectorUsable(p, path);
    switch (path) {
    case RenderPath::General:
        renderRows<RenderPath::General>(frame, vector, firstColumn, firstRow, endColumn, endRow);
        break;
    case RenderPath::TransparentShortcut:
        renderRows<RenderPath::TransparentShortcut>(frame, vector, firstColumn, firstRow, endColumn, endRow);
        break;
    case RenderPath::OpaqueShortcut:
        renderRows<RenderPath::OpaqueShortcut>(frame, vector, firstColumn, firstRow, endColumn, endRow);
        break;
    }
}

void renderAllCells(const RenderParams& params) {
    renderCells(params, Rect{0, 0, params.gridWidth - 1, params.gridHeight - 1});
}

}  // namespace smudra
