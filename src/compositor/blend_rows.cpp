/*
 * Turns a sprite's edge and span tables into a list of screen rows to draw, then reads the source
 * pixels for each row, either nearest or bilinear. PlanRows comes first: it clips every row and
 * moves its 16.16 source position to the first visible column, so the samplers work from a RowPlan
 * alone. The samplers take a fast path where the whole row, or a run of it, is known to lie inside
 * the picture, and go through the bounds-checked ReadTexel elsewhere. Scaled rows without rotation
 * also share filtered source rows through an AcrossRows that the caller keeps between calls.
 */
#include "compositor/blend_rows.h"

#include <algorithm>

#include "compositor/image_object.h"

namespace orv {

namespace {

// 32-bit wrapping a + b * n, as the kernels step their coordinates.
int32_t Advance(int32_t a, int32_t b, int64_t n) {
  // Done in unsigned arithmetic because signed overflow is undefined; cutting n to 32 bits does
  // not change the result modulo 2^32.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) * static_cast<uint32_t>(n));
}

// Offset of row r from the first pixel, or -1 for rows outside the row table.
int64_t RowOffset(const Image* image, int32_t r) {
  // Rows from image->rows up to four times that, less one, all share the row at index rows + 1:
  // with 100 rows, rows 100 and 399 both start at 101 * stride.
  if (r < 0 || int64_t{r} >= int64_t{image->rows} * 4) return -1;
  const int64_t row = r < image->rows ? r : int64_t{image->rows} + 1;
  return row * image->stride;
}

bool HasPixels(const Image* image) { return image->pixels && image->rows > 0 && image->stride > 0; }

}  // namespace

// Plans come out in rising y, and each has a count of at least 1, which the samplers rely on when
// they compute the last sample from n - 1. Rows that are clipped away get no plan, so the result
// may be 0.
int PlanRows(const ImageObject* object, const BlendStrip* strip, RowPlan* plans) {
  const SpriteGeometry* g = object->geometry;
  if (!g || !strip) return 0;
  // Clip x and width are in quarter columns, y and height in whole rows: x 40 with width 80 gives
  // columns 10 up to, not including, 30.
  ClipBox clip{0, 0, kScreenWidth * 4, kScreenRows};
  if (object->clip) clip = *object->clip;
  const int32_t clipWidth = std::max(clip.width, 0), clipHeight = std::max(clip.height, 0);
  const int32_t clipLeft = clip.x >> 2, clipRight = (clip.x + clipWidth) >> 2;

  int32_t first = std::max(clip.y, strip->top);
  // The strip's bottom row is inclusive and the clip's lower end exclusive, hence the + 1 on one
  // side only.
  uint32_t end = std::min(static_cast<uint32_t>(clip.y + clipHeight), static_cast<uint32_t>(strip->bottom + 1));
  // A negative first row must stay negative: the loop compares y as unsigned, so such a row lies
  // past any non-negative end and nothing is drawn. Raising it to edgeTop would make rows appear.
  if (g->edgesTidy && first >= 0) {  // no span outside the rows the edges wrote
    first = std::max(first, g->edgeTop);
    end = std::min(end, static_cast<uint32_t>(g->edgeEnd));
  }
  // In locals: the plans written below could alias anything the loop reads
  // through a pointer, which would then be read again for every row.
  const int32_t rowLo = std::max(strip->left, clipLeft), rowHi = std::min(clipRight, strip->right);
  const EdgeEntry* const edges = g->edges;
  const EdgeEntry* const clipSpans = g->clipSpans;
  const int32_t *const spanLength = g->spanLength, *const spanU = g->spanU, *const spanV = g->spanV;
  const int32_t *const spanDu = g->spanDu, *const spanDv = g->spanDv;
  int count = 0;
  for (int32_t y = first; static_cast<uint32_t>(y) < end && y < kScreenRows; ++y) {
    const EdgeEntry e = edges[y];
    if (e.xMin >= kScreenWidth || e.xMax < 0 || spanLength[y] == 0) continue;
    int32_t lo = rowLo, hi = rowHi;
    // A clip span with xMin above xMax hides its row. A negative xMin leaves the left limit alone,
    // while a negative xMax sets the right limit to 0, which leaves no columns.
    if (clipSpans) {
      const EdgeEntry& c = clipSpans[y];
      if (c.xMin > c.xMax) continue;
      if (c.xMin >= 0) lo = std::max<int32_t>(lo, c.xMin);
      hi = c.xMax < 0 ? 0 : std::min<int32_t>(hi, c.xMax);
    }
    lo = std::max(lo, 0);
    hi = std::min(hi, kScreenWidth);
    // spanU and spanV belong to column xMin, even when that column is left of the screen.
    RowPlan plan{y, e.xMin, 0, spanU[y], spanV[y], spanDu[y], spanDv[y]};
    // Steps the source position on to column 0. With xMin -3, u 0 and du 0x8000, u becomes
    // 0x18000, source column 1.5.
    if (e.xMin < 0) {
      plan.u = static_cast<int32_t>(static_cast<uint32_t>(int64_t{plan.du} * -e.xMin + plan.u));
      plan.v = static_cast<int32_t>(static_cast<uint32_t>(int64_t{plan.dv} * -e.xMin + plan.v));
      plan.start = 0;
    }
    if (plan.start < lo) {
      plan.u = Advance(plan.u, plan.du, lo - plan.start);
      plan.v = Advance(plan.v, plan.dv, lo - plan.start);
      plan.start = lo;
    }
    // xMax is exclusive: a span from 10 to 20 with a left limit of 12 starts at 12 and has a count
    // of 8.
    const int32_t stop = std::min<int32_t>(e.xMax, hi);
    if (stop <= plan.start) continue;
    plan.count = stop - plan.start;
    plans[count++] = plan;
  }
  return count;
}

// Only the final offset is checked, not the column against the stride, so a column past the end of
// a row reads on into the next: with stride 100, row 2 column 100 is row 3 column 0.
uint32_t ReadTexel(const Image* image, int32_t row, int32_t col) {
  if (!HasPixels(image)) return 0;
  const int64_t base = RowOffset(image, row);
  if (base < 0) return 0;
  const int64_t offset = base + col;
  if (offset < 0 || offset >= static_cast<int64_t>(ImageBlockPixels(image))) return 0;
  return image->pixels[offset];
}

// The result may point into the image itself, in which case buf is left unwritten; callers must
// read through the returned pointer.
const uint32_t* SampleNearest(const Image* image, const RowPlan& row, uint32_t* buf) {
  const int n = row.count;
  if (!HasPixels(image)) {
    std::fill(buf, buf + n, 0u);
    return buf;
  }
  const int64_t block = static_cast<int64_t>(ImageBlockPixels(image));
  if (IsUnscaledRow(row)) {
    const int64_t base = RowOffset(image, row.v >> 16);
    const int64_t offset = base + (row.u >> 16);
    if (base >= 0 && offset >= 0 && offset + n <= block) return image->pixels + offset;
  }
  // Coordinates of both ends; when both lie inside the picture every sample between does.
  const int64_t uLast = int64_t{row.u} + int64_t{row.du} * (n - 1);
  const int64_t vLast = int64_t{row.v} + int64_t{row.dv} * (n - 1);
  // Coordinates change linearly, so checking both ends covers the row. The 32-bit comparison rules
  // out wrapping in between, and passing lets the loops below index the row table unchecked.
  const bool inside = uLast == static_cast<int32_t>(uLast) && vLast == static_cast<int32_t>(vLast) &&
                      std::min<int64_t>(row.v, vLast) >= 0 && (std::max<int64_t>(row.v, vLast) >> 16) < image->rows &&
                      std::min<int64_t>(row.u, uLast) >= 0 && (std::max<int64_t>(row.u, uLast) >> 16) < image->stride;
  uint32_t u = static_cast<uint32_t>(row.u), v = static_cast<uint32_t>(row.v);
  const uint32_t du = static_cast<uint32_t>(row.du), dv = static_cast<uint32_t>(row.dv);
  if (inside) {
    uint32_t* const* rows = image->rowTable;
    if (rows && dv == 0) {
      // A row that is not rotated reads one source row.
      const uint32_t* source = rows[v >> 16];
      int i = 0;
      for (; i + 4 <= n; i += 4, u += 4 * du) {
        buf[i] = source[u >> 16];
        buf[i + 1] = source[(u + du) >> 16];
        buf[i + 2] = source[(u + 2 * du) >> 16];
        buf[i + 3] = source[(u + 3 * du) >> 16];
      }
      // Takes the up to three samples left over; u has already moved on by whole groups of four.
      for (; i < n; ++i, u += du) buf[i] = source[u >> 16];
      return buf;
    }
    if (rows) {
      for (int i = 0; i < n; ++i, u += du, v += dv) buf[i] = rows[v >> 16][u >> 16];
      return buf;
    }
  }
  // The cast to signed before the shift keeps negative positions negative: -0x8000 becomes column
  // -1 rather than 65535.
  for (int i = 0; i < n; ++i, u += du, v += dv)
    buf[i] = ReadTexel(image, static_cast<int32_t>(v) >> 16, static_cast<int32_t>(u) >> 16);
  return buf;
}

// The two weights sum to 255, not 256, and each product is floored, so a solid value is slightly
// darkened. Four texels of 255 at fractions 128 give 126 + 127 = 253 across, then 125 + 126 = 251
// down. Solid alpha thus ends between 251 and 253, which is what the smoothed kernels' threshold
// of 251 and raise of 4 match.
uint32_t SampleBilinearAt(const Image* image, int32_t u, int32_t v) {
  const int32_t x = u >> 16, y = v >> 16;
  const uint32_t fx = (u >> 8) & 255, fy = (v >> 8) & 255;
  const uint32_t p00 = ReadTexel(image, y, x), p01 = ReadTexel(image, y, x + 1);
  const uint32_t p10 = ReadTexel(image, y + 1, x), p11 = ReadTexel(image, y + 1, x + 1);
  uint32_t out = 0;
  for (int k = 0; k < 32; k += 8) {
    const uint32_t top = ((p00 >> k & 255) * (255 - fx) >> 8) + ((p01 >> k & 255) * fx >> 8);
    const uint32_t bottom = ((p10 >> k & 255) * (255 - fx) >> 8) + ((p11 >> k & 255) * fx >> 8);
    const uint32_t sample = (top * (255 - fy) >> 8) + (bottom * fy >> 8);
    out |= sample << k;
  }
  return out;
}

namespace {

// The four channels of a pixel in 16-bit lanes, and back: products of a channel
// and a weight below 256 stay inside their lane, so one multiplication weighs
// all four channels with the same per-channel floors as SampleBilinearAt.
constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
// 0xAABBCCDD becomes 0x00AA00BB00CC00DD; Gather folds it back in the reverse order.
uint64_t Spread(uint32_t p) {
  uint64_t x = p;
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  return (x | x << 8) & kLanes;
}
uint32_t Gather(uint64_t x) {
  x &= kLanes;
  x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>(x | x >> 16);
}
// The mask drops the low bits that the shift brings down from the neighbouring lane.
uint64_t Weigh(uint64_t lanes, uint32_t w) { return (lanes * w >> 8) & kLanes; }

// SampleBilinearAt for a position whose four texels lie inside the picture.
uint32_t BilinearInside(uint32_t* const* rows, int32_t u, int32_t v) {
  const int32_t x = u >> 16, y = v >> 16;
  const uint32_t fx = (u >> 8) & 255, fy = (v >> 8) & 255;
  const uint32_t* top = rows[y] + x;
  const uint32_t* bottom = rows[y + 1] + x;
  const uint64_t t = Weigh(Spread(top[0]), 255 - fx) + Weigh(Spread(top[1]), fx);
  const uint64_t b = Weigh(Spread(bottom[0]), 255 - fx) + Weigh(Spread(bottom[1]), fx);
  return Gather(Weigh(t, 255 - fy) + Weigh(b, fy));
}

}  // namespace

// Checks no bounds: the caller must pass only positions where column x + 1 and row y + 1 exist.
void BilinearRowScalar(uint32_t* const* rows, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out, int n) {
  uint32_t pu = static_cast<uint32_t>(u), pv = static_cast<uint32_t>(v);
  for (int i = 0; i < n; ++i, pu += du, pv += dv)
    out[i] = BilinearInside(rows, static_cast<int32_t>(pu), static_cast<int32_t>(pv));
}

void SampleBilinear(const Image* image, const RowPlan& row, uint32_t* buf, BilinearRowFn inside) {
  const int n = row.count;
  const int64_t uLast = int64_t{row.u} + int64_t{row.du} * (n - 1);
  const int64_t vLast = int64_t{row.v} + int64_t{row.dv} * (n - 1);
  const bool ready = HasPixels(image) && image->rowTable && uLast == static_cast<int32_t>(uLast) &&
                     vLast == static_cast<int32_t>(vLast);
  // Without wrapping, the samples whose four texels lie inside the picture
  // form one run (a line crossing a rectangle): the ends outside are sampled
  // one by one, the run at once.
  auto within = [&](int i) {
    // Computed in 64 bits without wrapping, so it agrees with the stepped 32-bit coordinates only
    // when both ends fit, which ready has established.
    const int64_t u = int64_t{row.u} + int64_t{row.du} * i, v = int64_t{row.v} + int64_t{row.dv} * i;
    return u >= 0 && v >= 0 && (u >> 16) + 1 < image->stride && (v >> 16) + 1 < image->rows;
  };
  int first = 0, last = n;
  if (ready) {
    while (first < n && !within(first)) ++first;
    while (last > first && !within(last - 1)) --last;
  } else {
    // Sends every sample through the first loop below and leaves the inside run empty.
    first = last = n;
  }
  auto one = [&](int i) {
    const uint32_t u = static_cast<uint32_t>(row.u) + static_cast<uint32_t>(row.du) * static_cast<uint32_t>(i);
    const uint32_t v = static_cast<uint32_t>(row.v) + static_cast<uint32_t>(row.dv) * static_cast<uint32_t>(i);
    buf[i] = SampleBilinearAt(image, static_cast<int32_t>(u), static_cast<int32_t>(v));
  };
  for (int i = 0; i < first; ++i) one(i);
  if (last > first)
    inside(image->rowTable, static_cast<int32_t>(int64_t{row.u} + int64_t{row.du} * first),
           static_cast<int32_t>(int64_t{row.v} + int64_t{row.dv} * first), row.du, row.dv, buf + first, last - first);
  for (int i = std::max(first, last); i < n; ++i) one(i);
}

void AcrossRowScalar(const uint32_t* sourceRow, int32_t u, int32_t du, uint32_t* out, int n) {
  uint32_t pu = static_cast<uint32_t>(u);
  for (int i = 0; i < n; ++i, pu += static_cast<uint32_t>(du)) {
    const int32_t x = static_cast<int32_t>(pu) >> 16;
    const uint32_t fx = (pu >> 8) & 255;
    out[i] = Gather(Weigh(Spread(sourceRow[x]), 255 - fx) + Weigh(Spread(sourceRow[x + 1]), fx));
  }
}

// Fills entries 0 to n - 1, so n may not exceed kScreenWidth. A fraction of 128 is stored as
// 0x80008000, ready for a multiply that keeps the high 16 bits.
void FillAcrossColumns(int32_t u, int32_t du, int n, AcrossColumns& columns) {
  uint32_t pu = static_cast<uint32_t>(u);
  for (int i = 0; i < n; ++i, pu += static_cast<uint32_t>(du)) {
    columns.x[i] = static_cast<int32_t>(pu) >> 16;
    const uint32_t w = (pu >> 8 & 255) << 8;
    columns.weight[i] = w | w << 16;
  }
}

void DownRowScalar(const uint32_t* top, const uint32_t* bottom, uint32_t fy, uint32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = Gather(Weigh(Spread(top[i]), 255 - fy) + Weigh(Spread(bottom[i]), fy));
}

namespace {

// The held row filtered at source row y (filtering it when neither holds it),
// keeping the one that also serves the current screen row (y - 1 or y + 1).
const uint32_t* HeldRow(const Image* image, AcrossRows& held, int32_t y, int32_t keep, const BilinearFns& fns) {
  for (int k = 0; k < 2; ++k)
    if (held.y[k] == y) return held.row[k];
  // Overwrites the slot the current screen row does not need. Going from source rows 5 and 6 to 6
  // and 7, row 6 is found and row 7 replaces 5; replacing 6 instead would destroy the top row
  // before it is blended.
  const int k = held.y[0] == keep ? 1 : 0;
  held.y[k] = y;
  // Filtered pixels are stored from index first on, while columns entry 0 describes sample first.
  fns.across(image->rowTable[y], held.columns, held.row[k] + held.first, held.last - held.first);
  return held.row[k];
}

}  // namespace

// The held rows are matched by columns and source row, not by image, so one AcrossRows must serve
// a single image whose pixels stay unchanged while it is in use.
void SampleBilinearRows(const Image* image, const RowPlan& row, uint32_t* buf, const BilinearFns& fns,
                        AcrossRows& held) {
  const int n = row.count;
  const int32_t y = row.v >> 16;
  const int64_t uLast = int64_t{row.u} + int64_t{row.du} * (n - 1);
  // Rotated rows, rows without both source rows in the picture and rows whose u would wrap take
  // the general path and leave the held rows untouched.
  if (row.dv != 0 || !HasPixels(image) || !image->rowTable || y < 0 || y + 1 >= image->rows ||
      uLast != static_cast<int32_t>(uLast)) {
    SampleBilinear(image, row, buf, fns.inside);
    return;
  }
  auto within = [&](int i) {
    const int64_t u = int64_t{row.u} + int64_t{row.du} * i;
    return u >= 0 && (u >> 16) + 1 < image->stride;
  };
  int first = 0, last = n;
  while (first < n && !within(first)) ++first;
  while (last > first && !within(last - 1)) --last;
  if (last > first) {
    const int32_t u = static_cast<int32_t>(int64_t{row.u} + int64_t{row.du} * first);
    if (held.u != u || held.du != row.du || held.first != first || held.last != last) {
      held.u = u, held.du = row.du, held.first = first, held.last = last;
      // Different columns make both held rows stale; -1 never matches, since y is at least 0 here.
      held.y[0] = held.y[1] = -1;
      FillAcrossColumns(u, row.du, last - first, held.columns);
    }
    const uint32_t* top = HeldRow(image, held, y, y + 1, fns);
    const uint32_t* bottom = HeldRow(image, held, y + 1, y, fns);
    fns.down(top + first, bottom + first, (static_cast<uint32_t>(row.v) >> 8) & 255, buf + first, last - first);
  }
  for (int i = 0; i < n; ++i) {
    // Jumps over the run already written: with n 10, first 2 and last 8, only samples 0, 1, 8 and
    // 9 are taken here. The check that follows is needed because last may equal n.
    if (i == first && last > first) i = last;
    if (i >= n) break;
    const uint32_t u = static_cast<uint32_t>(row.u) + static_cast<uint32_t>(row.du) * static_cast<uint32_t>(i);
    buf[i] = SampleBilinearAt(image, static_cast<int32_t>(u), row.v);
  }
}

}  // namespace orv
