#include "platform/event.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <span>
#include <vector>

namespace orv {

// One mutex guards every event: a wait over several events then registers and
// checks them atomically, and a wake-up can never be lost between them.
static std::mutex gEventMutex;

struct EventWaiter {
  std::condition_variable cv;
  std::span<Event* const> events;  // the distinct events this waiter is registered on
  int fired = -1;
};

Event::Event(EventKind kind, bool initiallySet) : kind_(kind), signalled_(initiallySet) {}

Event::~Event() = default;

// Satisfies waiters with gEventMutex held: all of them, or the longest-waiting one.
void Event::WakeLocked(bool all) {
  while (!waiters_.empty()) {
    Entry entry = waiters_.front();
    EventWaiter* w = entry.waiter;
    w->fired = entry.index;
    for (Event* e : w->events) {
      auto& list = e->waiters_;
      list.erase(std::remove_if(list.begin(), list.end(), [w](const Entry& x) { return x.waiter == w; }),
                 list.end());
    }
    w->cv.notify_all();
    if (!all) return;
  }
}

void Event::Set() {
  std::lock_guard<std::mutex> guard(gEventMutex);
  if (latched_) return;
  ++timesSet_;
  if (kind_ == EventKind::kManualReset) {
    signalled_ = true;
    WakeLocked(true);
  } else if (!waiters_.empty()) {
    WakeLocked(false);  // handed over: the event stays reset
  } else {
    signalled_ = true;
  }
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(gEventMutex);
  if (!latched_) signalled_ = false;
}

void Event::Latch() {
  std::lock_guard<std::mutex> guard(gEventMutex);
  latched_ = true;
  signalled_ = true;
  WakeLocked(true);
}

void Event::Rearm(bool set) {
  {
    std::lock_guard<std::mutex> guard(gEventMutex);
    latched_ = false;
    signalled_ = false;
  }
  if (set) Set();
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> guard(gEventMutex);
  return signalled_;
}

bool Event::IsLatched() const {
  std::lock_guard<std::mutex> guard(gEventMutex);
  return latched_;
}

bool Event::HasWaiters() const {
  std::lock_guard<std::mutex> guard(gEventMutex);
  return !waiters_.empty();
}

uint64_t Event::WaitsBegun() const {
  std::lock_guard<std::mutex> guard(gEventMutex);
  return waitsBegun_;
}

uint64_t Event::TimesSet() const {
  std::lock_guard<std::mutex> guard(gEventMutex);
  return timesSet_;
}

bool Event::TryTake() {
  std::lock_guard<std::mutex> guard(gEventMutex);
  if (!signalled_) return false;
  if (!latched_) signalled_ = false;
  return true;
}

bool Event::Wait(uint32_t ms) { return WaitAny({this}, ms) == 0; }

// The wait shared by WaitAny and WaitAnyUntil, over a time limit that has
// Begin() (called once the waiter is registered), Expired() and
// Sleep(lock, cv) (blocks until a wake-up or until the time may be up).
struct EventWaitAccess {
  template <class Limit>
  static int Wait(std::span<Event* const> events, bool pollOnly, Limit& limit) {
    if (events.empty()) return kWaitFailed;
    for (Event* e : events)
      if (!e) return kWaitFailed;
    std::unique_lock<std::mutex> lock(gEventMutex);
    for (size_t i = 0; i < events.size(); ++i) {
      Event* e = events[i];
      if (e->signalled_) {
        if (e->kind_ == EventKind::kAutoReset && !e->latched_) e->signalled_ = false;
        return int(i);
      }
    }
    if (pollOnly) return kWaitTimeout;

    // The distinct events, in place for the few a wait usually names: a steady
    // frame loop waits every frame without allocating.
    constexpr size_t kInPlace = 8;
    Event* inPlace[kInPlace];
    std::vector<Event*> spilled;
    Event** distinct = inPlace;
    if (events.size() > kInPlace) {
      spilled.resize(events.size());
      distinct = spilled.data();
    }
    size_t count = 0;
    EventWaiter w;
    for (size_t i = 0; i < events.size(); ++i) {
      Event* e = events[i];
      if (std::find(distinct, distinct + count, e) != distinct + count) continue;  // lowest index only
      distinct[count++] = e;
      e->waiters_.push_back({&w, int(i)});
      ++e->waitsBegun_;
    }
    w.events = std::span<Event* const>(distinct, count);
    limit.Begin();
    while (w.fired < 0) {
      if (limit.Expired()) {
        for (Event* e : w.events) {
          auto& list = e->waiters_;
          list.erase(std::remove_if(list.begin(), list.end(),
                                    [&w](const Event::Entry& x) { return x.waiter == &w; }),
                     list.end());
        }
        return kWaitTimeout;
      }
      limit.Sleep(lock, w.cv);
    }
    return w.fired;
  }
};

namespace {

// ms from the start of the wait (kWaitInfinite: none).
struct MsLimit {
  Clock& clock;
  uint32_t ms;
  uint32_t start = 0;
  void Begin() { start = clock.Now(); }
  bool Expired() { return ms != kWaitInfinite && clock.Now() - start >= ms; }
  void Sleep(std::unique_lock<std::mutex>& lock, std::condition_variable& cv) { clock.WaitUntil(lock, cv, start, ms); }
};

// A time of the clock's microseconds.
struct DeadlineLimit {
  Clock& clock;
  uint64_t deadlineUs;
  void Begin() {}
  bool Expired() { return clock.NowUs() >= deadlineUs; }
  void Sleep(std::unique_lock<std::mutex>& lock, std::condition_variable& cv) {
    clock.WaitUntilUs(lock, cv, deadlineUs);
  }
};

}  // namespace

int WaitAny(std::span<Event* const> events, uint32_t ms) {
  MsLimit limit{CurrentClock(), ms};
  return EventWaitAccess::Wait(events, ms == 0, limit);
}

int WaitAnyUntil(std::span<Event* const> events, uint64_t deadlineUs) {
  Clock& clock = CurrentClock();
  DeadlineLimit limit{clock, deadlineUs};
  return EventWaitAccess::Wait(events, clock.NowUs() >= deadlineUs, limit);
}

}  // namespace orv
