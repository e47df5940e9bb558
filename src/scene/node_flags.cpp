/*
 * Changes one flag on the nodes a path pattern matches. Each public function hands its operation
 * to ApplyFlag, which packs it into a request and runs that from the owner's first top node under
 * the scene lock.
 */
#include "scene/node_flags.h"

#include <string>

#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv {

namespace {

int HideOperation(SceneNode& node, NodeRequest&) {
  // What the node showed until now must be drawn over.
  MarkNodeDirty(node);
  node.hidden = 1;
  node.drawSlot = kHiddenSlot;
  return 1;
}

int KeepPositionOperation(SceneNode& node, NodeRequest&) {
  // With 0 here, BeginMove no longer adds the parent offset to absolute targets of the node's
  // direct children.
  node.inheritPosition = 0;
  return 1;
}

int ClickableOperation(SceneNode& node, NodeRequest&) {
  node.clickable = 1;
  return 1;
}

int ApplyFlag(std::string_view pattern, int32_t ownerKey, NodeOperation operation) {
  if (pattern.empty()) return 0;
  // Returns before the lock is taken, since there is no tree to search.
  if (ownerKey == -1) return 1;
  SceneLockGuard lock;
  NodeRequest request;
  request.ownerKey = ownerKey;
  request.pattern = std::string(pattern);
  request.operation = operation;
  ApplyRequestByPath(FindFirstTopNode(ownerKey), request);
  return 1;
}

}  // namespace

int HideNodes(std::string_view pattern, int32_t ownerKey) { return ApplyFlag(pattern, ownerKey, HideOperation); }

int SetNodesInheritPosition(std::string_view pattern, int32_t ownerKey) {
  return ApplyFlag(pattern, ownerKey, KeepPositionOperation);
}

int SetNodesClickable(std::string_view pattern, int32_t ownerKey) {
  return ApplyFlag(pattern, ownerKey, ClickableOperation);
}

}  // namespace orv
