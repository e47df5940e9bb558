/*
 * Turns a name into a node and that node into its image, holding one scene lock from before the
 * walk until the return. The pointer handed back is borrowed.
 */
#include "scene/find_image.h"

#include <string>

#include "compositor/image_object.h"
#include "scene/node_path.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv {

namespace {

Image* HeldImageOf(const SceneNode* node) {
  if (!node || !node->heldImage) return nullptr;
  return node->heldImage.get()->image;
}

Image* AnyImageOf(const SceneNode* node) {
  if (node->sprite && node->sprite->image) return node->sprite->image;
  return HeldImageOf(node);
}

}  // namespace

Image* FindImageByPath(std::string_view name, std::string_view scope, int32_t ownerKey) {
  if (name.empty()) return nullptr;
  SceneLockGuard lock;
  if (ownerKey == -1) {
    // A tree where the node is missing or has no image does not end the search; the next key is
    // tried.
    for (int32_t key : SceneOwnerKeys()) {
      SceneNode* node = FindNodeByPath(FindFirstTopNode(key), name);
      if (Image* image = node ? AnyImageOf(node) : nullptr) return image;
    }
    return nullptr;
  }
  if (name[0] == '@') return HeldImageOf(ResolveNodeByName(name.substr(1)));
  std::string path;
  // Scope "\x01menu" with name "bg" gives "menu/bg"; a scope of the lone byte becomes empty,
  // leaving just "bg".
  if (!scope.empty() && scope[0] == '\x01') scope.remove_prefix(1);
  if (!scope.empty()) {
    path.assign(scope);
    path += '/';
  }
  path.append(name);
  return HeldImageOf(FindNodeByPath(FindFirstTopNode(ownerKey), path));
}

}  // namespace orv
