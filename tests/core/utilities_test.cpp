/*
 * Checks small helpers against fixed results: colour text, point rasters, strings, number
 * conversion and 64-byte aligned memory. Most tests run a table of inputs through one function and
 * stand alone; only the last one installs something global, a message box handler, and takes it
 * out again. The raster tests put marker values behind the expected points to catch writes past
 * the capacity, and the memory tests write, free and allocate again so that reused memory is
 * checked for zeros as well.
 */
#include "core/utilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/zeroed_array.h"
#include "platform/message_box.h"
#include "platform/string_table.h"

namespace orv {
namespace {

// A short form doubles each digit, so #F80 is FF 88 00, and a missing alpha means 255. RGB takes
// at most two hexadecimal characters per component: in RGB(255,0,0) the first takes 25, the
// left-over 5 becomes the second and the next 0 the third, which gives 0x250500. The word cyan is
// not matched as a name; its c and a are read as hexadecimal digits, giving 0xCA.
TEST(ColorText, LiteralForms) {
  struct Case {
    const char* text;
    int result;
    int32_t colour;
    int32_t alpha;
  } cases[] = {
      {"#F80", 1, 0xFF8800, 255},
      {"#F808", 1, 0xFF8800, 0x88},
      {"#12345", 1, 0, 0},  // no such length
      {"#", 1, 0, 0},
      {"#ff8000", 1, 0xFF8000, 255},
      {"#FF800040", 1, 0xFF8000, 0x40},
      {"RGB(FF, 80, 00)", 1, 0xFF8000, 255},
      {"RGB(255,0,0)", 1, 0x250500, 255},  // two hexadecimal characters per component
      {"RGB(\x81\x40" "10,\r\n20 ,30)", 1, 0x102030, 255},  // the wide space is a blank
      {"RGBA(10,20,30,7F)", 1, 0x102030, 0x7F},
      {"RGB(1", 1, 0x010000, 255},  // short text: never read past the end
      {"WHITESMOKE", 1, 0xFFFFFF, 255},
      {"0x00ff00", 1, 0x00FF00, 255},
      {"cyan", 1, 0xCA, 255},
      {"navy", 1, 0x000080, 255},
      {"\"RED\"", 1, 0xFF0000, 255},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 proves that both outputs are written in every case, also for the empty text
    // that returns 0. A result of 1 does not mean the colour was understood: #12345 returns 1 with
    // colour and alpha 0.
    int32_t colour = -1, alpha = -1;
    EXPECT_EQ(ParseColorLiteral(c.text, &colour, &alpha), c.result) << c.text;
    EXPECT_EQ(colour, c.colour) << c.text;
    EXPECT_EQ(alpha, c.alpha) << c.text;
  }
  // Both outputs may be left out.
  EXPECT_EQ(ParseColorLiteral("#F80", nullptr, nullptr), 1);
}

TEST(ColorText, ValueNamesAndHex) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"clear", 0},           {"GRAY", 0x808080},   {"Silver", 0xC0C0C0}, {"LIME", 0x00FF00},
      {"FUCHSIA", 0xFF00FF},  {"MAROON", 0x800000}, {"GREEN", 0x008000},  {"OLIVE", 0x808000},
      {"TEAL", 0x008080},     {"PURPLE", 0x800080}, {"YELLOW", 0xFFFF00}, {"AQUA", 0x00FFFF},
      {"#BLUE", 0x0000FF},    {"1g2h3", 0x123},     {"", 0},              {"FFFFFFFF", -1},
  };
  // Characters that are not hexadecimal digits are skipped, so 1g2h3 reads as 0x123, and a #
  // before a name does no harm. Eight digits fill all 32 bits, which makes FFFFFFFF come out as
  // -1.
  for (const Case& c : cases) EXPECT_EQ(ParseColorValue(c.text), c.value) << c.text;
}

// The axis with the longest distance sets the number of points, and the end point is left out, so
// a line of no length has none. From (0,0,0) to (4,2,0) x leads with four points while y passes 0,
// 0.5, 1 and 1.5, rounded to 0, 1, 1 and 2.
TEST(PointRaster, LineTable) {
  struct Case {
    int32_t from[3], to[3];
    std::vector<std::array<int32_t, 3>> points;
  } cases[] = {
      {{0, 0, 0}, {4, 2, 0}, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 2, 0}}},
      {{0, 0, 0}, {0, 0, 0}, {}},
      {{5, 5, 5}, {5, 2, 5}, {{5, 5, 5}, {5, 4, 5}, {5, 3, 5}}},       // y dominant, stepping down
      {{0, 0, 0}, {2, 2, 2}, {{0, 0, 0}, {1, 1, 1}}},                   // ties: x leads
      {{0, 0, 0}, {-1, 0, 3}, {{0, 0, 0}, {0, 0, 1}, {-1, 0, 2}}},      // z dominant
  };
  for (const Case& c : cases) {
    RasterPoint out[8];
    for (auto& p : out) p = {99, 99, 99};
    int n = RasterLine3D(out, 8, c.from[0], c.from[1], c.from[2], c.to[0], c.to[1], c.to[2]);
    // Has to stop the test on a mismatch, since the loop below indexes the expected points by n.
    ASSERT_EQ(n, int(c.points.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].x, c.points[i][0]) << i;
      EXPECT_EQ(out[i].y, c.points[i][1]) << i;
      EXPECT_EQ(out[i].z, c.points[i][2]) << i;
    }
    EXPECT_EQ(out[n].x, 99);  // nothing past the points
  }
  // The capacity bounds the writes; a missing buffer gets nothing.
  std::vector<RasterPoint> small(3, RasterPoint{7, 7, 7});
  // The line would have 100 points; the result counts those written, not those it would need.
  EXPECT_EQ(RasterLine3D(small.data(), 2, 0, 0, 0, 100, 0, 0), 2);
  EXPECT_EQ(small[2].x, 7);
  EXPECT_EQ(RasterLine3D(nullptr, 10, 0, 0, 0, 5, 0, 0), 0);
}

TEST(PointRaster, BezierSamplesNeverReachTheEnd) {
  RasterPoint p[4];
  for (auto& q : p) q.z = 42;
  // Four samples lie at t = 0, 0.25, 0.5 and 0.75, so the curve's end at t = 1 is not among them.
  // The last one has x = 84.375 before it is made whole, hence the check for less than 100.
  EXPECT_EQ(SampleCubicBezier(p, 4, 0, 0, 0, 100, 100, 100, 100, 0, 4), 4);
  EXPECT_EQ(p[0].x, 0);
  EXPECT_EQ(p[0].y, 0);
  // t = 0.5: x = 0.375*100 + 0.125*100 = 50, y = 0.375*100 + 0.375*100 = 75
  EXPECT_EQ(p[2].x, 50);
  EXPECT_EQ(p[2].y, 75);
  EXPECT_LT(p[3].x, 100);
  EXPECT_EQ(p[3].z, 42);  // z untouched
  EXPECT_EQ(SampleCubicBezier(p, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  // Ten samples are asked for, but room for two limits both the writes and the result.
  EXPECT_EQ(SampleCubicBezier(p, 2, 0, 0, 0, 0, 0, 0, 0, 0, 10), 2);
}

TEST(PointRaster, CircleOutlineIsContinuousAndBounded) {
  for (int32_t diameter : {0, -3}) {
    RasterPoint p[4] = {};
    EXPECT_EQ(RasterCircle(diameter, p, 4), 0);
    EXPECT_EQ(RasterCirclePointCount(diameter), 0);
  }
  int count = RasterCirclePointCount(21);
  // One element more than the count serves as a guard; its -1 must survive the call.
  std::vector<RasterPoint> p(size_t(count) + 1, RasterPoint{-1, -1, 5});
  ASSERT_EQ(RasterCircle(21, p.data(), count), count);
  EXPECT_EQ(p[size_t(count)].x, -1);
  // Radius 10, centred at (1024 - 21) / 2 + 10 = 511; starts at the top.
  EXPECT_EQ(p[0].x, 511);
  EXPECT_EQ(p[0].y, 501);
  for (int i = 1; i < count; ++i) {
    // A step of at most one in x and in y, diagonals included, means that the outline has no gaps
    // between successive points.
    EXPECT_LE(std::abs(p[i].x - p[i - 1].x), 1) << i;
    EXPECT_LE(std::abs(p[i].y - p[i - 1].y), 1) << i;
    int dx = p[i].x - 511, dy = p[i].y - 511;
    // Rounding to whole pixels moves a point by up to 0.5 on each axis, about 0.71 in all, which
    // the tolerance of 0.75 just covers.
    EXPECT_NEAR(std::sqrt(double(dx * dx + dy * dy)), 10.0, 0.75) << i;
  }
  // A diameter above 1024 uses radius 511 and no offset.
  std::vector<RasterPoint> big(size_t(RasterCirclePointCount(5000)));
  ASSERT_GT(RasterCircle(5000, big.data(), int(big.size())), 0);
  EXPECT_EQ(big[0].x, 511);
  EXPECT_EQ(big[0].y, 0);
  // Capacity bounds the writes.
  RasterPoint few[3] = {{0, 0, 0}, {0, 0, 0}, {-9, -9, -9}};
  EXPECT_EQ(RasterCircle(21, few, 2), 2);
  EXPECT_EQ(few[2].x, -9);
}

TEST(PointRaster, BoxBlurInPlace) {
  std::vector<uint32_t> px(5 * 5, 0);
  px[0] = 0x90909090;  // one bright corner
  // The blur reads and writes the same buffer, row by row from the left, so later pixels see
  // neighbours that are already blurred. With a separate source, px[1] would be 0x90 / 6 = 0x18
  // and not 6. Each byte of a pixel is averaged by itself.
  EXPECT_EQ(BoxBlur3x3(px.data(), 5, 5), 1);
  EXPECT_EQ(px[0], 0x24242424u);  // 0x90 / 4 (corner: 4 pixels)
  // (1,0) is an edge pixel of 6 with its left neighbour already blurred: 0x24 / 6 = 6.
  EXPECT_EQ(px[1], 0x06060606u);
  // (0,1): the blurred 0x24 and 6 above it: 0x2A / 6 = 7.
  EXPECT_EQ(px[5], 0x07070707u);
  std::vector<uint32_t> tiny(4 * 8, 1);
  // A width or a height of 4 is too small; the call returns 0 and leaves the pixels as they were.
  EXPECT_EQ(BoxBlur3x3(tiny.data(), 4, 8), 0);
  EXPECT_EQ(BoxBlur3x3(tiny.data(), 8, 4), 0);
  EXPECT_EQ(tiny[0], 1u);
}

TEST(PointRaster, FixedMul16) {
  EXPECT_EQ(FixedMul16(0x10000, 0x10000), 0x10000);
  // The product 0xFFFFFFFE0000 shifted right by 16 is 0xFFFFFFFE, which is -2 as a signed 32-bit
  // number: an overflow wraps and is not clamped.
  EXPECT_EQ(FixedMul16(0x7FFFFFFF, 0x20000), -2);  // 64-bit product, low 32 bits kept
  EXPECT_EQ(FixedMul16(-1, 1), -1);                 // arithmetic shift
  EXPECT_EQ(FixedMul16(3 << 16, -(1 << 15)), -(3 << 15));
}

TEST(TextHelpers, ComparisonsAndClassification) {
  // Two empty strings do not count as equal here, so callers cannot use this as a plain
  // comparison.
  EXPECT_EQ(StringEquals("", ""), 0);
  EXPECT_EQ(StringEquals("a", "a"), 1);
  EXPECT_EQ(StringEquals("a", "A"), 0);
  // Signs are accepted anywhere, so a text that passes need not be a well-formed number.
  EXPECT_EQ(IsIntegerText("+12-3"), 1);
  EXPECT_EQ(IsIntegerText(""), 0);
  EXPECT_EQ(IsIntegerText("1.5"), 0);
  // Bytes are added as unsigned values: 255 + 1 = 256.
  EXPECT_EQ(ByteSum("\xFF\x01"), 256u);
  EXPECT_EQ(ByteSum(""), 0u);
  std::string text = "ab\x82\x61z";  // "ａ" has an ASCII letter as its trail byte
  // The trail byte 0x61 has the value of an ASCII a; changing it to 0x41 would damage the
  // double-byte character, so the conversion has to step over whole characters.
  EXPECT_EQ(ToUpperAscii(text), 1);
  EXPECT_EQ(text, "AB\x82\x61Z");
  EXPECT_EQ(ToLowerAscii(text), 1);
  EXPECT_EQ(text, "ab\x82\x61z");
  std::string empty;
  EXPECT_EQ(ToUpperAscii(empty), 0);
}

TEST(TextHelpers, FileNamePart) {
  struct Case {
    const char* path;
    size_t size;
    int result;
    const char* name;
  } cases[] = {
      {"data/bg/a.png", 16, 1, "a.png"},
      {"data\\bg\\a.png", 16, 1, "a.png"},
      {"a.png", 16, 1, "a.png"},
      {"data/", 16, 0, ""},
      {"", 16, 0, ""},
      {"x/abcde", 5, 0, ""},  // five bytes need six with the zero
      {"x/abcd", 5, 1, "abcd"},
      {"\x83\x5C.png", 16, 1, "\x83\x5C.png"},  // "ソ" ends in a backslash byte
  };
  for (const Case& c : cases) {
    std::string out;
    // The size counts the closing zero, and a name that does not fit fails with an empty result;
    // it is not cut. A backslash byte separates folders only when it is not the second half of a
    // double-byte character.
    EXPECT_EQ(FileNamePart(c.path, c.size, &out), c.result) << c.path;
    EXPECT_EQ(out, c.name) << c.path;
  }
  EXPECT_EQ(FileNamePart("a", 4, nullptr), 0);
}

TEST(TextHelpers, NumberConversionsClamp) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"123", 123},          {"  -42xyz", -42},          {"+7", 7},
      {"", 0},               {"abc", 0},                 {"2147483647", 2147483647},
      {"2147483648", 2147483647}, {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"-99999999999999999999", std::numeric_limits<int32_t>::min()},
  };
  // Leading blanks and one sign are taken, reading stops at the first character that is not a
  // digit, and values out of range stop at the nearest limit.
  for (const Case& c : cases) EXPECT_EQ(TextToInt32(c.text), c.value) << c.text;
  EXPECT_EQ(DoubleToInt32(-1.9), -1);
  // A plain cast of a value out of range, or of NaN, is undefined in C++, so the limits and the 0
  // for NaN must come from the function itself.
  EXPECT_EQ(DoubleToInt32(1e300), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(DoubleToInt32(-1e300), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(DoubleToInt32(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(HeapBlocks, SizesAndWholeBlockHelpers) {
  // The size is rounded up to a multiple of 64 and 1088 is added: 1 becomes 64 + 1088 = 1152, and
  // 65 becomes 128 + 1088 = 1216.
  EXPECT_EQ(HeapBlockSize64(1), 1152u);
  EXPECT_EQ(HeapBlockSize64(0), 1088u);
  EXPECT_EQ(HeapBlockSize64(64), 1152u);
  EXPECT_EQ(HeapBlockSize64(65), 1216u);
  auto* block = static_cast<uint8_t*>(HeapAlloc64(1));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
  for (size_t i = 0; i < 1152; ++i) ASSERT_EQ(block[i], 0) << i;  // the whole block is ours
  std::memset(block, 0xAB, 1152);
  // 65 bytes round up to 128, so byte 127 is cleared while byte 128 keeps the 0xAB.
  EXPECT_EQ(ZeroBlocks64(block, 65), 1);  // two whole blocks
  EXPECT_EQ(block[127], 0);
  EXPECT_EQ(block[128], 0xAB);
  auto* copy = static_cast<uint8_t*>(HeapAlloc64(200));
  EXPECT_EQ(CopyBlocks64(copy, block, 1), 1);
  EXPECT_EQ(copy[63], 0);
  EXPECT_EQ(copy[64], 0);
  EXPECT_EQ(ZeroBlocks64(nullptr, 10), 0);
  HeapFree64(copy);
  HeapFree64(block);
  HeapFree64(nullptr);
  // The blocks of pictures, small and of megabytes: zero over their whole
  // size also when the memory was written and freed before.
  for (size_t n : {size_t(100), size_t(1024) * 578 * 4, size_t(5) << 20}) {
    SCOPED_TRACE(n);
    // The second round may get back the memory that the first one filled with 0xCD and freed,
    // which is the case that needs explicit clearing.
    for (int round = 0; round < 2; ++round) {
      auto* picture = static_cast<uint8_t*>(HeapAlloc64Large(n));
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(picture) % 64, 0u);
      const size_t size = HeapBlockSize64(n);
      EXPECT_EQ(std::count(picture, picture + size, 0), static_cast<std::ptrdiff_t>(size));
      std::memset(picture, 0xCD, size);
      HeapFree64(picture);
    }
  }
  EXPECT_EQ(HeapAlloc64Large(size_t(1) << 41), nullptr);
}

// Surfaces count on starting black: memory the allocator hands out again after
// a block was written and freed must read zero as well.
TEST(ZeroedArray, StartsZeroOnFreshAndReusedMemory) {
  for (size_t count : {size_t(1), size_t(1000), size_t(1024) * 770, size_t(1024) * 576}) {
    SCOPED_TRACE(count);
    for (int round = 0; round < 3; ++round) {
      ZeroedArray<uint32_t> a(count);
      ASSERT_EQ(a.size(), count);
      EXPECT_EQ(std::count(a.begin(), a.end(), 0u), static_cast<std::ptrdiff_t>(count));
      std::fill(a.begin(), a.end(), 0xFFFFFFFFu);
    }
  }
  ZeroedArray<uint16_t> a(3);
  a[2] = 7;
  // Moving hands over the memory and leaves the source empty with a null pointer.
  ZeroedArray<uint16_t> b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.data(), nullptr);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[2], 7);
  b = ZeroedArray<uint16_t>();
  EXPECT_TRUE(b.empty());
  // A large array given over another large one of another size frees the
  // one it replaces by that one's size.
  ZeroedArray<uint32_t> big(size_t(1024) * 576);
  big[size_t(1024) * 576 - 1] = 9;
  big = ZeroedArray<uint32_t>(size_t(1024) * 770);
  ASSERT_EQ(big.size(), size_t(1024) * 770);
  EXPECT_EQ(big[size_t(1024) * 770 - 1], 0u);
}

TEST(TextHelpers, ResourceMessageUsesTitleCaption) {
  MessageBoxQuery seen;
  // The handler answers in place of a real box and writes to the local seen, so it is removed
  // before seen goes out of scope.
  SetMessageBoxHandlerForTesting([&](const MessageBoxQuery& q) {
    seen = q;
    return kIdOk;
  });
  EXPECT_EQ(ShowResourceMessage(nullptr, StrDirect3DFailed, kMbIconError), kIdOk);
  SetMessageBoxHandlerForTesting(nullptr);
  EXPECT_EQ(seen.caption, "ORVANTH");
  EXPECT_EQ(seen.text, LoadResourceString(StrDirect3DFailed));
  EXPECT_EQ(seen.style, kMbIconError);
}

}  // namespace
}  // namespace orv
