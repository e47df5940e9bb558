// Blits of the compositor's own besides the per-object kernels: the affine
// span copy of two layer effects and the backlog page's glyph blend.
#pragma once

#include <cstdint>

namespace orv {

struct ImageObject;

// Copies the object's transformed image (nearest texels) into a plain buffer
// of width pixels per row and rows rows, without blending; pixels outside the
// object's spans are left as they are. Returns 1.
int CopySpansAffine(uint32_t* buffer, int32_t width, int32_t rows, const ImageObject* object);

// One glyph of the backlog page: a coverage bitmap (one byte per pixel, rows
// padded to a multiple of 4 bytes) with its colours and placement.
struct GlyphCoverage {
  int32_t outlineFlags;
  uint32_t textColour;     // 0x00RRGGBB
  uint32_t outlineColour;  // 0x00RRGGBB
  int32_t offsetY;
  int32_t width, height;
  int32_t originX, originY;
  const uint8_t* coverage;
};

// Draws the glyph with its outline passes straight into the frame buffer when
// its box lies inside the screen and meets the dirty rectangle. Returns 1.
int BlendGlyphCoverage(int32_t x, const GlyphCoverage& glyph, int32_t y);

}  // namespace orv
