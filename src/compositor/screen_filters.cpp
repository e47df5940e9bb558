/*
 * Filters the part of the frame under a surface into that surface, leaving the surface's alpha
 * alone. A dirty rectangle becomes a strip, SurfaceScreenArea cuts it to the surface and the
 * screen, and FilterFrameArea or LensFrameArea then works through the resulting area. Both index
 * the surface by screen position, so they need the same x and y that the area was made with. The
 * lens also needs tables from a successful BuildLensTables call.
 */
#include "compositor/screen_filters.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "compositor/effect_luma.h"
#include "compositor/image.h"
#include "compositor/presenter.h"

namespace orv {

namespace {

inline uint32_t Blue(uint32_t p) { return p & 0xFF; }
inline uint32_t Green(uint32_t p) { return p >> 8 & 0xFF; }
inline uint32_t Red(uint32_t p) { return p >> 16 & 0xFF; }
inline uint32_t Bgr(uint32_t b, uint32_t g, uint32_t r) { return b | g << 8 | r << 16; }

// Adds one table lookup per channel, so the table set passed in decides the weighting.
inline uint32_t Grey(const LumaTableSet& t, uint32_t p) { return t.t77[Red(p)] + t.t151[Green(p)] + t.t28[Blue(p)]; }

}  // namespace

uint32_t FilterScreenPixel(ScreenFilter filter, uint32_t p) {
  switch (filter) {
    case ScreenFilter::Copy:
      return p & 0xFFFFFF;
    case ScreenFilter::NegaPosi:
      return ~p & 0xFFFFFF;
    case ScreenFilter::Monochrome: {
      const uint32_t g = Grey(effectGreyLuma, p);
      return Bgr(g, g, g);
    }
    case ScreenFilter::Sepia: {
      const uint32_t g = Grey(effectSepiaLuma, p);
      // Green and red are raised by 30 and capped before they can spill into the next byte: 225
      // gives 255, and 226 would give 256.
      const uint32_t warm = g >= 226 ? 255 : g + 30;
      return Bgr(g, warm, warm);
    }
    case ScreenFilter::TaviroBlue: {
      // Each product is shifted on its own, so the sum falls a little short: white gives 76 + 150
      // + 27 = 253, not 255. The limits 176 and 236 below are where adding 80 or 20 would reach
      // 256.
      const uint32_t v = (Red(p) * 77 >> 8) + (Green(p) * 151 >> 8) + (Blue(p) * 28 >> 8);
      return Bgr(v >= 176 ? 255 : v + 80, v >= 236 ? 255 : v + 20, v);
    }
  }
  return p & 0xFFFFFF;
}

BlendStrip DirtyRectStrip(const DirtyRect& d) {
  if (d.Empty()) return {0, 0, 0, -1};
  // The right edge is exclusive but the bottom is inclusive, hence kFrameWidth against
  // kFrameHeight - 1.
  BlendStrip strip{std::max(d.x0, 0), std::max(d.y0, 0), std::min(d.x1, kFrameWidth), std::min(d.y1, kFrameHeight - 1)};
  // A rectangle wholly beside the screen would end before it starts: x0 = 1100 and x1 = 1200 give
  // left 1100 and right 1024, so right becomes 1100.
  if (strip.right < strip.left) strip.right = strip.left;
  return strip;
}

BlendStrip SurfaceScreenArea(const Image& surface, int32_t x, int32_t y, const BlendStrip& strip) {
  // The sums are made in 64 bits, so a surface placed far out cannot overflow before the minimum
  // is taken.
  const int64_t right = std::min<int64_t>({int64_t{x} + surface.width, strip.right, kFrameWidth});
  const int64_t bottom = std::min<int64_t>({int64_t{y} + surface.height - 1, strip.bottom, kFrameHeight - 1});
  BlendStrip area{std::max({x, strip.left, 0}), std::max({y, strip.top, 0}), static_cast<int32_t>(right),
                  static_cast<int32_t>(bottom)};
  // An area without rows also loses its columns, so testing right against left is enough to find
  // it empty.
  if (area.bottom < area.top) area.right = area.left;
  return area;
}

void FilterFrameArea(ScreenFilter filter, const uint32_t* frame, Image& surface, int32_t x, int32_t y,
                     const BlendStrip& area) {
  if (area.right <= area.left) return;
  for (int32_t row = area.top; row <= area.bottom; ++row) {
    const uint32_t* in = frame + static_cast<size_t>(row) * kFrameWidth;
    // Shifted back by x so that out can be indexed with the screen column, like in.
    uint32_t* out = surface.rowTable[row - y] - x;
    for (int32_t col = area.left; col < area.right; ++col)
      out[col] = (out[col] & 0xFF000000u) | FilterScreenPixel(filter, in[col]);
  }
}

// Works in two passes: the first finds each pixel's pull towards the centre and the largest shift
// on each axis, the second scales the shifts and splits them into a whole offset and a weight.
bool BuildLensTables(LensTables& lens, int32_t diameter, double curvature, double distance) {
  if (diameter <= 0) return false;
  const size_t count = static_cast<size_t>(diameter) * static_cast<size_t>(diameter);
  try {
    lens.offsets.assign(count * 2, 0);
    lens.weights.assign(count, kLensOutside);
  } catch (const std::bad_alloc&) {
    lens.offsets.clear();
    lens.weights.clear();
    return false;
  }
  lens.diameter = diameter;
  // Below 1.0 the square roots would be of negative numbers.
  const double k = curvature < 1.0 || !std::isfinite(curvature) ? 1.0 : curvature;
  const int32_t r = diameter >> 1;
  const double rk2 = (r * k) * (r * k);
  const double rim = std::sqrt(rk2 - double(r) * r);
  std::vector<double> factor(count, 0.0);
  double mx = 0, my = 0;
  for (int32_t a = 0; a < diameter; ++a) {
    for (int32_t c = 0; c < diameter; ++c) {
      const int64_t d2 = int64_t{c - r} * (c - r) + int64_t{a - r} * (a - r);
      // Strictly inside the circle d2 is below r x r, so the root below is of a positive number.
      // With a diameter of 1 the radius is 0 and every pixel stays marked outside.
      if (d2 >= int64_t{r} * r) continue;
      const double top = std::sqrt(rk2 - double(d2)) - rim;
      const double denominator = top + r * distance;
      double f = denominator != 0.0 ? top / denominator : 0.0;
      if (!std::isfinite(f)) f = 0.0;
      factor[size_t(a) * diameter + c] = f;
      mx = std::max(mx, std::abs(f * (c - r)));
      my = std::max(my, std::abs(f * (a - r)));
      lens.weights[size_t(a) * diameter + c] = 0;  // inside: filled below
    }
  }
  // Scales the largest shift on each axis to just under 128 pixels; the added 1 also avoids
  // dividing by 0 when nothing moved.
  const double sx = 128.0 / (mx + 1.0), sy = 128.0 / (my + 1.0);
  // One axis: the whole-pixel offset (0 when it leaves the square) and the
  // weight of the neighbour.
  auto axis = [diameter](double d, int32_t at, int32_t* offset, uint32_t* weight) {
    // The offset is rounded so that the left or upper neighbour lies on the far side of the wanted
    // place. A shift of 2.25 gives offset -2 and weight 63; -2.25 gives offset 3 and weight 191,
    // that is 3 less about 0.75.
    int32_t o = static_cast<int32_t>(-std::floor(d));
    if (int64_t{at} + o < 0 || int64_t{at} + o >= diameter) o = 0;
    *offset = o;
    *weight = static_cast<uint32_t>(std::trunc(std::abs(std::abs(d) - std::abs(o)) * 255.0)) & 0xFF;
  };
  for (int32_t a = 0; a < diameter; ++a) {
    for (int32_t c = 0; c < diameter; ++c) {
      const size_t i = size_t(a) * diameter + c;
      if (lens.weights[i] == kLensOutside) continue;
      const double f = factor[i];
      uint32_t wx, wy;
      axis(f * (c - r) * sx, c, &lens.offsets[i * 2], &wx);
      axis(f * (a - r) * sy, a, &lens.offsets[i * 2 + 1], &wy);
      // Each weight is stored beside its complement to 255, so the four bytes can never all be 255
      // and an inside pixel is never taken for kLensOutside.
      lens.weights[i] = wx | (255 - wx) << 8 | wy << 16 | (255 - wy) << 24;
    }
  }
  return true;
}

namespace {

// Per channel: (a x (255 - w) >> 8) + (b x w >> 8), saturating at 255.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // Both products are rounded down, so even weight 0 darkens slightly: 255 becomes 254, and 253
    // after the second mix in LensFrameArea.
    const uint32_t v = ((a >> shift & 0xFF) * (255 - w) >> 8) + ((b >> shift & 0xFF) * w >> 8);
    out |= std::min<uint32_t>(v, 255) << shift;
  }
  return out;
}

}  // namespace

void LensFrameArea(const LensTables& lens, const uint32_t* frame, Image& surface, int32_t x, int32_t y,
                   BlendStrip area) {
  area.top = std::max(area.top, 1);
  if (area.right <= area.left || area.bottom < area.top) return;
  const int32_t d = lens.diameter;
  for (int32_t row = area.top; row <= area.bottom; ++row) {
    uint32_t* out = surface.rowTable[row - y] - x;
    const int32_t a = row - y;
    for (int32_t col = area.left; col < area.right; ++col) {
      const int32_t c = col - x;
      const size_t i = size_t(a) * d + c;
      // The surface may be larger than the lens, so the position is tested before i is used; such
      // pixels and those outside the circle are copied plainly.
      if (a >= d || c >= d || lens.weights[i] == kLensOutside) {
        out[col] = (out[col] & 0xFF000000u) | (frame[size_t(row) * kFrameWidth + col] & 0xFFFFFF);
        continue;
      }
      // A lens may reach past the screen: samples stay inside the picture.
      const int32_t sr = std::clamp(row + lens.offsets[i * 2 + 1], 1, kFrameHeight - 1);
      const int32_t sc = std::clamp(col + lens.offsets[i * 2], 1, kFrameWidth - 1);
      const uint32_t w = lens.weights[i];
      const uint32_t* here = frame + size_t(sr) * kFrameWidth + sc;
      const uint32_t* above = here - kFrameWidth;
      const uint32_t top = Mix(here[0], here[-1], w & 0xFF);
      const uint32_t up = Mix(above[0], above[-1], w & 0xFF);
      out[col] = (out[col] & 0xFF000000u) | Mix(top, up, w >> 16 & 0xFF);
    }
  }
}

}  // namespace orv
