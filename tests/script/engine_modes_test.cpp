// Skip mode with its skip-express animation, auto mode, the hidden text window
// and the menu checks, on a fake clock.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/main_thread.h"
#include "core/scene_lock.h"
#include "support/clocked_call.h"
#include "support/temp_dir.h"
#include "system_variable_fixture.h"

namespace orv {
namespace {

using test::Recorded;

bool Called(const std::string& call) {
  for (const std::string& c : Recorded().calls)
    if (c == call) return true;
  return false;
}

class EngineModesTest : public test::SystemVariableTest {
 protected:
  void SetUp() override {
    SystemVariableTest::SetUp();
    clockGuard = std::make_unique<ScopedClock>(&clock);
    ResetEngineModes();  // skip start time from the fake clock
  }
  void TearDown() override {
    clockGuard.reset();
    SystemVariableTest::TearDown();
  }
  void Express(const std::string& pattern, int32_t minimum = 0) {
    Tunings().skipExpress = 1;
    Tunings().skipExpressMinTime = minimum;
    SetVariableNumber("#SYSTEM_skip_express", 1);
    SetVariableText("#SYSTEM_skip_express_image", pattern);
  }
  FakeClock clock{5000};
  std::unique_ptr<ScopedClock> clockGuard;
};

TEST_F(EngineModesTest, SkipOnLoadsTheFramesThatExist) {
  test::TempGameDir game;
  for (const char* name : {"frame00.png", "frame01.png", "frame03.png"}) game.Write(name, "x");
  Express("frame%02d.png#3");
  Engine().skipOnEvent.Reset();
  SetSkipMode(1);
  EXPECT_EQ(Engine().skipFlag.load(), 1);
  EXPECT_TRUE(Engine().skipOnEvent.IsSet());
  EXPECT_EQ(Recorded().frameLayer, (std::vector<std::string>{"frame00.png", "frame01.png", "frame03.png"}));

  struct {
    const char* pattern;
    size_t frames;
  } cases[] = {
      {"frame%02d.png#-1", 0},   // a negative count: no animation
      {"frame%s.png#3", 0},      // only one integer conversion is taken
      {"frame%02d%d.png#3", 0},
      {"frame01.png", 1},        // a single image
      {"frame%02d.png#1000", 3}, // at most 64 tried
  };
  for (const auto& c : cases) {
    Recorded().frameLayer.clear();
    Express(c.pattern);
    SetSkipMode(1);
    EXPECT_EQ(Recorded().frameLayer.size(), c.frames) << c.pattern;
  }
}

// A script thread holds skip-off until the minimum time has passed since skip
// started, with the frames running.
TEST_F(EngineModesTest, SkipOffWaitsTheMinimumTimeOnAScriptThread) {
  Express("none.png", 500);
  SetVariableNumber("$SYSTEM_skip", 0);
  SetSkipMode(1);
  EXPECT_EQ(Number("$SYSTEM_skip"), 1);
  test::ClockedCall call(clock, [] { SetSkipMode(0); });
  ASSERT_TRUE(call.StepUntilDone(10, 5000));
  EXPECT_GE(call.Elapsed(), 500u);
  EXPECT_LE(call.Elapsed(), 520u);
  EXPECT_FALSE(Recorded().suspendCalls.empty());
  EXPECT_EQ(Recorded().suspendCalls.front(), 1);  // frames resumed for the wait
  EXPECT_FALSE(Called("clearFrameLayer"));  // the frames run: their next turn clears
  EXPECT_TRUE(ServiceSkipExpressLayer(NowMs()));
  EXPECT_EQ(Recorded().calls.back(), "clearFrameLayer");
  EXPECT_EQ(Tunings().skipExpress.load(), 0);  // shown for one skip run
  EXPECT_EQ(Number("#SYSTEM_skip_express"), 0);
  EXPECT_EQ(Number("$SYSTEM_skip"), 0);
}

// The main thread never waits: skip ends at once and the frames clear the
// layer when the time is up.
TEST_F(EngineModesTest, SkipOffOnTheMainThreadLeavesTheLayerToTheFrames) {
  ASSERT_TRUE(IsMainThread());  // the fixture's window is served here
  Express("none.png", 500);
  SetSkipMode(1);
  clock.Advance(100);
  SetSkipMode(0);
  EXPECT_EQ(Engine().skipFlag.load(), 0);
  EXPECT_FALSE(Called("clearFrameLayer"));
  EXPECT_FALSE(ServiceSkipExpressLayer(NowMs() + 399));
  EXPECT_TRUE(ServiceSkipExpressLayer(NowMs() + 400));
  EXPECT_TRUE(Called("clearFrameLayer"));
  EXPECT_FALSE(ServiceSkipExpressLayer(NowMs() + 1000));  // once
}

// Off the frame thread the layer is cleared at once only while no frames run;
// running frames may be drawing the layer outside the scene lock, so their next
// turn clears it.
TEST_F(EngineModesTest, SkipOffLeavesTheClearToRunningFrames) {
  for (bool running : {false, true}) {
    Recorded().calls.clear();
    Recorded().framesRunning = running;
    Express("none.png", 0);
    SetSkipMode(1);
    SetSkipMode(0);
    EXPECT_EQ(Called("clearFrameLayer"), !running) << running;
    EXPECT_EQ(ServiceSkipExpressLayer(NowMs()), running) << running;
    EXPECT_TRUE(Called("clearFrameLayer")) << running;
  }
}

TEST_F(EngineModesTest, SkipOffUnderTheSceneLockDoesNotWait) {
  Express("none.png", 500);
  SetSkipMode(1);
  test::ClockedCall call(clock, [] {
    SceneLockGuard lock;  // as the frame thread holds it
    SetSkipMode(0);
  });
  ASSERT_TRUE(call.WaitDone());
  EXPECT_EQ(call.Elapsed(), 0u);
  EXPECT_TRUE(ServiceSkipExpressLayer(NowMs() + 500));
}

TEST_F(EngineModesTest, TextEraseEndsAutoModeAndKeepsItsVariable) {
  SetVariableNumber("$SYSTEM_text_auto", 1);
  SetVariableNumber("$SYSTEM_text_erase", 0);
  ApplyAutoMode();
  EXPECT_EQ(Engine().autoModeFlag.load(), 1);
  SetTextErase(1);
  EXPECT_TRUE(TextErased());
  EXPECT_EQ(Number("$SYSTEM_text_erase"), 1);
  EXPECT_EQ(Engine().autoModeFlag.load(), 0);
  EXPECT_EQ(Number("$SYSTEM_text_auto"), 0);
  SetTextErase(0);
  EXPECT_FALSE(TextErased());
  EXPECT_EQ(Number("$SYSTEM_text_erase"), 0);
}

TEST_F(EngineModesTest, MenuChecksAndFlags) {
  EXPECT_EQ(CanOpenSystemMenu(), 1);
  EXPECT_EQ(IsMenuUnlocked(), 1);
  SetVariableNumber("$SYSTEM_menu_lock", 1);
  EXPECT_EQ(CanOpenSystemMenu(), 0);
  EXPECT_EQ(IsMenuUnlocked(), 0);
  SetVariableNumber("$SYSTEM_menu_lock", 0);
  SetVariableNumber("$SYSTEM_menu_enable", 1);
  EXPECT_EQ(CanOpenSystemMenu(), 0);
  SetVariableNumber("$SYSTEM_menu_enable", 0);
  Engine().state = kStateSubScreen;
  EXPECT_EQ(CanOpenSystemMenu(), 0);
  Engine().state = kStateRunning;

  EXPECT_EQ(ClearFlagVariable("$flag"), 0);
  SetVariableNumber("$flag", 3);
  Engine().variablesChangedEvent.Reset();
  EXPECT_EQ(ClearFlagVariable("$flag"), 1);
  EXPECT_EQ(Number("$flag"), 0);
  EXPECT_TRUE(Engine().variablesChangedEvent.IsSet());
  EXPECT_EQ(ClearFlagVariable("$flag"), 0);

  SetVariableNumber("$SYSTEM_menu_save_enable", 1);
  SetVariableText("$SYSTEM_backlog_enable", "on");
  SetVariableNumber("$SYSTEM_load_lock", 1);
  ResetMenuFlags();
  EXPECT_EQ(Number("$SYSTEM_menu_save_enable"), 0);
  EXPECT_EQ(Text("$SYSTEM_backlog_enable"), "");
  EXPECT_EQ(Number("$SYSTEM_load_lock"), 0);
  EXPECT_FALSE(FindVariableExact("$SYSTEM_menu_enable").has_value() &&
               FindVariableExact("$SYSTEM_menu_enable")->value != 0);
  EXPECT_FALSE(FindVariableExact("$SYSTEM_menu_close_enable"));  // missing ones stay missing
}

}  // namespace
}  // namespace orv
