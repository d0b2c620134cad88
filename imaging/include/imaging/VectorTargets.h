// The instruction sets the imaging kernels are compiled for. The kernels choose the best one
// the processor has by themselves; these names let the level tests and the benchmark run each
// one on purpose, against the portable loops.
#pragma once

#include <hwy/detect_targets.h>

#include <cstdint>
#include <ostream>

namespace smudra {

struct VectorTarget {
    const char* name;
    std::int64_t bits;  // Highway's target bit
};

inline void PrintTo(const VectorTarget& target, std::ostream* out) { *out << target.name; }

// The portable loops run as the baseline target, whose kernels hand back to them.
static_assert(HWY_STATIC_TARGET == HWY_EMU128 || HWY_STATIC_TARGET == HWY_SCALAR,
              "the baseline target must be the portable loops");
inline constexpr VectorTarget kPortableTarget{"Portable", HWY_STATIC_TARGET};
inline constexpr VectorTarget kVectorTargets[] = {{"SSE4", HWY_SSE4}, {"AVX2", HWY_AVX2}, {"AVX512", HWY_AVX3}};

// Whether this processor can run the target's kernels.
bool onThisProcessor(const VectorTarget& target);

// Dispatches every kernel of the process to `target` while it lives (the target must be on
// this processor). Not for use while another thread runs kernels.
class ForcedTarget {
public:
    explicit ForcedTarget(const VectorTarget& target);
    ~ForcedTarget();
    ForcedTarget(const ForcedTarget&) = delete;
    ForcedTarget& operator=(const ForcedTarget&) = delete;
};

}  // namespace smudra
