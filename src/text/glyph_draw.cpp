/*
 * Brings a laid-out text onto its images one glyph at a time. RevealGlyph handles the slot at the
 * text's index: it first advances any ruby, then draws the glyph and its outline, marks the screen
 * areas to redraw and calls the optional hooks. A ruby can reach further right than the text shown
 * so far, so DrawRubyGlyphs may stop midway and keep its place in rubyPendingIndex and rubyDrawn,
 * from which later calls resume. The index itself is only read here.
 */
#include "text/glyph_draw.h"

#include <algorithm>
#include <cstring>

#include "compositor/blit_image.h"
#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/engine_state.h"
#include "core/variable_store.h"
#include "text/text_object.h"
#include "text/text_tags.h"

namespace orv {

namespace {

bool UseReadColours(const TextObject& t) {
  if (!t.segmentRead) return false;
  const auto v = FindVariableExact("$SYSTEM_read_text_color_change");
  return v && v->value != 0;
}

bool Loading() { return Engine().state.load() == kStateLoading; }

// The node image as a whole (vertical texts) or one rectangle of it.
void MarkDirty(const TextObject& t, int32_t nodeX, int32_t nodeY, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (t.vertical && t.textImage && t.textImage->image) {
    AddDirtyRect(nodeX, nodeY, t.textImage->image->width, t.textImage->image->height);
    return;
  }
  AddDirtyRect(nodeX + x, nodeY + y, w, h);
}

// The number of laid-out glyphs from base on that the ruby may stand over: at
// least the base glyph, never past the slots or a slot without a glyph.
int32_t BaseRun(const TextObject& t, int32_t base) {
  int32_t n = 1;
  const int32_t wanted = std::max(1, t.rubyBaseCount[base]);
  while (n < wanted && base + n < kTextSlots && t.glyphs[base + n].image) ++n;
  return n;
}

struct RubyPlace {
  int32_t x, y;
};

RubyPlace PlaceRuby(const TextObject& t, int32_t base, int32_t run, int32_t k, int32_t h) {
  const GlyphSlot& b = t.glyphs[base];
  const GlyphSlot& r = t.rubyGlyphs[t.rubyFirst[base] + k];
  // Taking the base's own offset off its image position gives the top of its line; the ruby sits h
  // above that, lowered by its own offset.
  const int32_t y = b.image->y - b.yOffset + r.yOffset - h;
  const int32_t count = t.rubyCount[base];
  // As many ruby glyphs as base glyphs: each is centred over its partner, so a 10 wide ruby over a
  // 24 wide base at x 100 starts at 107.
  if (count == run) {
    const GlyphSlot& over = t.glyphs[base + k];
    return {over.image->x + over.image->image->width / 2 - r.image->image->width / 2, y};
  }
  // Spread evenly over the base run, kept inside the image.
  const GlyphSlot& last = t.glyphs[base + run - 1];
  const int32_t first = b.image->x;
  const int32_t L = last.image->x + last.pitch - first;
  // u is the step between ruby glyphs and v the width of them all. L 60 with 2 glyphs and h 12
  // gives u 20, v 40 and w 10, so the glyphs are centred on points 20 and 40 past the base's left
  // edge.
  int32_t u = L / (count + 1);
  // Steps never shrink below the ruby height, so a long ruby overhangs: L 24, 4 glyphs and h 12
  // give v 48 and w -12, half the excess on each side.
  if (u < h) u = h;
  const int32_t v = u * count;
  int32_t w;
  if (v >= L) w = (L >> 1) - (v >> 1);
  else w = ((L - (L & 1) - (v & 1)) >> 1) - (v >> 1);
  const int32_t imageWidth = t.textImage->image->width;
  // A run that would start left of the image begins at the base's left edge instead; one that
  // would pass the right edge is moved back to end there.
  if (first + w < 0) w = 0;
  else if (first + v + w >= imageWidth) w = imageWidth - v - first;
  return {first + u / 2 + u * k + w - ((r.pitch - r.originX) >> 1), y};
}

}  // namespace

int DrawGlyphAlpha(int32_t y, Image* target, const Image* glyph, int32_t x, uint32_t colour) {
  if (!target || !glyph || !target->rowTable || !glyph->rowTable) return 0;
  if (target->width < glyph->width && target->height < glyph->height) return 0;
  if (x >= target->width || y >= target->height) return 0;
  x = std::max(x, 0);
  y = std::max(y, 0);
  const int32_t columns = std::min(glyph->width, target->width - x);
  const int32_t rows = std::min(glyph->height, target->height - y);
  colour &= 0xFFFFFF;
  for (int32_t i = 0; i < rows; ++i) {
    const uint32_t* from = glyph->rowTable[i];
    uint32_t* to = target->rowTable[y + i] + x;
    for (int32_t c = 0; c < columns; ++c)
      if (from[c] >> 24) to[c] = (from[c] & 0xFF000000u) | colour;
  }
  return 1;
}

int DrawRubyGlyphs(TextObject& t, int32_t nodeX, int32_t nodeY, bool finish) {
  // A pending base goes before the current index, which lets an earlier ruby continue while the
  // text moves on.
  const int32_t base = t.rubyPendingIndex >= 0 ? t.rubyPendingIndex : t.index;
  if (base < 0 || base >= kTextSlots || t.rubyFirst[base] < 0 || !t.glyphs[base].image || !t.textImage ||
      !t.textImage->image) {
    t.rubyPendingIndex = -1;
    t.rubyDrawn = 0;
    return 1;
  }
  const int32_t run = BaseRun(t, base);
  const int32_t count = std::min(t.rubyCount[base], kTextSlots - t.rubyFirst[base]);
  const int32_t h = RubyHeightFor(t.glyphs[base].height);
  const uint32_t colour = UseReadColours(t) ? kReadTextColour : t.textColourAt[base];
  int32_t revealRight = INT32_MAX;
  if (t.index >= 0 && t.index < kTextSlots && t.glyphs[t.index].image) {
    const ImageObject* now = t.glyphs[t.index].image;
    revealRight = now->x + now->image->width;
  }
  // The rest comes with the last glyph of the base at the latest.
  const bool all = finish || Loading() || t.index >= base + run - 1;
  int32_t k = t.rubyDrawn;
  for (; k < count; ++k) {
    const GlyphSlot& r = t.rubyGlyphs[t.rubyFirst[base] + k];
    if (!r.image || !r.image->image) continue;
    const RubyPlace at = PlaceRuby(t, base, run, k, h);
    // With the text shown up to x 124, a ruby glyph at 107 is drawn and one at 131 waits; k stays
    // on the waiting one.
    if (at.x >= revealRight && !all) break;
    DrawGlyphAlpha(at.y, t.textImage->image, r.image->image, at.x, colour);
    MarkDirty(t, nodeX, nodeY, at.x, at.y, r.image->image->width, r.image->image->height);
  }
  if (k < count) {
    t.rubyDrawn = k;
    t.rubyPendingIndex = base;
  } else {
    t.rubyPendingIndex = -1;
    t.rubyDrawn = 0;
  }
  return 1;
}

int RevealGlyph(TextObject& t, int32_t nodeX, int32_t nodeY) {
  const int32_t i = t.index;
  if (i < 0 || i >= kTextSlots) return 1;
  // A glyph with a ruby of its own first finishes one still pending.
  if (t.rubyPendingIndex >= 0 && t.rubyPendingIndex != i && t.rubyFirst[i] >= 0)
    DrawRubyGlyphs(t, nodeX, nodeY, true);
  // Runs before the image check below, so a slot without a glyph still moves a pending ruby on.
  if (t.rubyFirst[i] >= 0 || t.rubyPendingIndex >= 0) DrawRubyGlyphs(t, nodeX, nodeY);
  const GlyphSlot& g = t.glyphs[i];
  if (!g.image || !g.image->image || !t.textImage || !t.textImage->image) return 1;
  const bool read = UseReadColours(t);
  const Image* glyph = g.image->image;
  const int32_t gx = g.image->x, gy = g.image->y;
  BlitAlphaWithColor(gy, t.textImage->image, glyph, gx, read ? kReadTextColour : t.textColourAt[i]);
  const int32_t flags = t.outlineFlagsAt[i];
  if ((flags & kOutlineAny) && t.outlineImage)
    BlitAlphaWithColor(gy, t.outlineImage, glyph, gx, read ? kReadOutlineColour : t.outlineColourAt[i]);

  const int32_t w = glyph->width, h = glyph->height;
  MarkDirty(t, nodeX, nodeY, gx, gy, w, h);
  // MarkDirty has already covered the whole image of a vertical text. Otherwise each outline
  // direction adds the glyph's rectangle moved by 2 pixels, and two adjacent directions add the
  // diagonal as well.
  if (!t.vertical) {
    const bool left = flags & kOutlineLeft, right = flags & kOutlineRight;
    const bool down = flags & kOutlineDown, up = flags & kOutlineUp;
    const int32_t x = nodeX + gx, y = nodeY + gy;
    if (left) AddDirtyRect(x - 2, y, w, h);
    if (right) AddDirtyRect(x + 2, y, w, h);
    if (down) AddDirtyRect(x, y + 2, w, h);
    if (up) AddDirtyRect(x, y - 2, w, h);
    if (left && down) AddDirtyRect(x - 2, y + 2, w, h);
    if (left && up) AddDirtyRect(x - 2, y - 2, w, h);
    if (right && down) AddDirtyRect(x + 2, y + 2, w, h);
    if (right && up) AddDirtyRect(x + 2, y - 2, w, h);
  }
  const TextHooks& hooks = GetTextHooks();
  if (t.showWaitIcons && hooks.setWaitIconPosition)
    hooks.setWaitIconPosition(nodeX + gx + w, nodeY + gy - g.yOffset);
  if (t.logToBacklog && !Loading() && hooks.appendBacklogChar) hooks.appendBacklogChar(g.code);
  // 、。「」 do not count for the auto wait.
  if (g.code != 0x8141 && g.code != 0x8142 && g.code != 0x8175 && g.code != 0x8176) ++t.revealedSinceWait;
  return 1;
}

void ClearTextImages(TextObject& t) {
  auto clear = [](Image* image) {
    if (image && image->pixels) std::memset(image->pixels, 0, ImageBlockPixels(image) * 4);
  };
  // textImage is an object around an image, outlineImage the image itself. No area is marked dirty
  // here.
  if (t.textImage) clear(t.textImage->image);
  clear(t.outlineImage);
}

}  // namespace orv
