// The record sections of the six timed actions (fade, zoom, move, rotate,
// shake, transition, in that order). A section is present while the action's
// slot is not idle. On restore each action is started again by its own
// starter with the saved targets, duration and tempo, its start values and
// step tables are set to the saved ones, and the saved progress and rate are
// written back with the restored word set: it goes on at the saved step.
#include <algorithm>
#include <cmath>
#include <limits>

#include "compositor/image_object.h"
#include "platform/byte_reader.h"
#include "scene/easing_curve.h"
#include "scene/move_action.h"
#include "scene/node_record.h"
#include "scene/node_request.h"
#include "scene/scene_node.h"
#include "scene/timed_actions.h"
#include "scene/transition_action.h"
#include "scene/transition_coverage.h"

namespace orv {

namespace {

enum SavedAction { kSavedFade, kSavedZoom, kSavedMove, kSavedRotate, kSavedShake, kSavedTransition };
constexpr ActionIndex kActionOf[kSavedActionCount] = {kFadeAction,   kZoomAction,  kMoveAction,
                                                      kRotateAction, kShakeAction, kTransitionAction};

uint32_t SlotOf(const SceneNode& n, int saved) {
  switch (saved) {
    case kSavedFade: return n.fadeSlot;
    case kSavedZoom: return n.zoomSlot;
    case kSavedMove: return n.moveSlot;
    case kSavedRotate: return n.rotateSlot;
    case kSavedShake: return n.shakeSlot;
    default: return n.transitionSlot;
  }
}

// The 64-bit progress as the record holds it.
uint32_t SavedProgress(uint64_t progress) {
  return static_cast<uint32_t>(std::min<uint64_t>(progress, std::numeric_limits<uint32_t>::max()));
}

// The soft-band width a transition was started with, from its softness.
int32_t SoftWidthOf(double softness) {
  return softness > 0 && softness < 255.0 ? static_cast<int32_t>(std::lround(255.0 / softness)) : 0;
}

// The smallest per-mille value that gives level through value * 0.255.
int32_t PerMilleForLevel(int32_t level) {
  for (int32_t p = 0; p <= 1000; ++p)
    if (static_cast<int32_t>(p * 0.255) >= level) return p;
  return 1000;
}

void WriteAction(const SceneNode& n, int saved, ByteWriter& out) {
  const ActionState& a = n.actions[kActionOf[saved]];
  const bool present = SlotOf(n, saved) != kIdleSlot && SlotOf(n, saved) != kSlotNone;
  out.U32(present ? 1 : 0);
  if (!present) return;
  switch (saved) {
    case kSavedFade:
      out.U8(a.fade.fromOpacity);
      out.U8(a.fade.toOpacity);
      out.U32(SavedProgress(a.progress));
      out.I32(a.rate);
      out.I32(a.durationMs);
      out.I32(a.stepCount);
      break;
    case kSavedZoom:
      out.U32(SavedProgress(a.progress));
      out.I32(a.rate);
      for (int32_t w : {a.zoom.fromScaleX, a.zoom.fromScaleY, a.zoom.toScaleX, a.zoom.toScaleY}) out.I32(w);
      out.I32(a.durationMs);
      out.I32(a.stepCount);
      break;
    case kSavedMove:
    case kSavedRotate: {
      out.U32(SavedProgress(a.progress));
      out.I32(a.rate);
      const MoveWords& m = a.move;
      const auto from = saved == kSavedMove ? std::array<int32_t, 3>{m.fromX, m.fromY, m.fromZ} : a.rotate.fromAngle;
      const auto to = saved == kSavedMove ? std::array<int32_t, 3>{m.toX, m.toY, m.toZ} : a.rotate.toAngle;
      for (int32_t w : from) out.I32(w);
      for (int32_t w : to) out.I32(w);
      out.I32(a.durationMs);
      out.I32(a.stepCount);
      break;
    }
    case kSavedShake: {
      const ShakeWords& s = a.shake;
      out.U32(SavedProgress(a.progress));
      out.I32(s.fromAmplitudeX);
      out.I32(a.rate);
      // The last swing as the time before the node's last frame: a clock
      // reading means nothing to the run that loads the save.
      const int32_t lastSwing = static_cast<int32_t>(s.lastSwingMs - n.lastUpdateMs);
      for (int32_t w : {s.toAmplitudeX, s.fromAmplitudeY, s.toAmplitudeY, lastSwing, a.stepCount, s.lastDx, s.lastDy,
                        s.swingIntervalMs, a.durationMs})
        out.I32(w);
      break;
    }
    default: {
      const TransitionWords& t = a.transition;
      out.U32(SavedProgress(a.progress));
      for (int32_t w : {a.rate, t.fromLevel, t.toLevel, SoftWidthOf(t.softness), a.durationMs, a.stepCount,
                        a.finished, 0})
        out.I32(w);
      WriteRecordString(out, t.ruleName);
      break;
    }
  }
  WriteRecordString(out, a.tempo);
  if (saved == kSavedMove) {
    // The curved path: the Bezier move's points as text.
    const bool curved = !a.move.pathText.empty();
    out.U32(curved ? 1 : 0);
    if (curved) {
      out.U32(static_cast<uint32_t>(a.move.pathText.size()));
      WriteRecordString(out, a.move.pathText);
    }
  }
}

bool ReadAction(ByteReader& in, int saved, ActionRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  switch (saved) {
    case kSavedFade:
      r.fromOpacity = in.U8();
      r.toOpacity = in.U8();
      r.progress = in.U32();
      r.rate = in.I32();
      r.durationMs = in.I32();
      r.stepCount = in.I32();
      break;
    case kSavedZoom:
      r.progress = in.U32();
      r.rate = in.I32();
      r.from[0] = in.I32();
      r.from[1] = in.I32();
      r.to[0] = in.I32();
      r.to[1] = in.I32();
      r.durationMs = in.I32();
      r.stepCount = in.I32();
      break;
    case kSavedMove:
    case kSavedRotate:
      r.progress = in.U32();
      r.rate = in.I32();
      for (int32_t& w : r.from) w = in.I32();
      for (int32_t& w : r.to) w = in.I32();
      r.durationMs = in.I32();
      r.stepCount = in.I32();
      break;
    case kSavedShake: {
      ShakeWords& s = r.shake;
      r.progress = in.U32();
      s.fromAmplitudeX = in.I32();
      r.rate = in.I32();
      s.toAmplitudeX = in.I32();
      s.fromAmplitudeY = in.I32();
      s.toAmplitudeY = in.I32();
      s.lastSwingMs = in.U32();
      r.stepCount = in.I32();
      s.lastDx = in.I32();
      s.lastDy = in.I32();
      s.swingIntervalMs = in.I32();
      r.durationMs = in.I32();
      break;
    }
    default:
      r.progress = in.U32();
      r.rate = in.I32();
      r.from[0] = in.I32();  // level
      r.to[0] = in.I32();
      r.from[1] = in.I32();  // soft width
      r.durationMs = in.I32();
      r.stepCount = in.I32();
      r.finished = in.I32();
      in.I32();  // reserved
      if (!ReadRecordString(in, r.ruleName, 1023)) return false;
      break;
  }
  if (!ReadRecordString(in, r.tempo, kTempoNameMax)) return false;
  if (saved == kSavedMove) {
    if (!ReadRecordFlag(in, r.hasPath)) return false;
    if (r.hasPath) {
      const uint32_t length = in.U32();
      if (!ReadRecordString(in, r.pathText, 4095) || r.pathText.size() != length) return false;
    }
  }
  if (!in.ok()) return false;
  // What the starters accept: a positive duration, a step count the duration gives.
  if (r.durationMs <= 0 || r.stepCount < 0) return false;
  if (saved == kSavedTransition && (r.from[0] < 0 || r.from[0] > 255 || r.to[0] < 0 || r.to[0] > 255 || r.from[1] < 0))
    return false;
  if (saved == kSavedShake && (r.shake.fromAmplitudeX != int16_t(r.shake.fromAmplitudeX) ||
                               r.shake.toAmplitudeX != int16_t(r.shake.toAmplitudeX) ||
                               r.shake.fromAmplitudeY != int16_t(r.shake.fromAmplitudeY) ||
                               r.shake.toAmplitudeY != int16_t(r.shake.toAmplitudeY)))
    return false;
  return true;
}

// Rebuilds a step table for the saved distance (entry count set to d when the
// starter does so).
bool RebuildTable(StepTable& table, const ActionState& a, double distance, bool endAtDistance) {
  if (!EasingByName(a.tempo)(table, a.stepCount, distance)) return false;
  if (endAtDistance && static_cast<size_t>(a.stepCount) < table.size()) table[static_cast<size_t>(a.stepCount)] = distance;
  return true;
}

bool RestoreAction(SceneNode& n, int saved, const ActionRecord& r) {
  if (!r.present) return true;
  NodeRequest request;
  request.ownerKey = n.ownerKey;
  request.durationMs = r.durationMs;
  request.tempoName = r.tempo;
  ActionState& a = n.actions[kActionOf[saved]];
  a.restored = 0;
  switch (saved) {
    case kSavedFade: {
      ImageObject* sprite = n.sprite.get();
      if (!sprite) return false;
      // The starter fades from the sprite's opacity: the saved start for the call.
      const uint8_t now = sprite->opacity;
      sprite->opacity = r.fromOpacity;
      int32_t perMille = 0;
      while (perMille < 1000 && static_cast<uint8_t>(perMille * 0.255) < r.toOpacity) ++perMille;
      request.textArgs[0] = std::to_string(perMille);
      BeginFade(n, request);
      sprite->opacity = now;
      break;
    }
    case kSavedZoom:
      request.textArgs[0] = std::to_string(r.to[0]);
      request.textArgs[1] = std::to_string(r.to[1]);
      BeginZoom(n, request);
      if (n.zoomSlot == kIdleSlot) return false;
      a.zoom = {r.from[0], r.from[1], r.to[0], r.to[1]};
      if (!RebuildTable(a.stepTables[0], a, std::abs(double(r.to[0]) - r.from[0]), true) ||
          !RebuildTable(a.stepTables[1], a, std::abs(double(r.to[1]) - r.from[1]), true))
        return false;
      break;
    case kSavedMove: {
      // The move starts where the saved one started, for the call.
      const int32_t now[3] = {n.x, n.y, n.z};
      n.x = r.from[0], n.y = r.from[1], n.z = r.from[2];
      if (r.hasPath) {
        request.textArgs[0] = r.pathText;
        BeginBezierMove(n, request);
      } else {
        for (int i = 0; i < 3; ++i)
          request.textArgs[size_t(i)] = "@" + std::to_string(int64_t{r.to[size_t(i)]} - r.from[size_t(i)]);
        BeginMove(n, request);
      }
      n.x = now[0], n.y = now[1], n.z = now[2];
      break;
    }
    case kSavedRotate:
      for (int i = 0; i < 3; ++i) request.textArgs[size_t(i)] = std::to_string(r.to[size_t(i)]);
      BeginRotate(n, request);
      if (n.rotateSlot == kIdleSlot) return false;
      a.rotate.fromAngle = r.from;
      for (size_t i = 0; i < 3; ++i)
        if (!RebuildTable(a.stepTables[i], a, std::abs(double(r.to[i]) - r.from[i]), true)) return false;
      break;
    case kSavedShake: {
      const ShakeWords& s = r.shake;
      request.packedA = static_cast<int32_t>(static_cast<uint32_t>(s.fromAmplitudeX) << 16 |
                                             (static_cast<uint32_t>(s.fromAmplitudeY) & 0xFFFF));
      request.packedB = static_cast<int32_t>(static_cast<uint32_t>(s.toAmplitudeX) << 16 |
                                             (static_cast<uint32_t>(s.toAmplitudeY) & 0xFFFF));
      BeginShake(n, request);
      if (n.shakeSlot == kIdleSlot) return false;
      a.shake = s;
      // The next swing comes as long after the last one as it would have come
      // in the saving run, to the other side of it.
      a.shake.lastSwingMs = n.lastUpdateMs + s.lastSwingMs;
      a.shake.sign = s.lastDx > 0 || (s.lastDx == 0 && s.lastDy > 0) ? -1 : 1;
      break;
    }
    default:
      request.intArgs[0] = PerMilleForLevel(r.from[0]);
      request.intArgs[1] = PerMilleForLevel(r.to[0]);
      request.intArgs[2] = r.from[1];
      request.textArgs[0] = r.ruleName;
      BeginTransition(n, request);
      if (n.transitionSlot == kIdleSlot) return false;
      a.transition.fromLevel = r.from[0];
      a.transition.toLevel = r.to[0];
      InitCoverageTable(a.transition.alphaMap.data(), r.from[0], r.to[0], a.transition.softness);
      if (!RebuildTable(a.stepTables[0], a, std::abs(r.to[0] - r.from[0]), false)) return false;
      a.finished = r.finished;
      break;
  }
  if (SlotOf(n, saved) == kIdleSlot) return false;
  a.progress = r.progress;
  a.rate = r.rate;
  a.restored = 1;
  return true;
}

}  // namespace

void WriteActionsRecord(const SceneNode& node, ByteWriter& out) {
  for (int saved = 0; saved < kSavedActionCount; ++saved) WriteAction(node, saved, out);
}

bool ReadActionsRecord(ByteReader& in, ActionsRecord& r) {
  for (int saved = 0; saved < kSavedActionCount; ++saved)
    if (!ReadAction(in, saved, r.actions[size_t(saved)])) return false;
  return true;
}

bool RestoreActionsRecord(SceneNode& node, const ActionsRecord& r) {
  for (int saved = 0; saved < kSavedActionCount; ++saved)
    if (!RestoreAction(node, saved, r.actions[size_t(saved)])) return false;
  return true;
}

}  // namespace orv
