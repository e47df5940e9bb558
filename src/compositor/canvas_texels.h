// Clearing the part of a canvas image that one blit reads.
#pragma once

#include "compositor/blend_types.h"

namespace orv {

// Zeroes the texels of the object's image that its blit over the strip reads:
// on every row the strip draws, the source columns it steps through and the
// neighbours a smoothed sample also takes. For that blit this equals zeroing
// the whole image. False, with nothing cleared, when a row is rotated or
// reaches outside the image (the caller then clears all of it).
bool ClearTexelsUnderStrip(const ImageObject* object, const BlendStrip& strip);

}  // namespace orv
