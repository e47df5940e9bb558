// Measuring and rasterising glyphs, over the fake glyph source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "support/fake_glyph_source.h"
#include "text/font_object.h"
#include "text/glyph_raster.h"

namespace orv {
namespace {

// A glyph of one row of the given levels.
GlyphBitmap RowGlyph(const std::vector<uint8_t>& levels) {
  GlyphBitmap g;
  g.metrics.blackBoxX = static_cast<int32_t>(levels.size());
  g.metrics.blackBoxY = 1;
  g.metrics.cellIncX = 8;
  // The whole pitch is zeroed before the copy, so columns past the given levels read as clear. The
  // copy relies on Pitch() being at least the number of levels.
  g.levels.assign(static_cast<size_t>(g.Pitch()), 0);
  std::copy(levels.begin(), levels.end(), g.levels.begin());
  return g;
}

class GlyphRasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    SetFontSettings("Face", 16, 0x123456, 0, 400, 0);
    // A failed ASSERT here skips the test body, but TearDown still runs.
    ASSERT_EQ(InitFontFromSettings(&font), 1);
  }
  void TearDown() override {
    FreeFontObject(&font);
    ClearSettings();
  }
  // Starts from a marker value instead of 0, so a pixel the rasteriser skipped can be told from
  // one it wrote as clear. The result is checked with EXPECT because the ASSERT macros can't be
  // used in a function that returns a value.
  std::vector<uint32_t> Draw(uint32_t code, int32_t width, int32_t rows, GlyphMetrics* metrics = nullptr) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * rows, 0xDEADBEEF);
    EXPECT_EQ(RasterizeGlyphs(&font, metrics, pixels.data(), width, rows, code), 1);
    return pixels;
  }
  // Declared before font, so it is constructed first and destroyed last.
  test::ScopedFakeGlyphs fake;
  FontObject font;
};

TEST_F(GlyphRasterTest, LevelsBecomeAlphaOverTheTextColourAndZeroLeavesThePixel) {
  fake->SetGlyph('L', RowGlyph({64, 1, 0, 32}));
  FontObject fresh;  // faces take the glyphs set before they open
  // The name differs from the "Face" of SetUp, whose face stays open and would not take the glyph
  // set above.
  ASSERT_EQ(CreateFontWithStyle(&fresh, "Face2", 16, 400, 0, 0, 0), 1);
  fresh.textColour = 0x123456;
  std::vector<uint32_t> pixels(4, 0xDEADBEEF);
  ASSERT_EQ(RasterizeGlyphs(&fresh, nullptr, pixels.data(), 4, 1, 'L'), 1);
  // The expected alphas are level * 255 / 64 rounded down: 64 gives 255, 1 gives 3 and 32 gives
  // 127. Level 0 writes nothing, so the marker stays.
  EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF123456, 0x03123456, 0xDEADBEEF, 0x7F123456}));
  // The buffer holds the scaled alphas rather than the raw levels, including the 0 whose pixel was
  // left alone.
  EXPECT_EQ(fresh.glyphBuffer, (std::vector<uint8_t>{255, 3, 0, 127}));
}

TEST_F(GlyphRasterTest, DashRowsStartSolid) {
  fake->SetGlyph(kDashCode, RowGlyph({10, 20, 30, 40, 0, 50}));
  FontObject dash;
  ASSERT_EQ(CreateFontWithStyle(&dash, "Face2", 16, 400, 0, 0, 0), 1);
  // Two pixels wider than the glyph, so the columns past its box are checked to stay 0 as well.
  std::vector<uint32_t> pixels(8, 0);
  ASSERT_EQ(RasterizeGlyphs(&dash, nullptr, pixels.data(), 8, 1, kDashCode), 1);
  // Third inked pixel (level 30, alpha 119) copies itself onto the two before it.
  EXPECT_EQ(pixels, (std::vector<uint32_t>{119u << 24, 119u << 24, 119u << 24, 159u << 24, 0, 199u << 24, 0, 0}));
  // The same row as an ordinary character keeps its levels.
  fake->SetGlyph('d', RowGlyph({10, 20, 30, 40}));
  FontObject plain;
  // Another new name, because 'd' was set after Face2 had opened.
  ASSERT_EQ(CreateFontWithStyle(&plain, "Face3", 16, 400, 0, 0, 0), 1);
  std::vector<uint32_t> row(4, 0);
  ASSERT_EQ(RasterizeGlyphs(&plain, nullptr, row.data(), 4, 1, 'd'), 1);
  EXPECT_EQ(row, (std::vector<uint32_t>{39u << 24, 79u << 24, 119u << 24, 159u << 24}));
}

TEST_F(GlyphRasterTest, SpacesMeasureACellAndDrawNothing) {
  // The single-byte and the double-byte space: half a cell (8) and a full cell (16) at height 16.
  for (uint32_t code : {0x20u, 0x8140u}) {
    GlyphSlot slot;
    slot.code = code;
    ASSERT_EQ(MeasureGlyph(&slot), 1);
    EXPECT_EQ(slot.advance, code == 0x20 ? 8 : 16);
    // A space reports a one-pixel box, its row padded to four bytes, while the image measured
    // below has the size of the whole cell.
    EXPECT_EQ(slot.pitch, 4);
    EXPECT_EQ(slot.rows, 1);
    int32_t w = 0, h = 0;
    ASSERT_EQ(MeasureTextImage(code, &w, &h), 1);
    EXPECT_EQ(w, code == 0x20 ? 8 : 16);
    EXPECT_EQ(h, 16);
    GlyphMetrics m;
    auto pixels = Draw(code, w, h, &m);
    for (uint32_t p : pixels) ASSERT_EQ(p, 0xDEADBEEF);
    EXPECT_EQ(m.cellIncX, w) << "a cached space still knows its advance";
  }
}

TEST_F(GlyphRasterTest, GlyphsWithoutInkOtherThanSpacesNeedAClearOnePixelImage) {
  int32_t w = 0, h = 0;
  // Unlike a space, a tab gets no cell: its slot has 0 rows, yet the image size is still 1 x 1 and
  // drawing it succeeds without touching a pixel.
  ASSERT_EQ(MeasureTextImage('\t', &w, &h), 1);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  GlyphSlot slot;
  slot.code = '\t';
  ASSERT_EQ(MeasureGlyph(&slot), 1);
  EXPECT_EQ(slot.rows, 0);
  EXPECT_EQ(Draw('\t', 4, 1), std::vector<uint32_t>(4, 0xDEADBEEF));
}

TEST_F(GlyphRasterTest, OrdinaryGlyphMetricsComeFromTheSelectedFont) {
  GlyphSlot slot;
  slot.code = 0x82A0;  // "あ"
  ASSERT_EQ(MeasureGlyph(&slot), 1);
  // Fake at 16: ascent 12, box 14 x 14, origin (1, 11), advance 16.
  EXPECT_EQ(slot.pitch, 16);
  EXPECT_EQ(slot.rows, 14);
  EXPECT_EQ(slot.originX, 1);
  // The offset from the line top is the ascent less the glyph's origin: 12 - 11 = 1.
  EXPECT_EQ(slot.yOffset, 1);
  EXPECT_EQ(slot.advance, 16);
  EXPECT_EQ(slot.height, 16);
  int32_t w = 0, h = 0;
  ASSERT_EQ(MeasureTextImage(0x82A0, &w, &h), 1);
  // The image is as wide as the pitch, the 14-pixel box rounded up to 16, but only as high as the
  // box.
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 14);
  // Set before the font is created, so that the new face takes it. MeasureGlyph and
  // MeasureTextImage have no font argument and work on the font selected last, which is now this
  // one.
  fake->FailCode('x');
  FontObject failing;
  ASSERT_EQ(CreateFontWithStyle(&failing, "Face2", 16, 400, 0, 0, 0), 1);
  slot.code = 'x';
  EXPECT_EQ(MeasureGlyph(&slot), 0);
  EXPECT_EQ(MeasureTextImage('x', &w, &h), 0);
  std::vector<uint32_t> pixels(16, 0);
  EXPECT_EQ(RasterizeGlyphs(&failing, nullptr, pixels.data(), 4, 4, 'x'), 0);
}

TEST_F(GlyphRasterTest, AGlyphIsReadFromItsFontOnceAndAFailedOneEveryTime) {
  // The layout measures, sizes and rasterises every glyph, and the next text
  // (its font made anew from the same settings) does it again.
  std::vector<uint32_t> pixels(16 * 16);
  // Adds up the three return values, so 3 means that each call succeeded and 0 that each failed.
  // C++ leaves the order of the three calls open, which the read counts don't depend on.
  auto layOut = [&](uint32_t code) {
    GlyphSlot slot;
    slot.code = code;
    int32_t w = 0, h = 0;
    return MeasureGlyph(&slot) + MeasureTextImage(code, &w, &h) +
           RasterizeGlyphs(&font, nullptr, pixels.data(), 16, 16, code);
  };
  // Reads are counted from here, so any made earlier don't matter.
  const int before = fake->GlyphsRead();
  EXPECT_EQ(layOut(0x82A0), 3);
  EXPECT_EQ(fake->GlyphsRead(), before + 1);
  EXPECT_EQ(layOut(kPairBangQuery), 3);
  // One read for the kana plus one for each half of the pair makes 3.
  EXPECT_EQ(fake->GlyphsRead(), before + 3) << "each character of a pair turned once";
  ReleaseFontHandle(&font);
  ASSERT_EQ(ResetFontToSettings(&font), 1);
  EXPECT_EQ(fake->FacesOpened(), 1) << "the face made last stays open for the same settings";
  EXPECT_EQ(layOut(0x82A0), 3);
  EXPECT_EQ(layOut(kPairBangQuery), 3);
  EXPECT_EQ(fake->GlyphsRead(), before + 3);
  EXPECT_EQ(pixels[16 + 1] >> 24, 255u) << "the kept glyph draws as the first read did";

  fake->FailCode('x');
  FontObject failing;
  ASSERT_EQ(CreateFontWithStyle(&failing, "Face2", 16, 400, 0, 0, 0), 1);
  const int failed = fake->GlyphsRead();
  EXPECT_EQ(layOut('x'), 0);
  EXPECT_EQ(fake->GlyphsRead(), failed + 3) << "a failed read is not kept";
  ReleaseFontHandle(&failing);
}

// The pair glyphs: "!" and "?" turned a quarter, the second above the first.
struct PairCase {
  // The first character is in the high 16 bits, the second in the low 16.
  uint32_t code;
  int32_t height;
  int32_t gap;      // rows between the two characters
  // Expected to depend on the pair alone, while the gap also changes with the height.
  int32_t yOffset;
};

class PairGlyphTest : public GlyphRasterTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PairGlyphTest, MetricsAndOffsets) {
  const PairCase c = GetParam();
  FontObject pair;
  ASSERT_EQ(CreateFontWithStyle(&pair, "@Face", c.height, 400, 0, 0, 0), 1);
  pair.textColour = 0xFFFFFF;
  // Turned half-width box: (ascent - 2) wide, (H/2 - 2) rows.
  const int32_t ascent = c.height - c.height / 4;
  // At height 16 the ascent is 12, so a turned character is 10 wide and 6 rows high, with a pitch
  // of 12.
  const int32_t turnedWidth = ascent - 2, turnedRows = c.height / 2 - 2;
  const int32_t pitch = (turnedWidth + 3) & ~3;

  GlyphSlot slot;
  slot.code = c.code;
  ASSERT_EQ(MeasureGlyph(&slot), 1);
  EXPECT_EQ(slot.pitch, pitch);
  EXPECT_EQ(slot.rows, 2 * turnedRows);
  // Three characters' worth of rows, though only two are drawn: 18 against 12 at height 16.
  EXPECT_EQ(slot.height, 3 * turnedRows);
  EXPECT_EQ(slot.advance, pitch);
  EXPECT_EQ(slot.cellIncY, -(c.height / 2));
  EXPECT_EQ(slot.originX, 0);
  EXPECT_EQ(slot.yOffset, c.yOffset);

  int32_t w = 0, h = 0;
  ASSERT_EQ(MeasureTextImage(c.code, &w, &h), 1);
  EXPECT_EQ(w, pitch);
  // The 8 extra rows leave room for the gap and are the same for each pair: 2 * 6 + 8 = 20 at
  // height 16.
  EXPECT_EQ(h, 2 * turnedRows + 8);

  // Cleared to 0, so a non-zero alpha means drawn ink.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
  GlyphMetrics m;
  ASSERT_EQ(RasterizeGlyphs(&pair, &m, pixels.data(), w, h, c.code), 1);
  EXPECT_EQ(m.blackBoxX, turnedWidth);
  auto inked = [&](int32_t x, int32_t y) { return (pixels[static_cast<size_t>(y) * w + x] >> 24) != 0; };
  // A "?" is drawn one pixel to the right, which leaves column 0 clear, whereas column 1 has ink
  // for both characters.
  const bool secondShifted = (c.code & 0xFFFF) == '?', firstShifted = (c.code >> 16) == '?';
  // For "!?" at height 16 the second character fills rows 0 to 5 and the first rows 10 to 15, so
  // rows 6 to 9 and 16 to 19 must be clear. With a gap of 12 at height 40 the first starts at row
  // 30 and is checked down to the image's last row, 43.
  const int32_t firstTop = turnedRows + c.gap;
  for (int32_t y = 0; y < h; ++y) {
    const bool inSecond = y < turnedRows, inFirst = y >= firstTop && y < firstTop + turnedRows;
    if (inSecond) {
      ASSERT_EQ(inked(0, y), !secondShifted) << "row " << y;
      ASSERT_TRUE(inked(1, y)) << "row " << y;
    } else if (inFirst) {
      ASSERT_EQ(inked(0, y), !firstShifted) << "row " << y;
      ASSERT_TRUE(inked(1, y)) << "row " << y;
    } else {
      ASSERT_FALSE(inked(1, y)) << "row " << y << " lies between or below the characters";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, PairGlyphTest,
                         ::testing::Values(PairCase{kPairBangBang, 40, 12, 4}, PairCase{kPairBangQuery, 40, 8, 2},
                                           PairCase{kPairQueryBang, 40, 4, 4}, PairCase{kPairQueryQuery, 40, 2, 1},
                                           PairCase{kPairBangBang, 32, 12, 4}, PairCase{kPairBangQuery, 32, 7, 2},
                                           PairCase{kPairQueryBang, 32, 3, 4}, PairCase{kPairQueryQuery, 32, 1, 1},
                                           PairCase{kPairBangBang, 16, 6, 4}, PairCase{kPairBangQuery, 16, 4, 2},
                                           PairCase{kPairQueryBang, 16, 2, 4}, PairCase{kPairQueryQuery, 16, 1, 1}),
                         [](const ::testing::TestParamInfo<PairCase>& info) {
                           // Builds names such as BangQueryAt16. GoogleTest needs them unique
                           // within the suite, which holds as long as no pair is listed twice at
                           // one height.
                           auto mark = [](uint32_t c) { return c == '!' ? std::string("Bang") : std::string("Query"); };
                           return mark(info.param.code >> 16) + mark(info.param.code & 0xFFFF) + "At" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace orv
