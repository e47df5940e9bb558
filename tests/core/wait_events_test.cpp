/*
 * Checks how input codes map to event slots, how signals set and reset those events, and how the
 * current engine state picks between two sets of them. Tests signal through SignalWaitEvent, then
 * look at the Event behind a code or at what a waiting thread got back. The event table, the hooks
 * and the engine state are shared by the whole process, so the fixture sets them up before each
 * test and puts them back afterwards.
 */
#include "core/wait_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/engine_state.h"
#include "platform/clock.h"
#include "core/wait_events.h"

namespace orv {
namespace {

class WaitEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngineEvents();
    Engine().state.store(kStateRunning);
    ASSERT_TRUE(CreateWaitEvents());
  }
  void TearDown() override {
    CloseWaitEvents();
    // Hooks left in place would still be called by signals in later tests.
    GetWaitEventHooks() = WaitEventHooks{};
    Engine().state.store(kStateNone);
  }
};

TEST_F(WaitEventsTest, SlotsFollowTheCodeTable) {
  struct Case {
    int code;
    int slot;
  };
  // Slot -1 means the code has no event. Slots do not follow numeric order: 259 has slot 3 while
  // 260 has slot 2.
  const Case cases[] = {{257, 0}, {260, 2}, {259, 3}, {1296, 20}, {769, 22}, {774, 25}, {773, 26},
                        {1025, 28}, {768, 29}, {256, -1}, {0, -1}, {1289, -1}};
  for (const Case& c : cases) EXPECT_EQ(WaitEventSlot(c.code), c.slot) << c.code;
  EXPECT_EQ(SignalWaitEvent(1, 256), 0);
  EXPECT_EQ(GetWaitEvent(256), nullptr);
  EXPECT_EQ(SignalWaitEvent(1, 773), 1);  // reserved, but a slot of its own
  EXPECT_TRUE(GetWaitEvent(773)->IsSet());
  EXPECT_FALSE(GetWaitEvent(774)->IsSet());
}

TEST_F(WaitEventsTest, SetAndResetAddressTheSameSlot) {
  SignalWaitEvent(1, kInputTabDown);
  SignalWaitEvent(1, kInputShiftDown);
  SignalWaitEvent(0, kInputShiftDown);
  EXPECT_FALSE(GetWaitEvent(kInputShiftDown)->IsSet());
  EXPECT_TRUE(GetWaitEvent(kInputTabDown)->IsSet());
}

TEST_F(WaitEventsTest, SystemScreenInputGoesToTheSecondSet) {
  Event* normalEnter = GetWaitEventOf(false, kInputEnterDown);
  std::atomic<bool> normalWoke{false};
  // Waits on the first set's event for up to 300 ms, so a signal that went to the wrong set would
  // wake it and turn normalWoke true.
  std::thread waiter([&] { normalWoke = normalEnter->Wait(300); });
  SetEngineState(kStateSubScreen);
  SignalWaitEvent(1, kInputEnterDown);
  EXPECT_TRUE(GetWaitEventOf(true, kInputEnterDown)->IsSet());
  EXPECT_EQ(GetWaitEvent(kInputEnterDown), GetWaitEventOf(true, kInputEnterDown));
  waiter.join();
  EXPECT_FALSE(normalWoke.load());
  EXPECT_FALSE(normalEnter->IsSet());
}

TEST_F(WaitEventsTest, EngineWaitsSeeTheCurrentScreensEvents) {
  // Zero stands for "no result yet" and keeps the loop below clicking.
  std::atomic<uint32_t> result{0};
  std::thread waiter([&] { result = WaitForEngineEvents(kWaitEnterOrClick, nullptr, 10000); });
  // Keep clicking until the waiter has reset-and-waited and sees one.
  while (result.load() == 0) {
    SignalWaitEvent(1, kInputLeftDown);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waiter.join();
  EXPECT_EQ(result.load(), kWaitEnterOrClick);
}

int g_navigated = 0;

TEST_F(WaitEventsTest, ButtonNavigationSleepsOnlyForFocusCodesWhileFramesRun) {
  FakeClock clock(1000, /*autoAdvance=*/true);
  ScopedClock scoped(&clock);
  g_navigated = 0;
  GetWaitEventHooks().framesRunning = [] { return true; };
  GetWaitEventHooks().navigateButtons = [](int code) { g_navigated = code; };
  SignalWaitEvent(1, kInputAny);
  SignalWaitEvent(1, kInputCtrlDown);
  EXPECT_EQ(clock.Now(), 1000u);
  EXPECT_EQ(g_navigated, 0);
  SignalWaitEvent(1, kInputUp);
  // The clock advances by what is slept, so 1000 to 1032 is one 32 ms pause for kInputUp; the two
  // codes before it added none.
  EXPECT_EQ(clock.Now(), 1032u);
  EXPECT_EQ(g_navigated, kInputUp);
  EXPECT_TRUE(GetWaitEvent(kInputUp)->IsSet());
  SignalWaitEvent(0, kInputUp);  // resetting never navigates
  EXPECT_EQ(clock.Now(), 1032u);
}

TEST_F(WaitEventsTest, ClosedTableDoesNothing) {
  Event* kept = GetWaitEvent(kInputEnterDown);
  CloseWaitEvents();
  EXPECT_EQ(GetWaitEvent(kInputEnterDown), nullptr);
  // The result tells whether the code has a slot, not whether an event was set: 1 here without a
  // table, 0 for code 256.
  EXPECT_EQ(SignalWaitEvent(1, kInputEnterDown), 1);
  EXPECT_FALSE(kept->IsSet());  // still a live object for an old holder
  ASSERT_TRUE(CreateWaitEvents());
  EXPECT_EQ(GetWaitEvent(kInputEnterDown), kept);
}

}  // namespace
}  // namespace orv
