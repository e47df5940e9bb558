// One running copy of the engine per user: an exclusive flock on a lock file,
// held until the process releases it or ends. The file lies in
// $XDG_RUNTIME_DIR, else in the temporary folder; ORV_INSTANCE_LOCK names
// another path (parallel test runs use their own).
#pragma once

#include <string>

namespace orv {

std::string InstanceLockPath();
// True when this process now holds the lock (or already held it); false when
// another process holds it or the file cannot be opened.
bool AcquireInstanceLock();
void ReleaseInstanceLock();

}  // namespace orv
