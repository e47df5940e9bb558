/*
 * Answers questions about nodes named by path without changing them. Each query finds its node
 * under the scene lock and copies plain numbers out, so no node pointer outlives the lock. The
 * existence test looks in one owner's tree; the others try the trees in owner-key order and take
 * the first match. The two time queries ask the media callbacks first, then the node's running
 * actions.
 */
#include "scene/node_queries.h"

#include <algorithm>
#include <string>

#include "compositor/presenter.h"
#include "platform/clock.h"
#include "scene/edit_gates.h"
#include "scene/node_path.h"
#include "scene/scene_env.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv {

namespace {

NodeMediaQueries mediaQueries;

constexpr uint32_t kRemainGateWaitMs = 1000;

SceneNode* FirstNodeAt(std::string_view path) {
  for (int32_t key : SceneOwnerKeys())
    if (SceneNode* node = FindNodeByPath(FindFirstTopNode(key), path)) return node;
  return nullptr;
}

uint32_t ActionSlot(const SceneNode& node, int index) {
  switch (index) {
    case kFadeAction: return node.fadeSlot;
    case kMoveAction: return node.moveSlot;
    case kZoomAction: return node.zoomSlot;
    case kRotateAction: return node.rotateSlot;
    case kShakeAction: return node.shakeSlot;
    case kTransitionAction: return node.transitionSlot;
    // An index outside the enum counts as idle, so ActionRuns gives false.
    default: return kIdleSlot;
  }
}

bool ActionRuns(const SceneNode& node, int index) {
  const uint32_t slot = ActionSlot(node, index);
  return slot != kIdleSlot && slot != kErasedSlot && slot != kSlotNone;
}

// Must run before the scene lock is taken: a deletion holds this gate while it waits for the lock,
// so waiting here with the lock held would stall it until the timeout.
bool WaitForReplaceGate() {
  const uint32_t start = NowMs();
  while (!IsGateOpen(EditGate::Replace)) {
    if (SceneQuitting() || ElapsedSince(start) >= kRemainGateWaitMs) return false;
    SleepMs(2);
  }
  return true;
}

}  // namespace

NodeMediaQueries& GetNodeMediaQueries() { return mediaQueries; }

bool FindNodePosition(std::string_view path, NodePosition& out) {
  if (path.empty()) return false;
  SceneLockGuard lock;
  const SceneNode* node = FirstNodeAt(path);
  if (!node) return false;
  out = NodePosition{node->x, node->y, node->z};
  return true;
}

int NodeExists(std::string_view name, std::string_view scope, int32_t ownerKey) {
  if (name.empty() || ownerKey == -1) return 0;
  SceneLockGuard lock;
  // An alias is sought in the draw list, so scope plays no part.
  if (name[0] == '@') return ResolveNodeByName(name.substr(1)) ? 1 : 0;
  std::string path;
  if (!scope.empty() && scope[0] == '\x01') scope.remove_prefix(1);
  if (!scope.empty()) {
    path.assign(scope);
    path += '/';
  }
  path.append(name);
  return FindNodeByPath(FindFirstTopNode(ownerKey), path) ? 1 : 0;
}

int32_t GetRemainTime(std::string_view path) {
  if (path.empty() || !WaitForReplaceGate()) return 0;
  SceneLockGuard lock;
  SceneNode* node = FirstNodeAt(path);
  if (!node) return 0;
  if (mediaQueries.remainMs) {
    const int32_t media = mediaQueries.remainMs(*node);
    // Zero is an answer too; only a negative value goes on to the actions.
    if (media >= 0) return media;
  }
  const int64_t interval = FrameIntervalMs();
  int64_t longest = 0;
  for (int i = 0; i < kActionCount; ++i) {
    if (!ActionRuns(*node, i)) continue;
    const ActionState& a = node->actions[i];
    // With 30 steps, step index 10 and a 16 ms interval, 20 * 16 = 320 ms are left. The product is
    // formed in 64 bits and clamped below.
    longest = std::max<int64_t>(longest, (int64_t{a.stepCount} - StepIndex(a)) * interval);
  }
  return static_cast<int32_t>(std::clamp<int64_t>(longest, 0, INT32_MAX));
}

int32_t GetDurationTime(std::string_view path) {
  if (path.empty()) return 0;
  SceneLockGuard lock;
  SceneNode* node = FirstNodeAt(path);
  if (!node) return 0;
  if (mediaQueries.durationMs) {
    const int32_t media = mediaQueries.durationMs(*node);
    if (media >= 0) return media;
  }
  int32_t longest = 0;
  // The full length counts, not what is left: a running 500 ms fade and 800 ms move give 800.
  for (int i = 0; i < kActionCount; ++i)
    if (ActionRuns(*node, i)) longest = std::max(longest, node->actions[i].durationMs);
  return std::max(longest, 0);
}

}  // namespace orv
