#include "core/engine_state.h"

#include <mutex>
#include <thread>
#include <vector>

#include "core/lock_table.h"
#include "core/variable_store.h"
#include "core/wait_marks.h"

namespace orv {

const double SpeedTable[13] = {0.0, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 5.5, 8.0, 12.0, 16.0, 32.0};

namespace {

std::atomic<void (*)()> gMainWakeup{nullptr};
std::atomic<ScreenWaitEventLookup> gScreenWaitEvents{nullptr};
std::mutex gFrameEndedMutex;
std::shared_ptr<Event> gFrameThreadEnded;

void WakeMainThread() {
  if (IsMainThread()) return;
  if (auto wakeup = gMainWakeup.load(std::memory_order_acquire)) wakeup();
}

// Publishes the play speed to "#SYSTEM_play_speed" when that variable exists
// (looked up, never created). True when it was written.
bool PublishPlaySpeedVariable(int index) {
  constexpr std::string_view kName = "#SYSTEM_play_speed";
  if (!FindVariable(kName)) return false;
  return UpdateVariable(kName, [index](ScriptVariable& v) { v.value = index; }).has_value();
}

}  // namespace

EngineState& Engine() {
  static EngineState* engine = new EngineState;  // never destroyed: threads may outlive main
  return *engine;
}

void InitEngineEvents() {
  EngineState& e = Engine();
  e.quitFlag.store(0);
  e.previousState.store(kStateNone);
  e.quitEvent.Rearm(false);
  e.stateChangedEvent.Rearm(false);
  e.scriptGate.Rearm(true);
  e.commandLock.Rearm(true);
  e.voiceProgressEvent.Rearm(false);
  e.skipOnEvent.Rearm(false);
  e.variablesChangedEvent.Rearm(false);
}

int SetEngineState(int32_t state) {
  EngineState& e = Engine();
  e.previousState.store(e.state.load());
  e.state.store(state);
  e.stateSerial.fetch_add(1);
  e.stateChangedEvent.Set();
  WakeMainThread();
  return 1;
}

void SetMainThreadWakeup(void (*wakeup)()) { gMainWakeup.store(wakeup, std::memory_order_release); }

void SignalQuit() {
  EngineState& e = Engine();
  // Before the flag, so that a lock waiter that sees the flag sees the time.
  if (!Quitting()) NoteQuitForLocks();
  e.quitFlag.store(1, std::memory_order_release);
  e.quitEvent.Latch();
  WakeLockWaiters();
  WakeMainThread();
}

double CurrentSpeedFactor() {
  EngineState& e = Engine();
  if (e.state.load() == kStateSubScreen) return SpeedTable[kSpeedNormalIndex];
  if (e.skipFlag.load()) return SpeedTable[kSpeedSkipIndex];
  int index = e.playSpeedIndex.load();
  if (index < 1 || index > 12) index = kSpeedNormalIndex;  // never read outside the table
  return SpeedTable[index];
}

int SetPlaySpeed(int index) {
  if (index < 1) index = 1;
  if (index > 12) index = 12;
  Engine().playSpeedIndex.store(index);
  if (PublishPlaySpeedVariable(index)) Engine().variablesChangedEvent.Set();
  return 1;
}

int IsAutoAdvancing() {
  EngineState& e = Engine();
  return e.skipFlag.load() ? 1 : e.autoModeFlag.load();
}

void SleepScaled(int32_t milliseconds) {
  EngineState& e = Engine();
  uint32_t start = NowMs();
  // Compared as signed 64-bit values, so a negative duration returns at once.
  int64_t limit = int64_t(double(milliseconds) / CurrentSpeedFactor());
  auto over = [&] { return int64_t(ElapsedSince(start)) > limit; };
  if (over()) return;
  for (;;) {
    if (!IsRunningState(e.state.load()) || Quitting()) return;
    SleepMs(1);
    if (over()) return;
  }
}

uint32_t WaitForEngineEvents(uint32_t flags, Event* handle, uint32_t ms) {
  return WaitForEngineEvents(flags, handle, ms, {});
}

namespace {

// Gathers the selected events and waits on them with wait(list): WaitAny for
// a time in ms or WaitAnyUntil for a deadline.
template <class Wait>
uint32_t WaitForSelectedEvents(uint32_t flags, Event* handle, const std::function<uint32_t()>& missed, Wait wait) {
  EngineState& e = Engine();
  Event* list[10];
  uint32_t report[10];
  int count = 0;
  auto add = [&](Event* ev, uint32_t flag) {
    if (!ev) return;
    list[count] = ev;
    report[count] = flag;
    ++count;
  };
  std::shared_ptr<Event> frameEnded;  // held for the length of the wait
  if (flags & kWaitQuit) add(&e.quitEvent, kWaitQuit);
  if (flags & kWaitStateChanged) add(&e.stateChangedEvent, kWaitStateChanged);
  if (flags & kWaitVariablesChanged) add(&e.variablesChangedEvent, kWaitVariablesChanged);
  if (flags & kWaitSkipOn) add(&e.skipOnEvent, kWaitSkipOn);
  if (flags & kWaitVoiceProgress) add(&e.voiceProgressEvent, kWaitVoiceProgress);
  if (flags & (kWaitEnterOrClick | kWaitWheelDown)) {
    ScreenWaitEventLookup lookup = gScreenWaitEvents.load();
    bool second = e.state.load() == kStateSubScreen;
    if (lookup && (flags & kWaitEnterOrClick)) {
      add(lookup(second, 257), kWaitEnterOrClick);
      add(lookup(second, 769), kWaitEnterOrClick);
    }
    if (lookup && (flags & kWaitWheelDown)) add(lookup(second, 1026), kWaitWheelDown);
  }
  if (flags & kWaitFrameThreadEnded) {
    std::lock_guard<std::mutex> guard(gFrameEndedMutex);
    frameEnded = gFrameThreadEnded;
  }
  add(frameEnded.get(), kWaitFrameThreadEnded);
  add(handle, kWaitCallerHandle);

  // Only a signal that comes after the call ends the wait. Latched events (an
  // ended thread, the quit event once quitting) stay set.
  for (int i = 0; i < count; ++i) list[i]->TryTake();
  if ((flags & kWaitQuit) && Quitting()) return kWaitQuit;
  if (missed) {
    if (uint32_t flag = missed()) return flag;
  }

  int index;
  {
    const MarkedWait marked;
    index = wait(std::span<Event* const>(list, size_t(count)));
  }
  if (index < 0) return kWaitTimedOut;
  return report[index];
}

}  // namespace

uint32_t WaitForEngineEvents(uint32_t flags, Event* handle, uint32_t ms, const std::function<uint32_t()>& missed) {
  return WaitForSelectedEvents(flags, handle, missed,
                               [ms](std::span<Event* const> list) { return WaitAny(list, ms); });
}

uint32_t WaitForEngineEventsUntil(uint32_t flags, Event* handle, uint64_t deadlineUs) {
  return WaitForSelectedEvents(flags, handle, {},
                               [deadlineUs](std::span<Event* const> list) { return WaitAnyUntil(list, deadlineUs); });
}

void SetScreenWaitEventLookup(ScreenWaitEventLookup lookup) { gScreenWaitEvents.store(lookup); }

void SetFrameThreadEndedEvent(std::shared_ptr<Event> ended) {
  std::lock_guard<std::mutex> guard(gFrameEndedMutex);
  gFrameThreadEnded = std::move(ended);
}

}  // namespace orv
