/*
 * Creates a node by path, stores its scope and command text, and turns off its enter hook, updates
 * and position inheritance. CreateNameNode wraps this in the scene lock.
 */
#include "scene/name_node.h"

#include "platform/cp932.h"
#include "scene/node_tree.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"

namespace orv {

SceneNode* MakeNameNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText) {
  SceneNode* node = CreateNodeByPath(ownerKey, path);
  if (!node) return nullptr;
  // Cut between characters, so that a two-byte character at the limit is not split.
  node->scope.assign(CutOnCharBoundary(scope, kNodeNameMax));
  node->commandText.assign(CutOnCharBoundary(commandText, kCommandTextMax));
  node->enterHook = kIdleSlot;
  node->needsRedraw = 1;
  node->inheritPosition = 0;
  node->noUpdate = 1;
  return node;
}

int CreateNameNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText) {
  SceneLockGuard lock;
  return MakeNameNode(path, ownerKey, scope, commandText) ? 1 : 0;
}

}  // namespace orv
