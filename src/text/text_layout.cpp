// CreateText's layout and its measuring walk.
#include "text/text_layout.h"

#include <algorithm>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "core/lock_table.h"
#include "text/layout_common.h"
#include "text/text_object.h"
#include "text/text_reader.h"
#include "text/text_settings.h"

namespace orv {

namespace {

// The longest string MeasureText takes (bytes, exclusive).
constexpr size_t kMeasureTextLimit = 2048;

}  // namespace

// Places the text in one pass: each glyph is made at the current index, tested against the width,
// then the height, and only then given its position. Running out of slots or height cuts the text
// but still returns it; a glyph that cannot be made gives null. The caller owns the returned
// object.
TextObject* LayoutText(ImageObject* nodeImage, std::string_view source, int32_t marginLine, int32_t marginRow,
                       bool autoHeight) {
  SlotLock lock(kSlotText);
  std::unique_ptr<TextObject> text = BeginLayout(nodeImage);
  if (!text) return nullptr;
  TextObject& t = *text;
  t.ownsSource = 1;
  // The source is taken from the object's own copy, so the caller's buffer need not outlive the
  // call.
  t.ownedSource.assign(source);
  t.source = t.ownedSource;
  const Image* image = nodeImage->image;
  // The margin is taken off here and again in the fit test: with a 400-pixel image and a margin of
  // 2 the limit is 398, and a glyph advancing 24 overflows from x = 372.
  t.widthLimit = image->width - marginLine;
  t.heightLimit = image->height - marginRow;

  int32_t x = 0, y = PageTop(SelectedTextMetrics().height), lineHeight = marginRow;
  bool previousHung = false;
  TextReader reader(t, false, true);
  bool failed = false;
  for (bool done = false; !done;) {
    const TextItem item = reader.Next();
    switch (item.kind) {
      case TextItemKind::End:
        done = true;
        break;
      case TextItemKind::Break:
        x = 0;
        y += lineHeight;
        lineHeight = marginRow;
        // The row the player sees end is a row in the backlog too: the break
        // is written there as a line end before the next glyph.
        if (t.index < kTextSlots) t.lineEnd[t.index] = 1;
        if (!autoHeight && y >= t.heightLimit) done = true;
        break;
      case TextItemKind::Glyph: {
        if (t.index >= kTextSlots) {
          done = true;
          break;
        }
        // Made before the fit tests, since they need its advance and height.
        if (!MakeGlyph(t, item.code)) {
          failed = true;
          done = true;
          break;
        }
        GlyphSlot& g = t.glyphs[t.index];
        bool hung = false;
        if (x + g.advance + marginLine >= t.widthLimit) {
          if (MayHang(item.code, previousHung)) {
            hung = true;
          } else {
            // Unlike a Break item, a wrap at the edge sets no lineEnd mark.
            x = 0;
            y += lineHeight;
            lineHeight = marginRow;
          }
        }
        if (!autoHeight && y + g.height >= t.heightLimit - marginRow) {
          // The index has not advanced, so clearing the slot leaves no trace of the glyph that was
          // cut.
          FreeImageObject(&g.image);
          g = GlyphSlot{};
          done = true;
          break;
        }
        g.image->x = x + g.originX;
        g.image->y = y + g.yOffset;
        lineHeight = std::max(lineHeight, g.height);
        // A nonzero span replaces the margin: with an advance of 24, a margin of 2 moves the pen
        // by 26, a span of 6 by 30.
        x += (t.span ? t.span : marginLine) + g.advance;
        previousHung = hung;
        ++t.index;
        break;
      }
      default:
        break;
    }
  }
  if (failed) return nullptr;
  FinishLayout(t);
  return text.release();
}

// Walks the text as LayoutText does but makes no images, and takes the margins from the settings.
// The pen starts at y = 0 rather than at the page top, and 32 is added to both extents at the end.
int MeasureText(std::string_view source, int32_t* width, int32_t* height, int32_t maxWidth, int32_t maxHeight) {
  if (!width || !height || source.empty() || source.size() >= kMeasureTextLimit) return 0;
  const TextSettings settings = GetTextSettings();
  SlotLock lock(kSlotText);
  std::unique_ptr<TextObject> scratch = BeginMeasure();
  if (!scratch) return 0;
  TextObject& t = *scratch;
  t.source = source;
  int32_t x = 0, y = 0, lineHeight = 0, widest = 0, lowest = 0;
  bool previousHung = false;
  TextReader reader(t, false, false);
  // A wrap; true when the next line starts at the height limit.
  auto wrap = [&] {
    x = 0;
    y += lineHeight;
    lineHeight = settings.marginRow;
    return maxHeight > 0 && y >= maxHeight;
  };
  for (bool done = false; !done;) {
    const TextItem item = reader.Next();
    if (item.kind == TextItemKind::End) break;
    if (item.kind == TextItemKind::Break) {
      done = wrap();
      continue;
    }
    if (item.kind != TextItemKind::Glyph) continue;
    GlyphSlot g;
    // An unreadable glyph is skipped and takes no room.
    if (!MeasureCode(g, item.code)) continue;
    bool hung = false;
    if (maxWidth > 0 && x + g.advance >= maxWidth) {
      // Leaving the loop here keeps the glyph that would start below the height limit out of the
      // extent.
      if (MayHang(item.code, previousHung)) hung = true;
      else if (wrap()) break;
    }
    lineHeight = std::max(lineHeight, g.height);
    x += t.span ? t.span + g.advance : g.advance + settings.marginLine;
    // The pen already includes the gap after the glyph: two glyphs advancing 24 with a margin of 2
    // and no span give 52, so a width of 84.
    widest = std::max(widest, x);
    lowest = std::max(lowest, y + lineHeight);
    previousHung = hung;
    // The index stops at the last slot, while the rest of the text is still measured.
    if (t.index < kTextSlots - 1) ++t.index;
  }
  FreeFontObject(&t.font);
  *width = widest + 32;
  *height = lowest + 32;
  return 1;
}

}  // namespace orv
