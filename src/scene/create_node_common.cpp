#include "compositor/image_object.h"
#include "platform/cp932.h"
#include "scene/creation_cores.h"
#include "scene/draw_list.h"
#include "scene/edit_gates.h"
#include "scene/node_tree.h"
#include "scene/parse_position.h"
#include "scene/scene_draw.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

// Deletes the node made by a core that failed, under the edit gates as every
// deletion by path runs. The node is found by record and identity rather than
// by its path, which may be a pattern that matches other nodes too.
void DeleteCreatedNode(SceneNode* made, uint32_t id, int32_t ownerKey) {
  WaitAndTakeGate(EditGate::Delete, kGateWaitMs);
  WaitAndTakeGate(EditGate::Replace, kGateWaitMs);
  WaitForGate(EditGate::Scan, kGateWaitMs);
  {
    SceneLockGuard lock;
    bool found = false;
    for (int i = 0; i < 2 && !found; ++i)
      for (SceneNode* n : GetDrawList(i).entries)
        if (n == made && n->id == id) {
          found = true;
          break;
        }
    if (found) DeleteNodeTree(made, ownerKey);
  }
  ReleaseGate(EditGate::Delete);
  ReleaseGate(EditGate::Replace);
}

}  // namespace

NodeCreation::NodeCreation(std::string_view path, int32_t ownerKey, std::string_view scope,
                           std::string_view commandText)
    : ownerKey_(ownerKey) {
  if (path.empty()) return;
  LockScene();
  locked_ = true;
  node_ = CreateNodeByPath(ownerKey, path);
  if (!node_) return;
  node_->scope.assign(CutOnCharBoundary(scope, kNodeNameMax));
  node_->commandText.assign(CutOnCharBoundary(commandText, kCommandTextMax));
}

NodeCreation::~NodeCreation() {
  const uint32_t id = node_ ? node_->id : 0;
  if (locked_) UnlockScene();
  // A half-made node never stays. Until it is deleted the frame thread skips
  // it: it is not shown.
  if (node_ && !kept_) DeleteCreatedNode(node_, id, ownerKey_);
}

bool NodeCreation::Place(std::string_view posX, std::string_view posY) {
  return node_ && ParsePosition(posX, posY, *node_) != 0;
}

bool NodeCreation::PlaceSprite(ImageObject* object, std::string_view posX, std::string_view posY) {
  if (!node_) return false;
  node_->sprite = std::shared_ptr<ImageObject>(object, [](ImageObject*) {});
  if (Place(posX, posY)) return true;
  node_->sprite.reset();
  return false;
}

int NodeCreation::Succeed() {
  if (!node_) return 0;
  MarkNodeDirty(*node_);
  kept_ = true;
  return 1;
}

bool IsTrueWord(std::string_view text) { return text.size() == 4 && CompareNoCase(text, "TRUE") == 0; }

}  // namespace orv
