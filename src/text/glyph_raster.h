// Measuring glyphs of the selected font and rasterising them into 32-bit
// pixels: a level L of 1..64 becomes alpha 4L - 1 over the text colour, level
// 0 leaves the pixel as it was. The pair glyphs of vertical faces are two
// characters turned a quarter, the second drawn above the first.
#pragma once

#include <cstdint>

#include "text/font_key.h"

namespace orv {

struct FontObject;
struct ImageObject;

// The per-character record the text layout keeps.
struct GlyphSlot {
  uint32_t code = 0;
  int32_t originX = 0;
  int32_t yOffset = 0;   // ascent - origin y: the line's top to the bitmap's top
  int32_t pitch = 0;     // black-box width rounded up to 4
  int32_t rows = 0;
  int32_t advance = 0;   // cell increment x, or the pitch when that is 0
  int32_t cellIncY = 0;
  int32_t height = 0;    // the font's cell height
  ImageObject* image = nullptr;
};

// True for the space and the double-byte space: measured, never drawn.
inline bool IsSpaceCode(uint32_t code) { return code == 0x20 || code == 0x8140; }
// The dash whose rows start solid.
inline constexpr uint32_t kDashCode = 0x815C;

// Fills the metric fields of a slot whose code is set, from the selected
// font. 1, or 0 when the glyph cannot be read.
int MeasureGlyph(GlyphSlot* slot);
// The size of the image RasterizeGlyphs needs for one code (an empty glyph
// other than a space needs 1 x 1). 1 or 0.
int MeasureTextImage(uint32_t code, int32_t* width, int32_t* height);
// Draws one code into pixels (destWidth pixels a row, destRows rows; nothing
// is drawn outside) in the font's text colour at the top-left corner, leaving
// the glyph's alpha values in the font's glyph buffer. Metrics, when asked
// for, are those of the (last) character read. 1 or 0.
int RasterizeGlyphs(FontObject* font, GlyphMetrics* metrics, uint32_t* pixels, int32_t destWidth,
                    int32_t destRows, uint32_t code);

}  // namespace orv
