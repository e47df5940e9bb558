/*
 * Counts the holders of three gates under one mutex and wakes waiters through one shared condition
 * variable. HoldGate, a successful TryTakeGate and WaitAndTakeGate each add a hold that needs its
 * own ReleaseGate. Waiting releases the mutex while asleep, so holders can let go meanwhile.
 */
#include "scene/edit_gates.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "scene/scene_env.h"

namespace orv {

namespace {

struct GateTable {
  std::mutex mutex;
  std::condition_variable opened;
  int holders[3] = {0, 0, 0};
};

GateTable& Gates() {
  static GateTable table;
  return table;
}

int Index(EditGate gate) { return static_cast<int>(gate); }

// Waits (lock held) up to waitMs twice for the gate to open; true when open.
bool WaitOpenLocked(std::unique_lock<std::mutex>& lock, EditGate gate, int waitMs) {
  GateTable& t = Gates();
  for (int round = 0; round < 2; ++round) {
    uint32_t start = NowMs();
    while (t.holders[Index(gate)] > 0 && !SceneQuitting()) {
      // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps around.
      uint32_t spent = NowMs() - start;
      if (spent >= static_cast<uint32_t>(waitMs)) break;
      // Short slices so that quitting is noticed without a separate wake-up.
      CurrentClock().WaitUntil(lock, t.opened, NowMs(), std::min<uint32_t>(20, waitMs - spent));
    }
    // Tested before quitting, so an open gate is reported as open even during shutdown.
    if (t.holders[Index(gate)] == 0) return true;
    if (SceneQuitting()) return false;
  }
  return false;
}

}  // namespace

void ResetEditGates() {
  GateTable& t = Gates();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Holds still outstanding are forgotten here; the check above zero in ReleaseGate keeps a late
  // release from making a count negative.
  for (int& h : t.holders) h = 0;
  t.opened.notify_all();
}

bool IsGateOpen(EditGate gate) {
  GateTable& t = Gates();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.holders[Index(gate)] == 0;
}

void HoldGate(EditGate gate) {
  GateTable& t = Gates();
  std::lock_guard<std::mutex> lock(t.mutex);
  ++t.holders[Index(gate)];
}

bool TryTakeGate(EditGate gate) {
  GateTable& t = Gates();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.holders[Index(gate)] != 0) return false;
  ++t.holders[Index(gate)];
  return true;
}

bool WaitAndTakeGate(EditGate gate, int waitMs) {
  GateTable& t = Gates();
  std::unique_lock<std::mutex> lock(t.mutex);
  bool open = WaitOpenLocked(lock, gate, waitMs);
  // The hold is added even when the result is false, so the caller must release it in both cases.
  ++t.holders[Index(gate)];
  return open;
}

bool WaitForGate(EditGate gate, int waitMs) {
  GateTable& t = Gates();
  std::unique_lock<std::mutex> lock(t.mutex);
  return WaitOpenLocked(lock, gate, waitMs);
}

void ReleaseGate(EditGate gate) {
  GateTable& t = Gates();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Wakes everyone because waiters for different gates share the condition variable; each rechecks
  // its own count.
  if (t.holders[Index(gate)] > 0 && --t.holders[Index(gate)] == 0) t.opened.notify_all();
}

}  // namespace orv
