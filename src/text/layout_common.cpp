/*
 * Sets up the text object a layout or measuring walk works on, and makes or measures single glyphs
 * for it. A walk begins with BeginLayout or BeginMeasure, which load the font from the settings,
 * then calls MakeGlyph or MeasureCode for each character. MakeGlyph writes at text.index but does
 * not advance it; that is left to the walk, which may still reject the glyph.
 */
#include "text/layout_common.h"

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/sprite_geometry.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "text/glyph_image.h"
#include "text/text_layout.h"
#include "text/text_object.h"
#include "text/text_settings.h"
#include "text/text_tags.h"

namespace orv {

int32_t PageTop(int32_t fontHeight) {
  if (GetTextSettings().rubyRatio == 0.0f) return 10;
  return RubyHeightFor(fontHeight);
}

std::unique_ptr<TextObject> BeginLayout(ImageObject* nodeImage) {
  if (!nodeImage || !nodeImage->image) return nullptr;
  auto text = std::make_unique<TextObject>();
  if (!InitFontFromSettings(&text->font)) return nullptr;
  text->textImage = nodeImage;
  // A leading "@" in a face name is the Windows mark for the vertical form of a font.
  text->vertical = GetFontSettings().face.starts_with('@') ? 1 : 0;
  if (text->font.Outlined()) {
    const Image* image = nodeImage->image;
    text->outlineImage = CreateBlankImage(image->width, image->height, 0, 0);
    text->outlineGeometries = std::make_unique<std::array<SpriteGeometry, kOutlineShiftCount>>();
    if (!text->outlineImage) {
      FreeFontObject(&text->font);
      return nullptr;
    }
    for (SpriteGeometry& g : *text->outlineGeometries) InitGeometry(image->width, image->height, &g);
  }
  return text;
}

std::unique_ptr<TextObject> BeginMeasure() {
  auto text = std::make_unique<TextObject>();
  if (!InitFontFromSettings(&text->font)) return nullptr;
  text->vertical = GetFontSettings().face.starts_with('@') ? 1 : 0;
  return text;
}

void FinishLayout(TextObject& text) {
  text.index = 0;
  text.cursor = 0;
  text.lastStepTime = NowMs();
  FreeFontObject(&text.font);
}

bool MakeGlyph(TextObject& text, uint32_t code) {
  const int32_t i = text.index;
  // A full table gives the same false as a failed image, so a walk that wants to end normally
  // there has to test the index first.
  if (i < 0 || i >= kTextSlots) return false;
  GlyphSlot& g = text.glyphs[i];
  // The reset below would lose the pointer to an image left in the slot, so it is freed first.
  if (g.image) FreeImageObject(&g.image);
  g = GlyphSlot{};
  g.code = code;
  // Flags and colours are stored for each glyph, so a later change to the font does not alter
  // those already made.
  text.outlineFlagsAt[i] = text.font.outlineFlags;
  text.textColourAt[i] = text.font.textColour;
  text.outlineColourAt[i] = text.font.outlineColour;
  g.image = CreateGlyphImage(&text.font, code);
  if (!g.image) return false;
  MeasureGlyph(&g);
  return true;
}

bool MeasureCode(GlyphSlot& slot, uint32_t code) {
  slot = GlyphSlot{};
  slot.code = code;
  return MeasureGlyph(&slot) == 1;
}

bool MayHang(uint32_t code, bool previousHung) {
  // Two glyphs in a row cannot hang: after one has hung, the next that does not fit wraps,
  // whatever its character.
  return !previousHung && IsBadStartChar(code) && !IsBadEndChar(code);
}

}  // namespace orv
