/*
 * Tells from a node's slot codes whether something a wait is interested in still runs. A code for
 * one action tests that action alone, while kSlotNone tests all the activities known here.
 */
#include "scene/node_request.h"
#include "scene/node_tree.h"
#include "scene/scene_node.h"

namespace orv {

namespace {
bool Idle(uint32_t slot) { return slot == kIdleSlot || slot == kErasedSlot || slot == kSlotNone; }
bool TextIdle(uint32_t slot) { return Idle(slot) || slot == kTextDoneSlot; }
// A finished transition may still hold its slot, so the slot alone does not make it busy.
bool TransitionBusy(const SceneNode& node) {
  return !Idle(node.transitionSlot) && !node.actions[kTransitionAction].finished;
}

bool Busy(const SceneNode& node, uint32_t waitSlot) {
  switch (waitSlot) {
    case kSlotNone:
      // Leaves the switch for the full check below.
      break;
    case kUpdateFade:
      return !Idle(node.fadeSlot);
    case kUpdateMove:
      return !Idle(node.moveSlot);
    case kUpdateZoom:
      return !Idle(node.zoomSlot);
    case kUpdateRotate:
      return !Idle(node.rotateSlot);
    case kUpdateShake:
      return !Idle(node.shakeSlot);
    case kUpdateTransition:
      return TransitionBusy(node);
    case kTextProcessSlot:
      return !TextIdle(node.textSlot);
    default:
      // A code without a case counts as not busy, so it never holds up a wait.
      return false;
  }
  if (!Idle(node.fadeSlot) || !Idle(node.moveSlot) || !Idle(node.zoomSlot) || !Idle(node.rotateSlot) ||
      !Idle(node.shakeSlot))
    return true;
  if (TransitionBusy(node)) return true;
  if (node.effectUpdateSlot) return true;
  if (!TextIdle(node.textSlot)) return true;
  // Pausing does not idle the pump slot, so a paused movie still counts as busy.
  if (node.movie && node.moviePumpSlot != kIdleSlot) return true;
  auto payloadBusy = GetNodeReleaseHooks().payloadBusy;
  return payloadBusy && payloadBusy(node);
}
}  // namespace

int IsNodeBusy(SceneNode& node, NodeRequest& request) {
  // The wait code of WaitPlay has no slot: any activity.
  uint32_t slot = request.waitSlot == 0x5001 ? kSlotNone : request.waitSlot;
  if (!Busy(node, slot)) return 0;
  // Only ever cleared here, so one busy node is enough and idle nodes do not undo it.
  request.flag = 0;
  return 1;
}

}  // namespace orv
