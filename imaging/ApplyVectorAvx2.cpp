// The apply's cell loop in 8-lane AVX2 code, for processors without AVX-512.
