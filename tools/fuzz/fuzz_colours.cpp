// Reads arbitrary text as a colour literal, with and without an alpha output.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/color_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int32_t colour = 0, alpha = 0;
  orv::ParseColorLiteral(text, &colour, &alpha);
  orv::ParseColorLiteral(text, &colour, nullptr);
  return 0;
}
