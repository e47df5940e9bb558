/*
 * Checks events and the clock their waits are timed by: single and multiple waits, auto-reset,
 * manual-reset and latched events, deadlines and sleeps. A FakeClock put in place by ScopedClock
 * stands still until a test advances it, so a time-out comes exactly when the test wants it. Tests
 * with waiting threads first poll the waiter count until the threads are blocked, then signal or
 * advance, and join before the last checks.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace orv {
namespace {

// Polls in real time on steady_clock, so it works while a fake clock stands still. After 10
// seconds it gives up with false, which turns a hang into a failed assertion.
bool WaitFor(const std::function<bool()>& cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(Clock, ElapsedSurvivesWrapAround) {
  // 0xFFFFFFF0 + 0x20 leaves 0x10 in 32 bits, and the unsigned difference 0x10 - 0xFFFFFFF0 is
  // again 0x20.
  FakeClock clock(0xFFFFFFF0u);
  // Declared after the clock and so destroyed before it: the clock outlives the scope that points
  // to it.
  ScopedClock use(&clock);
  uint32_t start = NowMs();
  clock.Advance(0x20);
  EXPECT_EQ(NowMs(), 0x10u);
  EXPECT_EQ(ElapsedSince(start), 0x20u);
}

TEST(Event, PollingReportsLowestSignalledIndexAndConsumesAutoReset) {
  Event a, b(EventKind::kManualReset, true), c(EventKind::kAutoReset, true);
  // Both b and c are set and the lower index wins. The wait must not consume c as well, since the
  // next line still needs it set.
  EXPECT_EQ(WaitAny({&a, &b, &c}, 0), 1);
  EXPECT_EQ(WaitAny({&a, &c}, 0), 1);   // the auto-reset event ends the wait...
  EXPECT_FALSE(c.IsSet());              // ...and is consumed by it
  EXPECT_EQ(WaitAny({&a, &c}, 0), kWaitTimeout);
  EXPECT_TRUE(b.IsSet());               // a manual-reset event stays set
  // An empty list fails at once even with an infinite time-out, as nothing could ever end such a
  // wait.
  EXPECT_EQ(WaitAny({}, kWaitInfinite), kWaitFailed);
  EXPECT_EQ(WaitAny({&a, nullptr}, 0), kWaitFailed);
}

TEST(Event, SetFollowedAtOnceByResetWakesEveryWaiter) {
  Event e;
  constexpr int kWaiters = 4;
  std::atomic<int> woken{0};
  std::vector<std::thread> threads;
  FakeClock clock;  // no time passes: only the set can end the waits
  ScopedClock use(&clock);
  for (int i = 0; i < kWaiters; ++i)
    threads.emplace_back([&] {
      if (e.Wait(5000)) ++woken;
    });
  // All four must be blocked before the set. A thread that arrived after the reset would find the
  // event unset and, with the clock standing still, would not return.
  ASSERT_TRUE(WaitFor([&] { return clock.Waiters() == kWaiters; }));
  e.Set();
  e.Reset();
  for (auto& t : threads) t.join();
  EXPECT_EQ(woken.load(), kWaiters);
  EXPECT_FALSE(e.IsSet());
}

TEST(Event, AutoResetWakesOneWaiterPerSet) {
  Event e(EventKind::kAutoReset);
  std::atomic<int> woken{0};
  std::vector<std::thread> threads;
  FakeClock clock;  // counts the waiters
  ScopedClock use(&clock);
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      if (e.Wait(kWaitInfinite)) ++woken;
    });
  ASSERT_TRUE(WaitFor([&] { return clock.Waiters() == 3; }));
  e.Set();
  ASSERT_TRUE(WaitFor([&] { return woken.load() == 1; }));
  // Real time for a second waiter to wake by mistake; checking straight after the first wake-up
  // could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(woken.load(), 1);
  EXPECT_FALSE(e.IsSet());  // handed to the waiter, not left set
  ASSERT_TRUE(WaitFor([&] { return clock.Waiters() == 2; }));
  // Two sets in a row must free two waiters: the second may not merge with the first, even if the
  // first woken thread has not run yet.
  e.Set();
  e.Set();
  for (auto& t : threads) t.join();
  EXPECT_EQ(woken.load(), 3);
}

TEST(Event, FakeClockAdvanceEndsTimedWait) {
  FakeClock clock(1000);
  ScopedClock use(&clock);
  Event e;
  // 99 stands for "still waiting"; the wait overwrites it with its result.
  std::atomic<int> result{99};
  std::thread t([&] { result = WaitAny({&e}, 100); });
  ASSERT_TRUE(WaitFor([&] { return clock.Waiters() == 1; }));
  clock.Advance(99);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(result.load(), 99);  // 99 ms is not yet the time-out
  clock.Advance(1);
  t.join();
  EXPECT_EQ(result.load(), kWaitTimeout);
}

TEST(Event, WaitUntilADeadlineOfMicrosecondsEndsThereOrAtASignal) {
  FakeClock clock(0xFFFFFFF0u);  // the millisecond reading wraps during the wait
  ScopedClock use(&clock);
  Event e(EventKind::kAutoReset);
  Event* list[] = {&e};
  // 16667 µs lies between 16 and 17 ms, so a deadline rounded to milliseconds would miss the steps
  // of 16666 and 1 taken below.
  const uint64_t deadline = clock.NowUs() + 16667;
  std::atomic<int> result{99};
  std::thread t([&] { result = WaitAnyUntil(list, deadline); });
  ASSERT_TRUE(WaitFor([&] { return clock.Waiters() == 1; }));
  clock.AdvanceUs(16666);
  ASSERT_TRUE(WaitFor([&] { return clock.Waiters() == 1; }));
  EXPECT_EQ(result.load(), 99) << "ended a microsecond early";
  EXPECT_EQ(clock.Now(), 0u) << "16 ms on: the reading wrapped";
  clock.AdvanceUs(1);
  t.join();
  EXPECT_EQ(result.load(), kWaitTimeout);
  // A deadline already passed only looks; a signal ends the wait before it.
  e.Set();
  // The first look finds the event set and consumes it, so the second, with the same passed
  // deadline, times out.
  EXPECT_EQ(WaitAnyUntil(list, deadline), 0);
  EXPECT_EQ(WaitAnyUntil(list, deadline), kWaitTimeout);
  // The clock is not advanced again, so the 500 µs never pass and the signal has to end this wait.
  std::thread s([&] { result = WaitAnyUntil(list, clock.NowUs() + 500); });
  ASSERT_TRUE(WaitFor([&] { return clock.Waiters() == 1; }));
  e.Set();
  s.join();
  EXPECT_EQ(result.load(), 0);
}

TEST(Event, LatchedEventIgnoresResetAndEndsEveryWait) {
  Event e(EventKind::kAutoReset);
  std::thread t([&] { EXPECT_TRUE(e.Wait(kWaitInfinite)); });
  // Lets the thread block first in the usual case. The test holds either way, because a latched
  // event also ends waits that begin later.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  e.Latch();
  t.join();
  e.Reset();
  EXPECT_TRUE(e.TryTake());
  EXPECT_TRUE(e.IsSet());
  EXPECT_EQ(WaitAny({&e}, 0), 0);
  // Rearm undoes the latch, which Reset and TryTake above could not, and leaves the event unset.
  e.Rearm(false);
  EXPECT_FALSE(e.IsSet());
}

TEST(Clock, FakeSleepWaitsForAdvanceOrAdvancesItself) {
  FakeClock manual;
  std::atomic<bool> done{false};
  std::thread t([&] {
    manual.Sleep(10);
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return manual.Waiters() == 1; }));
  manual.Advance(9);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  manual.Advance(1);
  t.join();

  // With true, Sleep moves the clock on by itself, so no second thread is needed to end it.
  FakeClock autoClock(0, true);
  autoClock.Sleep(25);
  EXPECT_EQ(autoClock.Now(), 25u);
}

TEST(Event, ReportsWaitersAndCountsWaitsThatBlocked) {
  Event e;
  EXPECT_FALSE(e.HasWaiters());
  EXPECT_EQ(e.WaitsBegun(), 0u);
  EXPECT_FALSE(e.Wait(0));  // a poll does not block, so it is no wait
  EXPECT_EQ(e.WaitsBegun(), 0u);
  std::thread waiter([&] { e.Wait(kWaitInfinite); });
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!e.HasWaiters() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_TRUE(e.HasWaiters());
  EXPECT_EQ(e.WaitsBegun(), 1u);
  e.Set();
  waiter.join();
  EXPECT_FALSE(e.HasWaiters());
  // WaitsBegun is a running total and stays at 1 after the wait has ended, unlike HasWaiters.
  EXPECT_EQ(e.WaitsBegun(), 1u);
}

}  // namespace
}  // namespace orv
