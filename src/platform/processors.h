// The processors this process may run on, and binding a thread to some of
// them.
#pragma once

#include <vector>

namespace orv {

// The processors (their numbers, ascending) this process could run on when
// it started; empty when the system does not tell.
const std::vector<int>& StartProcessors();

// Binds the calling thread alone to the count processors of cpus: false when
// the system refuses (the thread then runs where it did).
bool BindThisThread(const int* cpus, int count);

}  // namespace orv
