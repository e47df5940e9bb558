// The functions that a file defines between ORV_AVX512_BEGIN and
// ORV_AVX512_END are compiled for AVX-512 (the foundation, byte-and-word and
// vector-length sets) and the rest of the program is not: their callers choose
// them at run time, only on processors that have all three. As with
// avx2_target.h, the templates go between the two and the standard and
// intrinsic headers before the first.
#pragma once

#if defined(__clang__)
#define ORV_AVX512_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx512vl\"))), apply_to = function)")
#define ORV_AVX512_END _Pragma("clang attribute pop")
#else
#define ORV_AVX512_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw,avx512vl\")")
#define ORV_AVX512_END _Pragma("GCC pop_options")
#endif
