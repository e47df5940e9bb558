// The full-screen scalers: the dirty part of the 1024x576 frame stretched into
// the full-screen surface, nearest or bilinear, in 16.16 steps.
#pragma once

#include <cstdint>

#include "compositor/presenter.h"

namespace orv {

// The dirty rectangle as the scalers read it: clamped to the picture, then the
// margin that AddDirtyRect added taken off again (top and left in by one when
// above 0, bottom and right in by one when below the last row and column).
// Empty when nothing is left.
DirtyRect ScalerSourceBox(const DirtyRect& dirty);
// That box on the full-screen picture (x1 and y1 exclusive): each edge
// multiplied by the scale and truncated, except that the bilinear scaler
// rounds the top and bottom edges to nearest; limited to the picture.
DirtyRect ScalerTargetBox(const DirtyRect& source, const FullScreenScale& scale, bool smooth);

// Writes the box of the target from the frame's rows 0 to 575 (the picture of
// the full-screen forms). The source pixel of target (x, y) is column
// (x * stepX) >> 16 of row (y * stepY) >> 16.
void StretchNearest(const DibSurface& frame, DibSurface& target, const DirtyRect& box, uint32_t stepX,
                    uint32_t stepY);
// The same, each channel blended from the source pixel, the one to its right
// and the two below with the weights (x * stepX >> 8) & 255 and
// (y * stepY >> 8) & 255. The last column and the last row are their own
// neighbours.
void StretchBilinear(const DibSurface& frame, DibSurface& target, const DirtyRect& box, uint32_t stepX,
                     uint32_t stepY);

}  // namespace orv
