/*
 * Reads which processors the calling thread may use and restricts a thread to a chosen set.
 */
#include "platform/processors.h"

#include <sched.h>

namespace orv {

const std::vector<int>& StartProcessors() {
  // Read once, on the first call, from the calling thread's mask, so make that call before
  // BindThisThread narrows it.
  static const std::vector<int> processors = [] {
    std::vector<int> list;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) list.push_back(cpu);
    return list;
  }();
  return processors;
}

bool BindThisThread(const int* cpus, int count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < count; ++i)
    if (cpus[i] >= 0 && cpus[i] < CPU_SETSIZE) CPU_SET(cpus[i], &set);
  return CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace orv
