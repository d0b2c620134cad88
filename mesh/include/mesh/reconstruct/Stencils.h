// The relaxation stencils, written once so that the brush kernels, the whole-mesh passes and
// their restructured fast sweeps all evaluate exactly the same float expression per node.
//
// Each stencil reads one displacement component around a node: `p` points at that component
// of the node, a neighbour one column over is 2 floats away (dx and dy interleave) and one row
// over `row` floats away. Sums run strictly in the order written; the build forbids fused
// multiply-adds, so a node's result depends only on its operands, never on the loop around it.
#pragma once

#include <cstddef>
#include <cstring>

namespace smudra::reconstruct {

// Four or two floats processed side by side; element-wise arithmetic is the scalar arithmetic.
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));

template <class T>
inline T loadAt(const float* p) {
    if constexpr (sizeof(T) == sizeof(float)) {
        return *p;
    } else {
        T value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
}

template <class T>
struct Taps {
    const float* p;
    std::ptrdiff_t row;
    T operator()(int ox, int oy) const { return loadAt<T>(p + 2 * ox + oy * row); }
};

// ---- 5-node Laplacian (stiff, rigid smoothing) ------------------------------------------
// L + R + U + Dn, left to right.
inline float neighbourSum(const float* p, std::ptrdiff_t row) {
    return ((p[-2] + p[2]) + p[-row]) + p[row];
}

// ---- 13-node stencil of −Δ² (smooth) ----------------------------------------------------
// Everything except the two same-row taps to the left of the node. Those are the only taps a
// left-to-right sweep changes while it works along a row, so this part of every node of a row
// is known when the row starts and can be computed for many nodes at once.
template <class T>
inline T smoothPartial(const float* p, std::ptrdiff_t row) {
    const Taps<T> t{p, row};
    const T direct = (t(0, -1) + t(1, 0)) + t(0, 1);
    const T far = (t(0, -2) + t(2, 0)) + t(0, 2);
    const T diagonal = ((t(-1, -1) + t(1, -1)) + t(-1, 1)) + t(1, 1);
    return ((8.0f * direct - 20.0f * t(0, 0)) - far) - 2.0f * diagonal;
}

// The rest of the stencil: left neighbours one and two columns away (l1, l2).
template <class T>
inline T smoothTail(T partial, T l1, T l2) {
    return (partial - l2) + 8.0f * l1;
}

inline float smoothStencil(const float* p, std::ptrdiff_t row) {
    return smoothTail<float>(smoothPartial<float>(p, row), p[-2], p[-4]);
}

// ---- 41-node stencil of −Δ⁴ (loose) -----------------------------------------------------
// Coefficients by offset: (0,0) −676, (0,1) +400, (1,1) −216, (0,2) −112, (1,2) +48, (2,2) −6,
// (0,3) +16, (1,3) −4, (0,4) −1, over all signs and both orders. Taps that share a
// coefficient are summed first; the four same-row taps to the left come last, as for smooth.
template <class T>
inline T loosePartial(const float* p, std::ptrdiff_t row) {
    const Taps<T> t{p, row};
    const T s1 = (t(0, -1) + t(1, 0)) + t(0, 1);
    const T s2 = ((t(-1, -1) + t(1, -1)) + t(-1, 1)) + t(1, 1);
    const T s3 = (t(0, -2) + t(2, 0)) + t(0, 2);
    const T s4 = ((((((t(-1, -2) + t(1, -2)) + t(-2, -1)) + t(2, -1)) + t(-2, 1)) + t(2, 1)) +
                  t(-1, 2)) +
                 t(1, 2);
    const T s5 = ((t(-2, -2) + t(2, -2)) + t(-2, 2)) + t(2, 2);
    const T s6 = (t(0, -3) + t(3, 0)) + t(0, 3);
    const T s7 = ((((((t(-1, -3) + t(1, -3)) + t(-3, -1)) + t(3, -1)) + t(-3, 1)) + t(3, 1)) +
                  t(-1, 3)) +
                 t(1, 3);
    const T s8 = (t(0, -4) + t(4, 0)) + t(0, 4);
    return (((((((-676.0f * t(0, 0) + 400.0f * s1) - 216.0f * s2) - 112.0f * s3) + 48.0f * s4) -
              6.0f * s5) +
             16.0f * s6) -
            4.0f * s7) -
           s8;
}

// The left neighbours one to four columns away (l1 … l4), farthest first.
template <class T>
inline T looseTail(T partial, T l1, T l2, T l3, T l4) {
    return (((partial - l4) + 16.0f * l3) - 112.0f * l2) + 400.0f * l1;
}

inline float looseStencil(const float* p, std::ptrdiff_t row) {
    return looseTail<float>(loosePartial<float>(p, row), p[-2], p[-4], p[-6], p[-8]);
}

}  // namespace smudra::reconstruct
