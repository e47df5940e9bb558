/*
 * Blocks a script thread by polling: each turn scans the owner's tree for busy nodes, then sleeps
 * about one frame on the engine events. Edit gates and the scene lock are held only during the
 * scan, so frames can advance the activity between turns.
 */
#include "scene/scene_wait.h"

#include <string>

#include "core/engine_state.h"
#include "platform/clock.h"
#include "scene/edit_gates.h"
#include "scene/node_request.h"
#include "scene/node_tree.h"
#include "scene/scene_engine.h"
#include "core/scene_lock.h"
#include "scene/scene_root.h"
#include "scene/script_block_hooks.h"
#include "scene/slot_codes.h"
#include "compositor/presenter.h"

namespace orv {

namespace {

// True when something matching the request is busy (or a scan could not run).
bool ScanBusy(NodeRequest& request) {
  // A closed gate counts as busy, so the wait tries again next turn instead of ending while nodes
  // are being edited.
  if (IsAutoDeleteRunning() || !IsGateOpen(EditGate::Scan) || !IsGateOpen(EditGate::Replace) ||
      !IsGateOpen(EditGate::Delete))
    return true;
  // The gates are taken before the scene lock, the order deletions use; the reverse order could
  // stall both threads.
  HoldGate(EditGate::Delete);
  HoldGate(EditGate::Scan);
  {
    SceneLockGuard lock;
    // Set before each scan because the request is reused; a 0 afterwards means busy.
    request.flag = 1;
    ApplyRequestByPath(FindFirstTopNode(request.ownerKey), request);
  }
  ReleaseGate(EditGate::Scan);
  ReleaseGate(EditGate::Delete);
  return request.flag == 0;
}

// The run is paused: a system screen opened over it, or a transitional state.
bool Paused(int32_t state, int32_t entryState) {
  // A wait that began inside the system screen must go on there, so only one begun in the running
  // state pauses.
  if (state == kStateSubScreen) return entryState == kStateRunning;
  return (state & 0xFF) != 0;
}

}  // namespace

int WaitForSceneActions(std::string_view path, ScriptBlock* block, int32_t ownerKey, int32_t timeoutMs,
                        uint32_t slotCode) {
  if (path.empty()) return 0;
  EngineState& engine = Engine();
  // Integer division sets the limit: 543 / 32 is 16 and returns, 544 / 32 is 17 and waits.
  if (engine.skipFlag.load() && timeoutMs > 0 && timeoutMs / 32 < 17) return 1;
  if (!IsSceneEngineRunning()) return 1;

  NodeRequest request;
  request.ownerKey = ownerKey;
  request.pattern = std::string(path);
  request.waitSlot = slotCode;
  request.operation = IsNodeBusy;
  request.role = NodeOpRole::Busy;

  uint32_t start = NowMs();
  const int32_t entryState = engine.state.load();
  const bool textWait = slotCode == kTextProcessSlot;

  while (IsRunningState(engine.state.load()) && !Quitting() && ScriptBlockRunning(block)) {
    int32_t state = engine.state.load();
    if (Paused(state, entryState)) {
      uint32_t pausedAt = NowMs();
      uint32_t r = WaitForEngineEvents(kWaitQuit | kWaitStateChanged, ScriptBlockWakeEvent(block), kWaitInfinite);
      if (r == kWaitQuit || Quitting()) break;
      state = engine.state.load();
      if (state == kStateLoading || state == kStateStart) break;
      {
        SceneLockGuard lock;
        ResumeSceneMedia(0);
      }
      start += NowMs() - pausedAt;  // paused time does not count against the time-out
      if (!ScriptBlockOwnThread(block) && IsFrameThreadRunning()) SuspendFrames(0);
      continue;
    }

    if (!ScanBusy(request)) return 1;
    // At speed factor 2, 500 ms of real time use up a time-out of 1000. A time-out of 0 ends after
    // one scan, even a busy one.
    if (timeoutMs != -1 && static_cast<double>(NowMs() - start) * CurrentSpeedFactor() >= timeoutMs) return 1;

    uint32_t sleepMs = 0;
    // A text wait in skip mode keeps a sleep of 0 and polls again without a frame's delay.
    if (!(textWait && engine.skipFlag.load())) {
      double speed = CurrentSpeedFactor();
      sleepMs = static_cast<uint32_t>(static_cast<double>(FrameIntervalMs()) / (speed > 0 ? speed : 1.0));
    }
    Event* wake = ScriptBlockWakeEvent(block);
    uint32_t r = WaitForEngineEvents(kWaitQuit | kWaitStateChanged, wake, sleepMs);
    if ((wake && r == kWaitCallerHandle) || !IsSceneEngineRunning()) break;

    state = engine.state.load();
    // With the frame thread stopped the activity could not finish, so the block's frames are
    // prepared again after a wait of up to 32 ms.
    if (state == entryState && (state & 0xFF) == 0 && ScriptBlockRunning(block) && !IsFrameThreadRunning()) {
      WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 32);
      if (state != kStateSubScreen && block) PrepareScriptBlockFrames(1, *block);
    }
  }
  return 1;
}

int IsSceneEditPending() { return IsGateOpen(EditGate::Replace) ? 0 : 1; }

}  // namespace orv
