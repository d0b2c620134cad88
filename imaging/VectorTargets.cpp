#include "imaging/VectorTargets.h"

#include <hwy/targets.h>

namespace smudra {

bool onThisProcessor(const VectorTarget& target) {
    return target.bits == kPortableTarget.bits || (hwy::SupportedTargets() & target.bits) != 0;
}

// Highway's own switch for choosing a target: it narrows what the processor reports, and 0
// gives the processor's targets back.
ForcedTarget::ForcedTarget(const VectorTarget& target) { hwy::SetSupportedTargetsForTest(target.bits); }
ForcedTarget::~ForcedTarget() { hwy::SetSupportedTargetsForTest(0); }

}  // namespace smudra
