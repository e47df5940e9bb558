#include "script/script_format.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <string>
#include <vector>

namespace orv {
namespace {

using V = FormatValue;

struct FormatCase {
  std::string format;
  std::vector<FormatValue> values;
  std::string expected;
};

// "\x82\xA0\x82\xA2\x82\xA4" is "あいう".
TEST(ScriptFormat, FillsOnlyTheConversionsItKnows) {
  const FormatCase cases[] = {
      {"%d %d", {V::Number(1)}, "1 %d"},           // values used up: the rest stays
      {"%d%%", {V::Number(50)}, "50%%"},
      {"%%%d", {V::Number(7)}, "%7"},              // "%%" before a filled conversion
      {"%d", {V::Number(1), V::Number(2)}, "1"},   // extra values ignored
      {"%d", {}, "%d"},
      {"%05d|%-3s|%x", {V::Number(42), V::Text("ab"), V::Number(255)}, "00042|ab |ff"},
      {"%.3s", {V::Text("\x82\xA0\x82\xA2\x82\xA4")}, "\x82\xA0"},  // never half a character
      {"%.4s", {V::Text("\x82\xA0\x82\xA2\x82\xA4")}, "\x82\xA0\x82\xA2"},
      {"%n%p%f|%s", {V::Text("x")}, "%n%p%f|x"},  // literal, no value taken
      {"%*d|%d", {V::Number(3)}, "%*d|3"},
      {"50%", {V::Number(1)}, "50%"},
      {"%s", {V::Number(-12)}, "-12"},           // a number as decimal text
      {"%d|%i", {V::Text("12abc"), V::Text("x")}, "12|0"},  // a text's leading integer
      {"%+d % d %u", {V::Number(5), V::Number(5), V::Number(-1)}, "+5  5 4294967295"},
      {"%#x %#o %X %c", {V::Number(255), V::Number(8), V::Number(171), V::Number(65)}, "0xff 010 AB A"},
      {"%ld %hd %lld", {V::Number(1), V::Number(2), V::Number(3)}, "1 2 3"},
      {"%.3d|%5.1s|", {V::Number(7), V::Text("abc")}, "007|    a|"},
      {"%d", {V::Number(INT32_MIN)}, "-2147483648"},
      // Zeros go between the sign (or "0x") and the digits.
      {"%05d|%+05d|% 05d|%#06x", {V::Number(-7), V::Number(7), V::Number(7), V::Number(255)}, "-0007|+0007| 0007|0x00ff"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatScriptText(c.format, c.values), c.expected) << c.format;
}

TEST(ScriptFormat, WidthIsCappedAndTheResultCutOnACharacter) {
  EXPECT_EQ(FormatScriptText("%5000d", {V::Number(1)}).size(), kFormatResultMax);
  // 1022 single bytes then a double-byte character: the character does not fit.
  std::string text(1022, 'a');
  text += "\x82\xA0";
  std::string out = FormatScriptText("%s", {V::Text(text)});
  EXPECT_EQ(out, std::string(1022, 'a'));
  EXPECT_EQ(FormatScriptText("%99999999999d", {V::Number(1)}).size(), kFormatResultMax);
}

TEST(ScriptFormat, InspectCountsTheFilledConversions) {
  EXPECT_EQ(InspectFormat("frame%02d.png").conversions, 1);
  EXPECT_TRUE(InspectFormat("frame%02d.png").integersOnly);
  EXPECT_EQ(InspectFormat("a%%b%n%d%s").conversions, 2);
  EXPECT_FALSE(InspectFormat("a%%b%n%d%s").integersOnly);
  EXPECT_EQ(InspectFormat("plain").conversions, 0);
}

}  // namespace
}  // namespace orv
