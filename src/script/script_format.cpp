/*
 * Expands printf-style conversions in a format text without handing that text to the C library.
 * FormatScriptText walks the format by character, has ParseConversion decode each '%' sequence
 * into a Conversion, and passes it with the next value to FormatOne, which converts the value and
 * lets Pad append it. InspectFormat makes the same walk but only counts. Both leave it to
 * ParseConversion to decide what takes a value, so a change there affects both alike.
 */
#include "script/script_format.h"

#include <cstring>

#include "core/text_helpers.h"
#include "platform/cp932.h"

namespace orv {
namespace {

// A precision of -1 means none was written, which differs from 0; end is meaningful only when
// valid is set.
struct Conversion {
  bool valid = false;
  size_t end = 0;  // position after the conversion character
  bool left = false, plus = false, space = false, zero = false, alternate = false;
  int width = 0;
  int precision = -1;
  char conversion = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Clamping after each digit keeps a long number from overflowing: 99999 reaches 999, then 1023,
// and stays there. Without digits the result is 0, so "%.d" has precision 0.
int ReadField(std::string_view f, size_t& p) {
  int value = 0;
  while (p < f.size() && IsDigit(f[p])) {
    value = value * 10 + (f[p] - '0');
    if (value > kFormatFieldMax) value = kFormatFieldMax;
    ++p;
  }
  return value;
}

// Reads the conversion that starts with the '%' at pos. An invalid one (an
// unknown conversion, '*', the end of the text) has valid == false.
Conversion ParseConversion(std::string_view f, size_t pos) {
  Conversion s;
  size_t p = pos + 1;
  for (; p < f.size(); ++p) {
    char c = f[p];
    if (c == '-') s.left = true;
    else if (c == '+') s.plus = true;
    else if (c == ' ') s.space = true;
    else if (c == '0') s.zero = true;
    else if (c == '#') s.alternate = true;
    else break;
  }
  s.width = ReadField(f, p);
  if (p < f.size() && f[p] == '.') {
    ++p;
    s.precision = ReadField(f, p);
  }
  // Length modifiers change nothing, since a value is a 32-bit integer or a text. Only a doubled
  // letter is taken: "%lld" is valid, "%hld" is not.
  if (p < f.size() && (f[p] == 'h' || f[p] == 'l')) {
    char m = f[p++];
    if (p < f.size() && f[p] == m) ++p;
  }
  // strchr also finds the terminator of its list, so a zero byte in the format needs the separate
  // test.
  if (p >= f.size() || !std::strchr("diuxXocs", f[p]) || f[p] == '\0') return s;
  s.conversion = f[p];
  s.end = p + 1;
  s.valid = true;
  return s;
}

bool IsIntegerConversion(char c) { return c != 's' && c != 'c'; }

int32_t AsInteger(const FormatValue& v) { return v.isText ? TextToInt32(v.text) : v.number; }

std::string Digits(uint32_t magnitude, int base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[magnitude % base]);
    magnitude /= base;
  } while (magnitude);
  return out;
}

void Pad(std::string& out, const Conversion& s, std::string_view prefix, std::string_view body, bool zeroAllowed) {
  size_t length = prefix.size() + body.size();
  size_t fill = static_cast<size_t>(s.width) > length ? s.width - length : 0;
  if (s.left) {
    out.append(prefix).append(body).append(fill, ' ');
  } else if (s.zero && zeroAllowed) {
    // Zeros go between sign and digits: "%05d" with -42 gives "-0042".
    out.append(prefix).append(fill, '0').append(body);
  } else {
    out.append(fill, ' ').append(prefix).append(body);
  }
}

void FormatInteger(std::string& out, const Conversion& s, int32_t value) {
  std::string prefix, body;
  bool isSigned = s.conversion == 'd' || s.conversion == 'i';
  uint32_t magnitude;
  if (isSigned) {
    // Negating as unsigned is defined even for -2147483648, whose magnitude does not fit an
    // int32_t.
    magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (value < 0) prefix = "-";
    else if (s.plus) prefix = "+";
    else if (s.space) prefix = " ";
  } else {
    magnitude = static_cast<uint32_t>(value);
  }
  int base = s.conversion == 'o' ? 8 : (s.conversion == 'x' || s.conversion == 'X') ? 16 : 10;
  // A precision of 0 prints nothing for the value 0.
  if (!(s.precision == 0 && magnitude == 0)) body = Digits(magnitude, base, s.conversion == 'X');
  if (s.precision > 0 && body.size() < static_cast<size_t>(s.precision))
    body.insert(0, s.precision - body.size(), '0');
  if (s.alternate) {
    if (base == 16 && magnitude != 0) prefix = s.conversion == 'X' ? "0X" : "0x";
    // "%#.0o" with 0 arrives here with an empty body and still prints "0".
    if (base == 8 && (body.empty() || body[0] != '0')) body.insert(0, "0");
  }
  // A given precision turns zero fill off: "%05.3d" with 7 gives two spaces and "007".
  Pad(out, s, prefix, body, s.precision < 0);
}

void FormatOne(std::string& out, const Conversion& s, const FormatValue& value) {
  if (IsIntegerConversion(s.conversion)) {
    FormatInteger(out, s, AsInteger(value));
  } else if (s.conversion == 'c') {
    // A zero byte would end the text: the character is then left out.
    char c = static_cast<char>(AsInteger(value) & 0xFF);
    Pad(out, s, "", c ? std::string_view(&c, 1) : std::string_view(), false);
  } else {
    std::string text = value.isText ? value.text : std::to_string(value.number);
    std::string_view body = text;
    if (s.precision >= 0) body = CutOnCharBoundary(body, static_cast<size_t>(s.precision));
    Pad(out, s, "", body, false);
  }
}

}  // namespace

std::string FormatScriptText(std::string_view format, const std::vector<FormatValue>& values) {
  std::string out;
  size_t next = 0;
  size_t p = 0;
  while (p < format.size()) {
    // Tested before the "%%" case, so "%d%%" with one value keeps both percent signs after the
    // number.
    if (next >= values.size()) {
      out.append(format.substr(p));
      break;
    }
    size_t c = CharLength(format, p);
    if (c != 1 || format[p] != '%') {
      out.append(format.substr(p, c));
      p += c;
      continue;
    }
    if (p + 1 < format.size() && format[p + 1] == '%') {
      out.push_back('%');
      p += 2;
      continue;
    }
    Conversion s = ParseConversion(format, p);
    if (!s.valid) {
      // Only the '%' is consumed; what follows is scanned again, so in "%5%d" the "%d" is still
      // filled.
      out.push_back('%');
      ++p;
      continue;
    }
    FormatOne(out, s, values[next++]);
    p = s.end;
    if (out.size() > kFormatResultMax * 2) break;  // the rest is cut anyway
  }
  return std::string(CutOnCharBoundary(out, kFormatResultMax));
}

// A format with no conversions leaves integersOnly true, so that flag alone does not show that a
// value is taken.
FormatShape InspectFormat(std::string_view format) {
  FormatShape shape;
  size_t p = 0;
  while (p < format.size()) {
    size_t c = CharLength(format, p);
    if (c != 1 || format[p] != '%') {
      p += c;
      continue;
    }
    if (p + 1 < format.size() && format[p + 1] == '%') {
      p += 2;
      continue;
    }
    Conversion s = ParseConversion(format, p);
    if (!s.valid) {
      ++p;
      continue;
    }
    ++shape.conversions;
    if (!IsIntegerConversion(s.conversion)) shape.integersOnly = false;
    p = s.end;
  }
  return shape;
}

}  // namespace orv
