#include "scene/scene_root.h"

#include <memory>
#include <vector>

#include "scene/clip_area.h"
#include "scene/node_request.h"
#include "scene/node_tree.h"
#include "core/scene_lock.h"

namespace orv {

namespace {
std::vector<std::unique_ptr<SceneRoot>> roots;

SceneRoot* FindRoot(int32_t ownerKey) {
  if (ownerKey == -1) return nullptr;
  for (auto& r : roots)
    if (r->ownerKey == ownerKey) return r.get();
  return nullptr;
}
}  // namespace

void InitRootNode(SceneNode& node, int32_t ownerKey) {
  node = SceneNode{};
  node.name = "ROOT";
  node.nameHash = NameHash(node.name);
  node.clipArea.ptr = ScreenClipArea();
  node.clipArea.owner = &node;
  node.ownerKey = ownerKey;
  node.fadeSlot = node.zoomSlot = node.moveSlot = kSlotNone;
  node.rotateSlot = node.shakeSlot = node.transitionSlot = kSlotNone;
  node.moviePumpSlot = node.textSlot = node.drawSlot = kSlotNone;
}

bool AddSceneRoot(int32_t ownerKey) {
  if (ownerKey == -1) return false;
  SceneLockGuard lock;
  if (FindRoot(ownerKey)) return true;
  auto root = std::make_unique<SceneRoot>();
  root->ownerKey = ownerKey;
  InitRootNode(root->root, ownerKey);
  roots.push_back(std::move(root));
  return true;
}

void RemoveSceneOwner(int32_t ownerKey) {
  if (ownerKey == -1) return;
  {
    SceneLockGuard lock;
    if (!FindRoot(ownerKey)) return;
  }
  // Not under the scene lock: the deletion takes the edit gates before the
  // lock, as every other deletion does; holding the lock while it waits for a
  // gate that a deleting script thread holds would stall both.
  UnlockNodesByPath(ownerKey, "*");
  DeleteNodesByPath(ownerKey, "*");
  SceneLockGuard lock;
  for (auto it = roots.begin(); it != roots.end(); ++it) {
    if ((*it)->ownerKey == ownerKey) {
      // Once quitting, the deletion skips every node (threads that are still
      // being stopped may use them): the root keeps its tree, so that
      // FreeSceneRoots can free it once no thread is left.
      if ((*it)->root.firstChild) return;
      roots.erase(it);
      return;
    }
  }
}

void FreeSceneRoots() {
  SceneLockGuard lock;
  for (auto& r : roots) {
    r->root.locked = 0;
    DeleteNodeTree(&r->root, r->ownerKey);
  }
  roots.clear();
}

void ClearSceneRoots() {
  SceneLockGuard lock;
  roots.clear();
}

SceneNode* FindRootNode(int32_t ownerKey) {
  SceneRoot* r = FindRoot(ownerKey);
  return r ? &r->root : nullptr;
}

SceneNode* FindFirstTopNode(int32_t ownerKey) {
  SceneRoot* r = FindRoot(ownerKey);
  return r ? r->root.firstChild : nullptr;
}

void SetFirstTopNode(int32_t ownerKey, SceneNode* node) {
  if (SceneRoot* r = FindRoot(ownerKey)) r->root.firstChild = node;
}

int32_t FindNodeOwnerKey(const SceneNode* node) {
  while (node && node->parent) node = node->parent;
  if (!node) return -1;
  for (auto& r : roots)
    if (&r->root == node) return r->ownerKey;
  return -1;
}

std::vector<int32_t> SceneOwnerKeys() {
  std::vector<int32_t> keys;
  keys.reserve(roots.size());
  for (auto& r : roots) keys.push_back(r->ownerKey);
  return keys;
}

}  // namespace orv
