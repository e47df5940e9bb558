// Drawing revealed glyphs into a text node's images: the glyph in its colour
// (and in the outline colour into the outline image), its ruby placed over
// the base as far as the text is revealed, the page clear, and the dirty
// rectangles, wait icon and backlog that follow each glyph.
#pragma once

#include <cstdint>

namespace orv {

struct Image;
struct TextObject;

// The colours of text read before, with "$SYSTEM_read_text_color_change".
inline constexpr uint32_t kReadTextColour = 0x41B3FF;
inline constexpr uint32_t kReadOutlineColour = 0x222222;

// Draws the glyph at the text's current index (node at nodeX, nodeY on the
// screen). 1.
int RevealGlyph(TextObject& text, int32_t nodeX, int32_t nodeY);
// Draws the ruby of the pending base (or of the current index) as far as the
// revealed text allows; finish draws what remains at once. 1.
int DrawRubyGlyphs(TextObject& text, int32_t nodeX, int32_t nodeY, bool finish = false);
// Zeroes the text image and the outline image.
void ClearTextImages(TextObject& text);
// Writes every glyph pixel whose alpha is not 0 into the target as the colour
// with that alpha (replacing the pixel). 0 when an image is missing, the target
// is both narrower and lower than the glyph, or x or y lies at or past the
// target's width or height; a negative x or y is taken as 0.
int DrawGlyphAlpha(int32_t y, Image* target, const Image* glyph, int32_t x, uint32_t colour);

}  // namespace orv
