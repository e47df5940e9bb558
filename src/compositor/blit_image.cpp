/*
 * Both blits check their arguments, clip the source rectangle to the destination, then walk the
 * row tables of the two images, so rows need not be contiguous in memory.
 */
#include "compositor/blit_image.h"

#include <algorithm>
#include <cstring>

#include "compositor/image.h"

namespace orv {

int BlitImage(Image* dst, const Image* src, int32_t x, int32_t y) {
  if (!dst || !src || !dst->rowTable || !src->rowTable) return 0;
  if (src->stride > dst->stride && src->rows > dst->rows) return 0;
  if (x < 0 || x >= dst->stride || y >= dst->rows) return 0;
  if (y < 0) y = 0;
  const int32_t columns = std::min(src->stride, dst->stride - x);
  const int32_t rows = std::min(src->rows, dst->rows - y);
  // memcpy requires that the source and destination pixels of a row do not overlap.
  for (int32_t i = 0; i < rows; ++i)
    std::memcpy(dst->rowTable[y + i] + x, src->rowTable[i], static_cast<size_t>(columns) * 4);
  return 1;
}

int BlitAlphaWithColor(int32_t y, Image* dst, const Image* src, int32_t x, uint32_t colour) {
  if (!dst || !src || !dst->rowTable || !src->rowTable) return 0;
  if (src->stride > dst->stride && src->rows > dst->rows) return 0;
  if (x >= dst->stride || y >= dst->rows) return 0;
  const int32_t skipColumns = x < 0 ? -x : 0, skipRows = y < 0 ? -y : 0;
  // The minimum cuts the right edge in source columns, so the skipped ones come off afterwards: x
  // = -3 with strides 10 and 20 gives min(10, 23) - 3 = 7.
  const int32_t columns = std::min(src->stride, dst->stride - x) - skipColumns;
  const int32_t rows = std::min(src->rows, dst->rows - y) - skipRows;
  colour &= 0xFFFFFF;
  for (int32_t i = 0; i < rows; ++i) {
    const uint32_t* from = src->rowTable[skipRows + i] + skipColumns;
    uint32_t* to = dst->rowTable[y + skipRows + i] + x + skipColumns;
    for (int32_t c = 0; c < columns; ++c) to[c] = (from[c] & 0xFF000000u) | colour;
  }
  // A source wholly left of or above dst leaves a count at or below zero, so nothing is written,
  // yet the result is 1.
  return 1;
}

}  // namespace orv
