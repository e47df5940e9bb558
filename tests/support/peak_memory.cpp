#include "support/peak_memory.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace orv::test {
namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes.
size_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
  return 0;
}

}  // namespace

size_t PeakResidentGrowth(const std::function<void()>& fn) {
  // "5" resets the peak to the present size; without it the earlier peak
  // stands as the baseline, which can only make the growth look smaller.
  size_t baseline = 0;
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    bool reset = std::fputs("5", f) >= 0;
    if (std::fclose(f) == 0 && reset) baseline = StatusBytes("VmRSS:");
  }
  if (baseline == 0) baseline = StatusBytes("VmHWM:");
  fn();
  size_t peak = StatusBytes("VmHWM:");
  return peak > baseline ? peak - baseline : 0;
}

}  // namespace orv::test
