// The functions that a file defines between ORV_AVX2_BEGIN and ORV_AVX2_END
// are compiled for AVX2 and the rest of the program is not: their callers
// choose them at run time, only on processors that have AVX2. The kernel
// templates are included between the two on purpose; the standard and
// intrinsic headers come before the first.
#pragma once

#if defined(__clang__)
#define ORV_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define ORV_AVX2_END _Pragma("clang attribute pop")
#else
#define ORV_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define ORV_AVX2_END _Pragma("GCC pop_options")
#endif
