// Feeds arbitrary text to the settings-file reader with a few sections, keys
// and output sizes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/ini_reader.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const char* sections[] = {"A", "", "[", kSectionWindow, kSectionProduct};
  // The last key is a Shift-JIS lead byte with no second byte after it.
  const char* keys[] = {"k", "name", "", "title", "\x81"};
  for (const char* section : sections)
    for (const char* key : keys) {
      for (size_t n : {1, 16, 260, 1024}) {
        // A heap block of just n bytes lets a sanitizer build catch writes past the size given; n
        // = 1 has room for a terminator alone.
        std::vector<char> out(n);
        ReadIniValue(text, section, key, out.data(), out.size(), kIniString);
      }
      int32_t v;
      ReadIniValue(text, section, key, &v, 4, kIniInteger);
    }
  return 0;
}
