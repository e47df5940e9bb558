#include "platform/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace orv {
namespace {

// "表示" (0x95 0x5C 0x8E 0xA6): the trail byte of the first character is '\'.
const std::string kHyouji = "\x95\x5C\x8E\xA6";
// "ソ" (0x83 0x5C) likewise ends in a backslash byte; "ａ" (0x82 0x81) has an ASCII-range trail.
const std::string kSo = "\x83\x5C";

TEST(Cp932, StepsWholeCharacters) {
  std::string text = "A" + kHyouji + "\xB1" + "b";  // half-width kana 0xB1 is one byte
  EXPECT_EQ(CountChars(text), 5u);
  EXPECT_EQ(CharCodeAt(text, 1), 0x955Cu);
  EXPECT_EQ(CharCodeAt(text, 5), 0xB1u);
  // A lead byte at the very end is a single byte, never a read past the end.
  EXPECT_EQ(CharLength("\x95", 0), 1u);
  EXPECT_EQ(CharLength("", 0), 0u);
}

TEST(Cp932, ScannersIgnoreTrailBytes) {
  std::string path = "Data\\" + kSo + "\\x.png";
  EXPECT_EQ(BackslashesToSlashes(path), "Data/" + kSo + "/x.png");
  EXPECT_EQ(FindChar(kHyouji + "\\", '\\'), 4u);
  EXPECT_EQ(FindLastChar(kSo, '\\'), std::string_view::npos);
  // Trail bytes in the ASCII letter range are not case-folded.
  std::string wideA = "\x82\x61";  // a trail byte 'a'
  EXPECT_EQ(AsciiUpper("x" + wideA), "X" + wideA);
  EXPECT_EQ(AsciiLower("DATA\\" + kSo), "data\\" + kSo);
  EXPECT_TRUE(EqualsNoCase("Data\\BG01.PNG", "data\\bg01.png"));
  EXPECT_FALSE(EqualsNoCase("\x82\x41", "\x82\x61"));
  EXPECT_TRUE(StartsWithNoCase("FILE:abc", "file:"));
  EXPECT_FALSE(StartsWithNoCase(kHyouji, "\x95"));
}

TEST(Cp932, BlanksIncludeTheWideSpace) {
  std::string text = " \t\x81\x40x\x81\x40";
  EXPECT_EQ(SkipBlanks(text, 0), 4u);
  EXPECT_EQ(TrimBlanks(text), "x");
  // 0x81 0x40 is a blank, but 0x40 as the trail of another lead is not.
  EXPECT_EQ(BlankLength("\x82\x40", 0), 0u);
}

TEST(Cp932, CutsOnCharacterBoundary) {
  std::string text = "ab" + kHyouji;
  EXPECT_EQ(CutOnCharBoundary(text, 3), "ab");
  EXPECT_EQ(CutOnCharBoundary(text, 4), "ab\x95\x5C");
  EXPECT_EQ(CutOnCharBoundary(text, 100), text);
}

TEST(Cp932, ConvertsThroughIconvCp932) {
  // Readable forms, converted independently, must agree with the escaped literals.
  struct Case {
    const char* utf8;
    std::string cp932;
  } cases[] = {
      {"表示", kHyouji},
      {"ソ", kSo},
      {"\\~", "\\~"},  // CP932 keeps backslash and tilde, unlike SHIFT_JIS
      {"ｱ", "\xB1"},
      {"システム", "\x83\x56\x83\x58\x83\x65\x83\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8);
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
  }
  EXPECT_EQ(Cp932CodeToUnicode(0x8140), 0x3000u);
  // Unmapped bytes do not vanish silently.
  EXPECT_EQ(Cp932ToUtf8("\x85\x40"), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToCp932("\xF0\x9F\x98\x80"), "?");
}

// The table is built from whole rows of trail bytes at once; every code must
// map as iconv maps that one character on its own (0: no code point).
TEST(Cp932, EveryCodeMapsAsIconvMapsItAlone) {
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  auto alone = [&](uint32_t code) -> uint32_t {
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    char* inPtr = code > 0xFF ? in : in + 1;
    size_t inLeft = code > 0xFF ? 2 : 1;
    uint32_t out[2] = {0, 0};
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || sizeof out - outLeft != 4)
      return 0;
    return out[0];
  };
  int mapped = 0, differing = 0;
  for (uint32_t code = 1; code < 0x10000; ++code) {
    const uint8_t lead = static_cast<uint8_t>(code >> 8), low = static_cast<uint8_t>(code);
    uint32_t expected = 0;
    if (lead == 0 && !IsLeadByte(low)) expected = alone(code);
    if (lead != 0 && IsLeadByte(lead) && low >= 0x40 && low <= 0xFC && low != 0x7F) expected = alone(code);
    if (expected) ++mapped;
    if (Cp932CodeToUnicode(code) != expected && ++differing <= 5)
      ADD_FAILURE() << std::hex << "code 0x" << code << " gives 0x" << Cp932CodeToUnicode(code) << ", iconv 0x"
                    << expected;
  }
  iconv_close(cd);
  EXPECT_EQ(differing, 0);
  EXPECT_GT(mapped, 7000);  // the JIS rows, the NEC and IBM extensions
}

}  // namespace
}  // namespace orv
