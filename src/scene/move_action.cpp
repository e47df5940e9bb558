/*
 * Moves a scene node along a list of points that is worked out before the first step. A starter
 * clears the previous move, reads its target or path texts, fills the point list and the eased
 * step table, and puts kUpdateMove in the node's move slot. From then on UpdateMove turns the
 * progress into a step, the step into a distance through the table, and the distance into a point.
 * They share the node's kMoveAction state, which ResetMoveState clears when the move ends or
 * another one starts.
 */
#include "scene/move_action.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "core/engine_state.h"
#include "core/point_raster.h"
#include "platform/cp932.h"
#include "scene/action_common.h"
#include "scene/camera_record.h"
#include "scene/cube_node.h"
#include "scene/easing_curve.h"
#include "scene/move_text.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_env.h"
#include "scene/scene_node.h"
#include "scene/slot_codes.h"
#include "scene/transition_action.h"

namespace orv {

namespace {

// Fill value of the point buffers before they are written. A straight move copies only the counted
// entries, so its unused tail never reaches the node.
constexpr int32_t kEmptyCoordinate = -32768;
// Frame images carry an 8-pixel border that absolute targets leave out.
constexpr int32_t kFrameBorder = 8;

ActionState& MoveOf(SceneNode& node) { return node.actions[kMoveAction]; }

// Adds in 64 bits and clamps, because signed overflow is undefined: INT32_MAX + 1 stays INT32_MAX.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

// The node's parts follow its x, y, z: its own clip area, its own camera, and
// its sprite (unless a cube draws it). withCamera false leaves the camera.
void FollowPosition(SceneNode& node, bool withCamera) {
  if (OwnsClipArea(node)) UpdateClipRect(node);
  // A camera owned by another node is left alone, even when this node refers to it.
  if (withCamera && node.offsetRecord.OwnedBy(&node)) {
    CameraRecord& camera = *node.offsetRecord.get();
    camera.x = node.x;
    camera.y = node.y;
    camera.z = node.z;
    // The projection reads the view: the nodes below follow the camera.
    camera.view.baseX = node.x;
    camera.view.baseY = node.y;
    camera.view.baseZ = node.z;
    camera.changed = 1;
  }
  if (node.cube) SetCubePosition(node, node.x, node.y, node.z);
  if (ImageObject* sprite = node.sprite.get(); sprite && !node.cube) {
    sprite->x = node.x;
    sprite->y = node.y;
    // Comes after x and y are set, so that the spans are rebuilt for the new position.
    RebuildSpriteSpans(node);
  }
}

// Puts the node at the move's target at once and ends the move.
void PlaceAtTarget(SceneNode& node, bool withCamera) {
  // m refers into the state that ResetMoveState clears, so the target must be copied to the node
  // before the reset.
  const MoveWords& m = MoveOf(node).move;
  // Marked once before and once after the change: the first covers the place the node leaves, the
  // second the place it takes.
  MarkNodeDirty(node);
  node.x = m.toX;
  node.y = m.toY;
  node.z = m.toZ;
  FollowPosition(node, withCamera);
  MarkNodeDirty(node);
  ResetMoveState(node);
}

// Step table over pointCount points; false when it cannot be made.
bool StartSteps(ActionState& a, const NodeRequest& request, int32_t pointCount) {
  a.durationMs = request.durationMs;
  a.progress = 0;
  a.rate = 1;
  a.stepCount = ActionStepCount(request.durationMs);
  SetActionTempo(a, request.tempoName);
  // The easing needs stepCount, so that is set first. UpdateMove reads the entries it writes as
  // indexes into the point list, which is why pointCount goes in as well.
  return EasingByName(request.tempoName)(a.stepTables[0], a.stepCount, pointCount) != 0;
}

// count must not exceed points.size(); entries past it are dropped.
void StorePoints(MoveWords& m, const std::vector<RasterPoint>& points, size_t count) {
  m.points.resize(count);
  for (size_t i = 0; i < count; ++i) m.points[i] = MovePoint{points[i].x, points[i].y, points[i].z};
}

}  // namespace

// Leaves x, y and z untouched, so a move that is cut off by a new one stays where its last step
// put it, and the new one starts from there.
void ResetMoveState(SceneNode& node) {
  FlushTrail(node, kTrailMove);
  ClearActionState(MoveOf(node));
  node.moveSlot = kIdleSlot;
}

int BeginMove(SceneNode& node, NodeRequest& request) {
  ActionState& a = MoveOf(node);
  // A restored action keeps its points and tables: the flag is used up and nothing is reset. The
  // next call then starts a new move as usual.
  if (a.restored) {
    a.restored = 0;
    return 1;
  }
  ResetMoveState(node);

  const int32_t current[3] = {node.x, node.y, node.z};
  const int32_t parentOffset[3] = {node.parentOffsetX, node.parentOffsetY, node.parentOffsetZ};
  const ImageObject* sprite = node.sprite.get();
  const bool frameImage = sprite && sprite->image && sprite->image->format == ImageFormatFrame;
  const bool underInheritingParent =
      node.parent && node.parent->inheritPosition && SceneEngineState() != kStateLoading;
  // A camera's z is its focal distance: a move that names no z (Move has
  // none) keeps it instead of collapsing the view onto the screen centre.
  const bool ownCamera = node.offsetRecord.OwnedBy(&node);
  int32_t target[3];
  for (int i = 0; i < 3; ++i) {
    if (i == 2 && ownCamera && TrimBlanks(request.textArgs[i]).empty()) {
      target[i] = current[i];
      continue;
    }
    bool relative = false;
    // The old move is already reset here, so an unreadable value leaves the node standing still
    // with an idle slot.
    if (!ReadMoveValue(request.textArgs[i], current[i], target[i], &relative)) return 1;
    // A relative value was added to the current position, which already contains the border and
    // the parent offset. At x 100 with a parent offset of 50 and a frame image, "@10" gives 110,
    // while "110" gives 110 - 8 + 50 = 152.
    if (relative) continue;
    // Naming the coordinate the node already has must not shift it: without this test, a node at
    // 92 told to go to 92 would slip to 84.
    if (i < 2 && frameImage && target[i] != current[i]) target[i] -= kFrameBorder;
    if (underInheritingParent) target[i] = SaturatingAdd(target[i], parentOffset[i]);
  }

  MoveWords& m = a.move;
  m.fromX = current[0];
  m.fromY = current[1];
  m.fromZ = current[2];
  m.toX = target[0];
  m.toY = target[1];
  m.toZ = target[2];
  // Without a duration there are no steps, so neither points nor a table are built.
  if (request.durationMs <= 0) {
    PlaceAtTarget(node, true);
    return 1;
  }
  std::vector<RasterPoint> line(kMaxLinePoints, RasterPoint{kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate});
  int count = RasterLine3D(line.data(), kMaxLinePoints, m.fromX, m.fromY, m.fromZ, m.toX, m.toY, m.toZ);
  // Ends the list exactly on the target. When the line fills the whole buffer there is no room for
  // it, but the last update writes the target anyway.
  if (count < kMaxLinePoints) line[count++] = RasterPoint{m.toX, m.toY, m.toZ};
  StorePoints(m, line, static_cast<size_t>(count));
  // Without a step table the move is dropped, and the node stays at its start instead of jumping
  // to the target.
  if (!StartSteps(a, request, count)) {
    ResetMoveState(node);
    return 1;
  }
  // Set last, when points and table are both complete, since this makes UpdateMove the node's move
  // routine.
  node.moveSlot = kUpdateMove;
  return 1;
}

int BeginBezierMove(SceneNode& node, NodeRequest& request) {
  ActionState& a = MoveOf(node);
  if (a.restored) {
    a.restored = 0;
    return 1;
  }
  ResetMoveState(node);

  std::vector<PathPoint> points;
  std::string pathText;
  if (!ParseBezierPoints(request.textArgs[0], node.x, node.y, points, pathText)) return 1;
  // The list holds a start point and three more per segment: 7 points make (7 - 1) / 3 = 2
  // segments.
  const int segments = static_cast<int>(points.size() - 1) / 3;

  MoveWords& m = a.move;
  m.pathText = std::move(pathText);
  m.fromX = node.x;
  m.fromY = node.y;
  m.fromZ = node.z;
  m.toX = points.back().x;
  m.toY = points.back().y;
  // The path has only x and y. The target z and the z of the prepared buffer are both 0, so the
  // node's former z is not kept.
  m.toZ = 0;
  // A path without segments has nothing to run through: a jump to its end.
  if (request.durationMs <= 0 || segments == 0) {
    PlaceAtTarget(node, false);
    return 1;
  }
  const size_t count = static_cast<size_t>(segments) * kBezierSegmentPoints;
  std::vector<RasterPoint> buffer(count, RasterPoint{kEmptyCoordinate, kEmptyCoordinate, 0});
  for (int s = 0; s < segments; ++s) {
    // Each segment starts on the end point of the one before: segment 1 reads points 3 to 6 and
    // fills buffer entries 1024 to 2047.
    const PathPoint* p = &points[static_cast<size_t>(s) * 3];
    SampleCubicBezier(buffer.data() + static_cast<size_t>(s) * kBezierSegmentPoints, kBezierSegmentPoints, p[0].x,
                      p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, kBezierSegmentPoints);
  }
  StorePoints(m, buffer, count);
  if (!StartSteps(a, request, static_cast<int32_t>(count))) {
    ResetMoveState(node);
    return 1;
  }
  node.moveSlot = kUpdateMove;
  return 1;
}

int UpdateMove(SceneNode& node) {
  ActionState& a = MoveOf(node);
  if (!a.armed) return 1;
  a.restored = 0;
  MoveWords& m = a.move;
  const StepTable& table = a.stepTables[0];
  const int64_t step = StepIndex(a);
  bool changed = false;
  // A step past the last one, or a missing list or table, goes to the else branch and places the
  // node at the target.
  if (step < a.stepCount && !m.points.empty() && static_cast<size_t>(step) < table.size()) {
    // The eased distance picks the point; never one outside the buffer.
    double distance = table[static_cast<size_t>(step)];
    // Converting a NaN or an infinity to an integer is undefined, so these count as 0. With 5
    // points, a distance of 7.9 becomes 7 and is then clamped to 4.
    int64_t index = std::isfinite(distance) ? static_cast<int64_t>(distance) : 0;
    index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(m.points.size()) - 1);
    const MovePoint p = m.points[static_cast<size_t>(index)];
    changed = TrailStep(node, kTrailMove) > 0;
    // Neighbouring steps may pick the same point; then nothing is marked here, and the frame
    // counts as changed only if the trail did something.
    if (p.x != node.x || p.y != node.y || p.z != node.z) {
      MarkNodeDirty(node);
      node.x = p.x;
      node.y = p.y;
      node.z = p.z;
      FollowPosition(node, true);
      changed = true;
    }
    // Advances after the point was used, so the first update shows the step of progress 0.
    AdvanceProgress(&a.progress, &a.rate, node.lastUpdateMs);
  } else {
    MarkNodeDirty(node);
    node.x = m.toX;
    node.y = m.toY;
    node.z = m.toZ;
    FollowPosition(node, true);
    // While the trail is still fading the state has to stay, because a reset flushes the trail.
    // This branch then runs again on the next update, with the node held at the target.
    if (!TrailFadingOut(node, kTrailMove)) ResetMoveState(node);
    changed = true;
  }
  if (!changed) return 0;
  MarkNodeDirty(node);
  return 1;
}

int StartMoveAction(int32_t durationMs, std::string_view wait, int32_t ownerKey, ScriptBlock* block,
                    std::string_view path, std::string_view xText, std::string_view yText, std::string_view zText,
                    std::string_view tempo) {
  // The request keeps its own copies of the texts, so it does not depend on the caller's views.
  NodeRequest request;
  request.ownerKey = ownerKey;
  request.pattern = std::string(path);
  request.durationMs = durationMs;
  request.textArgs[0] = std::string(xText);
  request.textArgs[1] = std::string(yText);
  request.textArgs[2] = std::string(zText);
  request.tempoName = std::string(tempo);
  request.operation = BeginMove;
  return RunActionCommand(request, wait, block, kUpdateMove, false);
}

int StartBezierMoveAction(int32_t durationMs, std::string_view wait, int32_t ownerKey, ScriptBlock* block,
                          std::string_view path, std::string_view pointsText, std::string_view tempo) {
  NodeRequest request;
  request.ownerKey = ownerKey;
  request.pattern = std::string(path);
  request.durationMs = durationMs;
  request.textArgs[0] = std::string(pointsText);
  request.tempoName = std::string(tempo);
  request.operation = BeginBezierMove;
  // The same slot code as for a straight move: both starters use moveSlot, so a node has one of
  // the two at a time.
  return RunActionCommand(request, wait, block, kUpdateMove, false);
}

// Starters store only a code in the node, so the routine has to be registered before a started
// move can run.
void RegisterMoveSlots() {
  RegisterSlotRoutine(kUpdateMove, UpdateMove);
  RegisterSlotRoutine(kUpdateTransition, UpdateTransition);
}

}  // namespace orv
