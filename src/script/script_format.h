// The printf-style formatter of script texts (the String built-in and the
// skip-express image pattern). Script text never reaches the C library's
// printf: only "%[flags][width][.precision][h|hh|l|ll]conversion" with the
// conversions d i u x X o c s and the flags - + space 0 # is filled; every
// other "%" sequence is copied as written and takes no value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// One value handed to a conversion: an integer or a text.
struct FormatValue {
  bool isText = false;
  int32_t number = 0;
  std::string text;

  static FormatValue Number(int32_t n) { return {false, n, {}}; }
  static FormatValue Text(std::string_view t) { return {true, 0, std::string(t)}; }
};

inline constexpr size_t kFormatResultMax = 1023;  // bytes, cut on a character boundary
inline constexpr int kFormatFieldMax = 1023;      // cap of width and precision

// Fills the conversions left to right, one value each. "%%" before a filled
// conversion prints "%"; once the values are used up the rest of the format is
// copied unchanged; extra values are ignored. A text meets a numeric conversion
// as its leading integer (else 0), a number meets "%s" as decimal text; the
// precision of "%s" never splits a double-byte character.
std::string FormatScriptText(std::string_view format, const std::vector<FormatValue>& values);

// The number of conversions FormatScriptText would fill, and whether every one
// of them is an integer conversion (d i u x X o).
struct FormatShape {
  int conversions = 0;
  bool integersOnly = true;
};
FormatShape InspectFormat(std::string_view format);

}  // namespace orv
