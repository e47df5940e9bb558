// AVX2 form of the coverage rows, eight pixels a step, with the arithmetic of
// the SSE2 form (coverage_rows_sse2.cpp). Chosen at run time only on
// processors that have AVX2.
#include <immintrin.h>

#include <cstring>

#include "compositor/avx2_target.h"
#include "compositor/coverage_rows.h"

ORV_AVX2_BEGIN

namespace orv {

void CoverageRowAvx2(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour) {
  const __m256i ink = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(colour & 0xFFFFFF)));
  const __m256i whole = _mm256_set1_epi16(256);
  // Each coverage byte spread over blue, green and red; alpha weighs 0.
  const __m128i spreadLow = _mm_setr_epi8(0, 0, 0, -128, 1, 1, 1, -128, 2, 2, 2, -128, 3, 3, 3, -128);
  const __m128i spreadHigh = _mm_setr_epi8(4, 4, 4, -128, 5, 5, 5, -128, 6, 6, 6, -128, 7, 7, 7, -128);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, cover + i, 8);
    if (eight == 0) continue;
    const __m128i c = _mm_cvtsi64_si128(static_cast<long long>(eight));
    const __m256i w0 = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(c, spreadLow));
    const __m256i w1 = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(c, spreadHigh));
    __m256i d0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)));
    __m256i d1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i + 4)));
    d0 = _mm256_add_epi16(_mm256_mullo_epi16(d0, _mm256_sub_epi16(whole, w0)), _mm256_mullo_epi16(ink, w0));
    d1 = _mm256_add_epi16(_mm256_mullo_epi16(d1, _mm256_sub_epi16(whole, w1)), _mm256_mullo_epi16(ink, w1));
    // packus interleaves the 128-bit halves: pixels 0-1, 4-5, 2-3, 6-7.
    const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(d0, 8), _mm256_srli_epi16(d1, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  CoverageRowSse2(dst + i, cover + i, count - i, colour);
}

}  // namespace orv

ORV_AVX2_END
