/*
 * Serves made-up glyphs of predictable size, so text tests can state exact positions without real
 * fonts. Opening a face copies the glyphs and failing codes set so far, and a read then answers
 * from a replaced glyph or from a plain box worked out from the code and height. A turned read
 * rotates that upright glyph. Later settings do not reach a face already open; only the read
 * counter stays shared.
 */
#include "support/fake_glyph_source.h"

#include <algorithm>
#include <cstdlib>

#include "text/font_object.h"
#include "text/glyph_cache.h"

namespace orv::test {

namespace {

class FakeFace : public GlyphFace {
 public:
  FakeFace(int32_t height, std::map<uint32_t, GlyphBitmap> glyphs, std::set<uint32_t> failing,
           std::shared_ptr<std::atomic<int>> reads)
      : height_(height), glyphs_(std::move(glyphs)), failing_(std::move(failing)), reads_(std::move(reads)) {}

  TextMetrics Metrics() const override {
    TextMetrics m;
    m.height = height_;
    // Height 16 gives ascent 12 and descent 4; subtracting keeps their sum equal to the height
    // when it does not divide by 4.
    m.ascent = height_ - height_ / 4;
    m.descent = height_ / 4;
    return m;
  }

  bool ReadGlyph(uint32_t code, bool quarterTurn, GlyphBitmap& out) override {
    // Counted before the failure check, so failed reads count too.
    reads_->fetch_add(1);
    if (failing_.count(code)) return false;
    auto it = glyphs_.find(code);
    GlyphBitmap upright = it != glyphs_.end() ? it->second : FakeGlyphSource::BoxGlyph(code, height_);
    out = quarterTurn ? FakeGlyphSource::Turned(upright) : upright;
    return true;
  }

 private:
  int32_t height_;
  std::map<uint32_t, GlyphBitmap> glyphs_;
  std::set<uint32_t> failing_;
  std::shared_ptr<std::atomic<int>> reads_;
};

}  // namespace

GlyphBitmap FakeGlyphSource::BoxGlyph(uint32_t code, int32_t height) {
  const int32_t h = std::abs(height), ascent = h - h / 4;
  GlyphBitmap g;
  GlyphMetrics& m = g.metrics;
  // Blank glyphs keep a 1 x 1 box but no levels. At height 16 the advance is 16 for 0x8140, 8 for
  // 0x20 and 0 for codes below 0x20.
  if (code == 0x20 || code == 0x8140 || code < 0x20) {
    m.blackBoxX = m.blackBoxY = 1;
    m.cellIncX = static_cast<int16_t>(code == 0x8140 ? h : code == 0x20 ? h / 2 : 0);
    return g;
  }
  const bool wide = code > 0xFF;
  // At height 16 a code up to 0xFF gets a 6 x 10 box and advance 8, a higher one 14 x 14 and
  // advance 16. The max keeps at least one pixel at tiny heights.
  m.blackBoxX = std::max(1, wide ? h - 2 : h / 2 - 2);
  m.blackBoxY = std::max(1, wide ? h - 2 : ascent - 2);
  m.originX = 1;
  m.originY = wide ? ascent - 1 : ascent - 2;
  m.cellIncX = static_cast<int16_t>(wide ? h : h / 2);
  g.levels.assign(static_cast<size_t>(g.Pitch()) * m.blackBoxY, 0);
  for (int32_t r = 0; r < m.blackBoxY; ++r)
    for (int32_t c = 0; c < m.blackBoxX; ++c) g.levels[static_cast<size_t>(r) * g.Pitch() + c] = 64;
  return g;
}

GlyphBitmap FakeGlyphSource::Turned(const GlyphBitmap& upright) {
  const GlyphMetrics& m = upright.metrics;
  GlyphBitmap g;
  g.metrics.blackBoxX = m.blackBoxY;
  g.metrics.blackBoxY = m.blackBoxX;
  // An upright 6 x 10 box with origin (1, 10) and advance 8 becomes 10 x 6 with origin (-10, 7)
  // and a vertical advance of -8.
  g.metrics.originX = -m.originY;
  g.metrics.originY = m.originX + m.blackBoxX;
  g.metrics.cellIncX = 0;
  g.metrics.cellIncY = static_cast<int16_t>(-m.cellIncX);
  if (upright.levels.empty()) return g;
  const int32_t oldPitch = upright.Pitch(), newPitch = g.Pitch();
  g.levels.assign(static_cast<size_t>(newPitch) * g.metrics.blackBoxY, 0);
  // Counter-clockwise: new[r][c] = old[c][width - 1 - r].
  for (int32_t r = 0; r < g.metrics.blackBoxY; ++r)
    for (int32_t c = 0; c < g.metrics.blackBoxX; ++c)
      g.levels[static_cast<size_t>(r) * newPitch + c] =
          upright.levels[static_cast<size_t>(c) * oldPitch + (m.blackBoxX - 1 - r)];
  return g;
}

std::shared_ptr<GlyphFace> FakeGlyphSource::OpenFace(const FontKey& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failingFaces_.count(key.face)) return nullptr;
  // Refused faces return earlier, so the record covers successful opens only.
  opened_.push_back(key);
  return std::make_shared<FakeFace>(std::abs(key.height), glyphs_, failing_, reads_);
}

void FakeGlyphSource::SetGlyph(uint32_t code, const GlyphBitmap& glyph) {
  std::lock_guard<std::mutex> lock(mutex_);
  glyphs_[code] = glyph;
}

void FakeGlyphSource::FailCode(uint32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  failing_.insert(code);
}

void FakeGlyphSource::FailFace(const std::string& face) {
  std::lock_guard<std::mutex> lock(mutex_);
  failingFaces_.insert(face);
}

int FakeGlyphSource::FacesOpened() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(opened_.size());
}

std::vector<FontKey> FakeGlyphSource::KeysOpened() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_;
}

ScopedFakeGlyphs::ScopedFakeGlyphs() : source_(std::make_shared<FakeGlyphSource>()) {
  InitGlyphCache();
  InstallGlyphSource(source_);
}

ScopedFakeGlyphs::~ScopedFakeGlyphs() {
  // The cache is set up afresh before the fake source is closed and removed.
  InitGlyphCache();
  CloseGlyphSource();
  InstallGlyphSource(nullptr);
}

}  // namespace orv::test
