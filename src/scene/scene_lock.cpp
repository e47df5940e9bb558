#include "scene/scene_lock.h"

#include <mutex>

namespace orv {

namespace {
// Temporary until the lock table lands: a plain recursive mutex.
std::recursive_mutex& SceneMutex() {
  static std::recursive_mutex m;
  return m;
}
}  // namespace

void LockScene() { SceneMutex().lock(); }
void UnlockScene() { SceneMutex().unlock(); }

}  // namespace orv
