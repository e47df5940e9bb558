// Feeds arbitrary bytes to the KVSF container reader; accepted containers must
// wrap again and unwrap to the same content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size < 1) return 0;
  int32_t key = data[0];
  std::vector<uint8_t> container(data + 1, data + size), content;
  if (!UnwrapScrambledBuffer(container.data(), container.size(), key, content) || content.empty()) return 0;
  std::vector<uint8_t> again, back;
  if (!WrapScrambledBuffer(content.data(), content.size(), key, again)) std::abort();
  if (!UnwrapScrambledBuffer(again.data(), again.size(), key, back) || back != content) std::abort();
  return 0;
}
