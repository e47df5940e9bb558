/*
 * Turns colour text into a 0xRRGGBB value and a separate alpha. ParseColorLiteral chooses the form
 * by its prefix and passes each component, or the whole text, to ParseColorValue, the one place
 * where names and digits are read. Components are joined by multiplying by 256 and adding, in
 * unsigned arithmetic, so that an overflow wraps instead of being undefined. Nothing is kept
 * between calls.
 */
#include "core/color_text.h"

#include <string>

#include "platform/cp932.h"

namespace orv {
namespace {

struct NamedColour {
  const char* name;
  int32_t value;
};

// Tried in this order; the first name the text begins with wins.
constexpr NamedColour kColourNames[] = {
    {"CLEAR", 0x000000},  {"BLACK", 0x000000}, {"GRAY", 0x808080},  {"SILVER", 0xC0C0C0},
    {"WHITE", 0xFFFFFF},  {"RED", 0xFF0000},   {"LIME", 0x00FF00},  {"BLUE", 0x0000FF},
    {"YELLOW", 0xFFFF00}, {"AQUA", 0x00FFFF},  {"FUCHSIA", 0xFF00FF}, {"MAROON", 0x800000},
    {"GREEN", 0x008000},  {"NAVY", 0x000080},  {"OLIVE", 0x808000}, {"TEAL", 0x008080},
    {"PURPLE", 0x800080},
};

// Knows only uppercase letters, so the caller uppercases first; -1 marks a character that is no
// digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "x" doubled ("F" reads as "FF").
int32_t Doubled(char c) { return ParseColorValue(std::string(2, c)); }

// Skips blanks (space, tab, CR, LF, the wide space) and the given single bytes.
size_t SkipSeparators(std::string_view text, size_t pos, std::string_view also) {
  while (pos < text.size()) {
    if (size_t len = BlankLength(text, pos)) {
      pos += len;
    } else if (also.find(text[pos]) != std::string_view::npos) {
      ++pos;
    } else {
      break;
    }
  }
  return pos;
}

// The components of RGB( / RGBA(: each the next two characters, read as
// hexadecimal, separated by blanks, commas and ')'.
int32_t ReadComponents(std::string_view text, size_t pos, int count, int32_t* alpha) {
  int32_t colour = 0;
  pos = SkipSeparators(text, pos, "");
  for (int i = 0; i < count; ++i) {
    // substr throws when its start lies beyond the end, hence the clamp. A missing component
    // becomes an empty part and counts as 0. For "RGB(FF,80,00)" the parts are FF, 80 and 00,
    // which join to 0xFF8000.
    std::string_view part = text.substr(std::min(pos, text.size()), 2);
    pos += part.size();
    int32_t value = ParseColorValue(part);
    if (i < 3) {
      colour = int32_t(uint32_t(colour) * 256u + uint32_t(value));
    } else if (alpha) {
      *alpha = value;
    }
    if (i < 3) pos = SkipSeparators(text, pos, "),");
  }
  return colour;
}

}  // namespace

int32_t ParseColorValue(std::string_view text) {
  if (text.empty()) return 0;
  std::string upper = AsciiUpper(text);
  std::string_view t = upper;
  if (t[0] == '"' || t[0] == '#') {
    t.remove_prefix(1);
  } else if (t.substr(0, 2) == "0X") {
    t.remove_prefix(2);
  }
  // Names come before digits and match as prefixes, so "REDDISH" gives RED. The shortest name has
  // three letters, so a two-character component never matches one.
  for (const NamedColour& c : kColourNames)
    if (t.substr(0, std::char_traits<char>::length(c.name)) == c.name) return c.value;
  uint32_t value = 0;
  for (char ch : t) {
    int d = HexDigit(ch);
    // Other characters are skipped without ending the number: "12-34" gives 0x1234. With more than
    // eight digits only the last eight count.
    if (d >= 0) value = value * 16u + uint32_t(d);
  }
  return int32_t(value);
}

int ParseColorLiteral(std::string_view text, int32_t* colour, int32_t* alpha) {
  int32_t c = 0, a = 0;
  if (colour) *colour = 0;
  if (alpha) *alpha = 0;
  if (text.empty()) return 0;
  auto push = [&](int32_t value) { c = int32_t(uint32_t(c) * 256u + uint32_t(value)); };
  if (text[0] == '#') {
    switch (text.size()) {
      case 4:  // #RGB
      case 5:  // #RGBA
        // "#F80" pushes FF, 88 and 00 and gives 0xFF8800; without a fourth digit alpha is 255.
        for (int i = 1; i <= 3; ++i) push(Doubled(text[i]));
        a = text.size() == 5 ? Doubled(text[4]) : 255;
        break;
      case 7:  // #RRGGBB
      case 9:  // #RRGGBBAA
        for (int i = 1; i <= 5; i += 2) push(ParseColorValue(text.substr(i, 2)));
        a = text.size() == 9 ? ParseColorValue(text.substr(7, 2)) : 255;
        break;
      default:
        break;  // colour 0, alpha 0
    }
  } else if (text.substr(0, 5) == "RGBA(") {
    c = ReadComponents(text, 5, 4, &a);
  } else if (text.substr(0, 4) == "RGB(") {
    c = ReadComponents(text, 4, 3, nullptr);
    a = 255;
  } else {
    c = ParseColorValue(text);
    a = 255;
  }
  if (colour) *colour = c;
  if (alpha) *alpha = a;
  return 1;
}

}  // namespace orv
