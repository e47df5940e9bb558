/*
 * Connects a button's state changes and focus moves to the sound channel, process or slider a node
 * carries. The transitions use the sound and process helpers, while the hit test and the focus
 * walk offer their event to the slider first and carry on themselves only if it declines. Once a
 * slider has handled an event, the node takes over the thumb's position.
 */
#include "scene/button_media_seams.h"

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "core/cursor_state.h"
#include "media/sound_channel.h"
#include "scene/button_hit_test.h"
#include "scene/node_request.h"
#include "scene/request_verbs.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/slider.h"

namespace orv {

namespace {

void RunVerb(SceneNode& node, const char* verb) {
  NodeRequest request;
  request.verb = verb;
  request.ownerKey = node.ownerKey;
  RunNodeVerb(node, request);
}

void CopyThumbPosition(SceneNode& node, const SliderRecord& slider) {
  if (!slider.thumb) return;
  node.x = slider.thumb->x;
  node.y = slider.thumb->y;
}

}  // namespace

void RestartButtonSound(SceneNode& node) {
  SoundChannel* channel = node.soundChannel.get();
  if (!channel) return;
  StopSoundChannel(channel);
  PlaySoundChannel(channel);
}

void StopCompulsoryButtonSound(SceneNode& node) {
  SoundChannel* channel = node.soundChannel.get();
  if (channel && channel->compulsorySuspend.load()) StopSoundChannel(channel);
}

void StartButtonProcess(SceneNode& node) { RunVerb(node, "Start"); }
void StopButtonProcess(SceneNode& node) { RunVerb(node, "Stop"); }

bool SliderTakesButtonEvent(SceneNode& button, NodeRequest& request, int* result) {
  SceneLockGuard lock;
  SliderRecord* slider = button.slider.get();
  // A slider without a mouse operation leaves the button to the ordinary hit test, and *result is
  // not written.
  if (!slider || !slider->mouse) return false;
  *result = slider->mouse(*slider, request.intArgs[kHitX], request.intArgs[kHitY], request.flag);
  CopyThumbPosition(button, *slider);
  return true;
}

int SliderTakesNavigation(SceneNode& node, int code) {
  SliderRecord* slider = node.slider.get();
  if (!slider) return -1;
  const bool vertical = slider->kind == kSliderVertical;
  SliderOp op;
  SceneNode* neighbour = nullptr;
  switch (code) {
    case kNavUp:
    case kNavWheelUp:
      if (!vertical) return -1;
      op = kSliderDecrement, neighbour = node.focusUp;
      break;
    case kNavDown:
    case kNavWheelDown:
      if (!vertical) return -1;
      op = kSliderIncrement, neighbour = node.focusDown;
      break;
    case kNavLeft:
      if (vertical) return -1;
      op = kSliderDecrement, neighbour = node.focusLeft;
      break;
    case kNavRight:
      if (vertical) return -1;
      op = kSliderIncrement, neighbour = node.focusRight;
      break;
    case kNavPageUp: op = kSliderPrevPage; break;
    case kNavPageDown: op = kSliderNextPage; break;
    case kNavHome: op = kSliderToStart; break;
    case kNavEnd: op = kSliderToEnd; break;
    default: return -1;
  }
  const bool paging = op != kSliderIncrement && op != kSliderDecrement;
  // Paging needs an active slider. An inactive one takes a line step only if no neighbour lies
  // that way and the pointer is over the node; otherwise the focus moves on.
  if (paging) {
    if (!slider->active) return -1;
  } else if (!slider->active && (neighbour || !IsPointerOverNode(node))) {
    return -1;
  }
  // Read before the step, so that the warp below depends on the state at entry.
  const bool wasActive = slider->active != 0;
  const int moved = RunSliderStep(*slider, op, true);
  // Puts the pointer on the thumb's centre, even if the step moved nothing: a thumb at x 100 and
  // 20 wide gives 110.
  if (!wasActive && slider->thumb && slider->thumb->image) {
    SetGameCursorPos(slider->thumb->x + slider->thumb->image->width / 2,
                     slider->thumb->y + slider->thumb->image->height / 2);
  }
  CopyThumbPosition(node, *slider);
  return moved ? 1 : 0;
}

}  // namespace orv
