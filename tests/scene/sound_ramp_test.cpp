// Volume, pan and frequency ramps on the fake clock, with the timed actions'
// step counts, easing curves and progress (as the program wires them).
#include <gtest/gtest.h>

#include <cmath>

#include "media/direct_sound.h"
#include "media/sound_channel.h"
#include "media/sound_setters.h"
#include "scene/action_common.h"
#include "scene/sound_cores.h"
#include "support/engine_fixture.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

// Drives volume, pan and frequency ramps on one sound channel by moving a fake clock by hand. A
// setter such as SetChannelVolume starts a ramp on a thread of its own, which sleeps in its wake
// wait; Step moves the clock, and Settle blocks in real time until that thread waits again or has
// ended. A test settles before it reads what a running ramp writes, or it would race with the
// thread. Clock, sink and ramp hooks are process-wide, so they are set before the channel exists
// and put back after its release.
class SoundRampTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetClockForTesting(&clock_);
    SetSoundSink(SoundSink::kMemory);
    Engine().state.store(kStateRunning);
    ASSERT_EQ(InitDirectSound(), 1);
    SoundRampHooks& hooks = GetSoundRampHooks();
    // A copy, not a second reference: the lines below overwrite the live hooks, and TearDown
    // restores them from here.
    saved_ = hooks;
    hooks.stepCount = ActionStepCount;
    hooks.buildSteps = BuildSoundRampSteps;
    hooks.advanceProgress = AdvanceProgress;
    dir_.Write("s.wav", MakeWave(SampleBytes(PatternSamples(5 * 44100))));
    channel_ = CreateSoundChannel("BGM", "s.wav");
    ASSERT_TRUE(channel_);
  }
  void TearDown() override {
    // The channel goes first, while the fake clock is still installed, because its ramp threads
    // wait on that clock.
    ReleaseSoundChannel(channel_);
    ReleaseDirectSound();
    SetSoundSink(SoundSink::kDevice);
    GetSoundRampHooks() = saved_;
    EngineTest::TearDown();
    // clock_ is a member of the fixture, so the global pointer to it has to be cleared before the
    // fixture is destroyed.
    SetClockForTesting(nullptr);
  }

  SoundRamp& Ramp(SoundRampKind kind) { return channel_->ramps[static_cast<int>(kind)]; }
  // Also false for a ramp that has no ended event yet, so the pointer is tested before it is used.
  bool Ended(SoundRampKind kind) {
    SoundRamp& r = Ramp(kind);
    return r.ended && r.ended->IsSet();
  }
  // Waits until the ramp's thread is in its next wait, or has ended.
  void Settle(SoundRampKind kind, uint64_t waitsBefore) {
    SoundRamp& r = Ramp(kind);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(WaitUntilTrue([&] { return r.wake.WaitsBegun() > waitsBefore || Ended(kind); }));
  }
  // Moves the clock by ms and lets the ramp take its step.
  void Step(uint32_t ms, SoundRampKind kind = SoundRampKind::kVolume) {
    // Read before the clock moves: the thread could otherwise begin its next wait first, and
    // Settle would then wait for one that never comes.
    uint64_t before = Ramp(kind).wake.WaitsBegun();
    clock_.Advance(ms);
    Settle(kind, before);
  }
  // Fake ms until the volume ramp ends, in steps of 50.
  uint32_t RunToEnd() {
    uint32_t elapsed = 0;
    // The limit keeps a ramp that never ends from hanging the test; the caller then sees 10000.
    while (!Ended(SoundRampKind::kVolume) && elapsed < 10000) {
      Step(50);
      elapsed += 50;
    }
    return elapsed;
  }

  FakeClock clock_{1000};
  TempGameDir dir_;
  std::shared_ptr<SoundChannel> channel_;
  SoundRampHooks saved_;
};

TEST_F(SoundRampTest, AFadeStepsAlongItsEasingCurveAndEndsAtItsTarget) {
  ASSERT_EQ(SetChannelVolume("0", channel_.get(), 500, "Ziz"), 1);
  SoundRamp& ramp = Ramp(SoundRampKind::kVolume);
  ASSERT_EQ(ramp.stepCount, 30);  // 500 ms at 60 frames per second
  std::vector<double> table;
  // The same curve, 30 steps and a range of 1000 give the expected table: each entry is how far
  // the volume has fallen from 1000 at that step.
  ASSERT_EQ(BuildSoundRampSteps(table, "Ziz", 30, 1000), 1);
  Settle(SoundRampKind::kVolume, 0);
  EXPECT_EQ(channel_->volume.load(), 1000);
  // Each wake applies the step reached, then advances by the time since the
  // last one: 50 ms are 3.125 steps of 16 ms.
  for (int wake = 1; !Ended(SoundRampKind::kVolume); ++wake) {
    Step(50);
    // 204800 is 3.125 in 16.16 fixed point, so the shift drops the fraction: wake 1 expects step
    // 0, wake 2 step 3, wake 4 step 9 (9.375).
    const uint32_t index = static_cast<uint32_t>((wake - 1) * 204800ull >> 16);
    // Wake 11 gives step 31, past the table of 30; the end of the fade is checked after the loop.
    if (index >= 30) break;
    EXPECT_EQ(channel_->volume.load(), static_cast<int32_t>(std::trunc(1000 - table[index]))) << "wake " << wake;
    EXPECT_EQ(channel_->buffer->Volume(), SoundAttenuation(1.0f, channel_->volume.load()));
  }
  EXPECT_TRUE(WaitUntilTrue([&] { return Ended(SoundRampKind::kVolume); }));
  EXPECT_EQ(channel_->volume.load(), 0);
  EXPECT_EQ(channel_->buffer->Volume(), kSilentAttenuation);
  EXPECT_EQ(channel_->state.load(), kSoundReady);  // a channel that is not playing is not stopped
}

TEST_F(SoundRampTest, ANewVolumeMidwayLeavesTheVolumeWhereTheFadeWas) {
  SetChannelVolume("0", channel_.get(), 500, "");
  Settle(SoundRampKind::kVolume, 0);
  for (int i = 0; i < 4; ++i) Step(50);
  // The fourth wake has applied step 9 of 30, so the fade is well under way but not finished.
  const int32_t midway = channel_->volume.load();
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 1000);
  // With no duration, the request ends the running fade and starts no new one, which the empty
  // thread handle below confirms.
  SetChannelVolume("@0", channel_.get(), 0, "");
  EXPECT_EQ(channel_->volume.load(), midway);
  EXPECT_EQ(Ramp(SoundRampKind::kVolume).thread, kNoThread);
  clock_.Advance(1000);
  EXPECT_EQ(channel_->volume.load(), midway);
}

TEST_F(SoundRampTest, PlaySpeedTwoHalvesTheFade) {
  SetChannelVolume("0", channel_.get(), 500, "");
  Settle(SoundRampKind::kVolume, 0);
  const uint32_t normal = RunToEnd();
  // Back to full volume, so that the second fade covers the same distance as the first.
  SetChannelVolume("1000", channel_.get(), 0, "");
  Engine().playSpeedIndex.store(5);  // factor 2
  // The first fade has already raised this count, so settling against 0 could return before the
  // new thread waits.
  const uint64_t waits = Ramp(SoundRampKind::kVolume).wake.WaitsBegun();
  SetChannelVolume("0", channel_.get(), 500, "");
  Settle(SoundRampKind::kVolume, waits);
  const uint32_t fast = RunToEnd();
  Engine().playSpeedIndex.store(kSpeedNormalIndex);
  // The end is seen on a 50 ms step and may take one wake more, hence a window of one step above
  // 500 and above 250.
  EXPECT_GE(normal, 500u);
  EXPECT_LE(normal, 550u);
  EXPECT_GE(fast, 250u);
  EXPECT_LE(fast, 300u);
  EXPECT_EQ(channel_->volume.load(), 0);
}

TEST_F(SoundRampTest, APausedChannelFreezesItsRampAndResumeContinuesIt) {
  ASSERT_EQ(PlaySoundChannel(channel_.get()), 1);
  SetChannelVolume("0", channel_.get(), 500, "");
  Settle(SoundRampKind::kVolume, 0);
  Step(50);
  Step(50);
  const int32_t before = channel_->volume.load();
  const uint64_t progress = Ramp(SoundRampKind::kVolume).progress.load();
  ASSERT_EQ(PauseSoundChannel(channel_.get()), 1);
  Step(50);  // the ramp sees the pause and waits for the channel
  // 1000 ms in all, twice the length of the fade: a ramp that still counted time would have ended
  // here.
  for (int i = 0; i < 20; ++i) clock_.Advance(50);
  EXPECT_FALSE(Ended(SoundRampKind::kVolume));
  EXPECT_EQ(channel_->volume.load(), before);
  EXPECT_EQ(Ramp(SoundRampKind::kVolume).progress.load(), progress);
  // Taken before the resume, for the wait the ramp begins once the channel plays again.
  uint64_t waits = Ramp(SoundRampKind::kVolume).wake.WaitsBegun();
  ASSERT_EQ(ResumeSoundChannel(channel_.get()), 1);
  Settle(SoundRampKind::kVolume, waits);
  RunToEnd();
  EXPECT_EQ(channel_->volume.load(), 0);
  // A fade that reaches 0 stops the playing channel.
  EXPECT_TRUE(WaitUntilTrue([&] { return channel_->state.load() == kSoundStopped; }));
}

TEST_F(SoundRampTest, QuitEndsAPausedRampAtOnce) {
  ASSERT_EQ(PlaySoundChannel(channel_.get()), 1);
  SetChannelVolume("0", channel_.get(), 2000, "");
  Settle(SoundRampKind::kVolume, 0);
  ASSERT_EQ(PauseSoundChannel(channel_.get()), 1);
  Step(50);
  ASSERT_FALSE(Ended(SoundRampKind::kVolume));
  // The clock does not move after this, so the quit signal itself has to wake the paused ramp.
  SignalQuit();
  EXPECT_TRUE(WaitUntilTrue([&] { return Ended(SoundRampKind::kVolume); }));
  EXPECT_GT(channel_->volume.load(), 0);  // not run to its end
}

TEST_F(SoundRampTest, CancelledPanAndFrequencyRampsEndAtTheirTargets) {
  SetChannelPan("100", channel_.get(), 1000, "");
  SetChannelFrequency("500", channel_.get(), 1000, "");
  Settle(SoundRampKind::kPan, 0);
  Settle(SoundRampKind::kFrequency, 0);
  // A tenth of the ramps' 1000 ms, so the targets below can only come from the cancelled stop.
  clock_.Advance(100);
  for (SoundRampKind kind : {SoundRampKind::kPan, SoundRampKind::kFrequency}) {
    SoundRamp& ramp = Ramp(kind);
    ramp.cancel.store(1);
    EXPECT_EQ(StopSoundRamp(ramp), 1);
    EXPECT_EQ(ramp.thread, kNoThread);
    EXPECT_TRUE(ramp.steps.empty());
  }
  EXPECT_EQ(channel_->pan.load(), 1000);
  EXPECT_EQ(channel_->buffer->Pan(), 1000);
  // 500 stands for half the normal rate: 44100 * 500 / 1000 = 22050.
  EXPECT_EQ(channel_->buffer->Frequency(), 22050u);
  // Without the cancel flag a ramp is not stopped.
  EXPECT_EQ(StopSoundRamp(Ramp(SoundRampKind::kVolume)), 0);
}

TEST_F(SoundRampTest, ReleasingAChannelWithThreeRunningRampsEndsThemAll) {
  // Counted with the channel already created, so its streaming thread is included; that is why the
  // last check expects one less than this.
  const int threadsBefore = ThreadCount();
  ASSERT_EQ(PlaySoundChannel(channel_.get()), 1);
  SetChannelVolume("100", channel_.get(), 3000, "");
  SetChannelPan("-100", channel_.get(), 3000, "");
  SetChannelFrequency("2000", channel_.get(), 3000, "");
  for (SoundRampKind kind : {SoundRampKind::kVolume, SoundRampKind::kPan, SoundRampKind::kFrequency})
    Settle(kind, 0);
  EXPECT_EQ(ThreadCount(), threadsBefore + 3);
  clock_.Advance(50);
  // A weak pointer does not keep the record alive, so it expires only when the fixture and the
  // ramp threads have all let go of it.
  std::weak_ptr<SoundChannel> record = channel_;
  ReleaseSoundChannel(channel_);
  EXPECT_TRUE(WaitUntilTrue([&] { return record.expired(); }));
  EXPECT_EQ(ThreadCount(), threadsBefore - 1);  // the streaming thread is gone too
}

}  // namespace
}  // namespace orv::test
