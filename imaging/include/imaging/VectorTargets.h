// The instruction sets the imaging kernels are compiled for. The kernels choose the best one
// the processor has by themselves; these names let the level tests and the benchmark run each
// one on purpose, against the portable loops.
#pragma once

#include <hwy/detect_targets.h>

#include <cstdint>
#include <ostream>

namespace smudra {

// How the AVX2 kernels fetch pixels at scattered offsets: as the processor is best served (see
// gatherByLoads), or forced to the gather instruction or to one load per lane.
enum class GatherMode { AsProcessor, Instruction, Loads };

struct VectorTarget {
    const char* name;
    std::int64_t bits;  // Highway's target bit
    GatherMode gather = GatherMode::AsProcessor;
};

inline void PrintTo(const VectorTarget& target, std::ostream* out) { *out << target.name; }

// The portable loops run as the baseline target, whose kernels hand back to them.
static_assert(HWY_STATIC_TARGET == HWY_EMU128 || HWY_STATIC_TARGET == HWY_SCALAR,
              "the baseline target must be the portable loops");
inline constexpr VectorTarget kPortableTarget{"Portable", HWY_STATIC_TARGET};
inline constexpr VectorTarget kVectorTargets[] = {{"SSE4", HWY_SSE4}, {"AVX2", HWY_AVX2}, {"AVX512", HWY_AVX3}};

// Whether this processor can run the target's kernels.
bool onThisProcessor(const VectorTarget& target);

// Whether the AVX2 kernels fetch scattered pixels with one load per lane rather than the gather
// instruction. On AMD's family 17h processors (Zen 1 and 2, and the licensed family 18h) the
// gather is slower than the eight loads it stands for; elsewhere it is not. The bytes are the
// same either way.
bool gatherByLoads();

// Dispatches every kernel of the process to `target`, with its gather mode, while it lives
// (the target must be on this processor). Not for use while another thread runs kernels.
class ForcedTarget {
public:
    explicit ForcedTarget(const VectorTarget& target);
    ~ForcedTarget();
    ForcedTarget(const ForcedTarget&) = delete;
    ForcedTarget& operator=(const ForcedTarget&) = delete;
};

}  // namespace smudra
