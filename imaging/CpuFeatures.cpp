// Run-time detection of the vector instruction sets.
#include "imaging/CpuFeatures.h"

#include <atomic>

namespace smudra {
namespace {

SimdLevel detect() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
        return SimdLevel::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return SimdLevel::Avx2;
#endif
    return SimdLevel::Scalar;
}

std::atomic<int> gCap{static_cast<int>(SimdLevel::Avx512)};

}  // namespace

SimdLevel simdLevel() {
    static const SimdLevel detected = detect();
    const int cap = gCap.load(std::memory_order_relaxed);
    return static_cast<int>(detected) < cap ? detected : static_cast<SimdLevel>(cap);
}

SimdLevel limitSimdLevel(SimdLevel cap) {
    return static_cast<SimdLevel>(gCap.exchange(static_cast<int>(cap), std::memory_order_relaxed));
}

}  // namespace smudra
