// The level cap over Highway's targets: a cap lets through the processor's targets up to it.
#include "imaging/CpuFeatures.h"

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <atomic>
#include <cstdint>

namespace smudra {
namespace {

std::atomic<int> gCap{static_cast<int>(SimdLevel::Avx512)};

// The targets a level lets through; the baseline (the portable loops) always.
std::int64_t targetsUpTo(SimdLevel level) {
    std::int64_t targets = HWY_STATIC_TARGET | HWY_EMU128 | HWY_SCALAR;
    if (level >= SimdLevel::Avx2) targets |= HWY_SSE4 | HWY_AVX2;
    if (level >= SimdLevel::Avx512) targets |= HWY_AVX3;
    return targets;
}

}  // namespace

SimdLevel simdLevel() {
    const std::int64_t supported = hwy::SupportedTargets();
    if ((supported & HWY_AVX3) != 0) return SimdLevel::Avx512;
    if ((supported & (HWY_AVX2 | HWY_SSE4)) != 0) return SimdLevel::Avx2;
    return SimdLevel::Scalar;
}

SimdLevel limitSimdLevel(SimdLevel cap) {
    const auto previous = static_cast<SimdLevel>(gCap.exchange(static_cast<int>(cap), std::memory_order_relaxed));
    // Highway then reports the processor's own targets again, which the cap narrows.
    hwy::SetSupportedTargetsForTest(0);
    if (cap != SimdLevel::Avx512) hwy::SetSupportedTargetsForTest(hwy::SupportedTargets() & targetsUpTo(cap));
    return previous;
}

}  // namespace smudra
