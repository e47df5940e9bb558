/*
 * Checks what the setters leave behind in a channel: the value word it stores, the matching
 * setting of its buffer, and the return code. Values arrive as text, where a leading @ adds to the
 * current value and a $ name reads an engine variable. Make lists its channel in channels_, so
 * that Pull waits for its thread and TearDown releases it. The pan, frequency and loop count tests
 * run their steps in order on one channel, so an earlier result can be the starting point of a
 * later one.
 */
#include "media/sound_setters.h"

#include "core/variable_store.h"
#include "sound_test_fixture.h"

namespace orv::test {
namespace {

class SoundSetterTest : public SoundTest {
 protected:
  // The data is frames * channels * bits / 8 bytes of 0x11, so the length in time follows from the
  // wave's rate. s.wav is overwritten by a second call.
  std::shared_ptr<SoundChannel> Make(const char* kind, uint32_t frames = 44100, const WaveSpec& wave = {}) {
    std::vector<uint8_t> bytes(size_t(frames) * wave.channels * wave.bits / 8, 0x11);
    Write("s.wav", MakeWave(bytes, wave));
    auto ch = CreateSoundChannel(kind, "s.wav");
    EXPECT_TRUE(ch);
    channels_.push_back(ch);
    return ch;
  }
};

TEST_F(SoundSetterTest, VolumeIsAbsoluteOrRelativeClampedAndZeroStops) {
  ASSERT_TRUE(GetOrCreateVariable("$fxMinus100"));
  SetVariableNumber("$fxMinus100", -100.7);  // truncated toward zero
  // The sum is clamped to 0..1000: 900 with @300 would be 1200 and becomes 1000. A missing
  // variable adds nothing, so 500 stays.
  struct Case {
    const char* value;
    int32_t before, after;
  } cases[] = {{"@-200", 500, 300}, {"1500", 500, 1000}, {"@$fxMinus100", 500, 400},
               {"@$fxMissing", 500, 500}, {"@300", 900, 1000}, {"-5", 500, 0}, {"700", 0, 700}};
  auto ch = Make("SE");
  for (const Case& c : cases) {
    // An absolute value with a time of 0 takes effect at once, which puts channel and buffer at
    // the starting volume without a ramp.
    SetChannelVolume(std::to_string(c.before), ch.get(), 0, "");
    EXPECT_EQ(SetChannelVolume(c.value, ch.get(), 0, ""), 1) << c.value;
    EXPECT_EQ(ch->volume.load(), c.after) << c.value;
    EXPECT_EQ(ch->buffer->Volume(), SoundAttenuation(ch->classFactor.load(), c.after)) << c.value;
  }
  // A playing channel brought to 0 stops.
  ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
  // Storing the word directly bypasses the setter. The relative step then starts from 500: 500 -
  // 800 is -300, clamped to 0, and reaching 0 is what stops the channel.
  ch->volume.store(500);
  EXPECT_EQ(SetChannelVolume("@-800", ch.get(), 0, ""), 1);
  EXPECT_EQ(ch->volume.load(), 0);
  EXPECT_EQ(ch->state.load(), kSoundStopped);
  EXPECT_EQ(SetChannelVolume("100", nullptr, 0, ""), 0);
}

TEST_F(SoundSetterTest, PanIsTenTimesTheNumberWithinTheRange) {
  auto ch = Make("SE");
  // The order matters, as @ adds to the pan left by the case before: 50 gives 500, then @10 adds
  // 100 for 600. @-50 at -10000 would be -10500 and stays at the limit.
  struct Case {
    const char* value;
    int32_t pan;
  } cases[] = {{"50", 500}, {"@10", 600}, {"2000", 10000}, {"-2000", -10000}, {"@-50", -10000}, {"0", 0}};
  for (const Case& c : cases) {
    SetChannelPan(c.value, ch.get(), 0, "");
    EXPECT_EQ(ch->pan.load(), c.pan) << c.value;
    EXPECT_EQ(ch->buffer->Pan(), c.pan) << c.value;
  }
}

TEST_F(SoundSetterTest, FrequencyIsInThousandthsOfTheFilesRate) {
  auto ch = Make("SE");
  SetChannelFrequency("500", ch.get(), 0, "");
  EXPECT_EQ(ch->buffer->Frequency(), 22050u);
  // The step adds to the thousandths, not to the Hz: 500 + 100 is 600, and 44100 * 600 / 1000 is
  // 26460.
  SetChannelFrequency("@100", ch.get(), 0, "");
  EXPECT_EQ(ch->buffer->Frequency(), 22050u + 4410u);
  // Rates the buffer cannot play leave it as it was.
  SetChannelFrequency("0", ch.get(), 0, "");
  EXPECT_EQ(ch->buffer->Frequency(), 26460u);
  SetChannelFrequency("5000", ch.get(), 0, "");  // 220500 Hz
  EXPECT_EQ(ch->buffer->Frequency(), 26460u);
  SetChannelFrequency("1000", ch.get(), 0, "");
  EXPECT_EQ(ch->buffer->Frequency(), 44100u);
}

TEST_F(SoundSetterTest, VoiceChannelsKeepTheirPanAndRate) {
  auto voice = Make("VOICE");
  SetChannelPan("100", voice.get(), 0, "");
  SetChannelFrequency("500", voice.get(), 0, "");
  EXPECT_EQ(voice->buffer->Pan(), 0);
  EXPECT_EQ(voice->buffer->Frequency(), 44100u);
}

TEST_F(SoundSetterTest, LoopCountFromWordsVariablesAndNumbers) {
  ASSERT_TRUE(GetOrCreateVariable("$fxLoopNumber"));
  SetVariableNumber("$fxLoopNumber", 2.9);
  ASSERT_TRUE(GetOrCreateVariable("$fxLoopText"));
  SetVariableText("$fxLoopText", "5 times");
  auto ch = Make("SE");
  // A missing variable keeps the count, so $fxLoopMissing expects the 5 of the case before it and
  // must stay behind it. TRUEX is neither the whole word nor a number and gives 0.
  struct Case {
    const char* value;
    int32_t count;
  } cases[] = {{"true", -1},          {"False", 0},          {"TRUEX", 0},         {"3", 3},
               {"$fxLoopNumber", 2},  {"$fxLoopText", 5},    {"$fxLoopMissing", 5}, {"TRUE", -1}, {"", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SetChannelLoop(c.value, ch.get()), 1) << c.value;
    EXPECT_EQ(ch->loopCount.load(), c.count) << c.value;
  }
}

TEST_F(SoundSetterTest, LoopPointsAreWholeFramesOfTheData) {
  // Times become frames, rounded down, then bytes: 777 ms at 22050 Hz is 17132.85 frames, so 17132
  // * 2 = 34264. The 90000000 ms case also overflows 32 bits if multiplied by the rate.
  struct Case {
    const char* name;
    WaveSpec wave;
    int32_t startMs, endMs;
    uint32_t start, end;
  } cases[] = {
      // 11025 Hz: 1 ms is 11.025 frames, rounded down.
      {"8-bit mono", {.channels = 1, .rate = 11025, .bits = 8}, 1, 999, 11, 11013},
      {"8-bit stereo", {.channels = 2, .rate = 11025, .bits = 8}, 1, 999, 22, 22026},
      {"16-bit mono", {.channels = 1, .rate = 22050, .bits = 16}, 3, 777, 132, 34264},
      {"16-bit stereo", {.channels = 2, .rate = 44100, .bits = 16}, 7, 1001, 1232, 176576},
      {"start past the data", {.channels = 2, .rate = 44100, .bits = 16}, 5000, 100, 0, 17640},
      {"end past the data", {.channels = 2, .rate = 44100, .bits = 16}, 100, 90000000, 17640, 4 * 88200},
  };
  for (const Case& c : cases) {
    auto ch = Make("SE", 2 * c.wave.rate, c.wave);  // two seconds
    EXPECT_EQ(SetChannelLoopPoints(ch.get(), c.startMs, c.endMs), 1) << c.name;
    EXPECT_EQ(ch->loopStart.load(), c.start) << c.name;
    EXPECT_EQ(ch->loopEnd.load(), c.end) << c.name;
    // A loop point inside a frame would swap channels or split samples, so both must be multiples
    // of blockAlign.
    EXPECT_EQ(ch->loopStart.load() % ch->blockAlign, 0u) << c.name;
    EXPECT_EQ(ch->loopEnd.load() % ch->blockAlign, 0u) << c.name;
  }
  // An end at or before the start sets nothing.
  auto ch = Make("SE");
  EXPECT_EQ(SetChannelLoopPoints(ch.get(), 500, 500), 0);
  EXPECT_EQ(SetChannelLoopPoints(ch.get(), 600, 100), 0);
  EXPECT_EQ(ch->loopStart.load(), ch->loopEnd.load());
}

TEST_F(SoundSetterTest, SeekContinuesAPlayingSoundFromThePosition) {
  const std::vector<int16_t> src = PatternSamples(3 * 44100);
  WriteWave("p.wav", src);
  auto ch = CreateSoundChannel("BGM", "p.wav");
  ASSERT_TRUE(ch);
  channels_.push_back(ch);
  ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
  Pull(4410);
  // 1500 ms is 66150 frames of 4 bytes, hence 264600 bytes, and leaves 1500 of the 3000 ms.
  ASSERT_EQ(SeekSoundChannel(ch.get(), 1500), 1);
  EXPECT_EQ(ch->playedBytes.load(), 264600u);
  EXPECT_EQ(GetSoundRemainingTime(ch.get()), 1500u);
  EXPECT_EQ(ch->state.load(), kSoundPlaying);
  // Within a buffer the sound goes on from 1.5 s, whole.
  std::vector<int16_t> out = Pull(2 * 44100);
  const std::vector<int16_t> from(src.begin() + 2 * 66150, src.begin() + 2 * (66150 + 22050));
  // A search, not a comparison at 0, because sound already in the buffer may come out before the
  // new position is heard.
  auto at = std::search(out.begin(), out.end(), from.begin(), from.end());
  EXPECT_NE(at, out.end()) << "the sound from 1.5 s is heard";
  // Past the end: nothing.
  EXPECT_EQ(SeekSoundChannel(ch.get(), 3000), 0);
  EXPECT_EQ(SeekSoundChannel(ch.get(), -1), 0);
}

}  // namespace
}  // namespace orv::test
