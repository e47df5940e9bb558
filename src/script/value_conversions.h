// Number and text conversions of script values.
//
// TextToInt32, IsIntegerText and ByteSum are temporary private stand-ins for
// the shared string helpers of core/utilities.h; switch to those once they exist.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace orv {

// The integer part of a double as a 32-bit integer, toward zero. NaN and values
// outside the int32 range give INT_MIN, which is what the processor's
// truncating conversion yields; the result is thus defined for every input.
inline int32_t DoubleToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The text read as a decimal integer: leading blanks, an optional sign, then
// digits up to the first other byte; clamped to the int32 range. 0 without digits.
inline int32_t TextToInt32(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// A non-empty text made only of the digits 0-9 and the signs '+' and '-'.
inline bool IsIntegerText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-')) return false;
  return true;
}

// The sum of the bytes of a text: the hash of variable names and keys.
inline uint32_t ByteSum(std::string_view text) {
  uint32_t sum = 0;
  for (char c : text) sum += static_cast<uint8_t>(c);
  return sum;
}

// A number written as a decimal integer with the fraction cut off.
inline std::string IntegerText(double v) { return std::to_string(DoubleToInt32(v)); }

}  // namespace orv
