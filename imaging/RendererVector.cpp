// The preview renderer's AVX2 and AVX-512 cell kernels.
