// The engine's one clock: milliseconds as uint32 from a monotonic source.
// Times are compared by unsigned subtraction (now - start), so wrap-around
// after 49 days does no harm. Sleeps and every timed wait go through the same
// clock, so tests can install a FakeClock and step time by hand.
// The same clock also reads microseconds (64 bits, no wrap): the frame loop
// measures and paces frames with them, as a 60 Hz frame is no whole number of
// milliseconds. Now() is always NowUs() / 1000 cut to 32 bits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

namespace orv {

// A wait time of this value never times out.
constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t Now() = 0;
  virtual uint64_t NowUs() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // Blocks on cv (whose mutex the caller holds through lock) until it is
  // notified or until ms milliseconds of this clock have passed since start.
  // May return early (spurious wake-up); callers loop on their condition.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         uint32_t start, uint32_t ms) = 0;
  // As WaitUntil, up to the time deadlineUs of NowUs().
  virtual void WaitUntilUs(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           uint64_t deadlineUs) = 0;
};

// The clock in use: the monotonic system clock unless a test installed another.
Clock& CurrentClock();
// Installs a clock (nullptr restores the system clock). Tests only; the clock
// must outlive every wait that uses it.
void SetClockForTesting(Clock* clock);

inline uint32_t NowMs() { return CurrentClock().Now(); }
inline uint64_t NowUs() { return CurrentClock().NowUs(); }
inline void SleepMs(uint32_t ms) { CurrentClock().Sleep(ms); }
// Milliseconds since start, correct across wrap-around.
inline uint32_t ElapsedSince(uint32_t start) { return NowMs() - start; }

// A clock that moves only when told to. Advance() wakes every timed wait and
// every sleeper whose time has come. With autoAdvance, Sleep(ms) moves the
// clock forward itself instead of blocking, so sleeping loops run instantly.
class FakeClock : public Clock {
 public:
  explicit FakeClock(uint32_t start = 0, bool autoAdvance = false)
      : nowUs_(uint64_t{start} * 1000), autoAdvance_(autoAdvance) {}
  uint32_t Now() override;
  uint64_t NowUs() override;
  void Sleep(uint32_t ms) override;
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t start,
                 uint32_t ms) override;
  void WaitUntilUs(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineUs) override;
  void Advance(uint32_t ms) { AdvanceUs(uint64_t{ms} * 1000); }
  void AdvanceUs(uint64_t us);
  // Number of threads blocked in Sleep or a timed wait of this clock that no
  // Advance has woken yet: a thread that was woken but has not run again does
  // not count, so a test stepping the clock can tell when the woken thread has
  // gone back to sleep.
  int Waiters();

 private:
  struct Waiter {
    std::mutex* mutex;
    std::condition_variable* cv;
    bool woken;
  };
  struct Sleeper {
    uint32_t start;
    uint32_t ms;
  };
  void Add(Waiter w);
  void Remove(std::condition_variable* cv);
  // Blocks on cv until an Advance wakes it, unless expired() already holds.
  template <class Expired>
  void WaitWoken(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Expired expired);
  uint32_t NowMsLocked() const { return static_cast<uint32_t>(nowUs_ / 1000); }

  std::mutex notifyMutex_;  // held by Advance while it notifies waiters
  std::mutex mutex_;        // guards the fields below
  std::condition_variable sleepCv_;
  uint64_t nowUs_;
  bool autoAdvance_;
  std::list<Sleeper> sleepers_;
  std::vector<Waiter> waiters_;
};

// Installs a clock for the lifetime of the object.
class ScopedClock {
 public:
  explicit ScopedClock(Clock* clock) { SetClockForTesting(clock); }
  ~ScopedClock() { SetClockForTesting(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace orv
