// SSE2 rows of the cube renderer (two pixels per step).
#include <emmintrin.h>

#include <cstdint>

#include "compositor/cube_rows.h"

namespace orv {
namespace {

// Only the low two integer lanes carry pixels; whatever the upper two hold is dropped by Store.
struct Sse2Doubles {
  using V = __m128d;
  using I = __m128i;  // the two low 32-bit lanes
  static constexpr int kLanes = 2;
  static V Set(double x) { return _mm_set1_pd(x); }
  static V Centres(int32_t x) {
    return _mm_add_pd(_mm_cvtepi32_pd(_mm_setr_epi32(x, x + 1, 0, 0)), _mm_set1_pd(0.5));
  }
  static V Add(V a, V b) { return _mm_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
  static V Div(V a, V b) { return _mm_div_pd(a, b); }
  static V Less(V a, V b) { return _mm_cmplt_pd(a, b); }
  // Without a blend instruction in SSE2 this merges bit by bit, so each mask lane must be all ones
  // or all zeros, as Less produces.
  static V Select(V mask, V yes, V no) { return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no)); }
  static V Abs(V a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
  static bool AllLess(V a, V b) { return _mm_movemask_pd(_mm_cmplt_pd(a, b)) == 3; }
  // Exact for |x| < 2^31: the truncation, one less where it rounded up.
  static V Floor(V x) {
    // Truncation goes towards zero, so -0.25 becomes 0, which is greater than x, and 1 is taken
    // off to give -1; 2.75 becomes 2 and stays. Row checks the magnitude against 2^30 before
    // calling this, which keeps the 32-bit conversion in range.
    const V t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    return _mm_sub_pd(t, _mm_and_pd(_mm_cmpgt_pd(t, x), _mm_set1_pd(1.0)));
  }
  static I ToInt(V a) { return _mm_cvttpd_epi32(a); }
  static I Gather(const uint32_t* base, I index) {
    // SSE2 has no gather, so the two indices are moved out and loaded singly; the shuffle brings
    // lane 1 down to lane 0.
    return _mm_setr_epi32(static_cast<int>(base[_mm_cvtsi128_si32(index)]),
                          static_cast<int>(base[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1))]), 0, 0);
  }
  static V Channel(I texels, int shift) {
    return _mm_cvtepi32_pd(_mm_and_si128(_mm_srl_epi32(texels, _mm_cvtsi32_si128(shift)), _mm_set1_epi32(0xFF)));
  }
  static I IntSet(int32_t x) { return _mm_set1_epi32(x); }
  static I IntOr(I a, I b) { return _mm_or_si128(a, b); }
  static I IntShiftLeft(I a, int shift) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(shift)); }
  // Writes eight bytes, exactly two pixels, so nothing past the block is touched.
  static void Store(uint32_t* p, I v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
};

#include "compositor/cube_rows_simd.h"

}  // namespace

void Sse2CubeRow(const CubeRowArgs& args) { SimdCubeRow<Sse2Doubles>::Row(args); }

}  // namespace orv
