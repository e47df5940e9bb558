// The shake action: the node is drawn displaced by an amplitude that runs from
// a start to an end value, swinging to the other side at a set frequency. The
// displacement lives only in the drawn geometry; the node keeps its place.
#include <cmath>
#include <cstdlib>

#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/saturating.h"
#include "scene/action_common.h"
#include "scene/clip_area.h"
#include "scene/easing_curve.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_env.h"
#include "scene/scene_node.h"
#include "scene/timed_actions.h"

namespace orv {

namespace {

int32_t HighHalf(int32_t packed) { return static_cast<int16_t>(static_cast<uint32_t>(packed) >> 16); }
int32_t LowHalf(int32_t packed) { return static_cast<int16_t>(static_cast<uint32_t>(packed) & 0xFFFF); }

int32_t Toward(int32_t from, int32_t to, double distance) {
  int32_t d = static_cast<int32_t>(distance);
  return to >= from ? from + d : from - d;
}

// Redraws the node at its own place (clip area and sprite spans).
void PlaceAtRest(SceneNode& node) {
  MarkNodeDirty(node);
  if (OwnsClipArea(node)) UpdateClipRect(node);
  RebuildSpriteSpans(node);
  MarkNodeDirty(node);
}

// Swings the drawn node to the other side by the current amplitudes.
void Swing(SceneNode& node, ShakeWords& s, int32_t amplitudeX, int32_t amplitudeY) {
  int32_t dx = s.sign * amplitudeX, dy = s.sign * amplitudeY;
  s.lastSwingMs = node.lastUpdateMs;
  s.sign = -s.sign;
  if (OwnsClipArea(node)) {
    int32_t x = node.x, y = node.y;
    node.x = SaturatingAdd(node.x, dx);
    node.y = SaturatingAdd(node.y, dy);
    UpdateClipRect(node);
    node.x = x;
    node.y = y;
  }
  if (node.sprite) {
    MarkNodeDirty(node);  // where it was drawn last
    RebuildSpriteSpans(node, dx, dy);
    MarkNodeDirty(node);
  }
  s.lastDx = dx;
  s.lastDy = dy;
}

}  // namespace

void ResetShakeState(SceneNode& node) {
  FlushTrail(node, kTrailShake);
  ClearActionState(node.actions[kShakeAction]);
  node.shakeSlot = kIdleSlot;
}

int BeginShake(SceneNode& node, NodeRequest& request) {
  if (!node.sprite && !OwnsClipArea(node)) return 1;
  ActionState& a = node.actions[kShakeAction];
  if (a.restored) {
    a.restored = 0;
    return 1;
  }
  ResetShakeState(node);
  if (request.durationMs == 0) {
    PlaceAtRest(node);
    return 1;
  }
  ShakeWords s;
  s.fromAmplitudeX = HighHalf(request.packedA);
  s.fromAmplitudeY = LowHalf(request.packedA);
  s.toAmplitudeX = HighHalf(request.packedB);
  s.toAmplitudeY = LowHalf(request.packedB);
  double swingsPerSecond = request.intArgs[0] / 1000.0 * FrameRate();
  s.swingIntervalMs = swingsPerSecond > 0 ? static_cast<int32_t>(1000.0 / swingsPerSecond) : 0;
  s.sign = 1;
  s.lastSwingMs = SceneNowMs();
  int32_t count = ActionStepCount(request.durationMs);
  EasingCurve curve = EasingByName(request.tempoName);
  if (!curve(a.stepTables[0], count, std::abs(s.toAmplitudeX - s.fromAmplitudeX)) ||
      !curve(a.stepTables[1], count, std::abs(s.toAmplitudeY - s.fromAmplitudeY))) {
    ResetShakeState(node);
    return 1;
  }
  SetActionTempo(a, request.tempoName);
  a.durationMs = request.durationMs;
  a.stepCount = count;
  a.rate = 1;
  a.shake = s;
  node.shakeSlot = kUpdateShake;
  return 1;
}

int UpdateShake(SceneNode& node) {
  ActionState& a = node.actions[kShakeAction];
  if (!a.armed) return 1;
  a.restored = 0;
  int64_t index = StepIndex(a);
  ShakeWords& s = a.shake;
  if (index >= a.stepCount) {
    // Back at rest; a trail's copies may still be catching up.
    if (s.lastDx != 0 || s.lastDy != 0) {
      s.lastDx = s.lastDy = 0;
      PlaceAtRest(node);
    }
    if (TrailFadingOut(node, kTrailShake)) return 1;
    ResetShakeState(node);
    PlaceAtRest(node);
    return 1;
  }
  int32_t amplitudeX = Toward(s.fromAmplitudeX, s.toAmplitudeX, a.stepTables[0][index]);
  int32_t amplitudeY = Toward(s.fromAmplitudeY, s.toAmplitudeY, a.stepTables[1][index]);
  bool changed = false;
  // A swing is due once a whole interval has passed since the last one.
  if (static_cast<int32_t>(node.lastUpdateMs - s.lastSwingMs) >= s.swingIntervalMs) {
    Swing(node, s, amplitudeX, amplitudeY);
    changed = true;
  }
  if (TrailStep(node, kTrailShake) > 0) changed = true;
  AdvanceProgress(&a.progress, &a.rate, node.lastUpdateMs);
  return changed ? 1 : 0;
}

}  // namespace orv
