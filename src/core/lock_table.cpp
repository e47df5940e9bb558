#include "core/lock_table.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/engine_state.h"
#include "core/wait_marks.h"
#include "platform/clock.h"

namespace orv {
namespace {

constexpr uint32_t kFirstWaitMs = 1000;
// Once quitting, how long after the quit a waiter still waits for a holder.
// Every engine wait ends on the quit, so a holder lets go within a frame turn
// or a statement; one that has not by then is stuck, and the waiter goes on
// without the slot rather than hold up the quit.
constexpr uint32_t kQuitWaitMs = 1500;

struct LockSlotRecord {
  explicit LockSlotRecord(int n) : number(n) {}
  const int number;
  std::mutex mutex;
  std::condition_variable cv;
  std::thread::id owner;  // default id = free
  int depth = 0;
  // Arrival tickets: the waiter whose ticket equals serving takes the slot next.
  uint64_t nextTicket = 0;
  uint64_t serving = 0;
  // Tickets of waiters that gave up after the quit: skipped when served.
  std::set<uint64_t> givenUp;
  bool closed = false;

  // Moves serving past the tickets whose waiters left.
  void SkipGivenUp() {
    while (!givenUp.empty() && givenUp.erase(serving) != 0) ++serving;
  }
};

// Slots are shared: a thread still inside LockSlot when the table is torn down
// keeps its slot alive until it leaves.
std::mutex gTableMutex;
std::shared_ptr<LockSlotRecord> gSlots[kLockSlotCount + 1];
bool gInitialised = false;
// The clock's time when quitting began (written before the quit flag).
std::atomic<uint32_t> gQuitAtMs{0};

std::shared_ptr<LockSlotRecord> FindSlot(int slot) {
  if (slot < 1 || slot > kLockSlotCount) return nullptr;
  std::lock_guard<std::mutex> guard(gTableMutex);
  return gSlots[slot];
}

}  // namespace

int InitLockTable() {
  std::lock_guard<std::mutex> guard(gTableMutex);
  if (gInitialised) return 1;
  for (int n = 1; n <= kCreatedLockSlots; ++n) gSlots[n] = std::make_shared<LockSlotRecord>(n);
  gInitialised = true;
  return 1;
}

bool IsLockTableInitialised() {
  std::lock_guard<std::mutex> guard(gTableMutex);
  return gInitialised;
}

void TearDownLockTable() {
  std::lock_guard<std::mutex> guard(gTableMutex);
  for (auto& s : gSlots) {
    if (!s) continue;
    {
      std::lock_guard<std::mutex> slotGuard(s->mutex);
      s->closed = true;
    }
    s->cv.notify_all();
    s.reset();
  }
  gInitialised = false;
}

void LockSlot(int slot) {
  std::shared_ptr<LockSlotRecord> s = FindSlot(slot);
  if (!s) return;
  std::thread::id me = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(s->mutex);
  if (s->closed) return;
  if (s->owner == me) {
    ++s->depth;
    return;
  }
  uint64_t ticket = s->nextTicket++;
  auto myTurn = [&] { return s->owner == std::thread::id() && s->serving == ticket; };
  Clock& clock = CurrentClock();
  uint32_t start = clock.Now();
  uint32_t limit = kFirstWaitMs;
  while (!myTurn()) {
    if (s->closed) return;  // the table was torn down: nothing is guarded any more
    if (Quitting()) {
      // The holder is ending too: wait for it, but only so long after the
      // quit, then go on without the slot.
      const uint32_t quitAt = gQuitAtMs.load(std::memory_order_relaxed);
      if (clock.Now() - quitAt >= kQuitWaitMs) {
        if (s->serving == ticket) {
          ++s->serving;
          s->SkipGivenUp();
        } else {
          s->givenUp.insert(ticket);
        }
        s->cv.notify_all();
        return;
      }
      clock.WaitUntil(lock, s->cv, quitAt, kQuitWaitMs);
      continue;
    }
    if (limit != kWaitInfinite && clock.Now() - start >= limit) limit = kWaitInfinite;
    clock.WaitUntil(lock, s->cv, start, limit);
  }
  s->owner = me;
  s->depth = 1;
  ++s->serving;
  s->SkipGivenUp();
}

void UnlockSlot(int slot) {
  std::shared_ptr<LockSlotRecord> s = FindSlot(slot);
  if (!s) return;
  std::lock_guard<std::mutex> guard(s->mutex);
  if (s->closed || s->owner != std::this_thread::get_id()) return;
  if (--s->depth > 0) return;
  s->owner = std::thread::id();
  s->cv.notify_all();
}

void NoteQuitForLocks() { gQuitAtMs.store(CurrentClock().Now(), std::memory_order_relaxed); }

void WakeLockWaiters() {
  std::shared_ptr<LockSlotRecord> slots[kLockSlotCount + 1];
  {
    std::lock_guard<std::mutex> guard(gTableMutex);
    for (int n = 0; n <= kLockSlotCount; ++n) slots[n] = gSlots[n];
  }
  for (auto& s : slots) {
    if (!s) continue;
    std::lock_guard<std::mutex> guard(s->mutex);  // the quit flag is already set
    s->cv.notify_all();  // waiters move to the wait bounded from the quit
  }
}

int SlotDepthHeldByMe(int slot) {
  std::shared_ptr<LockSlotRecord> s = FindSlot(slot);
  if (!s) return 0;
  std::lock_guard<std::mutex> guard(s->mutex);
  return s->owner == std::this_thread::get_id() ? s->depth : 0;
}

int SlotWaiterCount(int slot) {
  std::shared_ptr<LockSlotRecord> s = FindSlot(slot);
  if (!s) return 0;
  std::lock_guard<std::mutex> guard(s->mutex);
  return int(s->nextTicket - s->serving - s->givenUp.size());
}

bool TryTakeCommandLock() { return Engine().commandLock.TryTake(); }

bool TakeCommandLock() {
  EngineState& e = Engine();
  for (;;) {
    if (Quitting()) return false;
    if (e.commandLock.TryTake()) return true;
    // The quit event is latched once quitting, so this wait cannot miss it.
    const MarkedWait marked;
    WaitAny({&e.commandLock, &e.quitEvent}, kWaitInfinite);
  }
}

void ReleaseCommandLock() { Engine().commandLock.Set(); }

bool WaitForCommandLockRelease(uint32_t ms) {
  EngineState& e = Engine();
  if (e.commandLock.IsSet()) return true;
  {
    const MarkedWait marked;
    WaitAny({&e.commandLock, &e.quitEvent}, ms);
  }
  return e.commandLock.IsSet();
}

}  // namespace orv
