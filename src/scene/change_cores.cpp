/*
 * Turns each set command into a NodeRequest, an operation with its arguments, and has
 * ApplyRequestByPath run it on the matching nodes. ApplyChange is the common last step, filling in
 * owner key and pattern under the scene lock. The operations in the unnamed namespace do the work
 * on a single node and return 0 when it lacks what they need. Cores that first look up or clear
 * other nodes hold the lock themselves and then enter ApplyChange, which takes it again, so the
 * lock must be re-entrant.
 */
#include "scene/change_cores.h"

#include <string>

#include "compositor/blend_workers.h"
#include "compositor/image_object.h"
#include "compositor/sprite_geometry.h"
#include "platform/cp932.h"
#include "scene/camera_record.h"
#include "scene/clip_area.h"
#include "scene/motion_trail.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/request_verbs.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv {

int ApplyChange(std::string_view pattern, int32_t ownerKey, NodeRequest& request) {
  if (pattern.empty()) return 0;
  if (ownerKey == -1) return 1;
  SceneLockGuard lock;
  request.ownerKey = ownerKey;
  request.pattern = std::string(pattern);
  ApplyRequestByPath(FindFirstTopNode(ownerKey), request);
  return 1;
}

namespace {

int ClearAliasOperation(SceneNode& node, NodeRequest&) {
  node.alias.clear();
  return 1;
}

// The text was already cut to length by SetNodeAlias. An empty one leaves the matching nodes
// without an alias.
int StoreAliasOperation(SceneNode& node, NodeRequest& request) {
  node.alias = request.textArgs[0];
  return 1;
}

const CameraView* CameraOf(const SceneNode& node) {
  return node.offsetRecord ? &node.offsetRecord.get()->view : nullptr;
}

int VertexOperation(SceneNode& node, NodeRequest& request) {
  ImageObject* sprite = node.sprite.get();
  // Only an owned area may change here: an inherited one belongs to an ancestor and clips that
  // ancestor's whole subtree.
  const bool ownArea = node.clipArea.OwnedBy(&node);
  if (!(sprite && sprite->image && sprite->geometry) && !ownArea) return 0;
  const std::string& x = request.textArgs[0];
  const std::string& y = request.textArgs[1];
  // Marked before and after the change, since a new pivot can move a rotated or zoomed picture:
  // both the old and the new place need repainting.
  MarkNodeDirty(node);
  if (ownArea) {
    ClipArea& area = *node.clipArea.get();
    SetOrigin(x.c_str(), &area.geometry, area.width, area.height, y.c_str());
    UpdateClipRect(node);
  }
  if (sprite && sprite->image && sprite->geometry) {
    SetOrigin(x.c_str(), sprite->geometry, sprite->geometry->sourceWidth, sprite->geometry->sourceHeight, y.c_str());
    // The new origin reaches the spans only through this rebuild, so it comes before the trail is
    // refreshed.
    UpdateSpriteTransform(sprite->geometry, CameraOf(node), kScreenRows, sprite->x, sprite->y);
    RefreshTrail(node);
  }
  MarkNodeDirty(node);
  return 1;
}

// The draw of a node weighted by another node's image.
int DrawWithSurface(SceneNode& node) {
  ImageObject* object = node.sprite.get();
  if (!object || !object->image || !object->geometry) return 1;
  const SceneNode* other = node.spriteMaskOwner;
  // Looked up at each draw, so a later change of the other node's sprite takes effect. Without
  // such an image the inherited canvas image is the weight.
  const Image* surface = other && other->sprite ? other->sprite->image : nullptr;
  return RunBlendBanded(object, surface ? surface : InheritedCanvasImage(node));
}

int SurfaceOperation(SceneNode& node, NodeRequest& request) {
  if (!node.sprite) return 0;
  SceneNode* other = request.otherNode;
  // A node cannot weight itself; naming it takes the weighting away, just as naming no node does.
  if (other == &node) other = nullptr;
  MarkNodeDirty(node);
  node.spriteMaskOwner = other;
  if (other) {
    // A routine that is already installed stays, and the removal below drops only DrawWithSurface,
    // so another effect's routine survives both ways.
    if (!node.pixelRoutine) node.pixelRoutine = DrawWithSurface;
  } else if (node.pixelRoutine == DrawWithSurface) {
    node.pixelRoutine = nullptr;
  }
  node.needsRedraw = 1;
  MarkNodeDirty(node);
  return 1;
}

}  // namespace

int RequestNodes(std::string_view pattern, int32_t ownerKey, std::string_view verb) {
  NodeRequest request;
  request.verb = std::string(verb);
  request.operation = RunNodeVerb;
  request.role = NodeOpRole::Verb;
  return ApplyChange(pattern, ownerKey, request);
}

int SetNodeAlias(std::string_view alias, int32_t ownerKey, std::string_view pattern) {
  if (pattern.empty()) return 0;
  if (ownerKey == -1) return 1;
  // Held over both passes, so that no other holder of the lock finds the alias cleared but not yet
  // stored.
  SceneLockGuard lock;
  const std::string cut(CutOnCharBoundary(alias, kNodeNameMax));
  // The old holders are cleared before the new ones are set; the other order would wipe the alias
  // just given. For alias "a" and pattern "X", the first pass matches "@a" and the second "X". An
  // empty alias has no holders to find and goes straight to the store pass.
  if (!cut.empty()) {
    NodeRequest clear;
    clear.ownerKey = ownerKey;
    clear.pattern = "@" + cut;
    clear.operation = ClearAliasOperation;
    clear.role = NodeOpRole::SetAlias;
    ApplyRequestByPath(FindFirstTopNode(ownerKey), clear);
  }
  NodeRequest store;
  store.textArgs[0] = cut;
  store.operation = StoreAliasOperation;
  store.role = NodeOpRole::SetAlias;
  return ApplyChange(pattern, ownerKey, store);
}

int SetNodesVertex(std::string_view pattern, int32_t ownerKey, std::string_view originX, std::string_view originY) {
  NodeRequest request;
  request.textArgs[0] = std::string(originX);
  request.textArgs[1] = std::string(originY);
  request.operation = VertexOperation;
  return ApplyChange(pattern, ownerKey, request);
}

int SetNodesSurface(std::string_view pattern, int32_t ownerKey, std::string_view otherPath) {
  if (pattern.empty()) return 0;
  if (ownerKey == -1) return 1;
  // Keeps the node found below from being deleted under the lock before the request that points at
  // it has run.
  SceneLockGuard lock;
  SceneNode* other = otherPath.empty() ? nullptr : FindNodeByPath(FindFirstTopNode(ownerKey), otherPath);
  if (other && !other->sprite) return 1;
  NodeRequest request;
  request.otherNode = other;
  request.operation = SurfaceOperation;
  return ApplyChange(pattern, ownerKey, request);
}

}  // namespace orv
