// Revealed glyphs drawn into the text and outline images, and ruby placed over
// its base as the base is revealed.
#include <gtest/gtest.h>

#include "compositor/blit_image.h"
#include "compositor/image.h"
#include "text/glyph_draw.h"
#include "text_fixture.h"

namespace orv {
namespace {

// A glyph of height-16 cells: width columns of ink (level 0 where clear says
// so), 10 rows, at the given origin x.
GlyphBitmap InkGlyph(int32_t width, int32_t originX, int32_t clearColumns = 0) {
  GlyphBitmap g;
  g.metrics.blackBoxX = width;
  g.metrics.blackBoxY = 10;
  g.metrics.originX = originX;
  g.metrics.originY = 10;
  g.metrics.cellIncX = 8;
  g.levels.assign(static_cast<size_t>(g.Pitch()) * 10, 0);
  for (int32_t r = 0; r < 10; ++r)
    for (int32_t c = clearColumns; c < width; ++c) g.levels[static_cast<size_t>(r * g.Pitch() + c)] = 64;
  return g;
}

class GlyphDrawTest : public test::TextBench {
 protected:
  uint32_t Pixel(const TextObject& t, int x, int y) const { return t.textImage->image->rowTable[y][x]; }
  uint32_t Alpha(const TextObject& t, int x, int y) const { return Pixel(t, x, y) >> 24; }
  // Columns with ink in row y, from x0 up to x1.
  std::string InkRow(const TextObject& t, int y, int x0, int x1) const {
    std::string s;
    for (int x = x0; x < x1; ++x) s += Alpha(t, x, y) ? '#' : '.';
    return s;
  }
  void Reveal(TextObject& t, int32_t i) {
    t.index = i;
    RevealGlyph(t, 0, 0);
  }
};

// Ruby glyphs of height 10 (3 columns of ink in a 4-wide image) stand two rows
// below the image top: base line top 10, ruby y = 12 - 2 + 2 - 10.
TEST_F(GlyphDrawTest, RubyOfTwoOverTwoIsCentredOverEachBase) {
  test::TextPtr t = Layout("<RUBY=ab>XY</RUBY>", 40, 70);
  Reveal(*t, 0);
  // Over X (image x 1, 8 wide): 1 + 4 - 2 = 3; over Y (9): 11, drawn with Y.
  EXPECT_EQ(InkRow(*t, 2, 0, 16), "...###..........");
  Reveal(*t, 1);
  EXPECT_EQ(InkRow(*t, 2, 0, 16), "...###.....###..");
  EXPECT_EQ(InkRow(*t, 7, 0, 16), "...###.....###..");
  EXPECT_EQ(InkRow(*t, 8, 0, 16), "................");
  EXPECT_EQ(t->rubyPendingIndex, -1);
}

TEST_F(GlyphDrawTest, RubyOfThreeOverTwoIsSpreadAndKeptInsideTheImage) {
  // Base run X, Y from x 17, 16 wide; the pitch 10 (the ruby height) makes
  // the ruby 30 wide, which would end at 47: moved left to end inside the
  // 36-pixel image, at x 10, 20, 30.
  test::TextPtr t = Layout("AB<RUBY=abc>XY</RUBY>", 36, 70);
  Reveal(*t, 2);
  EXPECT_EQ(InkRow(*t, 2, 0, 36), "..........###.......###.............");
  Reveal(*t, 3);
  EXPECT_EQ(InkRow(*t, 2, 0, 36), "..........###.......###.......###...");
}

TEST_F(GlyphDrawTest, LongBaseShowsItsRubyPieceByPieceTheLastWithTheBaseEnd) {
  // Two over three: x 7 and 17; the second reaches the right edge of Y (17).
  test::TextPtr t = Layout("<RUBY=ab>XYZ</RUBY>", 60, 70);
  Reveal(*t, 0);
  EXPECT_EQ(InkRow(*t, 2, 0, 24), ".......###..............");
  EXPECT_EQ(t->rubyPendingIndex, 0);
  EXPECT_EQ(t->rubyDrawn, 1);
  Reveal(*t, 1);
  EXPECT_EQ(InkRow(*t, 2, 0, 24), ".......###..............");
  Reveal(*t, 2);
  EXPECT_EQ(InkRow(*t, 2, 0, 24), ".......###.......###....");
  EXPECT_EQ(t->rubyPendingIndex, -1);
  EXPECT_EQ(t->rubyDrawn, 0);
}

TEST_F(GlyphDrawTest, AGlyphWithItsOwnRubyFinishesAPendingOne) {
  test::TextPtr t = Layout("<RUBY=ab>XYZ</RUBY><RUBY=c>W</RUBY>", 60, 70);
  Reveal(*t, 0);
  ASSERT_EQ(t->rubyPendingIndex, 0);
  Reveal(*t, 3);  // the reveal passed the rest of the base at once
  // "b" of the first ruby (17) and "c" over W (image x 25: 25 + 4 - 2).
  EXPECT_EQ(InkRow(*t, 2, 0, 32), ".......###.......###.......###..");
  EXPECT_EQ(t->rubyPendingIndex, -1);
}

TEST_F(GlyphDrawTest, ABaseCutByTheBoxStaysInsideTheLaidOutGlyphs) {
  // The box holds one line: the base of four is cut after two glyphs.
  test::TextPtr t = Layout("<RUBY=abcd>WX<BR>YZ</RUBY>", 60, 70);
  ASSERT_EQ(CountGlyphs(*t), 2);
  Reveal(*t, 0);
  Reveal(*t, 1);
  EXPECT_EQ(t->rubyPendingIndex, -1);
}

TEST_F(GlyphDrawTest, ReadTextTakesTheReadColours) {
  SetFontSettings("Face", 16, 0x123456, 0x654321, 400, 0x1111);
  test::TextPtr t = Layout("A", 40, 70);
  Reveal(*t, 0);
  EXPECT_EQ(Pixel(*t, 2, 12), 0xFF123456u);
  EXPECT_EQ(t->outlineImage->rowTable[12][2], 0xFF654321u);
  SetVariableNumber("$SYSTEM_read_text_color_change", 1);
  t->segmentRead = 1;
  Reveal(*t, 0);
  EXPECT_EQ(Pixel(*t, 2, 12), 0xFF000000u | kReadTextColour);
  EXPECT_EQ(t->outlineImage->rowTable[12][2], 0xFF000000u | kReadOutlineColour);
  ClearTextImages(*t);
  EXPECT_EQ(Pixel(*t, 2, 12), 0u);
  EXPECT_EQ(t->outlineImage->rowTable[12][2], 0u);
}

TEST_F(GlyphDrawTest, AnOverlappingGlyphErasesTheEarlierOnesPixels) {
  // B is clear in its first three columns; drawn 2 pixels right of A, its
  // clear columns replace A's ink there.
  fake->SetGlyph('B', InkGlyph(6, 1, 3));
  test::TextPtr t = Layout("<SPAN=-6>AB", 40, 70);
  Reveal(*t, 0);
  EXPECT_EQ(InkRow(*t, 12, 0, 12), ".######.....");
  Reveal(*t, 1);
  EXPECT_EQ(InkRow(*t, 12, 0, 12), ".##...###...");
}

TEST_F(GlyphDrawTest, AGlyphLeftOfItsCellIsCutAtTheImageEdge) {
  fake->SetGlyph('N', InkGlyph(6, -3));
  test::TextPtr t = Layout("N", 40, 70);
  ASSERT_EQ(t->glyphs[0].image->x, -3);
  Reveal(*t, 0);
  EXPECT_EQ(InkRow(*t, 12, 0, 8), "###.....");
}

TEST(BlitAlphaWithColor, ClipsOnEverySide) {
  Image* dst = CreateBlankImage(8, 4, 0, 0);
  Image* src = CreateBlankImage(4, 3, 0, 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) src->rowTable[r][c] = static_cast<uint32_t>(0x10 + r * 4 + c) << 24;
  EXPECT_EQ(BlitAlphaWithColor(-1, dst, src, -2, 0xABCDEF), 1);
  EXPECT_EQ(dst->rowTable[0][0], 0x16ABCDEFu);  // source row 1, column 2
  EXPECT_EQ(dst->rowTable[0][1], 0x17ABCDEFu);
  EXPECT_EQ(dst->rowTable[1][0], 0x1AABCDEFu);
  EXPECT_EQ(dst->rowTable[0][2], 0u);
  EXPECT_EQ(dst->rowTable[2][0], 0u);
  EXPECT_EQ(BlitAlphaWithColor(2, dst, src, 6, 0x111111), 1);
  EXPECT_EQ(dst->rowTable[3][7], 0x15111111u);
  EXPECT_EQ(BlitAlphaWithColor(0, dst, src, 8, 0), 0);
  EXPECT_EQ(BlitAlphaWithColor(4, dst, src, 0, 0), 0);
  ReleaseImage(&src);
  ReleaseImage(&dst);
}

}  // namespace
}  // namespace orv
