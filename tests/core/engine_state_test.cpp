#include "core/engine_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/thread_table.h"
#include "platform/clock.h"
#include "core/variable_store.h"
#include "support/engine_fixture.h"

namespace orv {
namespace {

using test::EngineTest;
using test::MeasureMs;
using test::WaitUntilTrue;

using EngineStateTest = EngineTest;

TEST_F(EngineStateTest, SetEngineStateKeepsPreviousAndSignals) {
  EngineState& e = Engine();
  SetEngineState(kStateStart);
  SetEngineState(kStateRunning);
  EXPECT_EQ(e.state.load(), kStateRunning);
  EXPECT_EQ(e.previousState.load(), kStateStart);
  EXPECT_TRUE(e.stateChangedEvent.IsSet());
}

TEST_F(EngineStateTest, StateChangeOffTheMainThreadWakesMainLoop) {
  static std::atomic<int> wakeups{0};
  wakeups = 0;
  MarkMainThread();
  SetMainThreadWakeup([] { ++wakeups; });
  SetEngineState(kStateRunning);  // on the main thread: nothing posted
  std::thread([] { SetEngineState(kStateLoadRequested); }).join();
  SetMainThreadWakeup(nullptr);
  EXPECT_EQ(wakeups.load(), 1);
}

TEST_F(EngineStateTest, WaitSeesOnlySignalsAfterTheCall) {
  FakeClock clock;
  ScopedClock use(&clock);
  EngineState& e = Engine();
  e.stateChangedEvent.Set();  // before the call: reset, not seen
  std::atomic<uint32_t> result{0};
  std::thread waiter([&] { result = WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 100); });
  ASSERT_TRUE(WaitUntilTrue([&] { return clock.Waiters() == 1; }));
  clock.Advance(100);
  waiter.join();
  EXPECT_EQ(result.load(), kWaitTimedOut);

  std::thread waiter2([&] { result = WaitForEngineEvents(0x1000000B, nullptr, kWaitInfinite); });
  ASSERT_TRUE(WaitUntilTrue([&] { return clock.Waiters() == 1; }));
  e.skipOnEvent.Set();  // after the call: seen
  waiter2.join();
  EXPECT_EQ(result.load(), kWaitSkipOn);
}

TEST_F(EngineStateTest, WaitReportsTheCallersHandleAndResetsSelectedEvents) {
  EngineState& e = Engine();
  Event mine;
  std::atomic<uint32_t> result{0};
  FakeClock clock;
  ScopedClock use(&clock);
  std::thread waiter([&] { result = WaitForEngineEvents(0x7F, &mine, kWaitInfinite); });
  ASSERT_TRUE(WaitUntilTrue([&] { return clock.Waiters() == 1; }));
  mine.Set();
  waiter.join();
  EXPECT_EQ(result.load(), kWaitCallerHandle);
  e.variablesChangedEvent.Set();
  e.skipOnEvent.Set();
  // Both were set before the call, so both were reset: only the time-out ends it.
  EXPECT_EQ(WaitForEngineEvents(kWaitVariablesChanged | kWaitSkipOn, nullptr, 0), kWaitTimedOut);
  EXPECT_FALSE(e.skipOnEvent.IsSet());
}

TEST_F(EngineStateTest, StateChangeBetweenLookAndWaitIsNotSlept) {
  EngineState& e = Engine();
  SetEngineState(kStateRunning);
  const uint32_t seen = e.stateSerial.load();
  auto missed = [&]() -> uint32_t { return e.stateSerial.load() != seen ? kWaitStateChanged : 0; };
  // Nothing changed since the look: the wait runs its time.
  EXPECT_EQ(WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 0, missed), kWaitTimedOut);
  // The change lands after the look but before the wait resets the event: the
  // event alone would be lost, the serial still reports it.
  SetEngineState(kStateLoadRequested);
  EXPECT_EQ(WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 0, missed), kWaitStateChanged);
  EXPECT_EQ(WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 0), kWaitTimedOut);
}

TEST_F(EngineStateTest, QuitAlreadySetReturnsAtOnce) {
  SignalQuit();
  // Another waiter's reset-before-wait must not take the quit away either.
  EXPECT_EQ(WaitForEngineEvents(kWaitQuit, nullptr, 0), kWaitQuit);
  double ms = MeasureMs([] { EXPECT_EQ(WaitForEngineEvents(3, nullptr, kWaitInfinite), kWaitQuit); });
  EXPECT_LT(ms, 1000.0);
  // Without the quit bit the wait is not ended by quitting.
  EXPECT_EQ(WaitForEngineEvents(kWaitStateChanged, nullptr, 0), kWaitTimedOut);
}

TEST_F(EngineStateTest, EndedThreadHandleEndsWaitAtOnce) {
  ThreadHandle h = StartThread(1, [](void*) {}, nullptr);
  std::shared_ptr<Event> ended = ThreadEndedEvent(h);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(ended->Wait(10000));
  EXPECT_EQ(WaitForEngineEvents(kWaitStateChanged, ended.get(), kWaitInfinite), kWaitCallerHandle);
}

TEST_F(EngineStateTest, EmptyWaitListFailsAtOnce) {
  EXPECT_EQ(WaitForEngineEvents(0, nullptr, kWaitInfinite), kWaitTimedOut);
  // Bits above the low eight select nothing.
  EXPECT_EQ(WaitForEngineEvents(0x10000000, nullptr, kWaitInfinite), kWaitTimedOut);
  // Input and frame-thread bits without a source select nothing either.
  EXPECT_EQ(WaitForEngineEvents(0x70, nullptr, kWaitInfinite), kWaitTimedOut);
}

TEST_F(EngineStateTest, InputBitsWaitOnCurrentScreensEvents) {
  static Event screens[2][3];  // [screen][257, 769, 1026]
  SetScreenWaitEventLookup([](bool second, int code) -> Event* {
    int i = code == 257 ? 0 : code == 769 ? 1 : code == 1026 ? 2 : -1;
    return i < 0 ? nullptr : &screens[second][i];
  });
  FakeClock clock;
  ScopedClock use(&clock);
  std::atomic<uint32_t> result{0};
  Engine().state.store(kStateSubScreen);
  std::thread waiter([&] { result = WaitForEngineEvents(kWaitEnterOrClick | kWaitWheelDown, nullptr, 500); });
  ASSERT_TRUE(WaitUntilTrue([&] { return clock.Waiters() == 1; }));
  screens[0][1].Set();  // the first screen's click: not selected in state 400
  clock.Advance(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), 0u);
  screens[1][1].Set();
  waiter.join();
  EXPECT_EQ(result.load(), kWaitEnterOrClick);
  SetScreenWaitEventLookup(nullptr);
}

TEST_F(EngineStateTest, SpeedFactorFollowsStateSkipAndIndex) {
  EngineState& e = Engine();
  struct Case {
    int32_t state;
    int skip;
    int index;
    double factor;
  } cases[] = {
      {kStateRunning, 0, 3, 1.0},   {kStateRunning, 0, 5, 2.0},  {kStateRunning, 0, 1, 0.5},
      {kStateRunning, 0, 12, 32.0}, {kStateRunning, 1, 1, 32.0}, {kStateSubScreen, 1, 5, 1.0},
      {kStateSubScreen, 0, 9, 1.0},
  };
  for (const Case& c : cases) {
    e.state = c.state;
    e.skipFlag = c.skip;
    e.playSpeedIndex = c.index;
    EXPECT_EQ(CurrentSpeedFactor(), c.factor) << c.state << " " << c.skip << " " << c.index;
  }
}

TEST_F(EngineStateTest, SetPlaySpeedClamps) {
  const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {12, 12}, {99, 12}};
  for (auto [in, stored] : cases) {
    EXPECT_EQ(SetPlaySpeed(in), 1);
    EXPECT_EQ(Engine().playSpeedIndex.load(), stored) << in;
  }
  // "#SYSTEM_play_speed" does not exist: nothing is signalled, nothing created.
  EXPECT_FALSE(Engine().variablesChangedEvent.IsSet());
  EXPECT_FALSE(FindVariable("#SYSTEM_play_speed"));
  // Once it exists, its number follows and waiters are woken.
  ASSERT_TRUE(GetOrCreateVariable("#SYSTEM_play_speed"));
  SetPlaySpeed(40);
  EXPECT_TRUE(Engine().variablesChangedEvent.IsSet());
  EXPECT_EQ(FindVariable("#SYSTEM_play_speed")->value, 12.0);
}

TEST_F(EngineStateTest, SleepScaledDividesByTheSpeedFactor) {
  EngineState& e = Engine();
  FakeClock clock(0, true);  // every 1 ms sleep advances the clock itself
  ScopedClock use(&clock);
  struct Case {
    int32_t state;
    int skip;
    int index;
    int32_t ms;
    uint32_t elapsed;  // "above the limit" ends the sleep one step past it
  } cases[] = {
      {kStateRunning, 0, 5, 1000, 501},      // factor 2
      {kStateRunning, 1, 5, 1000, 32},       // skipping: 1000 / 32 = 31
      {kStateRunning, 0, 2, 300, 401},       // factor 0.75
      {kStateSubScreen, 1, 5, 100, 101},     // state 400 runs at 1.0
      {kStateLoadRequested, 0, 3, 1000, 0},  // not a running state: at once
      {kStateRunning, 0, 3, -5, 0},          // a negative time does not sleep
  };
  for (const Case& c : cases) {
    e.state = c.state;
    e.skipFlag = c.skip;
    e.playSpeedIndex = c.index;
    uint32_t start = clock.Now();
    SleepScaled(c.ms);
    EXPECT_EQ(clock.Now() - start, c.elapsed) << c.ms << " in state " << c.state;
  }
}

TEST_F(EngineStateTest, SleepScaledEndsOnStateChangeOrQuit) {
  Engine().state = kStateRunning;
  std::thread changer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEngineState(kStateLoadRequested);
  });
  double ms = MeasureMs([] { SleepScaled(60000); });
  changer.join();
  EXPECT_LT(ms, 30000.0);
  Engine().state = kStateRunning;
  std::thread quitter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SignalQuit();
  });
  ms = MeasureMs([] { SleepScaled(60000); });
  quitter.join();
  EXPECT_LT(ms, 30000.0);
}

}  // namespace
}  // namespace orv
