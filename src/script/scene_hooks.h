// The calls through which script code reaches the scene subsystem. The scene
// fills these in when it starts; until then they do nothing (and every owner
// id counts as free), so the script runtime can run and be tested alone.
#pragma once

#include <cstdint>
#include <functional>

namespace orv {

struct SceneHooks {
  // True when a scene root with this owner id exists.
  std::function<bool(int32_t ownerId)> sceneRootExists;
  // Creates the scene root of a context's owner id. True on success.
  std::function<bool(int32_t ownerId)> addSceneRoot;
  // Removes the scene root of the owner id and every node under it.
  std::function<void(int32_t ownerId)> removeSceneOwner;
};

// The installed hooks; members left empty act as the no-op defaults.
SceneHooks& GetSceneHooks();

bool SceneRootExists(int32_t ownerId);
bool AddSceneRoot(int32_t ownerId);
void RemoveSceneOwner(int32_t ownerId);

}  // namespace orv
