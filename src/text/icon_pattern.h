// Icon frame names "pattern#count": the pattern is formatted with each frame
// number through a formatter of our own that knows "%%" and one integer
// conversion (flags, width, d i u x X o); any other "%" is printed as written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// More frames than this are never tried.
inline constexpr int32_t kMaxIconFrames = 1000;

struct IconPattern {
  std::string pattern;
  int32_t count = 0;  // 1..kMaxIconFrames
};

// Splits the value at its first "#". Nothing when there is no "#", the count
// is not an integer text or below 1, or the pattern has no integer
// conversion (every frame would have one name).
std::optional<IconPattern> ParseIconPattern(std::string_view value);

// The pattern with its first integer conversion replaced by number.
std::string FormatIconName(std::string_view pattern, int32_t number);

}  // namespace orv
