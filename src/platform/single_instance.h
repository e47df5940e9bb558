// One running copy of the engine per user: an exclusive flock on a lock file,
// held until the process releases it or ends. The file lies in
// $XDG_RUNTIME_DIR, else in the temporary folder; ORV_INSTANCE_LOCK names
// another path (parallel test runs use their own).
#pragma once

#include <string>

namespace orv {

std::string InstanceLockPath();
enum class InstanceLock {
  kHeld,        // this process holds the lock now (or held it already)
  kElsewhere,   // another process holds it
  kUnopenable,  // the lock file cannot be opened or locked; cause says why
};
InstanceLock AcquireInstanceLock(std::string* cause = nullptr);
void ReleaseInstanceLock();

}  // namespace orv
