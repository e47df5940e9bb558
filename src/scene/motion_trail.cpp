/*
 * Keeps a node's trailing copies in step with its actions and draws them. SetupTrail allocates the
 * copies; after that StepTrail, installed as the actions' step hook, works out how far each copy
 * lags, looks up what the action gave at that earlier step and stores it through SetCopy. A kind's
 * pending flag is set while its copies may still differ from the node, and DrawTrail draws nothing
 * once all flags are clear. Copies have their own positions and geometries but share the node's
 * one sprite object, so marking and drawing swap a copy's geometry into it and must put its own
 * back.
 */
#include "scene/motion_trail.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/saturating.h"
#include "core/text_helpers.h"
#include "scene/action_common.h"
#include "scene/camera_record.h"
#include "scene/change_cores.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_env.h"
#include "scene/scene_node.h"

namespace orv {

// The body stands where TrailCopies is a complete type, which delete needs to run its destructor
// and free the shake history.
void TrailCopiesDeleter::operator()(TrailCopies* copies) const { delete copies; }

namespace {

// The table follows the order of the trail kinds and is indexed unchecked, so kind must be one
// that ValidKind accepts.
ActionState& ActionOfKind(SceneNode& node, int kind) {
  static constexpr ActionIndex kActions[kTrailKindCount] = {kMoveAction, kRotateAction, kZoomAction, kShakeAction};
  return node.actions[kActions[kind]];
}

bool ValidKind(int kind) { return kind >= 0 && kind < kTrailKindCount; }

// Steps copy k runs behind: trunc(k x remaining lag x play speed / frame
// interval), in 64 bits and never more than the action's steps.
int64_t LagSteps(const TrailState& t, int kind, int32_t k, int64_t stepCount) {
  const int32_t interval = FrameIntervalMs();
  const double steps =
      std::trunc(static_cast<double>(k) * t.remainingLag[kind] * SceneSpeedFactor() / (interval > 0 ? interval : 1));
  // The negated test also turns a NaN into no lag. With 100 ms of lag, speed 1 and a 16 ms
  // interval, copy 2 is trunc(200 / 16) = 12 steps behind.
  if (!(steps > 0.0)) return 0;
  // The limit is compared as a double before the cast, because converting a value too large for
  // int64_t is undefined.
  return steps >= static_cast<double>(stepCount) ? stepCount : static_cast<int64_t>(steps);
}

// The distance is the travel from the start, whichever way the target lies: from 100 toward 40
// with distance 25 gives 75.
int32_t Toward(int32_t from, int32_t to, double distance) {
  const int32_t d = DoubleToInt32(distance);
  return to >= from ? SaturatingAdd(from, d) : SaturatingAdd(from, -d);
}

// The eased distance of step j of a table, or null past its filled entries.
const double* TableEntry(const StepTable& table, int64_t j) {
  if (j < 0 || static_cast<size_t>(j) >= table.size() || table[static_cast<size_t>(j)] < 0) return nullptr;
  return &table[static_cast<size_t>(j)];
}

const CameraView* CameraOf(const SceneNode& node) {
  const CameraRecord* camera = node.offsetRecord.get();
  return camera ? &camera->view : nullptr;
}

void MarkCopyDirty(SceneNode& node, TrailCopies& c, int32_t k) {
  ImageObject* sprite = node.sprite.get();
  // A fully transparent sprite shows nothing, so there is no area to mark.
  if (!sprite || sprite->opacity == 0) return;
  SpriteGeometry* own = sprite->geometry;
  sprite->geometry = &c.geometries[k];
  AddDirtyRectOfImage(sprite);
  sprite->geometry = own;
}

void MarkAllCopiesDirty(SceneNode& node) {
  TrailState& t = node.trail;
  if (!t.copies) return;
  for (int32_t k = 1; k <= t.copyCount; ++k) MarkCopyDirty(node, *t.copies, k);
}

bool AnyPending(const TrailState& t) {
  return std::any_of(std::begin(t.pending), std::end(t.pending), [](uint8_t p) { return p != 0; });
}

// The values one action kind gives a copy: x, y for a move, the three angles
// for a rotation, the two scales for a zoom, the displacement for a shake.
struct KindValues {
  // Slots a kind does not use stay 0, so comparing all three is right for every kind.
  int32_t v[3] = {0, 0, 0};
  bool operator==(const KindValues& o) const { return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2]; }
};

KindValues CopyValues(const TrailCopies& c, int32_t k, int kind) {
  const SpriteGeometry& g = c.geometries[k];
  switch (kind) {
    case kTrailMove: return {{c.x[k], c.y[k], 0}};
    case kTrailRotate: return {{g.rotX, g.rotY, g.rotZ}};
    case kTrailZoom: return {{g.scaleX, g.scaleY, 0}};
    default: return {{c.shakeDx[k], c.shakeDy[k], 0}};
  }
}

void StoreValues(TrailCopies& c, int32_t k, int kind, const KindValues& values) {
  SpriteGeometry& g = c.geometries[k];
  const int32_t* v = values.v;
  switch (kind) {
    case kTrailMove: c.x[k] = v[0], c.y[k] = v[1]; break;
    case kTrailRotate: g.rotX = v[0], g.rotY = v[1], g.rotZ = v[2]; break;
    case kTrailZoom: g.scaleX = v[0], g.scaleY = v[1]; break;
    default: c.shakeDx[k] = v[0], c.shakeDy[k] = v[1]; break;
  }
}

// Gives copy k new values of a kind, its areas before and after marked dirty.
bool SetCopy(SceneNode& node, TrailCopies& c, int32_t k, int kind, const KindValues& values) {
  // Equal values end here, so a copy at rest causes no redraw and does not count as changed in
  // StepTrail.
  if (CopyValues(c, k, kind) == values) return false;
  // The old area must be marked first: the next two calls overwrite the geometry it is derived
  // from.
  MarkCopyDirty(node, c, k);
  StoreValues(c, k, kind, values);
  // The shake offset is added only for the transform. x and y keep the unshaken position, so a
  // move and a shake can run together without disturbing each other's values.
  UpdateSpriteTransform(&c.geometries[k], CameraOf(node), kScreenRows, SaturatingAdd(c.x[k], c.shakeDx[k]),
                        SaturatingAdd(c.y[k], c.shakeDy[k]));
  MarkCopyDirty(node, c, k);
  return true;
}

KindValues ShakeAt(const TrailCopies& c, int64_t j) {
  // Searched from the newest mark back, since a mark holds until the next one. With no mark at or
  // before j the displacement is zero.
  for (auto it = c.shakeHistory.rbegin(); it != c.shakeHistory.rend(); ++it)
    if (it->step <= j) return {{it->dx, it->dy, 0}};
  return {};
}

// What the node's action gave at step j (the action's end at or past its
// step count).
KindValues ValuesAtStep(SceneNode& node, const TrailCopies& c, int kind, int64_t j) {
  ActionState& a = ActionOfKind(node, kind);
  const bool ended = j >= a.stepCount;
  switch (kind) {
    case kTrailMove: {
      const MoveWords& m = a.move;
      // A move's table holds positions in the point list, not distances. A missing entry or an
      // empty list gives the move's target.
      const double* d = ended ? nullptr : TableEntry(a.stepTables[0], j);
      if (!d || m.points.empty()) return {{m.toX, m.toY, 0}};
      const int64_t last = static_cast<int64_t>(m.points.size()) - 1;
      // A NaN or infinite entry selects the first point, and finite ones are clamped to the list.
      const int64_t index = std::isfinite(*d) ? std::clamp<int64_t>(static_cast<int64_t>(*d), 0, last) : 0;
      const MovePoint& p = m.points[static_cast<size_t>(index)];
      return {{p.x, p.y, 0}};
    }
    case kTrailRotate: {
      const RotateWords& r = a.rotate;
      KindValues out;
      for (int i = 0; i < 3; ++i) {
        // Steps past the end read the entry at stepCount; where the table has none, the target
        // angle is used.
        const double* d = TableEntry(a.stepTables[i], std::min<int64_t>(j, a.stepCount));
        out.v[i] = d ? Toward(r.fromAngle[i], r.toAngle[i], *d) : r.toAngle[i];
      }
      return out;
    }
    case kTrailZoom: {
      const ZoomWords& z = a.zoom;
      const double* dx = TableEntry(a.stepTables[0], std::min<int64_t>(j, a.stepCount));
      const double* dy = TableEntry(a.stepTables[1], std::min<int64_t>(j, a.stepCount));
      return {{dx ? Toward(z.fromScaleX, z.toScaleX, *dx) : z.toScaleX,
               dy ? Toward(z.fromScaleY, z.toScaleY, *dy) : z.toScaleY, 0}};
    }
    default:
      return ended ? KindValues{} : ShakeAt(c, j);
  }
}

// Notes the shake's displacement from this step on and forgets what no copy
// can reach any more (older than the longest lag).
void RecordShake(SceneNode& node, TrailCopies& c, int64_t step, bool running) {
  const ShakeWords& s = ActionOfKind(node, kTrailShake).shake;
  const ShakeMark mark{step, running ? s.lastDx : 0, running ? s.lastDy : 0};
  auto& history = c.shakeHistory;
  // A second call within one step replaces its mark, and an unchanged displacement adds none, so
  // the history grows only when the shake moves.
  if (!history.empty() && history.back().step == step) {
    history.back() = mark;
  } else if (history.empty() || history.back().dx != mark.dx || history.back().dy != mark.dy) {
    history.push_back(mark);
  }
  // Passing step as the cap keeps oldest from going below 0.
  const int64_t oldest = step - LagSteps(node.trail, kTrailShake, node.trail.copyCount, step);
  // The last mark at or before oldest is kept, because it still applies there. With marks at steps
  // 0, 3 and 7 and oldest 5, only the mark at 0 goes.
  size_t drop = 0;
  while (drop + 1 < history.size() && history[drop + 1].step <= oldest) ++drop;
  history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace

int SetupTrail(SceneNode& node, int32_t copyCount, int32_t opacityPerMille, int32_t lagMs, int32_t drawUnder) {
  if (copyCount < 0 || copyCount > kMaxTrailCopies || opacityPerMille < 1 || opacityPerMille > 1000 || lagMs < 0)
    return 0;
  ImageObject* sprite = node.sprite.get();
  if (!sprite || !sprite->geometry) return 0;
  TrailState& t = node.trail;
  // The former copies must be marked while they and the old copyCount still exist, or their images
  // would stay on screen.
  if (t.active && AnyPending(t)) MarkAllCopiesDirty(node);
  t.copies.reset(new TrailCopies());
  TrailCopies& c = *t.copies;
  // All entries are filled, not just copyCount of them, because the record section writes the
  // whole arrays.
  for (int32_t k = 0; k <= kMaxTrailCopies; ++k) {
    c.x[k] = sprite->x;
    c.y[k] = sprite->y;
    c.geometries[k] = *sprite->geometry;
  }
  t.copyCount = copyCount;
  t.opacityPerMille = opacityPerMille;
  t.lagMs = lagMs;
  t.drawUnder = drawUnder;
  t.active = 1;
  const uint32_t now = SceneNowMs();
  for (int kind = 0; kind < kTrailKindCount; ++kind) {
    t.remainingLag[kind] = lagMs;
    t.clocks[kind] = now;
    t.pending[kind] = 0;
  }
  return 1;
}

void StopTrail(SceneNode& node) {
  TrailState& t = node.trail;
  // Marking comes before the flags are cleared and the copies freed, as it needs both.
  if (t.active && AnyPending(t)) MarkAllCopiesDirty(node);
  t.active = 0;
  std::fill(std::begin(t.pending), std::end(t.pending), 0);
  t.copies.reset();
}

void RefreshTrail(SceneNode& node) {
  const TrailState& t = node.trail;
  if (t.active) SetupTrail(node, t.copyCount, t.opacityPerMille, t.lagMs, t.drawUnder);
}

// Runs during the action and also after it, when TrailStillFading calls it. A running action keeps
// the lag constant; an ended one holds base at stepCount while the lag shrinks with time, which
// brings the copies to the end state.
int StepTrail(SceneNode& node, int kind) {
  TrailState& t = node.trail;
  if (!t.active || !t.copies || !ValidKind(kind)) return 0;
  TrailCopies& c = *t.copies;
  const ActionState& a = ActionOfKind(node, kind);
  const int64_t stepCount = std::max<int64_t>(a.stepCount, 0);
  const bool running = StepIndex(a) < stepCount;
  const int64_t base = running ? StepIndex(a) : stepCount;
  if (kind == kTrailShake) RecordShake(node, c, base, running);
  t.pending[kind] = 1;
  bool changed = false, behind = false;
  for (int32_t k = 1; k <= t.copyCount; ++k) {
    // With 10 steps of lag per copy and the node at step 40, copy 1 shows step 30 and copy 5 is
    // held at step 0.
    const int64_t j = std::max<int64_t>(0, base - LagSteps(t, kind, k, stepCount));
    if (j < stepCount) behind = true;
    if (SetCopy(node, c, k, kind, ValuesAtStep(node, c, kind, j))) changed = true;
  }
  const uint32_t now = SceneNowMs();
  if (!running) {
    // The time since the last call is taken off the lag: 100 ms left and 16 ms passed leaves 84
    // for the next call. The unsigned difference stays right when the millisecond clock wraps.
    const int64_t left = int64_t{t.remainingLag[kind]} - static_cast<uint32_t>(now - t.clocks[kind]);
    t.remainingLag[kind] = static_cast<int32_t>(std::max<int64_t>(left, 0));
    if (!behind) {
      // DrawTrail may skip the copies from now on, so the places they were last drawn need one
      // more redraw.
      MarkAllCopiesDirty(node);
      t.pending[kind] = 0;
      changed = true;
    }
  }
  t.clocks[kind] = now;
  return changed ? 1 : 0;
}

// Only this kind is reset. Its full lag is put back for the next action, while other kinds go on
// trailing.
void FlushTrailKind(SceneNode& node, int kind) {
  TrailState& t = node.trail;
  ImageObject* sprite = node.sprite.get();
  if (!t.active || !t.copies || !ValidKind(kind) || !sprite || !sprite->geometry) return;
  TrailCopies& c = *t.copies;
  t.pending[kind] = 0;
  t.remainingLag[kind] = t.lagMs;
  const SpriteGeometry& g = *sprite->geometry;
  KindValues now;
  switch (kind) {
    case kTrailMove: now = {{sprite->x, sprite->y, 0}}; break;
    case kTrailRotate: now = {{g.rotX, g.rotY, g.rotZ}}; break;
    case kTrailZoom: now = {{g.scaleX, g.scaleY, 0}}; break;
    // A shake ends at no displacement, so now stays zero and the old marks must not reach the next
    // shake.
    default: c.shakeHistory.clear(); break;
  }
  for (int32_t k = 0; k <= t.copyCount; ++k) SetCopy(node, c, k, kind, now);
}

bool TrailStillFading(SceneNode& node, int kind) {
  if (!ValidKind(kind)) return false;
  // The step comes first because it is what clears the pending flag once every copy has caught up.
  StepTrail(node, kind);
  return node.trail.active && node.trail.pending[kind] != 0;
}

void DrawTrail(SceneNode& node) {
  TrailState& t = node.trail;
  ImageObject* sprite = node.sprite.get();
  if (!t.active || !t.copies || !AnyPending(t) || !sprite || !sprite->geometry) return;
  const uint8_t opacity = sprite->opacity;
  SpriteGeometry* own = sprite->geometry;
  // The share is per mille: opacity 200 at 500 gives 100. SetupTrail's limit of 1000 keeps the
  // result within a byte.
  sprite->opacity = static_cast<uint8_t>(opacity * t.opacityPerMille / 1000);
  // The farthest copy is drawn first, so copies nearer to the node lie over it.
  for (int32_t k = t.copyCount; k >= 1; --k) {
    sprite->geometry = &t.copies->geometries[k];
    if (node.pixelRoutine) {
      node.pixelRoutine(node);
    } else {
      DrawNodeSprite(node, nullptr);
    }
  }
  sprite->geometry = own;
  sprite->opacity = opacity;
}

void InstallTrailHooks() {
  ActionTrailHooks& hooks = GetActionTrailHooks();
  hooks.step = StepTrail;
  hooks.flush = FlushTrailKind;
  hooks.fadingOut = TrailStillFading;
  GetSceneFrameHooks().drawTrail = DrawTrail;
}

namespace {

int BlurOperation(SceneNode& node, NodeRequest& request) {
  if (!node.sprite) return 0;
  const auto& v = request.intArgs;
  MarkNodeDirty(node);
  if (v[0]) {
    // The result is not passed on: with refused settings an earlier trail stays as it was and the
    // operation still returns 1.
    SetupTrail(node, v[1], v[2], v[3], v[4]);
  } else {
    StopTrail(node);
  }
  MarkNodeDirty(node);
  return 1;
}

}  // namespace

int SetNodesBlur(std::string_view pattern, int32_t ownerKey, int32_t on, int32_t copyCount, int32_t opacityPerMille,
                 int32_t lagMs, int32_t drawUnder) {
  NodeRequest request;
  // The order must match the indexes BlurOperation reads: v[0] is the switch, v[1] to v[4] go to
  // SetupTrail.
  request.intArgs = {on, copyCount, opacityPerMille, lagMs, drawUnder, 0, 0, 0};
  request.operation = BlurOperation;
  return ApplyChange(pattern, ownerKey, request);
}

}  // namespace orv
