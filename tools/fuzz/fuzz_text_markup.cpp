// Lays out arbitrary text with its markup (tags, escapes, pauses, ruby,
// VALUE texts, line ends and markers of script files, script blocks) through
// the text reader, the measuring walks and both layouts, over a glyph source
// of plain boxes. The first byte picks the box size, the margins, the layout
// (CreateText's or LoadText's) and where LoadText's range starts; the rest is
// the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "compositor/image_object.h"
#include "core/settings.h"
#include "text/glyph_cache.h"
#include "text/glyph_source.h"
#include "text/text_layout.h"
#include "text/text_object.h"

namespace {

using namespace orv;

// Every character is a solid box of the cell's size (a space and the control
// codes draw nothing), upright or turned.
class BoxFace : public GlyphFace {
 public:
  explicit BoxFace(int32_t height) : height_(height) {}
  TextMetrics Metrics() const override { return {height_, height_ - height_ / 4, height_ / 4}; }
  bool ReadGlyph(uint32_t code, bool quarterTurn, GlyphBitmap& out) override {
    out = GlyphBitmap();
    GlyphMetrics& m = out.metrics;
    const int32_t wide = code > 0xFF ? height_ : height_ / 2;
    if (code <= 0x20 || code == 0x8140) {
      m.blackBoxX = m.blackBoxY = 1;
      m.cellIncX = static_cast<int16_t>(code < 0x20 ? 0 : wide);
      return true;
    }
    m.blackBoxX = std::max(1, quarterTurn ? height_ - 2 : wide - 2);
    m.blackBoxY = std::max(1, quarterTurn ? wide - 2 : height_ - 2);
    m.originX = 1;
    m.originY = height_ - height_ / 4 - 1;
    if (quarterTurn) m.cellIncY = static_cast<int16_t>(-wide);
    else m.cellIncX = static_cast<int16_t>(wide);
    out.levels.assign(static_cast<size_t>(out.Pitch()) * m.blackBoxY, 64);
    return true;
  }

 private:
  int32_t height_;
};

class BoxSource : public GlyphSource {
 public:
  std::shared_ptr<GlyphFace> OpenFace(const FontKey& key) override {
    return std::make_shared<BoxFace>(std::abs(key.height));
  }
};

struct ImageFree {
  void operator()(ImageObject* o) const { FreeImageObject(&o); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitGlyphCache();
    InstallGlyphSource(std::make_shared<BoxSource>());
    SetFontSettings("Face", 16, 0xFFFFFF, 0x000000, 400, 0);
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const uint8_t knobs = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const int32_t width = 64 + (knobs & 0x3) * 160;           // 64..544
  const int32_t height = 32 + ((knobs >> 2) & 0x3) * 96;    // 32..320
  const int32_t marginLine = (knobs >> 4) & 0x1 ? 2 : 0;
  const int32_t marginRow = (knobs >> 5) & 0x1 ? 24 : 16;
  const bool autoHeight = (knobs >> 6) & 0x1;

  // A text object is large: one layout per input, chosen by the top bit.
  std::unique_ptr<ImageObject, ImageFree> image(CreateImageObject(width, height, 0, 0));
  if (!image) std::abort();
  TextObject* laid = nullptr;
  if ((knobs & 0x80) == 0) {
    int32_t w = 0, h = 0;
    MeasureText(text, &w, &h, width, autoHeight ? 0 : height);
    laid = LayoutText(image.get(), text, marginLine, marginRow, autoHeight);
  } else {
    // From the start, or from inside the text as LoadText's later pages do.
    const size_t start = autoHeight && !text.empty() ? knobs % text.size() : 0;
    int32_t w = 0, h = 0, cx = 0, cy = 0;
    MeasureTextFile(text, start, text.size(), &w, &h, marginLine, marginRow, width, height);
    laid = LayoutTextFile(image.get(), nullptr, text, start, text.size(), &cx, &cy, marginLine, marginRow, width,
                          height);
  }
  if (laid) FreeTextObject(&laid);
  return 0;
}
