/*
 * Starts real threads through the engine's thread table and follows them by handle. A thread
 * started with 0 stays suspended until it is resumed, one started with 1 runs at once, and its
 * record outlives the routine until CloseThread or StopAllThreads removes it. The routines work on
 * counters and events owned by the test body, so each test waits for its threads to end before it
 * returns.
 */
#include "core/thread_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/lock_table.h"
#include "support/engine_fixture.h"

namespace orv {
namespace {

using test::MeasureMs;
using test::WaitUntilTrue;

using ThreadTableTest = test::EngineTest;

void Count(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }
void WaitOnEvent(void* arg) { static_cast<Event*>(arg)->Wait(kWaitInfinite); }

TEST_F(ThreadTableTest, SuspendedThreadRunsOnlyWhenResumed) {
  std::atomic<int> runs{0};
  ThreadHandle h = StartThread(0, Count, &runs);
  ASSERT_NE(h, kNoThread);
  EXPECT_EQ(GetThreadState(h), kThreadSuspended);
  // Gives a thread that was wrongly started time to run; without the pause a count of 0 could just
  // mean it had not got going yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(runs.load(), 0);
  EXPECT_EQ(ResumeEngineThread(h), 1);
  EXPECT_EQ(ResumeEngineThread(h), 0);
  EXPECT_EQ(ResumeEngineThread(kNoThread), 0);
  std::shared_ptr<Event> ended = ThreadEndedEvent(h);
  ASSERT_TRUE(ended);
  Event other;
  // other is never set, so index 1 can only come from the thread's end.
  EXPECT_EQ(WaitAny({&other, ended.get()}, 10000), 1);  // a thread's end is waitable
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(GetThreadState(h), 0);
  EXPECT_EQ(IsThreadRunning(h), 0);
  EXPECT_EQ(ThreadCount(), 1);  // the record stays until closed
  CloseThread(h);
  EXPECT_EQ(ThreadCount(), 0);
  EXPECT_EQ(ThreadEndedEvent(h), nullptr);
}

TEST_F(ThreadTableTest, IsThreadRunningFindsByRoutineFirst) {
  Event release;
  ThreadHandle waiting = StartThread(1, WaitOnEvent, &release);
  std::atomic<int> runs{0};
  ThreadHandle counting = StartThread(1, Count, &runs);
  // Count must have ended before the search by routine, or the expected 0 would depend on timing.
  ASSERT_TRUE(ThreadEndedEvent(counting)->Wait(10000));
  EXPECT_EQ(IsThreadRunning(kNoThread, WaitOnEvent), 1);
  EXPECT_EQ(IsThreadRunning(kNoThread, Count), 0);
  EXPECT_EQ(IsThreadRunning(waiting), 1);
  EXPECT_EQ(GetThreadState(waiting), kThreadRunning);
  release.Set();
  ASSERT_TRUE(ThreadEndedEvent(waiting)->Wait(10000));
  EXPECT_EQ(IsThreadRunning(waiting), 0);
}

TEST_F(ThreadTableTest, StopAllThreadsAbandonsOnlyTheStuckOne) {
  std::atomic<int> runs{0};
  auto stuck = std::make_shared<Event>();
  StartThread(1, Count, &runs);
  StartThread(0, Count, &runs);  // suspended: resumed by StopAllThreads
  ThreadHandle stuckHandle = StartThread(1, WaitOnEvent, stuck.get());
  StartThread(1, Count, &runs);
  // Fetched before the stop, because the emptied table could no longer find the event by its
  // handle.
  std::shared_ptr<Event> stuckEnded = ThreadEndedEvent(stuckHandle);
  int result = -1;
  double ms = MeasureMs([&] { result = StopAllThreads(); });
  EXPECT_EQ(result, 0);
  // The lower bound shows that the stuck thread was given time before it was abandoned, the upper
  // one that the wait has an end.
  EXPECT_GT(ms, 900.0);
  EXPECT_LT(ms, 10000.0);
  EXPECT_EQ(runs.load(), 3);
  EXPECT_EQ(ThreadCount(), 0);
  EXPECT_FALSE(IsLockTableInitialised());
  EXPECT_TRUE(MustLeaveWithoutDestructors());
  // The abandoned thread still owns what it touches and can end later.
  stuck->Set();
  EXPECT_TRUE(stuckEnded->Wait(10000));
  // The table can be created again.
  EXPECT_EQ(InitLockTable(), 1);
  EXPECT_TRUE(IsLockTableInitialised());
}

TEST_F(ThreadTableTest, StopAllThreadsReportsSuccessWhenAllEnd) {
  std::atomic<int> runs{0};
  StartThread(0, Count, &runs);
  StartThread(1, Count, &runs);
  EXPECT_EQ(StopAllThreads(), 1);
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(StopAllThreads(), 1);  // empty list, no table
}

}  // namespace
}  // namespace orv
