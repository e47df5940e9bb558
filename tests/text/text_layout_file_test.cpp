// LoadText's layout of a script file's text range over the fake glyph source:
// line and page ends, the markers, wrapping to the page top, the dash join and
// the measured extent.
#include <gtest/gtest.h>

#include "text_fixture.h"

namespace orv {
namespace {

using test::Placed;

class TextLayoutFileTest : public test::TextBench {
 protected:
  test::TextPtr LayoutFile(const std::string& text, int32_t w, int32_t h, int32_t* cx = nullptr,
                           int32_t* cy = nullptr) {
    source = text;
    image.reset(CreateImageObject(w, h, 0, 0));
    return test::TextPtr(LayoutTextFile(image.get(), nullptr, source, 0, source.size(), cx, cy, 0, 16, w, h));
  }
  std::string source;
};

TEST_F(TextLayoutFileTest, LinesPagesAndMarkers) {
  struct Case {
    const char* name;
    std::string text;
    int32_t height;
    std::vector<Placed> glyphs;
  };
  const std::vector<Case> cases = {
      {"line ends", "A\r\nB\nC", 200, {{'A', 1, 12}, {'B', 1, 28}, {'C', 1, 44}}},
      // Box height 40: the third line would start at 42 and wraps to the top.
      {"too long a page", "A\nB\nC", 40, {{'A', 1, 12}, {'B', 1, 28}, {'C', 1, 12}}},
      {"empty line", "A\r\n\r\nB", 200, {{'A', 1, 12}, {'B', 1, 12}}},
      {"held line", "A<!\r\n\r\nB", 200, {{'A', 1, 12}, {'B', 9, 12}}},
      {"continued line", "A<?>\nB", 200, {{'A', 1, 12}, {'B', 9, 12}}},
      {"wrap at the width", "ABCDEFG", 200, {{'A', 1, 12}, {'B', 9, 12}, {'C', 17, 12}, {'D', 25, 12},
                                              {'E', 1, 28}, {'F', 9, 28}, {'G', 17, 28}}},
      // Two dashes (double-byte, origin 1): the first moves one pixel right.
      {"dash join", "\x81\x5C\x81\x5C", 200, {{0x815C, 2, 11}, {0x815C, 17, 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TextPtr t = LayoutFile(c.text, 40, c.height);
    ASSERT_TRUE(t);
    EXPECT_EQ(Glyphs(*t), c.glyphs);
  }
}

TEST_F(TextLayoutFileTest, AnEmptyLineWaitsForAPageAndClearsUnlessContinued) {
  // A(0), CR(1) and LF(2) of a line end, a CR LF page end(3), B(4). LF LF
  // is one line end, CR CR two.
  test::TextPtr t = LayoutFile("A\r\n\r\nB", 100, 100);
  EXPECT_EQ(t->lineEnd[1], 1);
  EXPECT_EQ(t->sourcePosition[1], 1u);
  EXPECT_EQ(t->sourcePosition[2], 2u);
  EXPECT_EQ(t->sourcePosition[3], 3u);
  EXPECT_EQ(t->waitState[4], 1);
  EXPECT_EQ(t->waitIconKind[4], WaitKindPage);
  EXPECT_EQ(t->clearBefore[4], 1);
  t = LayoutFile("A\n\nB", 100, 100);
  EXPECT_EQ(t->waitState[3], 0);
  // A page end at the range's end waits without a clear.
  t = LayoutFile("A\r\r", 100, 100);
  EXPECT_EQ(t->waitState[3], 1);
  EXPECT_EQ(t->clearBefore[3], 0);
  // CR LF is one line end of two slots; CR CR two line ends, a page.
  t = LayoutFile("A\r\nB\r\rC", 100, 100);
  EXPECT_EQ(t->sourcePosition[1], 1u);
  EXPECT_EQ(t->sourcePosition[2], 2u);
  EXPECT_EQ(t->glyphs[3].code, static_cast<uint32_t>('B'));
  EXPECT_EQ(t->clearBefore[6], 1);
}

TEST_F(TextLayoutFileTest, AContinuedRangeReportsWhereItEnded) {
  int32_t cx = -1, cy = -1;
  test::TextPtr t = LayoutFile("AB\nC<?\n", 100, 100, &cx, &cy);
  EXPECT_EQ(cx, 8);
  EXPECT_EQ(cy, 16);
  t = LayoutFile("AB\n", 100, 100, &cx, &cy);
  EXPECT_EQ(cx, 0);
  EXPECT_EQ(cy, 0);
}

TEST_F(TextLayoutFileTest, MeasuringCombinesWithTheSizesPassedIn) {
  const std::string text = "\nAB\nC";
  int32_t w = 0, h = 0;
  ASSERT_EQ(MeasureTextFile(text, 0, text.size(), &w, &h, 0, 16, 1024, 576), 1);
  EXPECT_EQ(w, 16 + 1);
  EXPECT_EQ(h, 26 + 16 + 1);  // the leading line end is skipped
  w = 100;
  ASSERT_EQ(MeasureTextFile(text, 0, text.size(), &w, &h, 0, 16, 1024, 576), 1);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(MeasureTextFile(text, 2, 2, &w, &h, 0, 16, 1024, 576), 0);
}

}  // namespace
}  // namespace orv
