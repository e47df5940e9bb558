// LoadText's layout of a range of a script file's text, and its measuring
// walk: pages, line ends taken from the file, "<!" and "<?", script blocks,
// comments, centring and the dash join.
#include <algorithm>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "core/lock_table.h"
#include "text/layout_common.h"
#include "text/text_layout.h"
#include "text/text_object.h"
#include "text/text_reader.h"
#include "text/text_tags.h"

namespace orv {

namespace {

struct FileBox {
  int32_t marginLine = 0, marginRow = 0;
  int32_t width = 0, height = 0;  // 0: no limit (measuring)
};

struct FileExtent {
  int32_t right = 0, bottom = 0;
  int32_t continueX = 0, continueY = 0;
};

// One walk over the range for both the layout (live: glyph images and marks)
// and the measuring. False when a script block has no closing brace or a
// glyph image cannot be made.
class FileWalk {
 public:
  FileWalk(TextObject& t, const FileBox& box, bool live)
      : t_(t), box_(box), live_(live), reader_(t, true, live) {}

  bool Run(FileExtent& extent) {
    pageTop_ = PageTop(SelectedTextMetrics().height);
    y_ = pageTop_;
    lineHeight_ = box_.marginRow;
    if (!live_) t_.cursor += LineEndLength(t_.source, t_.cursor);
    for (;;) {
      const int32_t centreBefore = reader_.centre;
      const TextItem item = reader_.Next();
      if (centreBefore && !reader_.centre) centreClosed_ = true;
      if (item.kind == TextItemKind::End) break;
      if (!Step(item)) return false;
    }
    if (pageWait_) MarkPageWait(false);
    if (continuing_) {
      extent.continueX = x_;
      extent.continueY = y_ - pageTop_;
    }
    extent.right = right_;
    extent.bottom = bottom_;
    return true;
  }

 private:
  bool Room() const { return t_.index < kTextSlots; }
  void UseSlot() {
    if (Room()) ++t_.index;
  }
  bool CentreApplies() const { return reader_.centre || centreClosed_; }

  void CentreLine() {
    if (!live_ || !CentreApplies()) return;
    const ImageObject* last = nullptr;
    for (int32_t i = lineStart_; i < t_.index && i < kTextSlots; ++i) {
      const GlyphSlot& g = t_.glyphs[i];
      if (g.image && g.image->y == lineY_ + g.yOffset) last = g.image;
    }
    if (!last) return;
    const int32_t right = last->x + last->image->width;
    const int32_t shift = ((box_.width - right) >> 1) - box_.marginLine;
    for (int32_t i = lineStart_; i < t_.index && i < kTextSlots; ++i)
      if (t_.glyphs[i].image) t_.glyphs[i].image->x += shift;
  }

  // Ends the line; the next one starts below, or at the page top.
  void NewLine(bool pastBottomWraps, bool atLeastBottom) {
    CentreLine();
    x_ = 0;
    y_ += lineHeight_;
    lineHeight_ = box_.marginRow;
    if (box_.height > 0 && pastBottomWraps && (atLeastBottom ? y_ >= box_.height : y_ > box_.height)) y_ = pageTop_;
    StartLine();
  }
  void StartLine() {
    lineStart_ = t_.index;
    lineY_ = y_;
    centreClosed_ = false;
  }

  void MarkPageWait(bool goesOn) {
    if (!live_ || !Room()) return;
    t_.waitState[t_.index] = 1;
    t_.waitIconKind[t_.index] = WaitKindPage;
    if (goesOn && !continuing_) t_.clearBefore[t_.index] = 1;
  }

  void MarkRead(size_t pos) {
    if (live_ && GetTextHooks().markRead && t_.scriptFile) GetTextHooks().markRead(t_.scriptFile, pos);
  }

  bool Step(const TextItem& item) {
    switch (item.kind) {
      case TextItemKind::Glyph:
        return PlaceGlyph(item.code);
      case TextItemKind::Pause:
        afterLineEnd_ = pageEnded_ = false;
        return true;
      case TextItemKind::Break:
        NewLine(true, true);
        // A row the player sees end is a row in the backlog too, as with
        // the file's own line ends: written before the next glyph.
        if (live_ && Room()) t_.lineEnd[t_.index] = 1;
        return true;
      case TextItemKind::Marker:
        held_ = true;
        if (item.code == '?') continuing_ = true;
        return true;
      case TextItemKind::LineEnd:
        LineEnd(item);
        return true;
      case TextItemKind::Script:
        return RunScriptBlock(item.position);
      case TextItemKind::End:
        return true;
    }
    return true;
  }

  void LineEnd(const TextItem& item) {
    if (held_) {
      // After "<!" or "<?" line ends only take their slots.
      if (live_ && Room()) t_.sourcePosition[t_.index] = item.position;
      UseSlot();
      return;
    }
    if (pageEnded_) {
      MarkRead(item.position);
      return;
    }
    if (afterLineEnd_) {
      CentreLine();
      x_ = 0;
      y_ = pageTop_;
      lineHeight_ = box_.marginRow;
      if (live_ && Room()) t_.sourcePosition[t_.index] = item.position;
      UseSlot();
      StartLine();
      pageEnded_ = true;
      pageWait_ = true;
      return;
    }
    NewLine(true, false);
    if (live_ && Room()) {
      t_.lineEnd[t_.index] = 1;
      t_.sourcePosition[t_.index] = item.position;
    }
    UseSlot();
    if (item.length == 2) {
      if (live_ && Room()) t_.sourcePosition[t_.index] = item.position + 1;
      UseSlot();
    }
    lineStart_ = t_.index;
    afterLineEnd_ = true;
  }

  bool RunScriptBlock(size_t bodyStart) {
    const size_t close = FindClosingBrace(t_.source, bodyStart - 1);
    if (close == std::string_view::npos || close >= t_.source.size()) return false;
    if (live_ && Room()) t_.scriptAt[t_.index] = bodyStart;
    size_t p = close + 1, last = 0;
    while (const size_t length = LineEndLength(t_.source, p)) {
      last = p;
      p += length;
    }
    t_.cursor = p;
    if (live_ && Room() && last) t_.sourcePosition[t_.index] = last;
    UseSlot();
    if (!live_) return true;
    lineStart_ = std::min(lineStart_, t_.index);
    return true;
  }

  bool PlaceGlyph(uint32_t code) {
    if (!Room()) return true;
    if (pageWait_) MarkPageWait(true);
    pageWait_ = held_ = continuing_ = afterLineEnd_ = pageEnded_ = false;
    GlyphSlot measured;
    GlyphSlot* g = &measured;
    if (live_) {
      if (!MakeGlyph(t_, code)) return false;
      g = &t_.glyphs[t_.index];
    } else if (!MeasureCode(measured, code)) {
      return true;
    }
    bool hung = false;
    if (box_.width > 0 && x_ + g->advance >= box_.width) {
      if (MayHang(code, previousHung_)) hung = true;
      else NewLine(true, true);
    }
    if (live_) {
      g->image->x = x_ + g->originX;
      g->image->y = y_ + g->yOffset;
      // Dashes in a row join.
      const int32_t i = t_.index;
      if (code == kDashCode && i > 0 && t_.glyphs[i - 1].code == kDashCode && t_.glyphs[i - 1].image)
        t_.glyphs[i - 1].image->x += 1;
    }
    lineHeight_ = std::max(lineHeight_, g->height);
    x_ += t_.span ? t_.span : box_.marginLine + g->advance;
    right_ = std::max(right_, x_);
    bottom_ = std::max(bottom_, y_ + lineHeight_);
    previousHung_ = hung;
    UseSlot();
    return true;
  }

  TextObject& t_;
  FileBox box_;
  bool live_;
  TextReader reader_;
  int32_t pageTop_ = 10;
  int32_t x_ = 0, y_ = 0, lineHeight_ = 0;
  int32_t lineStart_ = 0, lineY_ = 0;
  int32_t right_ = 0, bottom_ = 0;
  bool previousHung_ = false;
  bool afterLineEnd_ = false;  // the last line end had no glyph, "." or "," after it
  bool pageEnded_ = false;     // a page end came, and nothing since but line ends
  bool pageWait_ = false;      // the next glyph waits for a page
  bool held_ = false;          // "<!" or "<?": line ends break nothing until the next glyph
  bool continuing_ = false;    // "<?": the next range continues this one
  bool centreClosed_ = false;  // the tag just before the line end turned CENTER off
};

}  // namespace

TextObject* LayoutTextFile(ImageObject* nodeImage, const ScriptFileSlot* file, std::string_view fileText,
                           size_t start, size_t end, int32_t* continueX, int32_t* continueY, int32_t marginLine,
                           int32_t marginRow, int32_t width, int32_t height) {
  if (continueX) *continueX = 0;
  if (continueY) *continueY = 0;
  if (end > fileText.size() || start > end) return nullptr;
  SlotLock lock(kSlotText);
  std::unique_ptr<TextObject> text = BeginLayout(nodeImage);
  if (!text) return nullptr;
  TextObject& t = *text;
  t.scriptFile = file;
  t.source = fileText.substr(0, end);
  t.cursor = start;
  t.widthLimit = width;
  t.heightLimit = height;
  FileExtent extent;
  FileWalk walk(t, {marginLine, marginRow, width, height}, true);
  if (!walk.Run(extent)) {
    FreeFontObject(&t.font);
    return nullptr;
  }
  if (continueX) *continueX = extent.continueX;
  if (continueY) *continueY = extent.continueY;
  FinishLayout(t);
  t.source = fileText.substr(0, end);
  return text.release();
}

int MeasureTextFile(std::string_view fileText, size_t start, size_t end, int32_t* width, int32_t* height,
                    int32_t marginLine, int32_t marginRow, int32_t maxWidth, int32_t maxHeight) {
  if (!width || !height || end > fileText.size() || start >= end) return 0;
  SlotLock lock(kSlotText);
  std::unique_ptr<TextObject> scratch = BeginMeasure();
  if (!scratch) return 0;
  TextObject& t = *scratch;
  t.source = fileText.substr(0, end);
  t.cursor = start;
  FileExtent extent;
  FileWalk walk(t, {marginLine, marginRow, maxWidth, maxHeight}, false);
  const bool ok = walk.Run(extent);
  FreeFontObject(&t.font);
  if (!ok) return 0;
  *width = std::max(*width, extent.right + 1);
  *height = std::max(*height, extent.bottom + 1);
  return 1;
}

}  // namespace orv
