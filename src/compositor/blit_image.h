// Plain copies of one image's rows into another.
#pragma once

#include <cstdint>

namespace orv {

struct Image;

// Copies src's rows into dst at column x, row y, cut at dst's right and bottom
// edges. Refuses (0) a null image, x < 0, x or y past dst, and a source both
// wider and taller than dst. A negative y is taken as 0.
int BlitImage(Image* dst, const Image* src, int32_t x, int32_t y);

// Like BlitImage, but every pixel of the source's rectangle becomes colour
// (0x00RRGGBB) with the source pixel's alpha, so the rectangle replaces what
// lay there. Source columns and rows left of or above dst are cut off (a glyph
// whose origin lies left of its cell is placed at a negative x).
int BlitAlphaWithColor(int32_t y, Image* dst, const Image* src, int32_t x, uint32_t colour);

}  // namespace orv
