// Scrollbar nodes and the set commands and queries of their sliders.
#include <algorithm>
#include <new>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "scene/creation_cores.h"
#include "scene/held_image_node.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/request_verbs.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "scene/slider.h"

namespace orv {

// The slider is built completely before the node, so a failed allocation leaves no node behind.
// Returns of 0 come before ShareImageObject, which keeps the thumb with the caller on failure.
int CreateScrollbarNode(int32_t ownerKey, std::string_view scope, std::string_view commandText,
                        std::string_view path, int32_t priority, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t startPerMille, std::string_view kindWord, ImageObject* thumb) {
  if (path.empty() || !thumb || !thumb->image || !thumb->geometry) return 0;
  std::shared_ptr<SliderRecord> slider(new (std::nothrow) SliderRecord);
  if (!slider) return 0;
  slider->kind = SliderKindOf(kindWord);
  InstallSliderOperations(*slider);
  BuildSliderTrack(*slider, x1, y1, x2, y2);
  if (startPerMille > 0) {
    // The start is cut down to a whole track point: 250 on a track with max 401 gives 100.25, so
    // point 100. 1000 and above give the last point; zero or less keeps the first.
    const double start = startPerMille >= 1000 ? 1.0 : startPerMille / 1000.0;
    slider->value = std::min(slider->max, static_cast<uint32_t>(start * slider->max));
  }

  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node) return 0;
  const RasterPoint& at = slider->track[slider->value];
  node->x = at.x;
  node->y = at.y;
  PlaceNodeSprite(*node, *thumb, priority);
  thumb->owner = node;
  // An image that belongs to the thumb takes this node as its owner, unless it is marked shared. A
  // borrowed one keeps its owner, which the node only records.
  if (thumb->ownsImage) {
    if (!(thumb->image->format & ImageShared)) thumb->image->owner = node;
  } else if (thumb->image->owner && thumb->image->owner != node && !(thumb->image->format & ImageShared)) {
    node->spriteImageOwner = thumb->image->owner;  // the node that holds the image
  }
  // Node and slider refer to the same image object from here on, so moving the thumb moves what
  // the node draws.
  node->sprite = ShareImageObject(thumb);
  slider->thumb = node->sprite;
  slider->node = node;
  // The local pointer is empty after this move, so the slider's fields have to be set before it.
  node->slider = std::move(slider);
  node->textSlot = kIdleSlot;
  node->effectUpdateSlot = nullptr;
  node->verbHandler = HandleListVerb;
  node->enterHook = kChooseDrawSlot;
  ChooseDrawSlot(*node);
  if (!IsFrameThreadRunning()) MarkWholeScreenDirty();
  return creation.Succeed();
}

namespace {

// Sets active, without which the slider's own steps do nothing. A target that is neither a backlog
// page nor this node changes nothing but still counts as handled.
int BindScrollbarOperation(SceneNode& node, NodeRequest& request) {
  SliderRecord* slider = node.slider.get();
  SceneNode* target = request.otherNode;
  if (!slider || !target) return 0;
  if (target->drawSlot == kBacklogDrawSlot) {
    if (GetSliderHooks().bindBacklogView) GetSliderHooks().bindBacklogView(*slider);
    slider->active = 1;
  } else if (&node == target) {
    slider->active = 1;
  }
  return 1;
}

// The speed counts track points per single step; paging has its own step.
int ScrollSpeedOperation(SceneNode& node, NodeRequest& request) {
  if (!node.slider) return 0;
  node.slider->speed = request.intArgs[0];
  return 1;
}

}  // namespace

// The target is looked up once, and the lock is held until the request has been applied, because
// the request carries a bare pointer to it. A missing target or an owner key of -1 gives 1 with
// nothing changed.
int SetNodesScrollbar(std::string_view pattern, int32_t ownerKey, std::string_view targetPath) {
  if (pattern.empty()) return 0;
  if (ownerKey == -1) return 1;
  SceneLockGuard lock;
  SceneNode* first = FindFirstTopNode(ownerKey);
  SceneNode* target = targetPath.empty() ? nullptr : FindNodeByPath(first, targetPath);
  if (!target) return 1;
  NodeRequest request;
  request.ownerKey = ownerKey;
  request.pattern = std::string(pattern);
  request.otherNode = target;
  request.operation = BindScrollbarOperation;
  ApplyRequestByPath(first, request);
  return 1;
}

// A negative speed is ignored and gives 1. Zero is accepted and makes the single steps stand
// still.
int SetNodesScrollSpeed(std::string_view pattern, int32_t ownerKey, int32_t speed) {
  if (pattern.empty()) return 0;
  if (ownerKey == -1 || speed < 0) return 1;
  SceneLockGuard lock;
  NodeRequest request;
  request.ownerKey = ownerKey;
  request.pattern = std::string(pattern);
  request.intArgs[0] = speed;
  request.operation = ScrollSpeedOperation;
  ApplyRequestByPath(FindFirstTopNode(ownerKey), request);
  return 1;
}

double GetScrollbarValue(std::string_view path) {
  if (path.empty()) return 0.0;
  SceneLockGuard lock;
  for (int32_t key : SceneOwnerKeys()) {
    SceneNode* node = FindNodeByPath(FindFirstTopNode(key), path);
    // A node without a slider does not end the search; the next tree is tried.
    if (node && node->slider) return SliderFraction(*node->slider);
  }
  return 0.0;
}

}  // namespace orv
