// This test program counts the heap allocations (operator new) that one
// chosen thread makes.
#pragma once

#include <cstdint>

namespace orv::test {

// From now on counts the allocations of the thread with this kernel thread id
// (0: none), starting from zero.
void WatchAllocationsOf(int32_t tid);
int64_t WatchedAllocations();

}  // namespace orv::test
