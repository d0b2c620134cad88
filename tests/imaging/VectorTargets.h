// The instruction sets the imaging kernels are compiled for, for the tests that run every one
// against the portable loops: a target the processor lacks is skipped by name.
#pragma once

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <cstdint>
#include <ostream>

namespace smudra::testing {

struct VectorTarget {
    const char* name;
    std::int64_t bits;
};

inline void PrintTo(const VectorTarget& target, std::ostream* out) { *out << target.name; }

// The portable loops run as the baseline target, whose kernels hand back to them.
static_assert(HWY_STATIC_TARGET == HWY_EMU128 || HWY_STATIC_TARGET == HWY_SCALAR,
              "the baseline target must be the portable loops");
inline constexpr VectorTarget kPortable{"Portable", HWY_STATIC_TARGET};
inline constexpr VectorTarget kVectorTargets[] = {{"SSE4", HWY_SSE4}, {"AVX2", HWY_AVX2}, {"AVX512", HWY_AVX3}};

inline bool onThisProcessor(const VectorTarget& target) {
    return target.bits == kPortable.bits || (hwy::SupportedTargets() & target.bits) != 0;
}

// Dispatches every kernel of the process to `target` while it lives.
class ForcedTarget {
public:
    explicit ForcedTarget(const VectorTarget& target) { hwy::SetSupportedTargetsForTest(target.bits); }
    ~ForcedTarget() { hwy::SetSupportedTargetsForTest(0); }
    ForcedTarget(const ForcedTarget&) = delete;
    ForcedTarget& operator=(const ForcedTarget&) = delete;
};

}  // namespace smudra::testing
