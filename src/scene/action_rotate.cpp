// The rotate action: the x, y and z angles of a node's sprite, cube, own
// camera and own clip area run to their targets.
#include <array>
#include <cstdlib>

#include "compositor/image_object.h"
#include "scene/action_common.h"
#include "scene/camera_record.h"
#include "scene/clip_area.h"
#include "scene/easing_curve.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_node.h"
#include "scene/timed_actions.h"

namespace orv {

namespace {

using Angles = std::array<int32_t, 3>;

bool HasCube(const SceneNode& node) { return node.cube != nullptr; }
// A cube can be turned only through the hooks, so without both of them it counts as having no
// angles.
bool CubeRotatable(const SceneNode& node) {
  return HasCube(node) && GetCubeAngleHooks().get && GetCubeAngleHooks().set;
}
bool OwnsCamera(const SceneNode& node) { return node.offsetRecord.OwnedBy(&node); }

// A node with a cube yields null here even if it has a sprite, so the cube's angles go through the
// hooks and its sprite geometry is left alone.
SpriteGeometry* SpriteGeometryOf(SceneNode& node) {
  ImageObject* sprite = node.sprite.get();
  return sprite && !HasCube(node) ? sprite->geometry : nullptr;
}

// The current angles of the first rotatable part; false when there is none.
bool CurrentAngles(SceneNode& node, Angles& out) {
  if (SpriteGeometry* g = SpriteGeometryOf(node)) {
    out = {g->rotX, g->rotY, g->rotZ};
  } else if (OwnsCamera(node)) {
    const CameraView& v = node.offsetRecord.get()->view;
    out = {v.angleX, v.angleY, v.angleZ};
  } else if (CubeRotatable(node)) {
    GetCubeAngleHooks().get(node, out.data());
  } else if (OwnsClipArea(node)) {
    const SpriteGeometry& g = node.clipArea.get()->geometry;
    out = {g.rotX, g.rotY, g.rotZ};
  } else {
    return false;
  }
  return true;
}

// Sets the angles on every rotatable part; true when any of them changed.
bool ApplyAngles(SceneNode& node, const Angles& a) {
  // All parts get the same three angles, although CurrentAngles read the start from one part only;
  // parts that stood at different angles are brought together by the first step.
  bool changed = false;
  if (OwnsClipArea(node)) {
    SpriteGeometry& g = node.clipArea.get()->geometry;
    if (g.rotX != a[0] || g.rotY != a[1] || g.rotZ != a[2]) {
      // Marked before the angles change, so that the area covered so far is redrawn too.
      MarkNodeDirty(node);
      g.rotX = a[0];
      g.rotY = a[1];
      g.rotZ = a[2];
      UpdateClipRect(node);
      changed = true;
    }
  }
  if (CubeRotatable(node)) {
    Angles now;
    GetCubeAngleHooks().get(node, now.data());
    if (now != a) {
      GetCubeAngleHooks().set(node, a.data());
      changed = true;
    }
  }
  if (OwnsCamera(node)) {
    CameraRecord& camera = *node.offsetRecord.get();
    if (camera.view.angleX != a[0] || camera.view.angleY != a[1] || camera.view.angleZ != a[2]) {
      camera.view.angleX = a[0];
      camera.view.angleY = a[1];
      camera.view.angleZ = a[2];
      camera.changed = 1;
      changed = true;
    }
  }
  if (SpriteGeometry* g = SpriteGeometryOf(node); g && (g->rotX != a[0] || g->rotY != a[1] || g->rotZ != a[2])) {
    MarkNodeDirty(node);
    g->rotX = a[0];
    g->rotY = a[1];
    g->rotZ = a[2];
    changed = true;
  }
  return changed;
}

// The distance is a magnitude cut to a whole number, and the end points decide the sign: from 100
// to 40 with distance 20.7 gives 80.
int32_t Toward(int32_t from, int32_t to, double distance) {
  int32_t d = static_cast<int32_t>(distance);
  return to >= from ? from + d : from - d;
}

}  // namespace

// The function-local static is created on the first call and shared by all callers, so hooks set
// through this reference apply to every node.
CubeAngleHooks& GetCubeAngleHooks() {
  static CubeAngleHooks hooks;
  return hooks;
}

// Ends the action without setting any angle itself: the parts are not moved on to the target.
void ResetRotateState(SceneNode& node) {
  FlushTrail(node, kTrailRotate);
  ClearActionState(node.actions[kRotateAction]);
  node.rotateSlot = kIdleSlot;
}

int BeginRotate(SceneNode& node, NodeRequest& request) {
  Angles from;
  if (!CurrentAngles(node, from)) return 1;
  ActionState& a = node.actions[kRotateAction];
  // Set when the action was rebuilt from a save. The start is swallowed once, so it can't
  // overwrite the saved start angles, tables and progress.
  if (a.restored) {
    a.restored = 0;
    return 1;
  }
  // Comes before parsing, so a target that can't be parsed still ends the rotation that was
  // running.
  ResetRotateState(node);
  Angles to;
  for (int i = 0; i < 3; ++i)
    if (!ParseActionValue(request.textArgs[i], from[i], &to[i])) return 1;
  if (request.durationMs != 0) {
    int32_t count = ActionStepCount(request.durationMs);
    EasingCurve curve = EasingByName(request.tempoName);
    for (int i = 0; i < 3; ++i) {
      // Widened to double before subtracting, since the difference of two int32_t angles can
      // overflow.
      double d = std::abs(static_cast<double>(to[i]) - from[i]);
      // A curve that fails on a later axis leaves earlier tables filled; the reset clears the
      // half-built state and keeps the slot idle.
      if (!curve(a.stepTables[i], count, d)) {
        ResetRotateState(node);
        return 1;
      }
      // Pins the entry at count to the full distance, whatever the curve put there. RestoreAction
      // does the same when it rebuilds the tables.
      a.stepTables[i][count] = d;
    }
    SetActionTempo(a, request.tempoName);
    a.durationMs = request.durationMs;
    a.stepCount = count;
    a.rate = 1;
    a.rotate.fromAngle = from;
    a.rotate.toAngle = to;
    node.rotateSlot = kUpdateRotate;
    return 1;
  }
  // Without a duration the target is applied at once. Marking before and after the change covers
  // both the old and the new area.
  MarkNodeDirty(node);
  ApplyAngles(node, to);
  RebuildSpriteSpans(node);
  MarkNodeDirty(node);
  ResetRotateState(node);
  return 1;
}

int UpdateRotate(SceneNode& node) {
  ActionState& a = node.actions[kRotateAction];
  if (!a.armed) return 1;
  // Once the action runs, the flag is dropped so that the next BeginRotate starts a new rotation.
  a.restored = 0;
  bool changed;
  // The progress is 16.16 fixed point: 0x28000 is two and a half steps and picks table entry 2.
  int64_t index = StepIndex(a);
  if (index < a.stepCount) {
    Angles now;
    for (int i = 0; i < 3; ++i)
      now[i] = Toward(a.rotate.fromAngle[i], a.rotate.toAngle[i], a.stepTables[i][index]);
    changed = ApplyAngles(node, now);
    if (TrailStep(node, kTrailRotate) > 0) changed = true;
    // Advanced only after the angles are applied, so this frame shows the step the progress stood
    // at on entry.
    AdvanceProgress(&a.progress, &a.rate, node.lastUpdateMs);
  } else {
    ApplyAngles(node, a.rotate.toAngle);
    changed = true;
    // While the trail is still fading out the state and slot stay, and later updates come through
    // this branch again with the same target angles.
    if (!TrailFadingOut(node, kTrailRotate)) ResetRotateState(node);
  }
  if (!changed) return 0;
  RebuildSpriteSpans(node);
  MarkNodeDirty(node);
  return 1;
}

}  // namespace orv
