// Reads arbitrary bytes as the read-flag record of common/cqst.kvf. A record
// that is taken must hold only what its bytes hold, and written again it must
// read back to the same entries; a refused one keeps nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "save/read_flag_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<orv::ReadFlagsEntry> entries;
  std::string why;
  if (!orv::ParseReadFlagRecord(std::span<const uint8_t>(data, size), entries, &why)) {
    if (!entries.empty() || why.empty()) std::abort();
    return 0;
  }
  size_t held = 4;
  for (const orv::ReadFlagsEntry& e : entries) {
    if (e.flags.size() != e.length || e.name.empty() || e.name.size() >= 260) std::abort();
    for (uint8_t f : e.flags)
      if (f > 1) std::abort();
    held += 264 + e.length;
  }
  if (held != size) std::abort();
  const std::vector<uint8_t> again = orv::BuildReadFlagRecord(entries);
  if (again.size() != size) std::abort();
  std::vector<orv::ReadFlagsEntry> back;
  if (!orv::ParseReadFlagRecord(again, back, nullptr) || back.size() != entries.size()) std::abort();
  for (size_t i = 0; i < back.size(); ++i)
    if (back[i].name != entries[i].name || back[i].flags != entries[i].flags) std::abort();
  return 0;
}
