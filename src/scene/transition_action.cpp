/*
 * Runs transitions that show or hide a node in the pattern of a rule image. The command packs its
 * arguments into a request whose operation, BeginTransition, loads the rule as one level per
 * screen pixel and prepares the easing steps. Each frame UpdateTransition turns the eased distance
 * into a table from rule level to alpha, and the pixel routine draws the sprite through both. All
 * of this state sits in the node's transition action, so a reset of that action ends the effect.
 */
#include "scene/transition_action.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "compositor/blend_rows.h"
#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "compositor/sprite_geometry.h"
#include "platform/cp932.h"
#include "scene/action_common.h"
#include "scene/easing_curve.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_node.h"
#include "scene/slot_codes.h"
#include "scene/transition_coverage.h"

namespace orv {

namespace {

ActionState& TransitionOf(SceneNode& node) { return node.actions[kTransitionAction]; }

// The product is cut, not rounded: 500 gives 127 (from 127.5) and 1000 gives 255. Values outside
// the range end at the lowest or top level.
int32_t PerMilleToLevel(int32_t perMille) {
  return std::clamp(static_cast<int32_t>(perMille * 0.255), 0, kCoverageLevels - 1);
}

// The rule image's green bytes over the screen: its unscaled quad at the
// screen origin, one level per covered pixel; uncovered pixels are level 0.
bool LoadRuleValues(std::string_view name, TransitionWords& t) {
  // When the image cannot be loaded, t is left untouched and the caller resets the action.
  ImageObject* object = LoadImageObject(name);
  if (!object) return false;
  UpdateSpriteTransform(object->geometry, nullptr, kScreenRows, 0, 0);
  auto plans = std::make_unique<RowPlan[]>(kScreenRows);
  const BlendStrip screen{0, 0, kScreenWidth, kScreenRows - 1};
  const int rows = PlanRows(object, &screen, plans.get());
  t.ruleWidth = kScreenWidth;
  t.ruleHeight = kScreenRows;
  // Zeroed before the rows are copied, because the planned rows need not cover the whole screen.
  t.ruleValues.assign(static_cast<size_t>(kScreenWidth) * kScreenRows, 0);
  for (int r = 0; r < rows; ++r) {
    const RowPlan& row = plans[r];
    uint8_t* out = t.ruleValues.data() + static_cast<size_t>(row.y) * kScreenWidth + row.start;
    // Texture positions are 16.16 fixed point. They are stepped unsigned so that an overflow wraps
    // with defined behaviour, then turned back to signed for the shift. The final shift by 8 keeps
    // the green byte: 0x123456 gives 0x34.
    uint32_t u = static_cast<uint32_t>(row.u), v = static_cast<uint32_t>(row.v);
    for (int i = 0; i < row.count; ++i, u += static_cast<uint32_t>(row.du), v += static_cast<uint32_t>(row.dv))
      out[i] = static_cast<uint8_t>(
          ReadTexel(object->image, static_cast<int32_t>(v) >> 16, static_cast<int32_t>(u) >> 16) >> 8);
  }
  FreeImageObject(&object);
  return true;
}

// The step is held within both the step count and the table, so a late step reads the last entry.
// An empty table or a value that is not finite counts as no distance.
int32_t EasedDistance(const ActionState& a, int64_t step) {
  const StepTable& table = a.stepTables[0];
  if (table.empty()) return 0;
  size_t index = static_cast<size_t>(std::clamp<int64_t>(step, 0, a.stepCount));
  index = std::min(index, table.size() - 1);
  double d = table[index];
  return std::isfinite(d) ? static_cast<int32_t>(std::clamp(d, 0.0, 255.0)) : 0;
}

}  // namespace

void ResetTransitionState(SceneNode& node) {
  // Only this action's own routine is taken out; a routine installed by something else stays.
  if (node.pixelRoutine == DrawTransitionMasked) node.pixelRoutine = nullptr;
  ClearActionState(TransitionOf(node));
  node.transitionSlot = kIdleSlot;
}

int DrawTransitionMasked(SceneNode& node) {
  const TransitionWords& t = TransitionOf(node).transition;
  // The mask is read with a full screen row as its stride, so without a complete rule map the
  // sprite is drawn unmasked.
  if (t.ruleValues.size() < static_cast<size_t>(kScreenWidth) * kScreenRows) return DrawNodeSprite(node, nullptr);
  const TransitionMask mask{kScreenWidth, t.ruleValues.data(), t.alphaMap.data()};
  return DrawNodeSprite(node, &mask);
}

int BeginTransition(SceneNode& node, NodeRequest& request) {
  if (!node.sprite) return 1;
  ActionState& a = TransitionOf(node);
  // A restored transition carries on from its saved state: the first start after the restore only
  // uses up the flag. UpdateTransition also clears it once the action is armed.
  if (a.restored) {
    a.restored = 0;
    return 1;
  }
  ResetTransitionState(node);
  const std::string& ruleName = request.textArgs[0];
  // Such a name ends the running transition, already reset above, and starts none.
  if (StartsWithNoCase(ruleName, "NULL")) return 1;

  TransitionWords& t = a.transition;
  a.durationMs = request.durationMs;
  a.progress = 0;
  a.rate = 1;
  t.fromLevel = PerMilleToLevel(request.intArgs[0]);
  t.toLevel = PerMilleToLevel(request.intArgs[1]);
  // Equal levels would leave nothing to move, so the run starts from 0: 1000 to 1000 becomes 0 to
  // 255.
  if (t.fromLevel == t.toLevel) t.fromLevel = 0;
  if (!LoadRuleValues(ruleName, t)) {
    ResetTransitionState(node);
    return 1;
  }
  t.ruleName = ruleName;
  t.softness = TransitionSoftness(request.intArgs[2]);
  a.stepCount = ActionStepCount(request.durationMs);
  // Filled before the first step, so a draw that comes earlier already has a table for the start
  // level.
  InitCoverageTable(t.alphaMap.data(), t.fromLevel, t.toLevel, t.softness);
  SetActionTempo(a, request.tempoName);
  // The table holds distances, not levels: from 255 down to 127 it is asked for 128, and the
  // direction comes from the two levels passed to StepCoverageTable.
  if (!EasingByName(request.tempoName)(a.stepTables[0], a.stepCount, std::abs(t.toLevel - t.fromLevel))) {
    ResetTransitionState(node);
    return 1;
  }
  if (!node.pixelRoutine) node.pixelRoutine = DrawTransitionMasked;
  // The slot goes live only after every table is ready; the failure paths above leave it idle.
  node.transitionSlot = kUpdateTransition;
  return 1;
}

int UpdateTransition(SceneNode& node) {
  ActionState& a = TransitionOf(node);
  if (!a.armed) return 1;
  a.restored = 0;
  if (a.finished) return 0;
  TransitionWords& t = a.transition;
  const int64_t step = StepIndex(a);
  if (step > a.stepCount) {
    // At the top level the mask is no longer needed and the whole action is dropped. Any other
    // target keeps its mask, since the node must stay partly or fully hidden, and finished stops
    // further stepping.
    if (t.toLevel == kCoverageLevels - 1) {
      ResetTransitionState(node);
    } else {
      a.finished = 1;
      if (t.toLevel == 0)
        t.alphaMap.fill(0);
      else
        StepCoverageTable(t.alphaMap.data(), t.fromLevel, t.toLevel, EasedDistance(a, a.stepCount), t.softness);
    }
    // Needed after the reset too, so that the node is redrawn without the mask.
    MarkNodeDirty(node);
    return 1;
  }
  AdvanceNodeProgress(&a.progress, &a.rate, node);
  const int64_t next = StepIndex(a);
  // Progress can move without reaching another whole step; the table and the picture then stay as
  // they are.
  if (next == step) return 0;
  StepCoverageTable(t.alphaMap.data(), t.fromLevel, t.toLevel, EasedDistance(a, next), t.softness);
  MarkNodeDirty(node);
  return 1;
}

int StartTransitionAction(std::string_view wait, int32_t ownerKey, ScriptBlock* block, std::string_view path,
                          int32_t durationMs, int32_t fromPerMille, int32_t toPerMille, int32_t softWidth,
                          std::string_view ruleName, std::string_view tempo) {
  NodeRequest request;
  request.ownerKey = ownerKey;
  request.pattern = std::string(path);
  request.durationMs = durationMs;
  // The order of these arguments must match what BeginTransition reads: start, end, softness.
  request.intArgs[0] = fromPerMille;
  request.intArgs[1] = toPerMille;
  request.intArgs[2] = softWidth;
  request.textArgs[0] = std::string(ruleName);
  request.tempoName = std::string(tempo);
  request.operation = BeginTransition;
  bool matched = false;
  int r = RunActionCommand(request, wait, block, kUpdateTransition, true, &matched);
  // A command that ran but matched no node also answers 0.
  return r && matched ? 1 : 0;
}

}  // namespace orv
