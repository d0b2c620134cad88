// What both vector kernel files share, compiled once per Highway target: which targets have
// vector kernels, and truncation to integers. Included after hwy/highway.h.
#if defined(SMUDRA_IMAGING_VECTOR_OPS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef SMUDRA_IMAGING_VECTOR_OPS_INL_H_
#undef SMUDRA_IMAGING_VECTOR_OPS_INL_H_
#else
#define SMUDRA_IMAGING_VECTOR_OPS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <cstring>

// The one-lane targets cannot express the byte shuffles: their kernels hand back to the
// portable loops.
#define SMUDRA_VECTOR_TARGET (HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128)

#if SMUDRA_VECTOR_TARGET
HWY_BEFORE_NAMESPACE();
namespace smudra::simd::HWY_NAMESPACE {

using IntLanes = hwy::HWY_NAMESPACE::Vec<hwy::HWY_NAMESPACE::ScalableTag<std::int32_t>>;
using FloatLanes = hwy::HWY_NAMESPACE::Vec<hwy::HWY_NAMESPACE::ScalableTag<float>>;

// Truncation toward zero with the instruction itself. Highway's conversion differs only beyond
// the 32-bit range, which it saturates where the instruction gives 0x80000000, and pays a
// fix-up for that on every call. The kernels' values stay far inside the range (positions are
// at most 2^22 in magnitude before they are scaled by 256; each call says why), where both
// agree.
inline IntLanes truncate(FloatLanes v) {
#if HWY_TARGET == HWY_SSE4
    return IntLanes{_mm_cvttps_epi32(v.raw)};
#elif HWY_TARGET == HWY_AVX2
    return IntLanes{_mm256_cvttps_epi32(v.raw)};
#elif HWY_TARGET == HWY_AVX3
    return IntLanes{_mm512_cvttps_epi32(v.raw)};
#else
    return hwy::HWY_NAMESPACE::ConvertTo(hwy::HWY_NAMESPACE::ScalableTag<std::int32_t>(), v);
#endif
}

#if HWY_TARGET == HWY_AVX2
// The 32-bit values at byte offsets `offset` from `base`, one load per lane: what a gather
// gives, faster on processors whose gather instruction is slow (see gatherByLoads). Built
// from general registers: a vector assembled by eight stores into memory would have to wait
// for them before it could be loaded.
inline IntLanes loadEach(const std::uint8_t* base, IntLanes offset) {
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset.raw);
    auto load = [&](int lane) {
        std::int32_t value;
        std::memcpy(&value, base + at[lane], sizeof value);
        return value;
    };
    return IntLanes{_mm256_setr_epi32(load(0), load(1), load(2), load(3), load(4), load(5), load(6), load(7))};
}
#endif

}  // namespace smudra::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#endif  // SMUDRA_IMAGING_VECTOR_OPS_INL_H_
