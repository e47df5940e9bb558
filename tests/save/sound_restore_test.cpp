// Saved sounds: channels playing, paused by a verb, under a volume, pan or
// frequency ramp and with an effect come back with every saved value; a
// channel saved paused stays unheard after the load.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/thread_table.h"
#include "media/direct_sound.h"
#include "media/sound_channel.h"
#include "media/sound_mixer.h"
#include "media/sound_ramp.h"
#include "platform/clock.h"
#include "scene/action_common.h"
#include "scene/sound_cores.h"
#include "scene/sound_node.h"
#include "scene/text_reveal.h"
#include "snapshot_fixture.h"
#include "support/sound_fixtures.h"

namespace orv::testing_scripts {
namespace {

// Brings channels into a known state with script statements, saves and reloads the scene, then
// compares the live channels with what was saved. Output goes to a memory sink, so the mixer gives
// samples only when a test calls Render itself. In the tests that load by hand the order is fixed:
// Restore installs the frames, RestoreSceneAfterLoad follows, and SetEngineState(kStateRunning)
// comes last. The ramp fixture further down builds on this one and adds a fake clock.
class SoundRestoreTest : public SnapshotTest {
 protected:
  void SetUp() override {
    SnapshotTest::SetUp();
    // The sink is chosen before InitDirectSound and given back only after ReleaseDirectSound, so
    // both calls run with the memory sink selected.
    SetSoundSink(SoundSink::kMemory);
    ASSERT_EQ(InitDirectSound(), 1);
    GetVerbHooks().mediaVerb = SoundMediaVerb;
    SoundRampHooks& hooks = GetSoundRampHooks();
    // The reference leads to the shared hook table, so the copy has to be taken before the three
    // fields are overwritten; TearDown writes it back.
    savedRamps_ = hooks;
    hooks.stepCount = ActionStepCount;
    hooks.buildSteps = BuildSoundRampSteps;
    hooks.advanceProgress = AdvanceProgress;
    Write("tone.wav", test::MakeWave(test::SampleBytes(test::PatternSamples(5 * 44100))));
    GetTextHooks().makeVoiceChannel = [](std::string_view file) { return CreateSoundChannel("VOICE", file); };
  }
  void TearDown() override {
    SnapshotTest::TearDown();
    SetVoiceEnableAnother(1);
    GetVerbHooks().mediaVerb = nullptr;
    GetSoundRampHooks() = savedRamps_;
    ReleaseDirectSound();
    SetSoundSink(SoundSink::kDevice);
  }
  std::string Sound(const std::string& name) { return "  CreateSound(\"" + name + "\", BGM, \"" + dir_ + "/tone\");\n"; }
  // Gives a borrowed pointer, null when the node is missing or has no channel. The node's shared
  // pointer owns the channel, so look it up again after a load.
  SoundChannel* Channel(const std::string& path) {
    SceneNode* node = At(path);
    return node ? node->soundChannel.get() : nullptr;
  }
  // A text whose voice cue plays: the reveal reached the cue.
  void SpeakingText() {
    RunStatements("  CreateText(\"t\", 5, 10, 20, 400, 100, \"<VOICE NAME=v1, CLASS=hero, SRC=" + dir_ +
                  "/tone>ABCD\");\n");
    // The lock is taken anew for each step and dropped before the sleep, so other threads can
    // reach the scene between updates. If all 400 steps pass without a voice, the assertion after
    // the loop reports it.
    for (int step = 0; step < 400; ++step) {
      {
        SceneLockGuard lock;
        SceneNode* t = At("t");
        ASSERT_NE(t, nullptr);
        UpdateTextDisplay(*t);
        if (t->textObject.get()->voiceChannel) break;
      }
      SleepMs(2);
    }
    // This shared copy keeps the channel alive once the lock is gone, so the wait below can run
    // without holding up the scene.
    std::shared_ptr<SoundChannel> voice;
    {
      SceneLockGuard lock;
      const TextObject& text = *At("t")->textObject.get();
      ASSERT_TRUE(text.voiceChannel) << "the voice never started";
      ASSERT_EQ(text.voiceChannel->state.load(), kSoundPlaying);
      voice = text.voiceChannel;
    }
    // Nothing pulls the output: the voice stands still once its stream filled its buffer.
    ASSERT_TRUE(WaitUntil([&] { return voice->buffer && voice->playedBytes.load() >= voice->buffer->size(); }));
  }
  SoundRampHooks savedRamps_;
};

TEST_F(SoundRestoreTest, PlayingPausedRampingAndEffectChannelsRoundTrip) {
  RunStatements(Sound("play") + "  Request(\"play\", \"Play\");\n" + Sound("paused") +
                "  Request(\"paused\", \"Play\");\n  Request(\"paused\", \"Pause\");\n" + Sound("vol") +
                "  Request(\"vol\", \"Play\");\n  SetVolume(\"vol\", 2000, 300);\n" + Sound("pan") +
                "  Request(\"pan\", \"Play\");\n  SetPan(\"pan\", 2000, 50);\n" + Sound("freq") +
                "  Request(\"freq\", \"Play\");\n  SetFrequency(\"freq\", 2000, 1500);\n" + Sound("fx") +
                "  SoundEffect(\"fx\", Echo, 40, 30, 100, 200);\n  Request(\"fx\", \"Play\");\n");
  {
    SceneLockGuard lock;
    ASSERT_EQ(Channel("paused")->state.load(), kSoundPausing);
    // A thread on the ramp shows that it is still under way, so the round trip covers a running
    // ramp and not a finished one.
    ASSERT_NE(Channel("vol")->ramps[0].thread, kNoThread);
  }
  ExpectRoundTrip();
  SceneLockGuard lock;
  EXPECT_EQ(Channel("play")->state.load(), kSoundPlaying);
  EXPECT_EQ(Channel("paused")->state.load(), kSoundPausing);
  EXPECT_TRUE(Channel("fx")->hasEffect);
  EXPECT_EQ(Channel("fx")->effectParams.Name(), "Echo");
}

TEST_F(SoundRestoreTest, ATextWithAPlayingVoiceRoundTrips) {
  SpeakingText();
  ExpectRoundTrip();
  SceneLockGuard lock;
  SceneNode* t = At("t");
  const TextObject& text = *t->textObject.get();
  ASSERT_TRUE(text.voiceChannel);
  EXPECT_EQ(text.voiceChannel->state.load(), kSoundPlaying);
  // This and the node check below compare addresses, not contents: a load that built a second,
  // equal cue or channel would fail them.
  EXPECT_EQ(text.currentCue, text.voiceCue[0].get());
  EXPECT_EQ(t->soundChannel.get(), text.voiceChannel.get()) << "the node keeps its voice";
}

TEST_F(SoundRestoreTest, AVoiceSwitchedOffSinceTheSaveIsStoppedAfterTheLoad) {
  SpeakingText();
  // The voice is still playing and enabled in these frames; the switch changes only afterwards, so
  // the load has to apply the present setting over the saved state.
  const std::vector<uint8_t> frames = Snapshot();
  SetVoiceEnableAnother(0);  // "hero" is no listed speaker: switched off with the others
  std::string why;
  ASSERT_TRUE(Restore(frames, &why)) << why;
  RestoreSceneAfterLoad();
  SetEngineState(kStateRunning);
  SceneLockGuard lock;
  SceneNode* t = At("t");
  const TextObject& text = *t->textObject.get();
  // The cue keeps its channel, now stopped, while the text's voiceChannel, its currentCue and the
  // node's soundChannel are all cleared.
  ASSERT_TRUE(text.voiceCue[0] && text.voiceCue[0]->sound);
  EXPECT_EQ(text.voiceCue[0]->sound->state.load(), kSoundStopped);
  EXPECT_FALSE(text.voiceChannel);
  EXPECT_EQ(text.currentCue, nullptr);
  EXPECT_EQ(t->soundChannel.get(), nullptr);
}

TEST_F(SoundRestoreTest, AChannelSavedPausedIsNotHeardAfterTheLoad) {
  RunStatements(Sound("paused") + "  Request(\"paused\", \"Play\");\n  Request(\"paused\", \"Pause\");\n");
  const std::vector<uint8_t> frames = Snapshot();
  std::string why;
  ASSERT_TRUE(Restore(frames, &why)) << why;
  RestoreSceneAfterLoad();
  SetEngineState(kStateRunning);
  SoundChannel* channel = Channel("paused");
  ASSERT_NE(channel, nullptr);
  // Pull the output for a while (long enough for the streaming thread to have
  // started on a busy machine): nothing of the sound is heard.
  std::vector<int16_t> samples(441 * 2);
  // Sums absolute values, since positive and negative samples could cancel in a plain sum. One
  // chunk of 882 values can add about 29 million, so a 32-bit total could overflow after some 74
  // loud chunks.
  int64_t loudness = 0;
  const uint32_t start = NowMs();
  while (ElapsedSince(start) < 400) {
    SoundMixer().Render(samples.data(), 441);
    for (int16_t s : samples) loudness += std::abs(s);
    SleepMs(1);
  }
  EXPECT_EQ(loudness, 0);
  EXPECT_EQ(channel->state.load(), kSoundPausing);
  // A resume plays it.
  ASSERT_EQ(ResumeSoundChannel(channel), 1);
  // Ends at the first sound, with up to 200 tries because the stream may need time to deliver. The
  // total carries over from the silent phase and must still be 0 for this loop to run.
  for (int chunk = 0; chunk < 200 && loudness == 0; ++chunk) {
    SoundMixer().Render(samples.data(), 441);
    for (int16_t s : samples) loudness += std::abs(s);
    SleepMs(1);
  }
  EXPECT_GT(loudness, 0);
}

// A volume ramp saved at 40% takes, wake by wake on a fake clock, the values it
// would have taken without the save and load.
class RampContinuationTest : public SoundRestoreTest {
 protected:
  void SetUp() override {
    SoundRestoreTest::SetUp();
    Engine().playSpeedIndex = kSpeedNormalIndex;
  }
  void TearDown() override {
    SoundRestoreTest::TearDown();
    // The clock is a member of the fixture, so it has to be unhooked before the fixture is
    // destroyed, or the pointer would dangle.
    SetClockForTesting(nullptr);
  }
  SoundRamp& VolumeRamp() { return Channel("vol")->ramps[static_cast<int>(SoundRampKind::kVolume)]; }
  // Moves the clock by 50 ms and waits until the ramp took its step and waits
  // again (or ended).
  void Step() {
    SoundRamp& ramp = VolumeRamp();
    // The count is read before the clock moves. Read afterwards, it could already include the
    // ramp's next wait, and the test would wait for one more that never comes. A ramp that has
    // ended begins no further wait, hence the second condition.
    const uint64_t before = ramp.wake.WaitsBegun();
    clock_.Advance(50);
    ASSERT_TRUE(WaitUntil([&] { return ramp.wake.WaitsBegun() > before || (ramp.ended && ramp.ended->IsSet()); }));
  }
  FakeClock clock_{1000, true};
};

TEST_F(RampContinuationTest, AVolumeRampSavedAtFortyPercentTakesTheValuesOfAnUninterruptedRun) {
  RunHere({});
  SetClockForTesting(&clock_);
  RunHere({"CreateSound(\"vol\", BGM, \"" + dir_ + "/tone\");", "Request(\"vol\", \"Play\");",
           "SetVolume(\"vol\", 1000, 0);"});
  // The ramp must be waiting before the clock first moves, because Step recognises a finished step
  // by the next wait.
  ASSERT_TRUE(WaitUntil([&] { return VolumeRamp().wake.WaitsBegun() > 0; }));
  // The whole steps stand above the low 16 bits of progress, so the loop below stops once 24 of 60
  // are done, which is 40%.
  ASSERT_EQ(VolumeRamp().stepCount, 60);
  while ((VolumeRamp().progress.load() >> 16) < 24) Step();
  const std::vector<uint8_t> saved = Snapshot();
  std::vector<int32_t> uninterrupted;
  for (int wake = 0; wake < 12; ++wake) {
    Step();
    uninterrupted.push_back(Channel("vol")->volume.load());
  }

  std::string why;
  ASSERT_TRUE(Restore(saved, &why)) << why;
  RestoreSceneAfterLoad();
  // Read before the engine runs again, so the wait begun after that is sure to be noticed and the
  // first Step finds the ramp waiting.
  const uint64_t waits = VolumeRamp().wake.WaitsBegun();
  SetEngineState(kStateRunning);
  ASSERT_TRUE(WaitUntil([&] { return VolumeRamp().wake.WaitsBegun() > waits; }));
  std::vector<int32_t> restored;
  for (int wake = 0; wake < 12; ++wake) {
    Step();
    restored.push_back(Channel("vol")->volume.load());
  }
  EXPECT_EQ(restored, uninterrupted);
  // Two lists of one unchanging volume would also be equal; a falling value shows that the ramp
  // was really moving.
  EXPECT_GT(uninterrupted.front(), uninterrupted.back()) << "the fade went on";
}

}  // namespace
}  // namespace orv::testing_scripts
