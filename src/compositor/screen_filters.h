// The pixel work of the screen filter effects: what lies in the frame buffer
// under an effect node, filtered into the node's surface. Plain copies, the
// four colour filters change the colour, and the lens magnifies through tables
// computed once when it is made.
#pragma once

#include <cstdint>
#include <vector>

#include "compositor/blend_types.h"

namespace orv {

struct Image;
struct DirtyRect;

enum class ScreenFilter { Copy, NegaPosi, Monochrome, Sepia, TaviroBlue };

// One pixel through the filter (B, G, R; the alpha byte of the result is 0).
uint32_t FilterScreenPixel(ScreenFilter filter, uint32_t pixel);

// The pixels a blit draws of a dirty rectangle: columns x0..x1-1 and rows
// y0..y1, inside the picture; an empty rectangle gives a strip without columns.
BlendStrip DirtyRectStrip(const DirtyRect& dirty);

// The part of the screen a surface at (x, y) covers inside the strip (columns
// left..right-1, rows top..bottom) and the screen; right <= left when they do
// not meet.
BlendStrip SurfaceScreenArea(const Image& surface, int32_t x, int32_t y, const BlendStrip& strip);

// For every screen pixel of area (as SurfaceScreenArea gives it), reads the
// frame picture (rows kFrameWidth pixels apart) and writes the filtered blue,
// green and red into the surface pixel at the same screen position; the
// surface's alpha stays.
void FilterFrameArea(ScreenFilter filter, const uint32_t* frame, Image& surface, int32_t x, int32_t y,
                     const BlendStrip& area);

// A lens over a diameter x diameter square: per pixel a sample offset and the
// weights of the 2 x 2 mix, or the mark of a pixel outside the circle.
struct LensTables {
  int32_t diameter = 0;
  std::vector<int32_t> offsets;  // ox, oy per pixel
  std::vector<uint32_t> weights;  // wx, 255 - wx, wy, 255 - wy (low byte first), or kLensOutside
};
inline constexpr uint32_t kLensOutside = 0xFFFFFFFFu;

// Fills the tables for a curvature factor and a distance factor. A curvature
// below 1.0 is taken as 1.0. False when the tables cannot be allocated.
bool BuildLensTables(LensTables& lens, int32_t diameter, double curvature, double distance);

// The lens over the frame: like FilterFrameArea, but a pixel inside the circle
// mixes the frame pixel at its place moved by its offset with its left and
// upper neighbours. Samples stay inside the picture (rows 1..575, columns
// 1..1023); the area starts at row 1 at the earliest.
void LensFrameArea(const LensTables& lens, const uint32_t* frame, Image& surface, int32_t x, int32_t y,
                   BlendStrip area);

}  // namespace orv
