// CreateText's layout and measuring over the fake glyph source: exact glyph
// positions and per-glyph marks.
#include <gtest/gtest.h>

#include "text_fixture.h"

namespace orv {
namespace {

using test::Placed;

class TextLayoutTest : public test::TextBench {};

struct LayoutCase {
  const char* name;
  std::string text;
  int32_t width, height;
  std::vector<Placed> glyphs;
};

// Single-byte glyphs: advance 8, image at x + 1, y + 2; the first line at the
// page top 10, lines 16 apart.
TEST_F(TextLayoutTest, PlacesGlyphsAsTheMarkupSays) {
  Settings("margin_row=16\r\nbad_start=)\r\n");
  const std::vector<LayoutCase> cases = {
      {"letters", "ABCDE.", 200, 100, {{'A', 1, 12}, {'B', 9, 12}, {'C', 17, 12}, {'D', 25, 12}, {'E', 33, 12}}},
      {"escaped stop", "A&.B", 200, 100, {{'A', 1, 12}, {'.', 9, 12}, {'B', 17, 12}}},
      {"escaped bracket", "\\<\\", 200, 100, {{'<', 1, 12}, {'\\', 9, 12}}},
      {"literal mode", "<PRE>.,<x</pre>.y", 200, 100,
       {{'.', 1, 12}, {',', 9, 12}, {'<', 17, 12}, {'x', 25, 12}, {'y', 33, 12}}},
      {"PRESS acts as PRE", "<PRESS>.", 200, 100, {{'.', 1, 12}}},
      {"line break", "A<BR>B<br>C", 200, 100, {{'A', 1, 12}, {'B', 1, 28}, {'C', 1, 44}}},
      // Width 32: three letters fit; the first ")" hangs past the edge, the
      // second breaks.
      {"hanging", "ABC))", 32, 100, {{'A', 1, 12}, {'B', 9, 12}, {'C', 17, 12}, {')', 25, 12}, {')', 1, 28}}},
      // Height 80: lines at 10 and 26 fit; 42 + 16 reaches 80 - 2 x 16.
      {"bottom cut", "A<BR>B<BR>C<BR>D", 200, 80, {{'A', 1, 12}, {'B', 1, 28}}},
      {"wrap", "ABCDEF", 40, 100,
       {{'A', 1, 12}, {'B', 9, 12}, {'C', 17, 12}, {'D', 25, 12}, {'E', 1, 28}, {'F', 9, 28}}},
      {"span", "<SPAN=4>AB</SPAN>C", 200, 100, {{'A', 1, 12}, {'B', 13, 12}, {'C', 25, 12}}},
      {"unknown tag", "A<BOLD>B", 200, 100, {{'A', 1, 12}, {'B', 9, 12}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TextPtr t = Layout(c.text, c.width, c.height);
    ASSERT_TRUE(t);
    EXPECT_EQ(Glyphs(*t), c.glyphs);
    EXPECT_EQ(t->index, 0);
  }
}

TEST_F(TextLayoutTest, PausesLandOnTheNextGlyphIndex) {
  test::TextPtr t = Layout("ABCDE.", 200, 100);
  ASSERT_TRUE(t);
  EXPECT_EQ(CountGlyphs(*t), 5);
  EXPECT_EQ(t->pauseAt[5], 100);
  EXPECT_FALSE(IsEmptyTextSlot(*t, 5));
  EXPECT_TRUE(IsEmptyTextSlot(*t, 6));
  t = Layout("A,.<WAIT=30>B", 200, 100);
  EXPECT_EQ(t->pauseAt[1], 630);
}

TEST_F(TextLayoutTest, AutoHeightTextIsNeverCut) {
  Settings("margin_row=16\r\n");
  int32_t w = 0, h = 0;
  ASSERT_EQ(MeasureText("AB", &w, &h, 0, 0), 1);
  EXPECT_EQ(w, 16 + 32);
  EXPECT_EQ(h, 16 + 32);
  EXPECT_EQ(CountGlyphs(*Layout("AB", w, h, 0, 16, true)), 2);
  // The same box with a height given: the two bottom margins cut the line.
  EXPECT_EQ(CountGlyphs(*Layout("AB", w, h, 0, 16, false)), 0);
}

TEST_F(TextLayoutTest, MeasuringWrapsAtTheLimitsAndRefusesLongTexts) {
  Settings("margin_row=20\r\nmargin_line=2\r\n");
  int32_t w = 0, h = 0;
  // Three glyphs a line in 30 pixels: x + 8 reaches 30 at the fourth.
  ASSERT_EQ(MeasureText("ABCDEFG", &w, &h, 30, 0), 1);
  EXPECT_EQ(w, 30 + 32);
  EXPECT_EQ(h, 16 + 20 + 20 + 32);
  // The height limit ends the walk when a wrap reaches it.
  ASSERT_EQ(MeasureText("ABCDEFG", &w, &h, 30, 16), 1);
  EXPECT_EQ(h, 16 + 32);
  EXPECT_EQ(MeasureText("", &w, &h, 0, 0), 0);
  EXPECT_EQ(MeasureText(std::string(2048, 'A'), &w, &h, 0, 0), 0);
  EXPECT_EQ(MeasureText(std::string(2047, 'A'), &w, &h, 0, 0), 1);
}

TEST_F(TextLayoutTest, CutsAtTheLastSlot) {
  test::TextPtr t = Layout(std::string(2100, 'A'), 1024, 4000, 0, 0, true);
  ASSERT_TRUE(t);
  EXPECT_EQ(CountGlyphs(*t), kTextSlots);
}

TEST_F(TextLayoutTest, NoImageOrNoFontGivesNoText) {
  image.reset(CreateImageObject(100, 100, 0, 0));
  EXPECT_EQ(LayoutText(nullptr, "A", 0, 16, false), nullptr);
  fake->FailFace("Broken");
  SetFontSettings("Broken", 16, 0xFFFFFF, 0, 400, 0);
  EXPECT_EQ(LayoutText(image.get(), "A", 0, 16, false), nullptr);
  int32_t w = 0, h = 0;
  EXPECT_EQ(MeasureText("A", &w, &h, 0, 0), 0);
}

TEST_F(TextLayoutTest, OutlinedFontsGetAnOutlineImageOfTheNodeSize) {
  SetFontSettings("Face", 16, 0xFFFFFF, 0x000000, 400, 0x1111);
  test::TextPtr t = Layout("A", 60, 40);
  ASSERT_TRUE(t && t->outlineImage && t->outlineGeometries);
  EXPECT_EQ(t->outlineImage->width, 60);
  EXPECT_EQ(t->outlineImage->height, 40);
  EXPECT_EQ(t->outlineFlagsAt[0], 0x1111);
}

TEST_F(TextLayoutTest, RubyRateSetsThePageTop) {
  Settings("margin_row=16\r\nruby_rate=50\r\n");
  EXPECT_EQ(Glyphs(*Layout("A", 100, 100)), (std::vector<Placed>{{'A', 1, 8 + 2}}));
}

}  // namespace
}  // namespace orv
