/*
 * Draws straight into pixel buffers in two independent ways. CopySpansAffine follows the spans
 * already built in an object's geometry and copies its sampled texels without blending.
 * BlendGlyphCoverage locks the frame buffer, tests the glyph's box and blends its coverage several
 * times: shifted copies for the outline, then the text on top.
 */
#include "compositor/special_blits.h"

#include <algorithm>

#include "compositor/blend_rows.h"
#include "compositor/coverage_rows.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"

namespace orv {

namespace {

int32_t Step(int32_t base, int32_t delta, int64_t count) {
  // The product is taken in 64 bits and then cut to 32, so a large step wraps instead of
  // overflowing a signed integer.
  return static_cast<int32_t>(static_cast<uint32_t>(int64_t{delta} * count + base));
}

struct OutlinePass {
  int32_t dx, dy;
  bool (*runs)(int32_t flags);
};

// The flags are 0x1000 up, 0x100 down, 0x10 right and 0x1 left. A diagonal pass runs only when
// exactly its two sides are set: 0x1010 draws up, upper right and right, while 0x1110 draws three
// sides and no corner.
const OutlinePass kOutlinePasses[8] = {
    {0, -2, [](int32_t f) { return (f & 0x1000) != 0; }},
    {2, -2, [](int32_t f) { return f == 0x1010; }},
    {-2, -2, [](int32_t f) { return f == 0x1001; }},
    {2, 0, [](int32_t f) { return (f & 0x10) != 0; }},
    {-2, 0, [](int32_t f) { return (f & 0x1) != 0; }},
    {0, 2, [](int32_t f) { return (f & 0x100) != 0; }},
    {2, 2, [](int32_t f) { return f == 0x110; }},
    {-2, 2, [](int32_t f) { return f == 0x101; }},
};

// One pass of the glyph at (left, top): the rows and columns that fall inside
// the picture, each row through the level's coverage row.
void BlendPass(uint32_t* picture, int32_t width, int32_t height, const GlyphCoverage& glyph, int32_t left, int32_t top,
               uint32_t colour, CoverageRowFn blendRow) {
  // Coverage rows are padded to 4 bytes: a width of 13 has a pitch of 16.
  const int64_t pitch = (int64_t{glyph.width} + 3) & ~int64_t{3};
  // Columns left of the picture are skipped in glyph and picture alike: at left = -2 both start 2
  // columns in, at picture column 0.
  const int64_t from = std::max<int64_t>(0, -int64_t{left});
  const int64_t to = std::min<int64_t>(glyph.width, int64_t{width} - left);
  if (to <= from) return;
  for (int32_t gy = 0; gy < glyph.height; ++gy) {
    const int64_t py = int64_t{top} + gy;
    if (py < 0 || py >= height) continue;
    blendRow(picture + py * kFrameWidth + left + from, glyph.coverage + gy * pitch + from,
             static_cast<int32_t>(to - from), colour);
  }
}

}  // namespace

int CopySpansAffine(uint32_t* buffer, int32_t width, int32_t rows, const ImageObject* object) {
  if (!buffer || !object || !object->geometry || width <= 0) return 1;
  const SpriteGeometry* g = object->geometry;
  // One row of scratch texels; the limits on stop below keep each row's count within this size.
  uint32_t* texels = new uint32_t[static_cast<size_t>(std::min(width, kScreenWidth * 4))];
  for (int32_t y = 0; y < rows && y < kScreenRows; ++y) {
    const EdgeEntry& e = g->edges[y];
    if (g->spanLength[y] == 0 || e.xMax < 0 || e.xMin >= width) continue;
    RowPlan row{y, e.xMin, 0, g->spanU[y], g->spanV[y], g->spanDu[y], g->spanDv[y]};
    if (row.start < 0) {
      // A span starting left of the buffer moves its texture position along too: a start of -5
      // advances u and v by 5 steps.
      row.u = Step(row.u, row.du, -int64_t{row.start});
      row.v = Step(row.v, row.dv, -int64_t{row.start});
      row.start = 0;
    }
    const int32_t stop = std::min<int32_t>({e.xMax, width, row.start + kScreenWidth * 4});
    if (stop <= row.start) continue;
    row.count = stop - row.start;
    const uint32_t* s = SampleNearest(object->image, row, texels);
    std::copy(s, s + row.count, buffer + int64_t{y} * width + row.start);
  }
  delete[] texels;
  return 1;
}

int BlendGlyphCoverage(int32_t x, const GlyphCoverage& glyph, int32_t y) {
  FrameLock lock = LockFrameBuffer();
  if (!lock.pixels || !glyph.coverage || glyph.width <= 0 || glyph.height <= 0) {
    UnlockFrameBuffer();
    return 1;
  }
  const int32_t width = std::min(lock.width, kFrameWidth), height = lock.height;
  // The dirty rectangle's last column and row are turned into exclusive ends here.
  const int32_t left = std::max(lock.dirty.x0, 0), top = std::max(lock.dirty.y0, 0);
  const int32_t right = std::min(lock.dirty.x1 + 1, kScreenWidth), bottom = std::min(lock.dirty.y1 + 1, kScreenRows);
  const int64_t gx = int64_t{x} + glyph.originX, gy = int64_t{y} + glyph.offsetY - glyph.originY;
  // The unshifted box must lie wholly on the screen or nothing is drawn. The outline passes may
  // still reach 2 pixels past it, which BlendPass clips.
  const bool inside = gx >= 0 && gx <= right && gy >= 0 && gy <= bottom && gx + glyph.width >= left &&
                      gy + glyph.height >= top && gx + glyph.width < kScreenWidth && gy + glyph.height < kScreenRows;
  if (inside) {
    const int32_t X = static_cast<int32_t>(gx), Y = static_cast<int32_t>(gy);
    const int32_t f = glyph.outlineFlags;
    const CoverageRowFn blendRow = CoverageRowFor(CurrentBlendLevel());
    if (f != 0) {
      for (const OutlinePass& pass : kOutlinePasses) {
        if (f == 0x1111 || pass.runs(f))
          BlendPass(lock.pixels, width, height, glyph, X + pass.dx, Y + pass.dy, glyph.outlineColour, blendRow);
      }
    }
    // The text comes last so that it covers the outline passes beneath it.
    BlendPass(lock.pixels, width, height, glyph, X, Y, glyph.textColour, blendRow);
  }
  UnlockFrameBuffer();
  return 1;
}

}  // namespace orv
