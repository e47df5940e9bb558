// The text font record through which text is measured and rasterised, and
// the one process-wide selected font that glyphs are read from. Callers hold
// lock slot 6 (text) across a measurement or layout, so that the selection
// does not change under them; the selection itself sits behind a leaf mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "text/font_key.h"
#include "text/glyph_source.h"

namespace orv {

// Outline flags: any bit of kOutlineAny means the font is outlined.
enum : int32_t {
  kOutlineLeft = 0x1,
  kOutlineRight = 0x10,
  kOutlineDown = 0x100,
  kOutlineUp = 0x1000,
  kOutlineAny = 0x1111,
};

struct FontObject {
  int32_t valid = 0;  // 1 once filled from the settings
  int32_t outlineFlags = 0;
  uint32_t textColour = 0;     // 0xRRGGBB
  uint32_t outlineColour = 0;  // 0xRRGGBB
  std::shared_ptr<GlyphFace> font;      // the font this object made and selected, or none
  std::shared_ptr<GlyphFace> previous;  // the selection before it
  FontKey key;
  // Alpha values of the last glyph rasterised, rows of glyphPitch bytes.
  std::vector<uint8_t> glyphBuffer;
  int32_t glyphPitch = 0;

  bool Outlined() const { return (outlineFlags & kOutlineAny) != 0; }
};

// Fills the object from the default font settings and makes its font the
// selected one. When face, height, weight, outline flags and colours equal
// those of the last object filled this way (and nothing changed the selection
// since), the font selected then still serves and the object makes none of
// its own. 1, or 0 with nothing held.
int InitFontFromSettings(FontObject* font);
// Selects the previous font back, then makes the object's font anew from the
// default font settings. 1 or 0.
int ResetFontToSettings(FontObject* font);
// Makes and selects a font of the given face and style (0 for a missing or
// empty face). The colours and outline flags stay. 1 or 0.
int CreateFontWithStyle(FontObject* font, std::string_view face, int32_t height, int32_t weight, int32_t italic,
                        int32_t underline, int32_t strikeOut);
// Selects the previous font back and lets the object's own font go.
void ReleaseFontHandle(FontObject* font);
// Forgets both fonts without changing the selection (the font stays selected
// for the next text) and frees the glyph buffer.
void FreeFontObject(FontObject* font);

// (L + 1) x (8 height + 7 weight + 6 italic + 5 underline + 4 strikeOut +
// 3 outlineFlags + 2 textColour + outlineColour + 1 + S), L and S the face's
// length and byte sum, in wrapping 32-bit arithmetic; 0 for no object. Only
// narrows a search: entries compare on the whole key.
uint32_t HashFontObject(const FontObject* font);
// Face, height, weight, styles, outline flags and both colours equal.
bool SameFontKey(const FontObject& a, const FontObject& b);

// The selected font (null: none yet).
std::shared_ptr<GlyphFace> SelectedFace();
// Text metrics of the selected font (zero without one).
TextMetrics SelectedTextMetrics();
// Drops the selection and the last-font copy (shutdown, tests).
void ClearFontSelection();

}  // namespace orv
