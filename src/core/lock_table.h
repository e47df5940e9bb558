// The numbered process-wide locks and the command lock.
//
// Slots 1..10 exist once InitLockTable ran. A slot is recursive, and a thread
// that waits gets it in arrival order, so a thread that releases and retakes a
// slot in a loop cannot starve the others. Once quitting, a slot still keeps
// out every thread but its holder, whose own waits all end on the quit; but a
// waiter waits for the holder at most 1500 ms from the quit and then goes on
// without the slot, so that a holder that never lets go cannot hold up the
// quit. A slot that was never created, or one of a table that was torn down,
// is a no-op.
//
// Lock order: the command lock, then slot 8 (window), then slot 4 (scene), then
// slots 6 (text), 3 (images), 10 (threads) in that order. Slot 5 (script
// loading) may take slot 4 inside it, never the reverse.
#pragma once

#include <cstdint>

namespace orv {

enum : int {
  kSlotImages = 3,
  kSlotScene = 4,
  kSlotScriptLoading = 5,
  kSlotText = 6,
  kSlotWindow = 8,
  kSlotThreads = 10,
  kLockSlotCount = 16,    // slot numbers 1..16; only 1..10 are ever created
  kCreatedLockSlots = 10,
};

// Creates slots 1..10 unless they exist. Returns 1.
int InitLockTable();
bool IsLockTableInitialised();
// Closes every slot (threads waiting on one return without it) and marks the
// table uninitialised; the next InitLockTable creates fresh slots.
void TearDownLockTable();

// Takes the slot: waits 1000 ms, then without limit (once quitting, until
// 1500 ms after the quit, and then returns without it).
void LockSlot(int slot);
// Releases one level of the slot. A thread that does not own it is ignored.
void UnlockSlot(int slot);
// Notes the time quitting begins, before the quit flag is set: the bound of
// the waits for a slot after the quit counts from it.
void NoteQuitForLocks();
// Wakes threads blocked in LockSlot so that they see the quit flag.
void WakeLockWaiters();
// The owner's recursion depth of the slot as seen by the calling thread (0 when
// it does not hold it).
int SlotDepthHeldByMe(int slot);
// Threads currently waiting for the slot.
int SlotWaiterCount(int slot);

// Holds a slot for a scope.
class SlotLock {
 public:
  explicit SlotLock(int slot) : slot_(slot) { LockSlot(slot_); }
  ~SlotLock() { UnlockSlot(slot_); }
  SlotLock(const SlotLock&) = delete;
  SlotLock& operator=(const SlotLock&) = delete;

 private:
  int slot_;
};

// The command lock is the engine event commandLock (set = free).
// Takes it if it is free; never waits.
bool TryTakeCommandLock();
// Takes it, waiting without limit; false when quitting began first.
bool TakeCommandLock();
void ReleaseCommandLock();
// Waits up to ms for the command lock to be free (or for quitting); true when
// it is free. Used by a statement that found it taken before it retries.
bool WaitForCommandLockRelease(uint32_t ms);

}  // namespace orv
