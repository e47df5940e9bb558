// The scene lock (lock-table slot 4): every tree, draw-list and node edit runs
// under it. It is recursive, so a holder may take it again.
#pragma once

namespace orv {

void LockScene();
void UnlockScene();

// Takes the scene lock for a scope.
class SceneLockGuard {
public:
  SceneLockGuard() { LockScene(); }
  ~SceneLockGuard() { UnlockScene(); }
  SceneLockGuard(const SceneLockGuard&) = delete;
  SceneLockGuard& operator=(const SceneLockGuard&) = delete;
};

}  // namespace orv
