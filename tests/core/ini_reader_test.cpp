/*
 * Checks reading one value out of INI text by section and key. A table of texts and expected
 * values is run with both kinds of line end, then joined into one long text to compare a prepared
 * IniText with a walk from the start. The remaining tests cover what the table cannot: output
 * sizes, integer conversion, the work buffer limit, and texts cut off at every possible byte.
 */
#include "core/ini_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace orv {
namespace {

// Works byte by byte, which is fine for CP932 text because a trail byte is never 0x0A, so no
// double-byte character is split by a replacement.
std::string WithLineEnds(std::string text, const std::string& eol) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += eol;
    else
      out += c;
  }
  return out;
}

// One lookup and its result. Section, key and expected are raw bytes, so CP932 names are spelled
// as hex escapes.
struct IniCase {
  const char* what;
  const char* text;  // '\n' stands for the line end under test
  const char* section;
  const char* key;
  const char* expected;  // nullptr: not found
};

// Every case reads the same with CR LF and with LF line ends.
const IniCase kCases[] = {
    {"plain value", "[W]\ntitle=Game\n", "W", "title", "Game"},
    {"two spaces end the value", "[W]\ntitle=Hello  World\n", "W", "title", "Hello"},
    {"one space stays, space and ';' start a comment", "[W]\ntitle=Hello World ;note\n", "W", "title",
     "Hello World"},
    {"blanks after '=' are skipped", "[W]\ntitle = \t Game\n", "W", "title", "Game"},
    {"an empty value takes the next line", "[W]\ntitle=\nNext line\n", "W", "title", "Next line"},
    {"trailing space is dropped at the end of the text", "[W]\ntitle=Game ", "W", "title", "Game"},
    {"a header inside an earlier value is the section", "[A]\nx=[B] k=inside\n[B]\nk=real\n", "B", "k", "inside"},
    {"the key may sit inside a longer word", "[P]\nbland=surname\nname=N\n", "P", "name", nullptr},
    {"the search stops at the next section", "[A]\nx=1\n[B]\nk=2\n", "A", "k", nullptr},
    {"a later key of the same section", "[A]\nx=1\nk=2\n[B]\nk=3\n", "A", "k", "2"},
    {"missing '=' on the key's line", "[A]\nk 1\nk=2\n", "A", "k", nullptr},
    {"missing section", "[A]\nk=1\n", "C", "k", nullptr},
    {"missing key", "[A]\nk=1\n", "A", "z", nullptr},
    {"only blanks after '='", "[A]\nk=   \n", "A", "k", nullptr},
    {"header starting on a trail byte is skipped", "\x81[A]\nk=bad\n[A]\nk=good\n", "A", "k", "good"},
    {"key on a trail byte is skipped", "[A]\n\x81k=bad\nk=good\n", "A", "k", "good"},
    {"key after a whole double-byte character", "[A]\n\x81\x81k=yes\nk=no\n", "A", "k", "yes"},
    {"key after three lead-range bytes is a trail", "[A]\n\xE0\x81\x81k=bad\nk=good\n", "A", "k", "good"},
    {"one wide space stays", "[A]\nk=ab\x81\x40" "cd\n", "A", "k", "ab\x81\x40" "cd"},
    {"two wide spaces end the value", "[A]\nk=ab\x81\x40\x81\x40" "cd\n", "A", "k", "ab"},
    {"CP932 section name", "[\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45]\ntitle=\x83\x51\x81\x5B\x83\x80\n",
     "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45", "title", "\x83\x51\x81\x5B\x83\x80"},
};

TEST(IniReader, CasesReadTheSameWithCrLfAndLf) {
  for (const char* eol : {"\r\n", "\n"}) {
    for (const IniCase& c : kCases) {
      std::string text = WithLineEnds(c.text, eol);
      char out[64];
      // Filling with 'x' gives the miss branch its meaning: a zero in out[0] can then only have
      // been written by the reader.
      std::memset(out, 'x', sizeof out);
      int found = ReadIniValue(text, c.section, c.key, out, sizeof out, kIniString);
      SCOPED_TRACE(std::string(c.what) + (eol[0] == '\r' ? " (CR LF)" : " (LF)"));
      if (c.expected) {
        EXPECT_EQ(found, 1);
        EXPECT_STREQ(out, c.expected);
      } else {
        EXPECT_EQ(found, 0);
        EXPECT_EQ(out[0], '\0') << "the output is cleared";
      }
    }
  }
}

// A text prepared once answers every lookup as a fresh walk does, also when
// its sections were already found for other keys.
TEST(IniReader, PreparedTextAnswersLikeAFreshWalk) {
  // The expected fields cannot be used on the joined text. The cases for title in [W] want "Game"
  // and "Hello", but one text gives one answer, so the two readers are only compared with each
  // other.
  std::string all;
  for (const IniCase& c : kCases) all += WithLineEnds(c.text, "\r\n");
  const IniText prepared(all);
  for (int round = 0; round < 2; ++round)
    for (const IniCase& c : kCases) {
      // Neither buffer is preset, so after a miss the string comparison relies on both readers
      // having written a terminating zero.
      char fresh[64], cached[64];
      const int a = ReadIniValue(std::string_view(all), c.section, c.key, fresh, sizeof fresh, kIniString);
      const int b = prepared.ReadValue(c.section, c.key, cached, sizeof cached, kIniString);
      EXPECT_EQ(a, b) << c.what;
      EXPECT_STREQ(fresh, cached) << c.what;
    }
}

TEST(IniReader, LfLineEndsNoLongerRunIntoTheNextLineOrSection) {
  // The two places where a lone LF used to read differently from CR LF.
  std::string value;
  ASSERT_TRUE(ReadIniString("[A]\nk=v\nnext=w\n", "A", "k", 64, value));
  EXPECT_EQ(value, "v");
  EXPECT_FALSE(ReadIniString("[A]\nx=1\n[B]\nk=2\n", "A", "k", 64, value));
}

TEST(IniReader, SizesAndTypes) {
  const std::string text = "[F]\r\nsize=24\r\nbad=abc\r\nbig=99999999999\r\nname=abcdef\r\nlong=" +
                           std::string(511, 'L') + "\r\nlonger=" + std::string(512, 'L') + "\r\n";
  int32_t v = -1;
  EXPECT_EQ(ReadIniValue(text, "F", "size", &v, 4, kIniInteger), 1);
  EXPECT_EQ(v, 24);
  // A value without digits still counts as found; only the number becomes 0.
  EXPECT_EQ(ReadIniValue(text, "F", "bad", &v, 4, kIniInteger), 1);
  EXPECT_EQ(v, 0) << "read as atoi does";
  // 99999999999 is above the 32-bit maximum of 2147483647.
  EXPECT_EQ(ReadIniValue(text, "F", "big", &v, 4, kIniInteger), 1);
  EXPECT_EQ(v, INT32_MAX) << "clamped";
  int64_t wide = 0;
  // The same key was read with size 4 above, so the refusal comes from the size of 8 alone.
  EXPECT_EQ(ReadIniValue(text, "F", "size", &wide, 8, kIniInteger), 0) << "integers need size 4";
  EXPECT_EQ(ReadIniValue(text, "F", "size", &v, 4, 3), 0);

  // "abcdef" needs six bytes and its zero, so 7 is the smallest size that works and 6 must fail.
  char small[7];
  EXPECT_EQ(ReadIniValue(text, "F", "name", small, 6, kIniString), 0) << "does not fit with its zero";
  EXPECT_EQ(ReadIniValue(text, "F", "name", small, 7, kIniString), 1);
  EXPECT_STREQ(small, "abcdef");
  std::string value;
  // 511 bytes and a zero fill the 512-byte work buffer exactly. The limit of 1024 passed here is
  // larger and does not decide the result; one more byte fails below.
  EXPECT_TRUE(ReadIniString(text, "F", "long", 1024, value));
  EXPECT_EQ(value.size(), 511u);
  EXPECT_FALSE(ReadIniString(text, "F", "longer", 1024, value)) << "beyond the 512-byte work buffer";
  EXPECT_EQ(ReadIniValue("", "F", "size", &v, 4, kIniInteger), 0);
  // The length of 12 is given because a view built from the bare literal would stop at the leading
  // zero, leaving an empty text that proves nothing about the bytes after it.
  EXPECT_EQ(ReadIniValue(std::string_view("\0[F]\r\nsize=1", 12), "F", "size", &v, 4, kIniInteger), 0)
      << "the text ends at its first zero";
}

// Results are ignored on purpose: a failure shows as a crash or as a report from a memory checker.
TEST(IniReader, DamagedTextNeverReadsOutside) {
  // Every prefix of a file, so that each scanner meets the end of the text.
  const std::string text = "[A]\r\nk = v w\x81\x40;c\r\n[B]\r\nz=\x81";
  for (size_t n = 0; n <= text.size(); ++n) {
    // A copy of its own, so that reading past the cut does not quietly land in the rest of the
    // full text.
    std::string cut = text.substr(0, n);
    char out[16];
    ReadIniValue(cut, "A", "k", out, sizeof out, kIniString);
    // This value ends the text with a lone lead byte, so the reader meets a character whose second
    // byte is absent.
    ReadIniValue(cut, "B", "z", out, sizeof out, kIniString);
  }
}

}  // namespace
}  // namespace orv
