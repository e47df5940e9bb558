// The zoom action: the x and y scales (per mille) of a node's sprite and of
// the clip area it owns run to their targets.
#include <cstdlib>

#include "compositor/image_object.h"
#include "scene/action_common.h"
#include "scene/clip_area.h"
#include "scene/easing_curve.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_node.h"
#include "scene/timed_actions.h"

namespace orv {

namespace {

// Runs the x and y scales of a sprite and of the clip area its node owns from their current values
// to parsed targets. BeginZoom either applies the targets at once, when the duration is 0, or
// fills one distance table per axis and sets the node's zoom slot. UpdateZoom then picks a step
// from the progress, applies it to both parts and advances. After the last step it sets the exact
// targets and resets the state once the trail is done.
SpriteGeometry* SpriteGeometryOf(SceneNode& node) {
  ImageObject* sprite = node.sprite.get();
  return sprite ? sprite->geometry : nullptr;
}

// Sets the scales of the owned clip area and the sprite; true when either changed.
bool ApplyScales(SceneNode& node, int32_t x, int32_t y) {
  bool changed = false;
  if (OwnsClipArea(node)) {
    SpriteGeometry& g = node.clipArea.get()->geometry;
    if (g.scaleX != x || g.scaleY != y) {
      MarkNodeDirty(node);
      g.scaleX = x;
      g.scaleY = y;
      // The clip rectangle is derived again only after both scales are in place.
      UpdateClipRect(node);
      changed = true;
    }
  }
  if (SpriteGeometry* g = SpriteGeometryOf(node); g && (g->scaleX != x || g->scaleY != y)) {
    MarkNodeDirty(node);  // the area it covered before
    g->scaleX = x;
    g->scaleY = y;
    changed = true;
  }
  return changed;
}

// Cuts the distance to a whole number and applies it in the direction of the target: from 1000 to
// 500 with distance 125.9 gives 875.
int32_t Toward(int32_t from, int32_t to, double distance) {
  int32_t d = static_cast<int32_t>(distance);
  return to >= from ? from + d : from - d;
}

}  // namespace

void ResetZoomState(SceneNode& node) {
  FlushTrail(node, kTrailZoom);
  ClearActionState(node.actions[kZoomAction]);
  node.zoomSlot = kIdleSlot;
}

int BeginZoom(SceneNode& node, NodeRequest& request) {
  // An owned clip area takes precedence over the sprite as the source of the start scales.
  // ApplyScales later writes both, so a sprite with other scales jumps to the clip area's run.
  const SpriteGeometry* from = OwnsClipArea(node) ? &node.clipArea.get()->geometry : SpriteGeometryOf(node);
  if (!from) return 1;
  ActionState& a = node.actions[kZoomAction];
  // The first start after a restore only clears the flag, which keeps the saved zoom going from
  // its step.
  if (a.restored) {
    a.restored = 0;
    return 1;
  }
  int32_t fromX = from->scaleX, fromY = from->scaleY;
  ResetZoomState(node);
  int32_t toX, toY;
  if (!ParseActionValue(request.textArgs[0], fromX, &toX) || !ParseActionValue(request.textArgs[1], fromY, &toY))
    return 1;
  if (request.durationMs != 0) {
    int32_t count = ActionStepCount(request.durationMs);
    EasingCurve curve = EasingByName(request.tempoName);
    // The subtraction is done in double because two distant int32_t scales could overflow.
    double dx = std::abs(static_cast<double>(toX) - fromX), dy = std::abs(static_cast<double>(toY) - fromY);
    // Either table may fail to build; the reset then discards the other, and the zoom does not
    // start.
    if (!curve(a.stepTables[0], count, dx) || !curve(a.stepTables[1], count, dy)) {
      ResetZoomState(node);
      return 1;
    }
    a.stepTables[0][count] = dx;
    a.stepTables[1][count] = dy;
    SetActionTempo(a, request.tempoName);
    a.durationMs = request.durationMs;
    a.stepCount = count;
    a.rate = 1;
    a.zoom = {fromX, fromY, toX, toY};
    node.zoomSlot = kUpdateZoom;
    return 1;
  }
  // The area before the change and, once the spans are rebuilt, the area after it both need
  // marking.
  MarkNodeDirty(node);
  ApplyScales(node, toX, toY);
  RebuildSpriteSpans(node);
  MarkNodeDirty(node);
  ResetZoomState(node);
  return 1;
}

int UpdateZoom(SceneNode& node) {
  ActionState& a = node.actions[kZoomAction];
  // An unarmed zoom reports activity but keeps its scales and progress.
  if (!a.armed) return 1;
  a.restored = 0;
  bool changed;
  int64_t index = StepIndex(a);
  if (index < a.stepCount) {
    const ZoomWords& z = a.zoom;
    changed = ApplyScales(node, Toward(z.fromScaleX, z.toScaleX, a.stepTables[0][index]),
                          Toward(z.fromScaleY, z.toScaleY, a.stepTables[1][index]));
    if (TrailStep(node, kTrailZoom) > 0) changed = true;
    AdvanceProgress(&a.progress, &a.rate, node.lastUpdateMs);
  } else {
    ApplyScales(node, a.zoom.toScaleX, a.zoom.toScaleY);
    // Forces a redraw even if the scales already equal the targets.
    changed = true;
    // The reset waits for the trail; until then each update sets the targets again.
    if (!TrailFadingOut(node, kTrailZoom)) ResetZoomState(node);
  }
  // Done before the early return, so the clip rectangle is refreshed even in a frame whose scales
  // did not change.
  if (OwnsClipArea(node)) UpdateClipRect(node);
  if (!changed) return 0;
  RebuildSpriteSpans(node);
  MarkNodeDirty(node);
  return 1;
}

}  // namespace orv
