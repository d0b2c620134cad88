// Which vector instruction sets the imaging kernels may use. The kernels are compiled for
// several levels and pick one at run time; every level computes the same bytes.
#pragma once

namespace smudra {

enum class SimdLevel { Scalar = 0, Avx2 = 1, Avx512 = 2 };

// The highest level this processor supports, lowered by limitSimdLevel.
SimdLevel simdLevel();

// Caps the level the kernels use (tests run every level against the scalar reference).
// Returns the previous cap.
SimdLevel limitSimdLevel(SimdLevel cap);

}  // namespace smudra
