// Formats arbitrary bytes with a few integer and text values and checks the
// promises of the formatter: the result fits its size and never ends inside a
// double-byte character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp932.h"
#include "script/script_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte picks the values; the rest is the format.
  uint8_t pick = size ? data[0] : 0;
  std::string_view format = size ? input.substr(1) : input;
  std::vector<orv::FormatValue> values;
  for (int i = 0; i < (pick & 7); ++i) {
    if (pick & (8 << (i % 4)))
      values.push_back(orv::FormatValue::Text(format.substr(0, (pick * (i + 1)) % (format.size() + 1))));
    else
      values.push_back(orv::FormatValue::Number(static_cast<int32_t>((0x80000000u >> (i * 5)) - pick)));
  }
  std::string out = orv::FormatScriptText(format, values);
  if (out.size() > orv::kFormatResultMax) std::abort();
  if (orv::CutOnCharBoundary(out, out.size()).size() != out.size()) std::abort();
  orv::InspectFormat(format);
  return 0;
}
