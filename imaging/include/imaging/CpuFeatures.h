// A cap on the instruction sets the imaging kernels are dispatched to, named by the levels the
// apply benchmark measures. The processor's own features are detected by Highway.
#pragma once

namespace smudra {

enum class SimdLevel { Scalar = 0, Avx2 = 1, Avx512 = 2 };

// The highest level the kernels run at: the best the processor has, lowered by limitSimdLevel.
// Avx2 stands for the AVX2 and SSE4 targets, Scalar for the portable loops.
SimdLevel simdLevel();

// Caps the level the kernels use, for every kernel of the process; Avx512 lifts the cap.
// Returns the previous cap.
SimdLevel limitSimdLevel(SimdLevel cap);

}  // namespace smudra
