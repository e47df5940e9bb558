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
  for (int32_t i = 0; i < rows; ++i)
    std::memcpy(dst->rowTable[y + i] + x, src->rowTable[i], static_cast<size_t>(columns) * 4);
  return 1;
}

}  // namespace orv
