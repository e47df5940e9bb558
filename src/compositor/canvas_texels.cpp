/*
 * Finds the texels a blit would read from its row plans and zeroes them through the image's row
 * table. Each plan's 16.16 source walk becomes a span of whole columns, widened by one for
 * smoothing.
 */
#include "compositor/canvas_texels.h"

#include <algorithm>
#include <cstring>

#include "compositor/blend_rows.h"
#include "compositor/image_object.h"

namespace orv {

namespace {

struct TexelSpan {
  int32_t row, first, last;  // columns first..last, both included
};

}  // namespace

bool ClearTexelsUnderStrip(const ImageObject* object, const BlendStrip& strip) {
  const Image* image = object ? object->image : nullptr;
  if (!image || !image->pixels || !image->rowTable || !object->geometry) return false;
  RowPlan plans[kScreenRows];
  TexelSpan spans[kScreenRows];
  // A smoothed sample also takes the texels right of and below its own.
  const int32_t reach = (object->blendMode & BlendSmoothFlag) ? 1 : 0;
  const int rows = PlanRows(object, &strip, plans);
  // Every span is checked before anything is cleared.
  for (int r = 0; r < rows; ++r) {
    const RowPlan& p = plans[r];
    if (p.dv != 0) return false;
    // The source position of the row's last pixel, in 64 bits as the product may exceed 32. A
    // negative du walks leftwards, hence the min and max. From u = 0x18000, three pixels at du =
    // 0x10000 end at 0x38000: columns 1 to 3.
    const int64_t u0 = p.u, u1 = int64_t{p.u} + int64_t{p.du} * (p.count - 1);
    if (u1 != static_cast<int32_t>(u1)) return false;
    const TexelSpan s{p.v >> 16, static_cast<int32_t>(std::min(u0, u1) >> 16),
                      static_cast<int32_t>(std::max(u0, u1) >> 16) + reach};
    if (s.row < 0 || s.first < 0 || s.row + reach >= image->rows || s.last >= image->stride) return false;
    spans[r] = s;
  }
  for (int r = 0; r < rows; ++r) {
    const TexelSpan& s = spans[r];
    const size_t bytes = static_cast<size_t>(s.last - s.first + 1) * 4;
    for (int32_t y = s.row; y <= s.row + reach; ++y) std::memset(image->rowTable[y] + s.first, 0, bytes);
  }
  return true;
}

}  // namespace orv
