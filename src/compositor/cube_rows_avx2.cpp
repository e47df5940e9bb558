// AVX2 rows of the cube renderer (four pixels per step); chosen at run time
// only on processors that have AVX2.
#include <immintrin.h>

#include <cstdint>

#include "compositor/avx2_target.h"
#include "compositor/cube_rows.h"

ORV_AVX2_BEGIN

namespace orv {
namespace {

// These traits let SimdCubeRow work on four pixels at once, with doubles in a 256-bit register and
// their colours or indices in four 32-bit lanes.
struct Avx2Doubles {
  using V = __m256d;
  using I = __m128i;  // four 32-bit lanes
  static constexpr int kLanes = 4;
  static V Set(double x) { return _mm256_set1_pd(x); }
  // Lane 0 is the leftmost pixel, matching Store's memory order: x = 10 gives 10.5, 11.5, 12.5,
  // 13.5.
  static V Centres(int32_t x) {
    return _mm256_add_pd(_mm256_cvtepi32_pd(_mm_setr_epi32(x, x + 1, x + 2, x + 3)), _mm256_set1_pd(0.5));
  }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V Div(V a, V b) { return _mm256_div_pd(a, b); }
  // An ordered compare is false for NaN, so Clamp passes NaN on as std::clamp does, and AllLess
  // fails, which sends the block to the scalar path.
  static V Less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  // The blend takes its second operand where the mask's sign bit is set, hence no before yes.
  static V Select(V mask, V yes, V no) { return _mm256_blendv_pd(no, yes, mask); }
  static V Abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  static bool AllLess(V a, V b) { return _mm256_movemask_pd(Less(a, b)) == 15; }
  static V Floor(V x) { return _mm256_floor_pd(x); }
  static I ToInt(V a) { return _mm256_cvttpd_epi32(a); }
  // The scale of 4 turns texel indices into byte offsets.
  static I Gather(const uint32_t* base, I index) {
    return _mm_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4);
  }
  static V Channel(I texels, int shift) {
    return _mm256_cvtepi32_pd(_mm_and_si128(_mm_srl_epi32(texels, _mm_cvtsi32_si128(shift)), _mm_set1_epi32(0xFF)));
  }
  static I IntSet(int32_t x) { return _mm_set1_epi32(x); }
  static I IntOr(I a, I b) { return _mm_or_si128(a, b); }
  static I IntShiftLeft(I a, int shift) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(shift)); }
  static void Store(uint32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

#include "compositor/cube_rows_simd.h"

}  // namespace

void Avx2CubeRow(const CubeRowArgs& args) { SimdCubeRow<Avx2Doubles>::Row(args); }

}  // namespace orv

ORV_AVX2_END
