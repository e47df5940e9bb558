/*
 * Holds the plain per-pixel blend, which also finishes the SIMD rows' leftover pixels, and the
 * choice of a row function by level.
 */
#include "compositor/coverage_rows.h"

namespace orv {

void CoverageRowScalar(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t c = cover[i];
    if (c == 0) continue;
    const uint32_t d = dst[i];
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const int32_t dv = static_cast<int32_t>(d >> shift & 0xFF), cv = static_cast<int32_t>(colour >> shift & 0xFF);
      // The shift rounds down for negative differences too: from 1 towards 0 at coverage 1, -1 >>
      // 8 is -1, giving 0.
      out |= static_cast<uint32_t>(dv + ((cv - dv) * c >> 8)) << shift;
    }
    dst[i] = out;
  }
}

CoverageRowFn CoverageRowFor(BlendLevel level) {
  switch (level) {
    case BlendLevel::Avx512:  // no form of its own
    case BlendLevel::Avx2:
      return CoverageRowAvx2;
    case BlendLevel::Sse2:
      return CoverageRowSse2;
    case BlendLevel::Scalar:
      break;
  }
  return CoverageRowScalar;
}

}  // namespace orv
