/*
 * Supplies the arithmetic and the command path that timed actions share. Durations become step
 * counts, and elapsed time becomes 16.16 progress, with results clamped rather than wrapped.
 * RunActionCommand applies a request under the scene lock, releases it, and only then waits if the
 * wait text asks for it. The trail functions forward to a table of hooks and do nothing while the
 * trail is inactive or the entry is empty.
 */
#include "scene/action_common.h"

#include <cmath>
#include <limits>

#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/saturating.h"
#include "core/text_helpers.h"
#include "platform/cp932.h"
#include "scene/camera_record.h"
#include "scene/node_request.h"
#include "scene/scene_engine.h"
#include "scene/scene_env.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "scene/scene_wait.h"
#include "scene/script_block_hooks.h"

namespace orv {

int32_t ActionStepCount(int32_t durationMs) {
  // At 60 frames per second 500 ms gives 30 steps, while 10 ms gives 0.6, cut to 0 and raised to 1
  // below.
  double steps = std::trunc(static_cast<double>(durationMs) * FrameRate() / 1000.0);
  // Written as a negated comparison so that a NaN also ends up as one step.
  if (!(steps >= 1.0)) return 1;
  if (steps > static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(steps);
}

uint64_t AdvanceProgress(uint64_t* progress, int32_t* rate, uint32_t sinceMs) {
  int state = SceneEngineState();
  if (state != 256 && state != 400) return 0;
  // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps past 2^32.
  uint32_t elapsed = SceneNowMs() - sinceMs;
  double scaled = std::trunc(static_cast<double>(elapsed) * SceneSpeedFactor());
  if (!(scaled > 0.0)) return 0;
  uint32_t interval = static_cast<uint32_t>(FrameIntervalMs());
  // Guards the division below. With an interval of 16, 32 ms of scaled time gives (32 << 16) / 16
  // = 131072, two steps in 16.16.
  if (interval == 0) interval = 1;
  // At most 2^32 x 32 ms of scaled time: well inside 64 bits once shifted.
  uint64_t steps = (static_cast<uint64_t>(scaled) << 16) / interval;
  // The rate multiplies the steps; zero or a negative rate yields no progress.
  uint64_t factor = *rate > 0 ? static_cast<uint64_t>(*rate) : 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // The limit is tested by division before multiplying, so a product that is too large becomes the
  // maximum instead of wrapping.
  uint64_t increment = factor != 0 && steps > kMax / factor ? kMax : steps * factor;
  *progress = *progress > kMax - increment ? kMax : *progress + increment;
  return increment;
}

void ClearActionState(ActionState& state) { state = ActionState{}; }

void SetActionTempo(ActionState& state, std::string_view tempo) {
  state.tempo = std::string(CutOnCharBoundary(tempo, kTempoNameMax));
}

bool ParseActionValue(std::string_view text, int32_t current, int32_t* value) {
  if (text.empty() || text[0] != '@') {
    *value = TextToInt32(text);
    return true;
  }
  std::string_view rest = text.substr(1);
  int64_t base;
  if (!rest.empty() && (rest[0] == '#' || rest[0] == '$')) {
    std::string variable;
    // A missing variable returns before *value is written, so the caller's number stays.
    if (!SceneVariableText(rest, variable)) return false;
    base = TextToInt32(variable);
  } else {
    base = TextToInt32(rest);
  }
  // Added in 64 bits and then clamped to 32: "@100" with current 50 gives 150, and a sum past
  // either limit stops there.
  int64_t sum = base + current;
  if (sum > std::numeric_limits<int32_t>::max()) sum = std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) sum = std::numeric_limits<int32_t>::min();
  *value = static_cast<int32_t>(sum);
  return true;
}

// The division drops the remainder: 543 / 32 is 16 and completes at once, 544 / 32 is 17 and does
// not.
bool CompletesAtOnceInSkip(int32_t durationMs) { return SceneSkipMode() && durationMs / 32 < 17; }

namespace {

// "TRUE" in any letter case, exactly four letters.
bool IsTrueWord(std::string_view text) { return text.size() == 4 && EqualsNoCase(text, "TRUE"); }

}  // namespace

int RunActionCommand(NodeRequest& request, std::string_view wait, ScriptBlock* block, uint32_t slotCode,
                     bool shortInSkip, bool* matched) {
  // Cleared first so that the early return for an empty pattern also reports no match.
  if (matched) *matched = false;
  if (request.pattern.empty()) return 0;
  int applied;
  {
    // The lock covers only the application and is released before the wait below.
    SceneLockGuard lock;
    // The zero is written into the request, so it also turns off a "TRUE" wait further down.
    if (shortInSkip && CompletesAtOnceInSkip(request.durationMs)) request.durationMs = 0;
    applied = ApplyRequestByPath(FindFirstTopNode(request.ownerKey), request);
  }
  if (matched) *matched = applied != 0;

  int32_t timeoutMs;
  if (IsTrueWord(wait) && request.durationMs != 0) {
    // A limit of -1 means waiting for the actions to end, however long they take.
    timeoutMs = -1;
  } else if (IsIntegerText(wait) && TextToInt32(wait) != 0) {
    timeoutMs = TextToInt32(wait);
  } else {
    return 1;
  }
  // Without a script block there is nothing to hold up, but the command still counts as run.
  if (!block) return 1;
  PrepareScriptBlockFrames(1, *block);
  WaitForSceneActions(request.pattern, block, request.ownerKey, timeoutMs, slotCode);
  if (!ScriptBlockOwnThread(block) && IsFrameThreadRunning()) SuspendFrames(0);
  return 1;
}

bool OwnsClipArea(const SceneNode& node) { return node.clipArea.OwnedBy(&node); }

void RebuildSpriteSpans(SceneNode& node, int32_t dx, int32_t dy) {
  ImageObject* sprite = node.sprite.get();
  if (!sprite || !sprite->geometry) return;
  const CameraRecord* camera = node.offsetRecord.get();
  // The offset goes only into the transform; the sprite's stored position is unchanged, and the
  // saturating sum cannot wrap.
  UpdateSpriteTransform(sprite->geometry, camera ? &camera->view : nullptr, kScreenRows, SaturatingAdd(sprite->x, dx),
                        SaturatingAdd(sprite->y, dy));
  if (node.composeSlot) {
    // The canvas is marked changed before the node is composed again.
    if (NodeCanvas* canvas = node.childCanvas.get()) MarkCanvasChanged(*canvas);
    node.composeSlot(node);
  }
}

// One table for the whole program, created empty at the first call and returned by reference so
// that the entries can be filled in.
ActionTrailHooks& GetActionTrailHooks() {
  static ActionTrailHooks hooks;
  return hooks;
}

int TrailStep(SceneNode& node, int kind) {
  auto step = GetActionTrailHooks().step;
  return node.trail.active && step ? step(node, kind) : 0;
}

void FlushTrail(SceneNode& node, int kind) {
  auto flush = GetActionTrailHooks().flush;
  if (node.trail.active && flush) flush(node, kind);
}

bool TrailFadingOut(SceneNode& node, int kind) {
  auto fadingOut = GetActionTrailHooks().fadingOut;
  return node.trail.active && fadingOut && fadingOut(node, kind);
}

}  // namespace orv
