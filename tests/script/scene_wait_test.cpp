// Waiting for scene activity, with the fake clock stepped while the wait sleeps.
#include <gtest/gtest.h>

#include <thread>

#include "core/engine_state.h"
#include "scene/edit_gates.h"
#include "scene/frame_fixture.h"
#include "scene/scene_wait.h"
#include "scene/timed_actions.h"
#include "script/scene_hooks.h"
#include "script/script_block.h"
#include "support/engine_fixture.h"
#include "support/clocked_call.h"

namespace orv::test {
namespace {

class SceneWaitTest : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    InstallSceneHooks();
    InstallScriptBlockHooks();
    ASSERT_NE(MakeImageNode("a", 100, 100, 32, 32, 0x00FF00), nullptr);
    // The frames run, as a script wait makes them.
    clock_->Advance(FrameIntervalMs());
    SuspendFrames(1);
    block_.state = BlockState::kRunning;
  }
  void TearDown() override {
    Engine().playSpeedIndex = kSpeedNormalIndex;
    InitEngineEvents();
    GetSceneHooks() = SceneHooks{};
    FrameTest::TearDown();
  }
  // A fade that is installed but not armed: busy until the node is shown.
  void StartUnshownFade() { ASSERT_EQ(StartFadeAction("", kFrameOwner, nullptr, "a", 1000, "0", ""), 1); }
  std::function<void()> WaitFor(const char* path, int32_t timeoutMs, uint32_t code = kUpdateFade) {
    return [this, path, timeoutMs, code] { WaitForSceneActions(path, &block_, kFrameOwner, timeoutMs, code); };
  }

  ScriptBlock block_;
};

TEST_F(SceneWaitTest, AnUnshownFadeKeepsTheWaitGoingUntilItsTimeOut) {
  StartUnshownFade();
  ClockedCall wait(*clock_, WaitFor("a", 200));
  ASSERT_TRUE(wait.StepUntilDone(4, 5000));
  EXPECT_GE(wait.Elapsed(), 200u);
  EXPECT_LE(wait.Elapsed(), 240u);
  // A time-out of 0 ends at the first check.
  ClockedCall once(*clock_, WaitFor("a", 0));
  EXPECT_TRUE(once.WaitDone());
  EXPECT_EQ(once.Elapsed(), 0u);
}

TEST_F(SceneWaitTest, TheTimeOutCountsPlayTime) {
  StartUnshownFade();
  ASSERT_EQ(SetPlaySpeed(5), 1);  // 2.0
  ClockedCall wait(*clock_, WaitFor("a", 1000));
  ASSERT_TRUE(wait.StepUntilDone(4, 5000));
  EXPECT_GE(wait.Elapsed(), 500u);
  EXPECT_LE(wait.Elapsed(), 564u);
}

TEST_F(SceneWaitTest, TimeInASystemScreenIsNotCounted) {
  StartUnshownFade();
  ClockedCall wait(*clock_, WaitFor("a", 300));
  EXPECT_FALSE(wait.StepUntilDone(4, 100));
  ASSERT_TRUE(wait.WaitBlocked());
  SetEngineState(kStateSubScreen);
  // The wait takes the state change and goes to sleep for the pause, resetting
  // the event as it does.
  ASSERT_TRUE(WaitUntilTrue([] { return !Engine().stateChangedEvent.IsSet(); }));
  clock_->Advance(5000);
  SetEngineState(kStateRunning);
  ASSERT_TRUE(WaitUntilTrue([] { return !Engine().stateChangedEvent.IsSet(); }));
  ASSERT_TRUE(wait.StepUntilDone(4, 20000));
  EXPECT_GE(wait.Elapsed(), 5300u);
  EXPECT_LE(wait.Elapsed(), 5380u);
}

TEST_F(SceneWaitTest, WaitsThatEndAtOnce) {
  StartUnshownFade();
  {
    SCOPED_TRACE("skip mode, time-out under 544 ms");
    Engine().skipFlag = 1;
    ClockedCall wait(*clock_, WaitFor("a", 300));
    EXPECT_TRUE(wait.WaitDone());
    EXPECT_EQ(wait.Elapsed(), 0u);
    Engine().skipFlag = 0;
  }
  {
    SCOPED_TRACE("a path that matches nothing");
    ClockedCall wait(*clock_, WaitFor("nothing", -1));
    EXPECT_TRUE(wait.WaitDone());
    EXPECT_EQ(wait.Elapsed(), 0u);
  }
  {
    SCOPED_TRACE("another kind of activity");
    ClockedCall wait(*clock_, WaitFor("a", -1, kUpdateZoom));
    EXPECT_TRUE(wait.WaitDone());
  }
  {
    SCOPED_TRACE("quit");
    ClockedCall wait(*clock_, WaitFor("a", -1));
    ASSERT_TRUE(wait.WaitBlocked());
    EXPECT_FALSE(wait.Done());
    SignalQuit();
    EXPECT_TRUE(wait.WaitDone());
    EXPECT_EQ(wait.Elapsed(), 0u);
  }
  EXPECT_EQ(WaitForSceneActions("", &block_, kFrameOwner, -1, 0), 0);
}

TEST_F(SceneWaitTest, AFadeWithWaitTextTrueReturnsWhenTheFadeEnds) {
  SceneNode* node = nullptr;
  {
    SceneLockGuard lock;
    node = FindFirstTopNode(kFrameOwner);
  }
  ASSERT_NE(node, nullptr);
  // Read without the scene lock: once the call has armed the fade only this
  // thread's frame turns change the slot. Taking the lock here could deadlock
  // the fake clock: the call paces the frame it draws while holding the lock,
  // asleep until the clock moves, and only this thread moves it.
  auto fading = [node] { return node->fadeSlot == kUpdateFade; };
  ClockedCall fade(*clock_, [this] { StartFadeAction("true", kFrameOwner, &block_, "a", 160, "0", ""); });
  ASSERT_TRUE(fade.WaitBlocked());
  EXPECT_FALSE(fade.Done());
  int frames = 0;
  while (fading() && frames < 100) {
    MarkWholeScreenDirty();
    Turn();
    ++frames;
  }
  EXPECT_EQ(frames, 10);  // 10 steps: the wait armed the fade at once
  EXPECT_EQ(node->sprite->opacity, 0);
  // The command notices the end at its next scan.
  ASSERT_TRUE(fade.StepUntilDone(16, 16 * frames + 100));

  for (const char* wait : {"0", "NULL", "FALSE", "true "}) {
    ClockedCall call(*clock_, [this, wait] { StartFadeAction(wait, kFrameOwner, &block_, "a", 1000, "1000", ""); });
    EXPECT_TRUE(call.WaitDone()) << wait;
    EXPECT_EQ(call.Elapsed(), 0u) << wait;
  }
}

TEST_F(SceneWaitTest, EditPendingWhileTheReplaceGateIsClosed) {
  EXPECT_EQ(IsSceneEditPending(), 0);
  HoldGate(EditGate::Replace);
  EXPECT_EQ(IsSceneEditPending(), 1);
  ReleaseGate(EditGate::Replace);
  EXPECT_EQ(IsSceneEditPending(), 0);
}

}  // namespace
}  // namespace orv::test
