// The fade action: the opacity of a node's sprite runs from its current value
// to a target in per mille.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "compositor/image_object.h"
#include "scene/action_common.h"
#include "scene/easing_curve.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_node.h"
#include "scene/timed_actions.h"

namespace orv {

namespace {

// Marks the whole image area dirty: at opacity 0 nothing would be marked.
void MarkFadedNodeDirty(SceneNode& node, ImageObject& sprite) {
  // The real opacity is put back before returning, so 255 is seen only by MarkNodeDirty.
  uint8_t opacity = sprite.opacity;
  sprite.opacity = 255;
  MarkNodeDirty(node);
  sprite.opacity = opacity;
}

}  // namespace

void ResetFadeState(SceneNode& node) {
  ClearActionState(node.actions[kFadeAction]);
  node.fadeSlot = kIdleSlot;
}

// Returns 1 on every path, also when there is no sprite or the target text can't be parsed. A
// parse failure comes after the reset, so it still ends a fade that was running.
int BeginFade(SceneNode& node, NodeRequest& request) {
  ImageObject* sprite = node.sprite.get();
  if (!sprite) return 1;
  ActionState& a = node.actions[kFadeAction];
  // A fade rebuilt from a save is already in place; this start only uses up the flag and leaves
  // the saved progress alone.
  if (a.restored) {
    a.restored = 0;
    return 1;
  }
  ResetFadeState(node);
  // Per mille of the present opacity, rounded down, as the base for parsing the target: 128 gives
  // 501.
  int32_t current = static_cast<int32_t>(sprite->opacity / 255.0 * 1000.0);
  int32_t target;
  if (!ParseActionValue(request.textArgs[0], current, &target)) return 1;
  target = std::clamp(target, 0, 1000);
  uint8_t from = sprite->opacity;
  // Back to the 0..255 scale, again rounded down: 500 per mille becomes 127.
  uint8_t to = static_cast<uint8_t>(target * 0.255);
  node.fadeTarget = to;
  if (request.durationMs != 0 && from != to) {
    int32_t count = ActionStepCount(request.durationMs);
    if (!EasingByName(request.tempoName)(a.stepTables[0], count, std::abs(int(to) - int(from)))) return 1;
    SetActionTempo(a, request.tempoName);
    a.durationMs = request.durationMs;
    a.stepCount = count;
    a.progress = 0;
    a.rate = 1;
    a.fade.fromOpacity = from;
    a.fade.toOpacity = to;
    node.fadeSlot = kUpdateFade;
    return 1;
  }
  // Reached with no duration or no distance to cover. The opacity is 1 for the marking call
  // because a sprite at 0 would mark nothing; the target is written afterwards.
  sprite->opacity = 1;
  MarkNodeDirty(node);
  sprite->opacity = to;
  if (to == 0) node.shown = 1;
  ResetFadeState(node);
  return 1;
}

int UpdateFade(SceneNode& node) {
  ImageObject* sprite = node.sprite.get();
  if (!sprite) return 0;
  ActionState& a = node.actions[kFadeAction];
  // Until the action is armed the slot reports activity but neither changes the opacity nor
  // advances.
  if (!a.armed) return 1;
  a.restored = 0;
  int64_t index = StepIndex(a);
  if (index < a.stepCount) {
    int32_t distance = static_cast<int32_t>(a.stepTables[0][index]);
    int32_t from = a.fade.fromOpacity, to = a.fade.toOpacity;
    // The table holds distances without sign, so the end points give the direction: from 200 to 50
    // with distance 30 gives 170.
    int32_t opacity = std::clamp(to > from ? from + distance : from - distance, 0, 255);
    bool changed = opacity != sprite->opacity;
    if (changed) sprite->opacity = static_cast<uint8_t>(opacity);
    AdvanceNodeProgress(&a.progress, &a.rate, node);
    if (!changed) return 0;
  } else {
    // The last step writes the exact target instead of a table value, so rounding can't leave the
    // fade short.
    sprite->opacity = a.fade.toOpacity;
    ResetFadeState(node);
  }
  MarkFadedNodeDirty(node, *sprite);
  return 1;
}

}  // namespace orv
