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

class SoundRestoreTest : public SnapshotTest {
 protected:
  void SetUp() override {
    SnapshotTest::SetUp();
    SetSoundSink(SoundSink::kMemory);
    ASSERT_EQ(InitDirectSound(), 1);
    GetVerbHooks().mediaVerb = SoundMediaVerb;
    SoundRampHooks& hooks = GetSoundRampHooks();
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
  SoundChannel* Channel(const std::string& path) {
    SceneNode* node = At(path);
    return node ? node->soundChannel.get() : nullptr;
  }
  // A text whose voice cue plays: the reveal reached the cue.
  void SpeakingText() {
    RunStatements("  CreateText(\"t\", 5, 10, 20, 400, 100, \"<VOICE NAME=v1, CLASS=hero, SRC=" + dir_ +
                  "/tone>ABCD\");\n");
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
    SceneLockGuard lock;
    const TextObject& text = *At("t")->textObject.get();
    ASSERT_TRUE(text.voiceChannel) << "the voice never started";
    ASSERT_EQ(text.voiceChannel->state.load(), kSoundPlaying);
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
  EXPECT_EQ(text.currentCue, text.voiceCue[0].get());
  EXPECT_EQ(t->soundChannel.get(), text.voiceChannel.get()) << "the node keeps its voice";
}

TEST_F(SoundRestoreTest, AVoiceSwitchedOffSinceTheSaveIsStoppedAfterTheLoad) {
  SpeakingText();
  const std::vector<uint8_t> frames = Snapshot();
  SetVoiceEnableAnother(0);  // "hero" is no listed speaker: switched off with the others
  std::string why;
  ASSERT_TRUE(Restore(frames, &why)) << why;
  RestoreSceneAfterLoad();
  SetEngineState(kStateRunning);
  SceneLockGuard lock;
  SceneNode* t = At("t");
  const TextObject& text = *t->textObject.get();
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
  for (int chunk = 0; chunk < 200 && loudness == 0; ++chunk) {
    SoundMixer().Render(samples.data(), 441);
    for (int16_t s : samples) loudness += std::abs(s);
    SleepMs(1);
  }
  EXPECT_GT(loudness, 0);
}

}  // namespace
}  // namespace orv::testing_scripts
