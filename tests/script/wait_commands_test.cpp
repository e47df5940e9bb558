// Wait and WaitKey run on their own thread while the test moves a fake clock
// and gives input through the wait events.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/lock_table.h"
#include "core/tunings.h"
#include "platform/clock.h"
#include "script/command_table.h"
#include "script/commands_action.h"
#include "script/scene_hooks.h"
#include "script/script_block.h"
#include "script/script_context.h"
#include "core/variable_store.h"
#include "core/wait_events.h"
#include "support/clocked_call.h"

namespace orv::test {
namespace {

// Calls a handler directly with the fixture's own context and block. Run starts it on another
// thread, and the test body then advances clock_ or sets wait events to move it on. The
// ClockedCall is a local of the test body, so its destructor joins the thread before TearDown
// takes the clock and events away.
class WaitCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitEngineEvents();
    InitLockTable();
    ASSERT_TRUE(CreateWaitEvents());
    GetSceneHooks() = SceneHooks{};
    InstallScriptBlockHooks();
    ClearLocalVariables();
    Engine().skipFlag = 0;
    Engine().autoModeFlag = 0;
    Engine().playSpeedIndex = kSpeedNormalIndex;
    SetEngineState(kStateRunning);
    // Reset comes after the state is set, so that no test begins with a state change already
    // pending.
    Engine().stateChangedEvent.Reset();
    SetClockForTesting(&clock_);
    ASSERT_EQ(CreateCursorState(&cursor_), 1);
    context_.running = 1;
    context_.ownerId = 5;
    block_.state = BlockState::kRunning;
  }
  void TearDown() override {
    ReleaseCursorState();
    // clock_ is a member and dies with the fixture, so the global pointer to it must be cleared
    // first.
    SetClockForTesting(nullptr);
    Engine().skipFlag = 0;
    Engine().playSpeedIndex = kSpeedNormalIndex;
    ClearLocalVariables();
    CloseWaitEvents();
    InitEngineEvents();
  }
  // Runs a statement through its handler on another thread.
  std::unique_ptr<ClockedCall> Run(std::string statement, CommandHandler handler) {
    // The handler's thread reads the statement after Run has returned, so it is kept in a member.
    // A second Run must wait until the first call has ended.
    text_ = std::move(statement);
    return std::make_unique<ClockedCall>(clock_, [this, handler] {
      CommandCall call{&context_, &block_, text_, 0};
      // A plain size_t: read it only once Done is true, as ClockedCall stores done_ after the call
      // returns.
      cursor_after_ = handler(call);
    });
  }
  static void Click() { GetWaitEventOf(false, kInputLeftDown)->Set(); }
  static void WheelDown() { GetWaitEventOf(false, kInputWheelDown)->Set(); }
  // The waiting call has taken the state change (its next wait reset the event).
  static bool StateChangeTaken() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Engine().stateChangedEvent.IsSet()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // The call is still waiting a moment after an input it must ignore.
  static bool StillWaiting(ClockedCall& call) {
    // Real time passes but the fake clock stands still, so a time-out cannot end the call
    // meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !call.Done() && call.WaitBlocked();
  }

  FakeClock clock_{1000};
  CursorState cursor_;
  ScriptContext context_;
  ScriptBlock block_;
  std::string text_;
  size_t cursor_after_ = 0;
};

TEST_F(WaitCommandTest, WaitLastsItsTimeOverThePlaySpeed) {
  ASSERT_EQ(SetPlaySpeed(5), 1);  // 2.0
  auto wait = Run("Wait(1000);", WaitCommand);
  ASSERT_TRUE(wait->StepUntilDone(10, 5000));
  EXPECT_GE(wait->Elapsed(), 500u);
  // 1000 / 2.0 is 500; the upper bound leaves three clock steps of 10 as slack.
  EXPECT_LE(wait->Elapsed(), 530u);
  EXPECT_EQ(cursor_after_, text_.size());
}

TEST_F(WaitCommandTest, WaitEndsWhenSkipModeStarts) {
  auto wait = Run("Wait(10000);", WaitCommand);
  ASSERT_TRUE(wait->WaitBlocked());
  clock_.Advance(100);
  // The flag goes first, so the wait woken by the event finds skip mode on.
  Engine().skipFlag = 1;
  Engine().skipOnEvent.Set();
  ASSERT_TRUE(wait->WaitDone());
  EXPECT_LE(wait->Elapsed(), 100u);
}

TEST_F(WaitCommandTest, AStateChangeThatIsNoPauseDoesNotMakeTheWaitLonger) {
  auto wait = Run("Wait(1000);", WaitCommand);
  EXPECT_FALSE(wait->StepUntilDone(10, 400));
  // The state is already running, so this signals a change with no pause behind it. A wait that
  // began again from its full time would end near 1400, past the upper bound.
  SetEngineState(kStateRunning);
  ASSERT_TRUE(StateChangeTaken());
  ASSERT_TRUE(wait->StepUntilDone(10, 5000));
  EXPECT_GE(wait->Elapsed(), 1000u);
  EXPECT_LE(wait->Elapsed(), 1030u);
}

TEST_F(WaitCommandTest, ASystemScreenDoesNotCountAgainstTheWait) {
  auto wait = Run("Wait(3000);", WaitCommand);
  EXPECT_FALSE(wait->StepUntilDone(10, 1000));
  SetEngineState(kStateSubScreen);
  ASSERT_TRUE(StateChangeTaken());
  // The limit counts from the start of the call, so the steps run from 1000 to 11000 and put 10000
  // in the sub screen.
  EXPECT_FALSE(wait->StepUntilDone(100, 11000));
  SetEngineState(kStateRunning);
  ASSERT_TRUE(StateChangeTaken());
  ASSERT_TRUE(wait->StepUntilDone(10, 30000));
  // About 1000 before, 10000 in the screen, 2000 after.
  EXPECT_GE(wait->Elapsed(), 13000u);
  EXPECT_LE(wait->Elapsed(), 13150u);
}

TEST_F(WaitCommandTest, WaitWithoutAnIntegerDoesNothing) {
  auto wait = Run("Wait(abc);", WaitCommand);
  // The clock is never advanced here, so this holds only if the handler returns without time
  // passing.
  ASSERT_TRUE(wait->WaitDone());
  EXPECT_EQ(wait->Elapsed(), 0u);
  EXPECT_EQ(cursor_after_, text_.size());
}

TEST_F(WaitCommandTest, WaitKeyEndsOnAClickWithTheArrowCursorOnly) {
  struct Case {
    const char* what;
    int32_t cursorId;
    int waitKeyVariable;  // -1: not set
    bool pressBefore;
  } cases[] = {
      {"a click over a button (hand cursor)", IDC_HAND, -1, false},
      {"$SYSTEM_text_waitkey 0", IDC_ARROW, 0, false},
      {"a press made before the call", IDC_ARROW, -1, true},
  };
  // Each case first gives a click that must not end the wait, then an input that must. The cursor
  // is set to the arrow before the second click, so that click is judged against it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cursor_.cursorId = c.cursorId;
    ClearLocalVariables();
    if (c.waitKeyVariable >= 0) SetVariableNumber("$SYSTEM_text_waitkey", c.waitKeyVariable);
    if (c.pressBefore) Click();
    auto wait = Run("WaitKey();", WaitKeyCommand);
    ASSERT_TRUE(wait->WaitBlocked());
    if (!c.pressBefore) Click();
    EXPECT_TRUE(StillWaiting(*wait));
    if (c.waitKeyVariable == 0) {
      WheelDown();  // the wheel always ends it
    } else {
      cursor_.cursorId = IDC_ARROW;
      Click();
    }
    ASSERT_TRUE(wait->WaitDone());
    EXPECT_EQ(cursor_after_, text_.size());
  }
}

TEST_F(WaitCommandTest, WaitKeyReturnsAfterItsTimeOut) {
  auto wait = Run("WaitKey(500);", WaitKeyCommand);
  ASSERT_TRUE(wait->StepUntilDone(10, 5000));
  EXPECT_GE(wait->Elapsed(), 500u);
  EXPECT_LE(wait->Elapsed(), 530u);
}

TEST_F(WaitCommandTest, WaitKeyDoesNotWaitInSkipMode) {
  // Set before the call starts, so the handler meets skip mode on entry.
  Engine().skipFlag = 1;
  auto wait = Run("WaitKey();", WaitKeyCommand);
  ASSERT_TRUE(wait->WaitDone());
  EXPECT_EQ(wait->Elapsed(), 0u);
}

}  // namespace
}  // namespace orv::test
