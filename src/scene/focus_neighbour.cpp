/*
 * Maps the direction word to one of a node's four link members, then resolves both paths in one
 * tree and stores the target there, so a single assignment serves every direction.
 */
#include "scene/focus_neighbour.h"

#include "platform/cp932.h"
#include "scene/node_path.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv {

namespace {

SceneNode* SceneNode::*NeighbourField(std::string_view direction) {
  if (StartsWithNoCase(direction, "UP")) return &SceneNode::focusUp;
  if (StartsWithNoCase(direction, "DOWN")) return &SceneNode::focusDown;
  if (StartsWithNoCase(direction, "LEFT")) return &SceneNode::focusLeft;
  if (StartsWithNoCase(direction, "RIGHT")) return &SceneNode::focusRight;
  return nullptr;
}

}  // namespace

int SetFocusNeighbour(std::string_view direction, int32_t ownerKey, std::string_view fromPath,
                      std::string_view toPath) {
  SceneNode* SceneNode::*field = NeighbourField(direction);
  if (!field || ownerKey == -1 || fromPath.empty() || toPath.empty()) return 0;
  SceneLockGuard lock;
  SceneNode* first = FindFirstTopNode(ownerKey);
  SceneNode* from = FindNodeByPath(first, fromPath);
  SceneNode* to = FindNodeByPath(first, toPath);
  if (!from || !to) return 0;
  // The link is one-way: setting A's right to B leaves B's left unchanged. A node may also be
  // linked to itself.
  from->*field = to;
  return 1;
}

}  // namespace orv
