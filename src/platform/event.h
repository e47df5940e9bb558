// Events in the manner the engine expects of its kernel objects: manual-reset
// events stay set until reset and wake every waiter; auto-reset events wake one
// waiter (the longest waiting) and reset themselves. A Set hands its wake-up to
// the threads waiting at that moment, so a Reset right after it cannot take the
// wake-up back. WaitAny waits for the first of several events, with a time-out
// through the engine clock, and reports the lowest signalled index.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "platform/clock.h"

namespace orv {

enum class EventKind { kManualReset, kAutoReset };

// Results of WaitAny besides an index.
constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;  // empty list

struct EventWaiter;

class Event {
 public:
  explicit Event(EventKind kind = EventKind::kManualReset, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  // Clears the event; ignored once latched.
  void Reset();
  // Sets the event for good: later Resets are ignored and every wait on it
  // returns at once. A thread's "ended" event and the quit event are latched.
  void Latch();
  // Clears the latch and puts the event in the given state (engine start).
  void Rearm(bool set);
  bool IsSet() const;
  bool IsLatched() const;
  // True while some thread waits on the event, and how many waits on it have
  // begun so far (test drivers use them to see that a script waits for input).
  bool HasWaiters() const;
  uint64_t WaitsBegun() const;
  // How many times the event was set (a latched event counts no more). A
  // poller that compares it with an earlier reading sees a set that a reset
  // undid before it looked.
  uint64_t TimesSet() const;
  // Atomically: if set, reset it (unless latched) and return true.
  bool TryTake();
  // True when the event was signalled within ms (kWaitInfinite: no limit).
  bool Wait(uint32_t ms);
  EventKind kind() const { return kind_; }

 private:
  friend struct EventWaitAccess;
  void WakeLocked(bool all);

  const EventKind kind_;
  bool signalled_;
  bool latched_ = false;
  uint64_t waitsBegun_ = 0;
  uint64_t timesSet_ = 0;
  // Threads waiting on this event, in arrival order, with the index this event
  // has in each one's wait list.
  struct Entry {
    EventWaiter* waiter;
    int index;
  };
  std::vector<Entry> waiters_;
};

// Waits until one of events is signalled or ms milliseconds passed. Returns the
// index of the signalled event (the lowest one when several are already set),
// kWaitTimeout, or kWaitFailed for an empty list or a null entry. An auto-reset
// event that ends the wait is consumed; ms = 0 only polls.
int WaitAny(std::span<Event* const> events, uint32_t ms);
inline int WaitAny(std::initializer_list<Event*> events, uint32_t ms) {
  return WaitAny(std::span<Event* const>(events.begin(), events.size()), ms);
}
// As WaitAny, until the clock's NowUs() reaches deadlineUs (a deadline already
// passed only polls).
int WaitAnyUntil(std::span<Event* const> events, uint64_t deadlineUs);

}  // namespace orv
