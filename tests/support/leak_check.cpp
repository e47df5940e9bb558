/*
 * Settles a test child's exit code by two checks in turn: the count of live scene nodes, then
 * LeakSanitizer where the build has it. Live nodes end the function before the sanitizer runs.
 */
#include "support/leak_check.h"

#include <cstdio>

#include "core/thread_table.h"
#include "scene/node_tree.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORV_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_LEAK_CHECK 1
#endif
#endif

#ifdef ORV_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace orv::test {

int LeakCheckedExitCode(int code) {
  if (MustLeaveWithoutDestructors()) return code;
  if (int64_t nodes = LiveNodeCount(); nodes != 0) {
    std::fprintf(stderr, "leak check: %lld scene nodes were not freed at shutdown\n", static_cast<long long>(nodes));
    return kLeakExitCode;
  }
#ifdef ORV_LEAK_CHECK
  // This form returns nonzero on leaks instead of ending the process.
  if (__lsan_do_recoverable_leak_check() != 0) return kLeakExitCode;
#endif
  return code;
}

}  // namespace orv::test
