/*
 * Satisfies the SSE2 and AVX2 combine entry points by forwarding both to ScalarCombine.
 */
#include "compositor/blend_combine.h"
namespace orv {
void Sse2Combine(const CombineArgs& a, uint32_t* d, const uint32_t* s, int n) { ScalarCombine(a, d, s, n); }
void Avx2Combine(const CombineArgs& a, uint32_t* d, const uint32_t* s, int n) { ScalarCombine(a, d, s, n); }
}  // namespace orv
