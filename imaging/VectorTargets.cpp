/*
 * Decides at run time which vector targets may run and whether AVX2 kernels replace gather
 * instructions with one load per lane. slowGathers reads the CPUID vendor and family, and
 * gatherByLoads computes that once. A forced mode in gForcedGather takes precedence over it.
 * ForcedTarget narrows Highway's targets and sets the gather mode for its lifetime, and its
 * destructor restores the processor's own choice rather than any earlier forced one.
 */
#include "imaging/VectorTargets.h"

#include <hwy/targets.h>

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace smudra {
namespace {

// The vendor string is assembled in ebx, edx, ecx order. The extended family is added only when
// the base family is 0xf; for example, base 0xf with extended 0x08 gives 0x17. Non-x86 builds
// always answer false.
bool slowGathers() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return false;
    char vendor[13] = {};
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    if (std::strcmp(vendor, "AuthenticAMD") != 0 && std::strcmp(vendor, "HygonGenuine") != 0) return false;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const unsigned baseFamily = (eax >> 8) & 0xf;
    const unsigned family = baseFamily == 0xf ? baseFamily + ((eax >> 20) & 0xff) : baseFamily;
    return family == 0x17 || family == 0x18;
#else
    return false;
#endif
}

std::atomic<GatherMode> gForcedGather{GatherMode::AsProcessor};

}  // namespace

bool gatherByLoads() {
    // The function-local static probes the processor on the first call only, even while a mode is
    // forced.
    static const bool kProcessor = slowGathers();
    switch (gForcedGather.load(std::memory_order_relaxed)) {
    case GatherMode::Instruction: return false;
    case GatherMode::Loads: return true;
    case GatherMode::AsProcessor: break;
    }
    return kProcessor;
}

bool onThisProcessor(const VectorTarget& target) {
    // The portable target is accepted on every processor, since Highway's supported set need not
    // contain it.
    return target.bits == kPortableTarget.bits || (hwy::SupportedTargets() & target.bits) != 0;
}

// Highway's own switch for choosing a target: it narrows what the processor reports, and 0
// gives the processor's targets back.
ForcedTarget::ForcedTarget(const VectorTarget& target) {
    hwy::SetSupportedTargetsForTest(target.bits);
    gForcedGather.store(target.gather);
}
ForcedTarget::~ForcedTarget() {
    hwy::SetSupportedTargetsForTest(0);
    gForcedGather.store(GatherMode::AsProcessor);
}

}  // namespace smudra
