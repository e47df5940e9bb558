/*
 * Ends a laid-out text's life and tells where it stops: cues and channels free themselves through
 * their smart pointers, while glyph, ruby and outline images are raw and need releasing by hand.
 */
#include "text/text_object.h"

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/sprite_geometry.h"

namespace orv {

TextObject::TextObject() {
  // Zero would be a real interval and a real first ruby slot, so -1 marks none.
  intervalAt.fill(-1);
  rubyFirst.fill(-1);
  freeRoutine = FreeTextObject;
}

TextObject::~TextObject() {
  for (GlyphSlot& g : glyphs)
    if (g.image) FreeImageObject(&g.image);
  for (GlyphSlot& g : rubyGlyphs)
    if (g.image) FreeImageObject(&g.image);
  if (outlineImage) ReleaseImage(&outlineImage);
}

int FreeTextObject(TextObject** text) {
  if (!text || !*text) return 0;
  delete *text;
  *text = nullptr;
  return 1;
}

bool IsEmptyTextSlot(const TextObject& t, int32_t i) {
  if (i < 0 || i >= kTextSlots) return true;
  return !t.glyphs[i].image && t.waitState[i] == 0 && t.pauseAt[i] == 0 && t.intervalAt[i] < 0 && !t.lineEnd[i] &&
         !t.clearBefore[i] && t.sourcePosition[i] == 0 && t.scriptAt[i] == 0 && !t.voiceCue[i] &&
         t.rubyFirst[i] < 0;
}

TextHooks& GetTextHooks() {
  static TextHooks hooks;
  return hooks;
}

}  // namespace orv
