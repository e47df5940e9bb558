#include "compositor/present_stretch.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>
#include <vector>

namespace orv {

namespace {

bool IsEmptyBox(const DirtyRect& r) { return r.Empty() || r.x1 <= r.x0 || r.y1 <= r.y0; }

// B, G, R, A in four 16-bit lanes, so that one multiply weighs all four
// channels: a channel times a weight of at most 255 stays below 65536, and so
// does every sum of two such products shifted down by 8.
inline uint64_t Spread(uint32_t p) {
  uint64_t v = p;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
}

inline uint32_t Gather(uint64_t v) {
  v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>(v | (v >> 16));
}

// (c * w) >> 8 in every lane.
inline uint64_t Weigh(uint64_t lanes, uint32_t w) { return ((lanes * w) >> 8) & 0x00FF00FF00FF00FFull; }

void PresentStretched(const DirtyRect& dirty, bool smooth) {
  const DirtyRect source = ScalerSourceBox(dirty);
  if (IsEmptyBox(source)) return;
  const DibSurface& frame = GetDibSurface();
  WithFullScreenSurface([&](DibSurface& target, const FullScreenScale& scale) {
    const DirtyRect box = ScalerTargetBox(source, scale, smooth);
    if (IsEmptyBox(box)) return;
    if (smooth)
      StretchBilinear(frame, target, box, scale.stepX, scale.stepY);
    else
      StretchNearest(frame, target, box, scale.stepX, scale.stepY);
    if (DisplayBackend* b = GetDisplayBackend()) b->ShowScaled(target, box);
  });
}

}  // namespace

DirtyRect ScalerSourceBox(const DirtyRect& dirty) {
  if (dirty.Empty()) return {};
  DirtyRect r{std::clamp(dirty.x0, 0, kFrameWidth), std::clamp(dirty.y0, 0, kFrameHeight),
              std::clamp(dirty.x1, 0, kFrameWidth), std::clamp(dirty.y1, 0, kFrameHeight)};
  if (IsEmptyBox(r)) return {};
  if (r.y0 >= 1) ++r.y0;
  if (r.x0 >= 1) ++r.x0;
  if (r.y1 < kFrameHeight - 1) --r.y1;
  if (r.x1 < kFrameWidth - 1) --r.x1;
  if (IsEmptyBox(r)) return {};
  return r;
}

DirtyRect ScalerTargetBox(const DirtyRect& s, const FullScreenScale& scale, bool smooth) {
  const double roundY = smooth ? 0.5 : 0.0;
  DirtyRect r;
  r.x0 = std::max(static_cast<int32_t>(s.x0 * scale.scaleX), 0);
  r.y0 = std::max(static_cast<int32_t>(s.y0 * scale.scaleY + roundY), 0);
  r.x1 = std::min(static_cast<int32_t>(s.x1 * scale.scaleX), static_cast<int32_t>(scale.width));
  r.y1 = std::min(static_cast<int32_t>(s.y1 * scale.scaleY + roundY), static_cast<int32_t>(scale.height));
  if (IsEmptyBox(r)) return {};
  return r;
}

void StretchNearest(const DibSurface& frame, DibSurface& target, const DirtyRect& box, uint32_t stepX,
                    uint32_t stepY) {
  for (int y = box.y0; y < box.y1; ++y) {
    const uint32_t* src = frame.rows[(static_cast<uint32_t>(y) * stepY) >> 16];
    uint32_t* dst = target.rows[y];
    uint32_t sx = static_cast<uint32_t>(box.x0) * stepX;
    for (int x = box.x0; x < box.x1; ++x, sx += stepX) dst[x] = src[sx >> 16];
  }
}

void StretchBilinear(const DibSurface& frame, DibSurface& target, const DirtyRect& box, uint32_t stepX,
                     uint32_t stepY) {
  const uint32_t lastRow = static_cast<uint32_t>(frame.height - 1);
  const uint32_t lastColumn = static_cast<uint32_t>(frame.width - 1);
  const int width = box.x1 - box.x0;
  if (width <= 0) return;
  // Per target column: its source column, the right neighbour and the weight.
  // Every source row is weighed across once, into the lanes of each target
  // column, and serves the two or so target rows above and below it; the
  // buffers only grow, so a steady run of frames allocates nothing.
  struct Column {
    uint32_t left, right, fx;
  };
  thread_local std::vector<Column> columns;
  thread_local std::vector<uint64_t> upperRow, lowerRow;
  if (columns.size() < static_cast<size_t>(width)) {
    columns.resize(width);
    upperRow.resize(width);
    lowerRow.resize(width);
  }
  uint32_t sx = static_cast<uint32_t>(box.x0) * stepX;
  for (int i = 0; i < width; ++i, sx += stepX) {
    const uint32_t column = sx >> 16;
    columns[i] = {column, column >= lastColumn ? column : column + 1, (sx >> 8) & 255};
  }
  auto weighAcross = [&](uint32_t row, std::vector<uint64_t>& out) {
    const uint32_t* src = frame.rows[row];
    for (int i = 0; i < width; ++i) {
      const Column& c = columns[i];
      out[i] = Weigh(Spread(src[c.left]), 255 - c.fx) + Weigh(Spread(src[c.right]), c.fx);
    }
  };
  uint32_t upperOf = ~0u, lowerOf = ~0u;  // the source rows the buffers hold
  for (int y = box.y0; y < box.y1; ++y) {
    const uint32_t sy = static_cast<uint32_t>(y) * stepY;
    const uint32_t row = sy >> 16;
    const uint32_t below = row >= lastRow ? row : row + 1;
    const uint32_t fy = (sy >> 8) & 255;
    if (upperOf != row) {
      if (lowerOf == row) {
        upperRow.swap(lowerRow);
        std::swap(upperOf, lowerOf);
      } else {
        weighAcross(row, upperRow);
        upperOf = row;
      }
    }
    if (lowerOf != below) {
      if (below == upperOf) {
        lowerRow = upperRow;
      } else {
        weighAcross(below, lowerRow);
      }
      lowerOf = below;
    }
    uint32_t* dst = target.rows[y] + box.x0;
    const uint64_t* upper = upperRow.data();
    const uint64_t* lower = lowerRow.data();
    int i = 0;
#if defined(__SSE2__)
    // Two pixels at a time: the same products, each below 65536, in 16-bit lanes.
    const __m128i weightUp = _mm_set1_epi16(static_cast<int16_t>(255 - fy));
    const __m128i weightDown = _mm_set1_epi16(static_cast<int16_t>(fy));
    for (; i + 2 <= width; i += 2) {
      const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i));
      const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i));
      const __m128i sum = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(up, weightUp), 8),
                                        _mm_srli_epi16(_mm_mullo_epi16(down, weightDown), 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(sum, sum));
    }
#endif
    for (; i < width; ++i) dst[i] = Gather(Weigh(upper[i], 255 - fy) + Weigh(lower[i], fy));
  }
}

void PresentGdiStretch(const DirtyRect& dirty) { PresentStretched(dirty, false); }

void PresentGdiStretchSmooth(const DirtyRect& dirty) { PresentStretched(dirty, true); }

}  // namespace orv
