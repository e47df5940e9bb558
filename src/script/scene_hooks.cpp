#include "script/scene_hooks.h"

namespace orv {

SceneHooks& GetSceneHooks() {
  static SceneHooks hooks;
  return hooks;
}

bool SceneRootExists(int32_t ownerId) {
  const auto& f = GetSceneHooks().sceneRootExists;
  return f ? f(ownerId) : false;
}

bool AddSceneRoot(int32_t ownerId) {
  const auto& f = GetSceneHooks().addSceneRoot;
  return f ? f(ownerId) : true;
}

void RemoveSceneOwner(int32_t ownerId) {
  const auto& f = GetSceneHooks().removeSceneOwner;
  if (f) f(ownerId);
}

}  // namespace orv
