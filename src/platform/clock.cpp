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
  uint32_t Now() override { return uint32_t(NowUs() / 1000); }  // wraps by design
  uint64_t NowUs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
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
  void WaitUntilUs(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineUs) override {
    uint64_t now = NowUs();
    if (now >= deadlineUs) return;
    cv.wait_for(lock, std::chrono::microseconds(deadlineUs - now));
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
  return NowMsLocked();
}

uint64_t FakeClock::NowUs() {
  std::lock_guard<std::mutex> guard(mutex_);
  return nowUs_;
}

void FakeClock::Sleep(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (autoAdvance_) {
    nowUs_ += uint64_t{ms} * 1000;
    lock.unlock();
    AdvanceUs(0);  // let timed waits see the new time
    return;
  }
  uint32_t start = NowMsLocked();
  auto self = sleepers_.insert(sleepers_.end(), Sleeper{start, ms});
  sleepCv_.wait(lock, [&] { return NowMsLocked() - start >= ms; });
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

template <class Expired>
void FakeClock::WaitWoken(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Expired expired) {
  // Register before reading the time: an Advance that happens after the read
  // finds this waiter in the list and must take its mutex to notify it, which
  // it only gets once this thread sleeps in cv.wait.
  Add({lock.mutex(), &cv, false});
  if (!expired()) cv.wait(lock);
  // Leave the list with the caller's mutex released: an Advance that already
  // copied the list may be about to take that mutex to notify this waiter, and
  // Remove waits for it to finish, after which nothing touches cv any more.
  lock.unlock();
  Remove(&cv);
  lock.lock();
}

void FakeClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          uint32_t start, uint32_t ms) {
  WaitWoken(lock, cv, [&] { return ms != kWaitInfinite && Now() - start >= ms; });
}

void FakeClock::WaitUntilUs(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineUs) {
  WaitWoken(lock, cv, [&] { return NowUs() >= deadlineUs; });
}

void FakeClock::AdvanceUs(uint64_t us) {
  std::lock_guard<std::mutex> notifying(notifyMutex_);
  std::vector<Waiter> waiters;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    nowUs_ += us;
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
  for (const Sleeper& s : sleepers_) blocked += NowMsLocked() - s.start < s.ms ? 1 : 0;
  for (const Waiter& w : waiters_) blocked += w.woken ? 0 : 1;
  return blocked;
}

}  // namespace orv
