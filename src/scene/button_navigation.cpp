// Keyboard and wheel focus moves between buttons: the pointer is warped onto
// the centre of the neighbouring button's image, so that the next hit test
// makes that button the hovered one.
#include "compositor/image.h"
#include "compositor/image_object.h"
#include "core/cursor_state.h"
#include "platform/event.h"
#include "scene/button_hit_test.h"
#include "scene/button_media_seams.h"
#include "scene/draw_list.h"
#include "scene/node_request.h"
#include "scene/scene_engine.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv {

namespace {

// Warps the pointer to the centre of the node's sprite. False without one.
bool WarpToCentre(const SceneNode* node) {
  if (!node || !node->sprite || !node->sprite->image) return false;
  const ImageObject& sprite = *node->sprite;
  SetGameCursorPos(sprite.x + sprite.image->width / 2, sprite.y + sprite.image->height / 2);
  return true;
}

SceneNode* Neighbour(const SceneNode& node, int code) {
  switch (code) {
    case kNavUp:
    case kNavWheelUp: return node.focusUp;
    case kNavDown:
    case kNavWheelDown: return node.focusDown;
    case kNavLeft: return node.focusLeft;
    case kNavRight:
    case kNavTab: return node.focusRight;
    default: return nullptr;
  }
}

// Down, the wheel turned down, Right and Tab first bring the pointer back onto
// the hovered button's own image.
bool WarpsToOwnImage(int code) {
  return code == kNavDown || code == kNavWheelDown || code == kNavRight || code == kNavTab;
}

// One marked node: true when the walk is to stop.
bool NavigateNode(SceneNode& node, int code) {
  if (code != kNavTab) {
    const int slider = SliderTakesNavigation(node, code);
    if (slider >= 0) return slider == 1;
  }
  SceneNode* grandparent = node.parent ? node.parent->parent : nullptr;
  const bool hovered = grandparent != nullptr && grandparent == HoveredButton();
  const bool over = IsPointerOverNode(node);
  if (WarpsToOwnImage(code) && hovered && !over) return WarpToCentre(&node);
  if (hovered || over) return WarpToCentre(Neighbour(node, code));
  return false;
}

int NavigateOperation(SceneNode& node, NodeRequest& request) {
  if (node.groupMark == 0) return 0;
  if (NavigateNode(node, request.intArgs[0])) request.operation = EmptyOperation;
  return 1;
}

bool IsFocusCode(int code) {
  switch (code) {
    case kNavTab:
    case kNavWheelUp:
    case kNavWheelDown:
    case kNavUp:
    case kNavDown:
    case kNavLeft:
    case kNavRight:
    case kNavPageUp:
    case kNavPageDown:
    case kNavHome:
    case kNavEnd: return true;
    default: return false;
  }
}

}  // namespace

void NavigateMarkedButtons(int code) {
  if (!IsFocusCode(code)) return;
  SceneLockGuard lock;
  const int screen = CurrentDrawListIndex();
  NodeRequest request;
  request.pattern = "*";
  request.recurse = 1;
  request.intArgs[0] = code;
  request.operation = NavigateOperation;
  for (int32_t key : SceneOwnerKeys()) {
    SceneNode* first = FindFirstTopNode(key);
    if (!first || first->drawListIndex != screen) continue;
    request.ownerKey = key;
    ApplyRequestToSiblings(first, request);
    if (request.operation == EmptyOperation) break;
  }
}

int NavigateButtons(int code) {
  if (!IsSceneEngineRunning() || !FrameRunEvent().IsSet()) return 0;
  NavigateMarkedButtons(code);
  return 1;
}

}  // namespace orv
