#include "text/icon_pattern.h"

#include <cstdio>

#include "core/text_helpers.h"

namespace orv {

namespace {

// Two width digits at most.
constexpr size_t kMaxWidth = 99;

// Whether c is one of the characters of set; a NUL byte (a pattern may hold
// one) is none of them.
bool OneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// The integer conversion at pattern[pos] (just past the "%"): its length
// through the conversion letter, or 0 when it is none. The conversion handed
// to snprintf is built only of the characters checked here.
size_t ConversionLength(std::string_view pattern, size_t pos, std::string* conversion) {
  size_t i = pos;
  while (i < pattern.size() && OneOf(pattern[i], "-+ #0")) ++i;
  const size_t widthStart = i;
  while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
  if (i - widthStart > 2 || i >= pattern.size() || !OneOf(pattern[i], "diuxXo")) return 0;
  if (conversion) *conversion = "%" + std::string(pattern.substr(pos, i - pos + 1));
  return i - pos + 1;
}

}  // namespace

std::optional<IconPattern> ParseIconPattern(std::string_view value) {
  const size_t hash = value.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  const std::string_view countText = value.substr(hash + 1);
  if (!IsIntegerText(countText)) return std::nullopt;
  const int32_t count = TextToInt32(countText);
  if (count < 1) return std::nullopt;
  IconPattern p;
  p.pattern = std::string(value.substr(0, hash));
  p.count = count > kMaxIconFrames ? kMaxIconFrames : count;
  bool found = false;
  for (size_t i = 0; i < p.pattern.size(); ++i)
    if (p.pattern[i] == '%') {
      if (i + 1 < p.pattern.size() && p.pattern[i + 1] == '%') {
        ++i;
      } else if (ConversionLength(p.pattern, i + 1, nullptr)) {
        found = true;
        break;
      }
    }
  if (!found) return std::nullopt;
  return p;
}

std::string FormatIconName(std::string_view pattern, int32_t number) {
  std::string out;
  bool converted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out.push_back(pattern[i]);
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    std::string conversion;
    const size_t length = converted ? 0 : ConversionLength(pattern, i + 1, &conversion);
    if (!length) {
      out.push_back('%');
      continue;
    }
    // The conversion is flags, at most two width digits and one integer letter.
    char buffer[kMaxWidth + 32];
    std::snprintf(buffer, sizeof buffer, conversion.c_str(), number);
    out += buffer;
    converted = true;
    i += length;
  }
  return out;
}

}  // namespace orv
