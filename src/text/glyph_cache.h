// The process-wide text-image cache: glyph images rendered ahead of time (by
// LoadFont) under a font and a character code, which the glyph-image maker and
// the layouts look up before they rasterise anew.
//
// Entries are shared: a lookup hands out a shared reference, and a glyph image
// shown by a text stays valid after its entry is deleted. The list sits behind
// a leaf mutex; nothing else is called while it is held.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "text/font_key.h"
#include "text/font_object.h"

namespace orv {

struct Image;

struct TextImageEntry {
  uint32_t fontHash = 0;
  FontObject font;  // the key only: face, height, weight, styles, outline flags, colours
  uint32_t key = 0;  // the character code
  uint32_t id = 0;
  std::vector<uint8_t> glyphBytes;  // alpha values of the glyph rows
  int32_t glyphPitch = 0;
  std::shared_ptr<Image> image;
  GlyphMetrics metrics;
  TextMetrics textMetrics;
};

// Empties the cache. Start-up step; returns 1.
int InitGlyphCache();

// Renders one code with the font into a new entry. Its id (never 0 nor -1,
// none in use); -1 when the image cannot be made or the code not read; 0 for
// no font.
int32_t RenderTextImage(FontObject* font, uint32_t code);

// The first entry of the font (whole key) and the code. 1 when found, copying
// out whichever of text metrics, entry and glyph metrics are asked for; else 0.
int FindTextImage(TextMetrics* textMetrics, const FontObject* font, uint32_t key,
                  std::shared_ptr<const TextImageEntry>* entry, GlyphMetrics* metrics);

// Unlinks the entry; its image lives on while a glyph image shows it. 0 when
// no entry has the id.
int DeleteTextImage(uint32_t id);

// Number of entries (tests, diagnostics).
size_t TextImageCount();
// The next id the counter tries (tests of its wrap-around).
void SeedTextImageIds(uint32_t next);

}  // namespace orv
