/*
 * Checks a sound channel from creation to release: which type words and file names yield one, how
 * large its buffers are, which commands each state accepts, and how volume and remaining time are
 * worked out. The fixture tests write a sound file, create a channel from it and read its fields;
 * those that play it first store the channel in channels_, then let PullMs move playback on
 * between commands. The skip flags and the sound device live outside the channel, so the tests
 * that change them set them back before they end.
 */
#include "media/sound_channel.h"

#include "core/tunings.h"
#include "support/failure_lines.h"
#include "sound_test_fixture.h"

namespace orv::test {
namespace {

TEST(SoundKind, KindWordsTakeDigitsOnly) {
  // A result of 0 means the word is unknown, so no real kind may have that value. Matching is
  // exact and case-sensitive: digits may follow the full word, but a letter after it, a shortened
  // word or a leading space is refused.
  struct Case {
    const char* word;
    uint32_t kind;
  } cases[] = {{"BGM", kSoundTypeBgm},     {"BGM2", kSoundTypeBgm},       {"SE10", kSoundTypeSe},
               {"VOICE3", kSoundTypeVoice}, {"SILENT", kSoundTypeSilent}, {"SE", kSoundTypeSe},
               {"bgm", 0},                 {"BGMX", 0},                   {"", 0},
               {"SEX", 0},                 {"VOIC", 0},                   {" BGM", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseSoundKind(c.word), c.kind) << c.word;
}

TEST(SoundAttenuation, FollowsTheDecibelFormula) {
  // The expected values fit 1000 x log2(factor x volume / 1000), with a floor of -10000. Halving
  // either input therefore costs 1000: 0.5 x 1000 gives -1000. Volume 1 at full factor gives
  // log2(0.001) = -9.966, so -9966, while 0.01 x 1 would be about -16610 and is held at -10000. A
  // zero input has no logarithm and also lands on the floor.
  struct Case {
    float factor;
    int32_t volume;
    int32_t attenuation;
  } cases[] = {{1.0f, 0, -10000},   {0.0f, 1000, -10000}, {1.0f, 500, -1000}, {1.0f, 1000, 0},
               {0.5f, 1000, -1000}, {1.0f, 1, -9966},     {0.01f, 1, -10000}, {0.01f, 1000, -6644}};
  for (const Case& c : cases)
    EXPECT_EQ(SoundAttenuation(c.factor, c.volume), c.attenuation) << c.factor << " x " << c.volume;
}

class SoundChannelTest : public SoundTest {};

TEST_F(SoundChannelTest, NameIsTriedAsGivenThenWithWavThenWithOgg) {
  const std::string wave = MakeWave(SampleBytes(PatternSamples(100)));
  const std::string ogg = MakeOgg(PatternSamples(4410), 2, 44100);
  struct Case {
    std::vector<std::string> files;
    std::string opened;
  } cases[] = {{{"a", "a.wav", "a.ogg"}, "a"}, {{"b.wav", "b.ogg"}, "b.wav"}, {{"c.ogg"}, "c.ogg"}};
  for (const Case& c : cases) {
    for (const std::string& f : c.files) Write("se/" + f, f.ends_with(".ogg") ? ogg : wave);
    // The one-letter stem is what is asked for, so case b must find b.wav without a plain b. Files
    // stay on disk from case to case, which is why each case has its own letter.
    std::string name = "se/" + c.files[0].substr(0, 1);
    auto ch = CreateSoundChannel("SE", name);
    ASSERT_TRUE(ch) << name;
    EXPECT_EQ(ch->path, "se/" + c.opened);
    EXPECT_EQ(ch->state.load(), kSoundReady);
  }
  EXPECT_FALSE(CreateSoundChannel("SE", "se/missing"));
  EXPECT_FALSE(CreateSoundChannel("SE", ""));
  // The file se/a exists by now, so this refusal can come from the lower-case type word alone.
  EXPECT_FALSE(CreateSoundChannel("se", "se/a"));
}

// A file that is there but is no sound it can play, and a type word it does
// not know, make no channel as before and are said in one line each; a
// missing file is not.
TEST_F(SoundChannelTest, DamagedFilesAndUnknownTypesAreSaid) {
  const std::string ogg = MakeOgg(PatternSamples(4410), 2, 44100);
  // Sixty bytes still begin like an Ogg file but are too short for all the Vorbis headers.
  Write("se/cut.ogg", ogg.substr(0, 60));
  Write("se/junk", "neither Ogg nor RIFF");
  Write("se/adpcm.wav", MakeWave(SampleBytes(PatternSamples(100)), WaveSpec{.formatTag = 2}));
  Write("se/good.wav", MakeWave(SampleBytes(PatternSamples(100))));
  struct Case {
    const char* type;
    const char* name;
    const char* line;  // nullptr: nothing is said
  };
  const Case cases[] = {
      {"SE", "se/missing", nullptr},
      {"SE", "se/cut.ogg",
       "orvanth: \"se/cut.ogg\": it is no Ogg Vorbis file (seekable, mono or stereo) and no WAVE file of plain "
       "PCM, or it is damaged"},
      {"SE", "se/junk",
       "orvanth: \"se/junk\": it is no Ogg Vorbis file (seekable, mono or stereo) and no WAVE file of plain PCM, "
       "or it is damaged"},
      {"SE", "se/adpcm.wav",
       "orvanth: \"se/adpcm.wav\": it is no Ogg Vorbis file (seekable, mono or stereo) and no WAVE file of plain "
       "PCM, or it is damaged"},
      {"\"SE\"", "se/good.wav",
       "orvanth: the sound type \"SE\" (its quotes are part of the word here) is none of BGM, SE, VOICE and "
       "SILENT (digits may follow): no sound is made"},
      {"bgm", "se/good.wav",
       "orvanth: the sound type bgm is none of BGM, SE, VOICE and SILENT (digits may follow): no sound is made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh collector for each case, so that the exact comparison below sees the lines of one
    // call and none from the case before.
    FailureLines failures;
    EXPECT_FALSE(CreateSoundChannel(c.type, c.name));
    if (c.line == nullptr) {
      EXPECT_TRUE(failures.Lines().empty()) << failures.Joined();
    } else {
      EXPECT_EQ(failures.Lines(), std::vector<std::string>{c.line});
    }
  }
  FailureLines failures;
  EXPECT_TRUE(CreateSoundChannel("SE", "se/good.wav"));
  EXPECT_TRUE(failures.Lines().empty()) << failures.Joined();
}

TEST_F(SoundChannelTest, BufferSizesFollowTheKind) {
  WriteWave("s.wav", PatternSamples(44100));  // one second
  // Sizes start from whole bytes per millisecond: 44100 x 4 / 1000 = 176.4 becomes 176. A BGM half
  // is 500 ms of that (88000 bytes), an SE or VOICE half 150 ms (26400 bytes). VOICE gets no
  // control flags, so its buffer refuses pan and frequency changes.
  struct Case {
    const char* kind;
    uint32_t half;
    uint32_t controls;
  } cases[] = {{"BGM", 500 * 176, kControlPan | kControlFrequency | kControlEffects},
               {"SE", 150 * 176, kControlPan | kControlFrequency | kControlEffects},
               {"VOICE", 150 * 176, 0}};
  for (const Case& c : cases) {
    auto ch = CreateSoundChannel(c.kind, "s.wav");
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->halfBufferSize, c.half) << c.kind;
    EXPECT_EQ(ch->buffer->size(), 2 * c.half);
    EXPECT_EQ(ch->buffer->controls(), c.controls);
    EXPECT_EQ(ch->lengthMs, 1000u);
  }
  // Half-buffers are whole frames even when bytes per millisecond are not.
  Write("odd.wav", MakeWave(std::vector<uint8_t>(4500 * 4, 1), {.rate = 11250}));
  auto odd = CreateSoundChannel("SE", "odd.wav");
  ASSERT_TRUE(odd);
  // 11250 x 4 = 45000 bytes a second, or 45 per millisecond. 150 x 45 = 6750 is no multiple of the
  // 4-byte frame, so the half is cut down to 6748.
  EXPECT_EQ(odd->bytesPerMs, 45u);
  EXPECT_EQ(odd->halfBufferSize, 6748u);
  SoundChannel* silent = SilentSoundChannel();
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->halfBufferSize, 4u * 176400u);
  EXPECT_EQ(silent->state.load(), kSoundStopped);  // its thread ended at once
  EXPECT_FALSE(silent->buffer->IsPlaying());
}

// The commands' state table: which transitions succeed and where they lead.
TEST_F(SoundChannelTest, StateTransitions) {
  WriteWave("s.wav", PatternSamples(44100));
  enum Op { kPlay, kPause, kResume, kStop };
  struct Step {
    Op op;
    int result;
    uint8_t state;
  };
  // The first path never plays: a ready channel can be stopped once, but not paused or resumed.
  // The second shows that a pausing channel refuses play and leaves that state by resume or stop,
  // and that a stopped one can be played again. A refused command returns 0 and leaves the state
  // as it was.
  const std::vector<std::vector<Step>> paths = {
      {{kPause, 0, kSoundReady}, {kResume, 0, kSoundReady}, {kStop, 1, kSoundStopped}, {kStop, 0, kSoundStopped}},
      {{kPlay, 1, kSoundPlaying}, {kPlay, 0, kSoundPlaying}, {kResume, 0, kSoundPlaying},
       {kPause, 1, kSoundPausing}, {kPause, 0, kSoundPausing}, {kPlay, 0, kSoundPausing},
       {kResume, 1, kSoundPlaying}, {kStop, 1, kSoundStopped}, {kPause, 0, kSoundStopped},
       {kResume, 0, kSoundStopped}, {kPlay, 1, kSoundPlaying}, {kPause, 1, kSoundPausing},
       {kStop, 1, kSoundStopped}, {kPlay, 1, kSoundPlaying}},
  };
  for (const auto& path : paths) {
    auto ch = CreateSoundChannel("SE", "s.wav");
    ASSERT_TRUE(ch);
    channels_ = {ch};
    int n = 0;
    for (const Step& s : path) {
      int r = s.op == kPlay    ? PlaySoundChannel(ch.get())
              : s.op == kPause ? PauseSoundChannel(ch.get())
              : s.op == kResume ? ResumeSoundChannel(ch.get())
                                : StopSoundChannel(ch.get());
      EXPECT_EQ(r, s.result) << "step " << n;
      EXPECT_EQ(ch->state.load(), s.state) << "step " << n;
      EXPECT_EQ(IsSoundChannelPlaying(ch.get()), s.state == kSoundPlaying ? 1 : 0);
      // Lets playback run between commands. The longer path has 14 steps, 280 ms in all, so the
      // one-second sound cannot reach its end and change the state by itself.
      PullMs(20);
      ++n;
    }
    ReleaseSoundChannel(ch);
    // The release empties the handle it is given, here ch; the copy in channels_ would still hold
    // the channel.
    channels_.clear();
  }
  EXPECT_EQ(PlaySoundChannel(nullptr), 0);
  EXPECT_EQ(StopSoundChannel(nullptr), 0);
}

TEST_F(SoundChannelTest, RemainingTimeCountsIn64BitsAndNeverGoesBelowZero) {
  WriteWave("s.wav", PatternSamples(100));
  auto ch = CreateSoundChannel("BGM", "s.wav");
  ASSERT_TRUE(ch);
  ch->lengthMs = 60000;
  ch->state.store(kSoundPlaying);
  // The fields are set by hand instead of playing for a minute. 30 x 176400 x 1000 is
  // 5,292,000,000, past the 32-bit limit of 4,294,967,295. At 61 s the difference would be -1000
  // ms, which must come out as 0 and not wrap to a huge unsigned number.
  ch->playedBytes.store(30u * 176400u);  // 30 s: played x 1000 needs more than 32 bits
  EXPECT_EQ(GetSoundRemainingTime(ch.get()), 30000u);
  ch->playedBytes.store(61u * 176400u);
  EXPECT_EQ(GetSoundRemainingTime(ch.get()), 0u);
  ch->state.store(kSoundStopped);
  EXPECT_EQ(GetSoundRemainingTime(ch.get()), 0u);
  EXPECT_EQ(GetSoundRemainingTime(nullptr), 0u);
}

TEST_F(SoundChannelTest, ClassFactorsComeFromTheSoundSettingsAndSkipExpress) {
  WriteWave("s.wav", PatternSamples(44100));
  auto ch = CreateSoundChannel("SE", "s.wav");
  ASSERT_TRUE(ch);
  channels_ = {ch};
  EXPECT_EQ(ch->classFactor.load(), SoundClassFactor(kSoundTypeSe));
  ch->volume.store(500);
  ApplySoundAttenuation(*ch);
  ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
  PullMs(10);
  EXPECT_EQ(ch->buffer->Volume(), -1000);
  Engine().skipFlag.store(1);
  // With both flags set the factor falls to 0.01, so volume 500 gives 1000 x log2(0.005), about
  // -7644. Each wait of 400 ms spans more than two 150 ms half-buffers, and the pulls add up to
  // 810 ms, so the one-second sound is still playing at the last check.
  Tunings().skipExpress.store(1);
  PullMs(400);  // the thread takes the factor at its next wake
  EXPECT_FLOAT_EQ(ch->classFactor.load(), 0.01f);
  EXPECT_EQ(ch->buffer->Volume(), SoundAttenuation(0.01f, 500));
  Engine().skipFlag.store(0);
  Tunings().skipExpress.store(0);
  PullMs(400);
  EXPECT_EQ(ch->buffer->Volume(), -1000);
}

TEST_F(SoundChannelTest, ReleasedAfterTheDeviceWasReleasedIsSafe) {
  WriteWave("s.wav", PatternSamples(44100));
  auto ch = CreateSoundChannel("BGM", "s.wav");
  ASSERT_TRUE(ch);
  channels_ = {ch};
  ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
  PullMs(50);
  ReleaseDirectSound();
  // Released through the slot in channels_, because the call empties the handle it is given; a
  // second release then finds nothing and returns 0. The local ch still refers to the channel.
  EXPECT_EQ(ReleaseSoundChannel(channels_[0]), 1);
  EXPECT_FALSE(channels_[0]);
  EXPECT_EQ(ReleaseSoundChannel(channels_[0]), 0);
  EXPECT_EQ(InitDirectSound(), 1);
}

}  // namespace
}  // namespace orv::test
