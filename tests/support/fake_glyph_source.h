// A glyph source with fixed box metrics, so that text tests can state exact
// sizes and pixels. A face of height H (either sign) has cell height H,
// ascent H - H/4. Its glyphs are boxes of level 64:
//   space, double-byte space, control codes: no ink, a 1 x 1 black box;
//     advance H/2 (H for the double-byte space, 0 for control codes);
//   other single-byte codes: (H/2 - 2) wide, (ascent - 2) rows, origin
//     (1, ascent - 2), advance H/2;
//   double-byte codes: (H - 2) wide, (H - 2) rows, origin (1, ascent - 1),
//     advance H.
// A quarter turn turns the box (and its levels) counter-clockwise about the
// origin: width and rows swap, origin (-originY, originX + width), cell
// increments (0, -advance). Tests may replace a code's upright glyph.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "text/glyph_source.h"

namespace orv::test {

class FakeGlyphSource : public GlyphSource {
 public:
  std::shared_ptr<GlyphFace> OpenFace(const FontKey& key) override;

  // The upright glyph of code for every face opened later.
  void SetGlyph(uint32_t code, const GlyphBitmap& glyph);
  // Reading code fails in faces opened later.
  void FailCode(uint32_t code);
  // Faces of this face name cannot be made.
  void FailFace(const std::string& face);

  int FacesOpened() const;
  std::vector<FontKey> KeysOpened() const;
  // Glyphs read by the faces of this source so far (failed reads count too).
  int GlyphsRead() const { return reads_->load(); }

  // The glyph the fake gives code at height (upright), before overrides.
  static GlyphBitmap BoxGlyph(uint32_t code, int32_t height);
  // The glyph turned a quarter counter-clockwise about its origin.
  static GlyphBitmap Turned(const GlyphBitmap& upright);

 private:
  mutable std::mutex mutex_;
  std::map<uint32_t, GlyphBitmap> glyphs_;
  std::set<uint32_t> failing_;
  std::set<std::string> failingFaces_;
  std::vector<FontKey> opened_;
  std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
};

// Installs a fresh fake for the scope and puts the program's source back
// (with the selection and the cache emptied) at its end.
class ScopedFakeGlyphs {
 public:
  ScopedFakeGlyphs();
  ~ScopedFakeGlyphs();
  FakeGlyphSource& operator*() { return *source_; }
  FakeGlyphSource* operator->() { return source_.get(); }

 private:
  std::shared_ptr<FakeGlyphSource> source_;
};

}  // namespace orv::test
