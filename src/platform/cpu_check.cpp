/*
 * Asks the processor through the compiler's cpuid helper, which reports unsupported leaves.
 */
#include "platform/cpu_check.h"

#include <cpuid.h>

namespace orv {

uint32_t CpuidLeaf1Edx() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  return edx;
}

}  // namespace orv
