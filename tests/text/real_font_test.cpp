// Glyphs from the installed fonts through FreeType and fontconfig. These
// tests skip (saying why) when no Japanese font is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/cp932.h"
#include "text/face_table.h"
#include "text/glyph_source.h"

namespace orv {
namespace {

bool HaveJapaneseFont() {
  static const bool have = ResolveFontFace("\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E").coversKana;
  return have;
}

#define REQUIRE_JAPANESE_FONT()                                                                     \
  if (!HaveJapaneseFont())                                                                          \
  GTEST_SKIP() << "No Japanese font is installed (fonts-ipafont-gothic, fonts-ipafont-mincho): " \
                  "real glyphs are not checked"

TEST(FaceNames, FoldWidthBlanksCaseAndTheVerticalMark) {
  // "＠ｍｓ　Ｐゴシック" with a double-byte space, and the ASCII form.
  EXPECT_EQ(FoldFaceName("@\x82\x8D\x82\x93\x81\x40\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E"),
            FoldFaceName("\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E"));
  EXPECT_EQ(FoldFaceName(" ms pgothic"), "MSPGOTHIC");
  EXPECT_EQ(TableFamilies("ms ui gothic"), DefaultFamilies());
  EXPECT_EQ(TableFamilies("@MS Gothic").front(), "IPAGothic");
  EXPECT_EQ(TableFamilies("\x82\x6C\x82\x72 \x96\xBE\x92\xA9").front(), "IPAMincho");  // ＭＳ 明朝
  EXPECT_TRUE(TableFamilies("Arial").empty());
  // The escaped faces of the table are the names scripts write.
  EXPECT_EQ(Utf8ToCp932("ＭＳ Ｐゴシック"), "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E");
  EXPECT_EQ(Utf8ToCp932("ＭＳ ゴシック"), "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E");
  EXPECT_EQ(Utf8ToCp932("ＭＳ Ｐ明朝"), "\x82\x6C\x82\x72 \x82\x6F\x96\xBE\x92\xA9");
  EXPECT_EQ(Utf8ToCp932("ＭＳ 明朝"), "\x82\x6C\x82\x72 \x96\xBE\x92\xA9");
  EXPECT_EQ(Utf8ToCp932("@ｍｓ　Ｐゴシック"), "@\x82\x8D\x82\x93\x81\x40\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E");
}

TEST(RealFonts, ScriptFaceNamesResolveToKanaFonts) {
  REQUIRE_JAPANESE_FONT();
  const char* faces[] = {
      "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E",  // ＭＳ Ｐゴシック
      "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E",          // ＭＳ ゴシック
      "@\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E",         // @ＭＳ ゴシック
      "\x82\x6C\x82\x72 \x82\x6F\x96\xBE\x92\xA9",                  // ＭＳ Ｐ明朝
      "\x82\x6C\x82\x72 \x96\xBE\x92\xA9",                          // ＭＳ 明朝
      "MS PGothic", "MS UI Gothic", "MS Gothic", "MS PMincho", "MS Mincho",
      "No Such Face 123",
  };
  for (const char* face : faces) {
    const ResolvedFont f = ResolveFontFace(face);
    EXPECT_TRUE(f.coversKana) << face << " -> " << f.family;
    EXPECT_FALSE(f.file.empty()) << face;
  }
  EXPECT_EQ(ResolveFontFace("MS Gothic").family, ResolveFontFace("@\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E").family);
  EXPECT_EQ(ResolveFontFace("No Such Face 123").family, ResolveFontFace("MS PGothic").family);
  // IPA has no bold or italic faces: both are drawn from the regular outlines.
  const ResolvedFont bold = ResolveFontFace("MS PGothic", 700, 1);
  if (bold.family.rfind("IPA", 0) == 0) {
    EXPECT_TRUE(bold.emboldened);
    EXPECT_TRUE(bold.slanted);
  }
}

TEST(RealFonts, PGothicAt16HasTheWindowsCellAndInkWhereExpected) {
  REQUIRE_JAPANESE_FONT();
  if (ResolveFontFace("MS PGothic").family != "IPAPGothic") GTEST_SKIP() << "IPAPGothic is not installed";
  auto source = MakeFreeTypeSource();
  FontKey key;
  key.face = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
  key.height = 16;
  auto face = source->OpenFace(key);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->Metrics().height, 16);
  EXPECT_EQ(face->Metrics().ascent, 13);

  GlyphBitmap a, space;
  ASSERT_TRUE(face->ReadGlyph(0x82A0, false, a));  // "あ"
  EXPECT_FALSE(a.levels.empty());
  EXPECT_GT(*std::max_element(a.levels.begin(), a.levels.end()), 32);
  EXPECT_LE(*std::max_element(a.levels.begin(), a.levels.end()), 64);
  EXPECT_EQ(a.levels.size() % 4, 0u);
  EXPECT_GT(a.metrics.cellIncX, 10);
  ASSERT_TRUE(face->ReadGlyph(' ', false, space));
  EXPECT_TRUE(space.levels.empty());
  EXPECT_EQ(space.metrics.blackBoxX, 1);
  EXPECT_EQ(space.metrics.blackBoxY, 1);
  EXPECT_GT(space.metrics.cellIncX, 0);

  // Bold is one pixel wider; the quarter turn swaps the box.
  key.weight = 700;
  auto bold = source->OpenFace(key);
  GlyphBitmap boldA, turned;
  ASSERT_TRUE(bold->ReadGlyph(0x82A0, false, boldA));
  EXPECT_EQ(boldA.metrics.cellIncX, a.metrics.cellIncX + 1);
  ASSERT_TRUE(face->ReadGlyph('!', true, turned));
  GlyphBitmap upright;
  ASSERT_TRUE(face->ReadGlyph('!', false, upright));
  EXPECT_EQ(turned.metrics.blackBoxX, upright.metrics.blackBoxY);
  EXPECT_EQ(turned.metrics.cellIncX, 0);
}

TEST(RealFonts, LargeKanjiRasteriseWholeAndHugeHeightsAreRefused) {
  REQUIRE_JAPANESE_FONT();
  FontKey key;
  key.face = "MS Mincho";
  key.height = 120;
  auto face = MakeFreeTypeSource()->OpenFace(key);
  ASSERT_TRUE(face);
  GlyphBitmap kanji;
  ASSERT_TRUE(face->ReadGlyph(0x8ABF, false, kanji));  // "漢"
  EXPECT_GT(kanji.levels.size(), 4096u);
  EXPECT_GT(kanji.metrics.blackBoxY, 80);
  key.height = 1025;
  EXPECT_FALSE(OpenGlyphFace(key));
  // A code without a Unicode value draws the missing-glyph box.
  key.height = 24;
  GlyphBitmap missing;
  ASSERT_TRUE(MakeFreeTypeSource()->OpenFace(key)->ReadGlyph(0x85A0, false, missing));
  EXPECT_GT(missing.metrics.cellIncX, 0);
}

// The box of a glyph's ink relative to the middle of its cell, in pixels with
// y upwards: the turn of a vertical face is made about that middle.
struct InkCentre {
  double dx = 0, dyUp = 0;
  int inked = 0;
};
InkCentre CentreOfInk(const GlyphBitmap& g, const TextMetrics& m, int advance) {
  InkCentre c;
  double sx = 0, sy = 0, weight = 0;
  for (int r = 0; r < g.metrics.blackBoxY; ++r)
    for (int x = 0; x < g.metrics.blackBoxX; ++x) {
      const int level = g.levels[size_t(r * g.Pitch() + x)];
      if (!level) continue;
      sx += level * (g.metrics.originX + x + 0.5);
      sy += level * (g.metrics.originY - r - 0.5);
      weight += level;
      ++c.inked;
    }
  if (weight > 0) {
    c.dx = sx / weight - advance / 2.0;
    c.dyUp = sy / weight - (m.ascent - m.descent) / 2.0;
  }
  return c;
}

// An "@" face lays its text out turned a quarter counter-clockwise, and the
// script turns the whole text back: every full-width glyph is read in the
// font's vertical form, so that it stands as vertical text wants it.
TEST(RealFonts, VerticalFacesUseTheFontsVerticalForms) {
  REQUIRE_JAPANESE_FONT();
  auto source = MakeFreeTypeSource();
  FontKey key;
  key.face = "@\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // "@ＭＳ ゴシック"
  key.height = 48;
  auto vertical = source->OpenFace(key);
  key.face = key.face.substr(1);
  auto upright = source->OpenFace(key);
  ASSERT_TRUE(vertical && upright);

  // "ー", "～", "…": lying in the upright face; in the laid-out vertical text
  // they lie too (the vertical form, turned), so that the turned text shows
  // them standing.
  for (uint32_t code : {0x815Bu, 0x8160u, 0x8163u}) {
    GlyphBitmap v, u;
    ASSERT_TRUE(vertical->ReadGlyph(code, false, v));
    ASSERT_TRUE(upright->ReadGlyph(code, false, u));
    EXPECT_GT(u.metrics.blackBoxX, u.metrics.blackBoxY) << std::hex << code;
    EXPECT_GT(v.metrics.blackBoxX, v.metrics.blackBoxY) << std::hex << code;
    EXPECT_EQ(v.metrics.cellIncX, u.metrics.cellIncX) << "the advance stays";
  }

  // "。" and "、" sit low and left in the upright face; turned back a quarter
  // clockwise, the vertical text shows them in the upper right of the cell:
  // in the laid-out text that is upper left of the middle.
  for (uint32_t code : {0x8142u, 0x8141u}) {
    GlyphBitmap v, u;
    ASSERT_TRUE(vertical->ReadGlyph(code, false, v));
    ASSERT_TRUE(upright->ReadGlyph(code, false, u));
    const InkCentre up = CentreOfInk(u, upright->Metrics(), u.metrics.cellIncX);
    EXPECT_LT(up.dx, 0) << std::hex << code;
    EXPECT_LT(up.dyUp, 0) << std::hex << code;
    const InkCentre laid = CentreOfInk(v, vertical->Metrics(), v.metrics.cellIncX);
    ASSERT_GT(laid.inked, 0);
    // Turned a quarter clockwise: (x, y) -> (y, -x).
    EXPECT_GT(laid.dyUp, 4) << "right of the middle once turned, " << std::hex << code;
    EXPECT_GT(-laid.dx, 4) << "above the middle once turned, " << std::hex << code;
  }

  // Characters without a vertical form are turned as they are.
  GlyphBitmap v, u;
  ASSERT_TRUE(vertical->ReadGlyph(0x82A0, false, v));  // "あ"
  ASSERT_TRUE(upright->ReadGlyph(0x82A0, false, u));
  EXPECT_NEAR(v.metrics.blackBoxX, u.metrics.blackBoxY, 1);
  EXPECT_NEAR(v.metrics.blackBoxY, u.metrics.blackBoxX, 1);
}

}  // namespace
}  // namespace orv
