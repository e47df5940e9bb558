// A row of a coverage bitmap blended over the picture in one colour: the
// glyphs of the backlog page and their outline passes. Each covered pixel
// becomes d + floor((colour - d) * c / 256) in blue, green and red; alpha and
// the pixels of coverage 0 stay. The scalar form is the reference; the SIMD
// forms give the same bytes.
#pragma once

#include <cstdint>

#include "compositor/blend_kernels.h"

namespace orv {

// count pixels of dst, count coverage bytes; colour 0x00RRGGBB.
using CoverageRowFn = void (*)(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour);

void CoverageRowScalar(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour);
void CoverageRowSse2(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour);
void CoverageRowAvx2(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour);

// The form of the level (the caller made sure the processor has it).
CoverageRowFn CoverageRowFor(BlendLevel level);

}  // namespace orv
