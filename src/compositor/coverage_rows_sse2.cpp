// SSE2 form of the coverage rows, four pixels a step. In 16-bit lanes
// d + floor((colour - d) c / 256) is computed as (d (256 - c) + colour c) >> 8:
// the same value (256 d is a whole multiple of 256), and never negative, so
// that neither product nor their sum (at most 255 x 256) leaves 16 bits.
#include <emmintrin.h>

#include <cstring>

#include "compositor/coverage_rows.h"

namespace orv {

void CoverageRowSse2(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ink = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour & 0xFFFFFF)), zero);
  const __m128i colourLanes = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);  // alpha weighs 0: it stays
  const __m128i whole = _mm_set1_epi16(256);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint32_t four;
    std::memcpy(&four, cover + i, 4);
    if (four == 0) continue;
    __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
    c = _mm_unpacklo_epi16(c, c);
    const __m128i w0 = _mm_and_si128(_mm_unpacklo_epi32(c, c), colourLanes);
    const __m128i w1 = _mm_and_si128(_mm_unpackhi_epi32(c, c), colourLanes);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i d0 = _mm_unpacklo_epi8(d, zero), d1 = _mm_unpackhi_epi8(d, zero);
    d0 = _mm_add_epi16(_mm_mullo_epi16(d0, _mm_sub_epi16(whole, w0)), _mm_mullo_epi16(ink, w0));
    d1 = _mm_add_epi16(_mm_mullo_epi16(d1, _mm_sub_epi16(whole, w1)), _mm_mullo_epi16(ink, w1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_packus_epi16(_mm_srli_epi16(d0, 8), _mm_srli_epi16(d1, 8)));
  }
  CoverageRowScalar(dst + i, cover + i, count - i, colour);
}

}  // namespace orv
