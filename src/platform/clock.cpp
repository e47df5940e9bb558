#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace orv {
namespace {

class SystemClock : public Clock {
 public:
  uint32_t Now() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);  // wraps by design
  }
  void Sleep(uint32_t ms) override {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t start,
                 uint32_t ms) override {
    if (ms == kWaitInfinite) {
      cv.wait(lock);
      return;
    }
    uint32_t elapsed = Now() - start;
    if (elapsed >= ms) return;
    cv.wait_for(lock, std::chrono::milliseconds(ms - elapsed));
  }
};

SystemClock gSystemClock;
std::atomic<Clock*> gClock{&gSystemClock};

}  // namespace

Clock& CurrentClock() { return *gClock.load(std::memory_order_acquire); }

void SetClockForTesting(Clock* clock) {
  gClock.store(clock ? clock : &gSystemClock, std::memory_order_release);
}

uint32_t FakeClock::Now() {
  std::lock_guard<std::mutex> guard(mutex_);
  return now_;
}

void FakeClock::Sleep(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (autoAdvance_) {
    now_ += ms;
    lock.unlock();
    Advance(0);  // let timed waits see the new time
    return;
  }
  uint32_t start = now_;
  auto self = sleepers_.insert(sleepers_.end(), Sleeper{start, ms});
  sleepCv_.wait(lock, [&] { return now_ - start >= ms; });
  sleepers_.erase(self);
}

void FakeClock::Add(Waiter w) {
  std::lock_guard<std::mutex> guard(mutex_);
  waiters_.push_back(w);
}

void FakeClock::Remove(std::condition_variable* cv) {
  std::lock_guard<std::mutex> notifying(notifyMutex_);
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = std::find_if(waiters_.begin(), waiters_.end(), [&](const Waiter& w) { return w.cv == cv; });
  if (it != waiters_.end()) waiters_.erase(it);
}

void FakeClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          uint32_t start, uint32_t ms) {
  // Register before reading the time: an Advance that happens after the read
  // finds this waiter in the list and must take its mutex to notify it, which
  // it only gets once this thread sleeps in cv.wait.
  Add({lock.mutex(), &cv, false});
  if (ms == kWaitInfinite || Now() - start < ms) cv.wait(lock);
  // Leave the list with the caller's mutex released: an Advance that already
  // copied the list may be about to take that mutex to notify this waiter, and
  // Remove waits for it to finish, after which nothing touches cv any more.
  lock.unlock();
  Remove(&cv);
  lock.lock();
}

void FakeClock::Advance(uint32_t ms) {
  std::lock_guard<std::mutex> notifying(notifyMutex_);
  std::vector<Waiter> waiters;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    now_ += ms;
    waiters = waiters_;
    for (Waiter& w : waiters_) w.woken = true;
  }
  sleepCv_.notify_all();
  for (const Waiter& w : waiters) {
    std::lock_guard<std::mutex> guard(*w.mutex);
    w.cv->notify_all();
  }
}

int FakeClock::Waiters() {
  std::lock_guard<std::mutex> guard(mutex_);
  int blocked = 0;
  for (const Sleeper& s : sleepers_) blocked += now_ - s.start < s.ms ? 1 : 0;
  for (const Waiter& w : waiters_) blocked += w.woken ? 0 : 1;
  return blocked;
}

}  // namespace orv
