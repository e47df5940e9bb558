/*
 * Compares, scans and converts engine text byte by byte and narrows numbers to int32 without
 * overflow. The functions keep no state of their own, but RandomSeeded reseeds the shared
 * generator. Those that edit or fill a string leave it untouched when they return 0.
 */
#include "core/text_helpers.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "platform/cp932.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "platform/string_table.h"

namespace orv {

int StringEquals(std::string_view a, std::string_view b) { return !a.empty() && a == b ? 1 : 0; }

// Signs are accepted at any place, so "-" and "1-2" pass as well; TextToInt32 reads them as 0 and
// 1.
int IsIntegerText(std::string_view text) {
  if (text.empty()) return 0;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-')) return 0;
  return 1;
}

int ToUpperAscii(std::string& text) {
  if (text.empty()) return 0;
  text = AsciiUpper(text);
  return 1;
}

int ToLowerAscii(std::string& text) {
  if (text.empty()) return 0;
  AsciiLowerInPlace(text);
  return 1;
}

uint32_t ByteSum(std::string_view text) {
  uint32_t sum = 0;
  // The cast keeps bytes from 0x80 up positive where char is signed. Order does not count: "ab"
  // and "ba" both give 195.
  for (char c : text) sum += uint8_t(c);
  return sum;
}

int FileNamePart(std::string_view path, size_t size, std::string* output) {
  if (path.empty() || !output) return 0;
  size_t slash = FindLastChar(path, '/');
  size_t backslash = FindLastChar(path, '\\');
  size_t cut = std::string_view::npos;
  if (slash != std::string_view::npos) cut = slash;
  if (backslash != std::string_view::npos && (cut == std::string_view::npos || backslash > cut)) cut = backslash;
  if (cut != std::string_view::npos && cut + 1 == path.size()) return 0;
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // For "a/b\c.txt" the later separator, at 3, wins and leaves "c.txt", which needs a size of at
  // least 6.
  if (name.size() >= size) return 0;
  output->assign(name);
  return 1;
}

int32_t TextToInt32(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int64_t value = 0;
  // One more than INT32_MAX, so that "-2147483648" keeps its exact value while the same digits
  // without the sign are clamped to 2147483647.
  constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > kLimit) value = kLimit;  // stays past the range however long the text
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

int32_t DoubleToInt32(double value) {
  if (std::isnan(value)) return 0;
  // The range is tested before the cast, since converting an out-of-range double to int32_t is
  // undefined in C++.
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

uint32_t RandomSeeded(uint32_t x) {
  SeedRandom(x + uint32_t(std::time(nullptr)));
  return Random15();
}

int ShowResourceMessage(SDL_Window* owner, int textId, uint32_t style) {
  return ShowMessageBox(owner, LoadResourceString(StrGameTitle), LoadResourceString(textId), style);
}

}  // namespace orv
