/*
 * Checks the effects at two levels. The first tests feed impulses or noise straight into the
 * effect classes and measure the answer: echo times, decay times, bounds and the chorus delay. The
 * later ones set effects on real channels by name and numbers, check which values are refused, and
 * listen to the mixed output. Samples are interleaved stereo throughout, so frame i of a side sits
 * at index 2 * i + side, and times turn into frames at 44100 Hz.
 */
#include "media/sound_effects.h"

#include <cmath>
#include <random>

#include "media/effect_dsp.h"
#include "media/sound_setters.h"
#include "sound_test_fixture.h"

namespace orv::test {
namespace {

// Frames of the effect's answer to one frame of amplitude on both sides.
std::vector<double> ImpulseResponse(BufferEffect& effect, uint32_t frames, double amplitude = 10000) {
  std::vector<double> v(size_t(frames) * 2, 0.0);
  v[0] = v[1] = amplitude;
  // Process works in place and is called in blocks of 1000 frames, so an effect must carry its
  // delay lines from call to call. For 44100 frames the last block holds the remaining 100.
  for (uint32_t at = 0; at < frames; at += 1000) effect.Process(v.data() + 2 * at, std::min(1000u, frames - at));
  return v;
}

// Reverberation time (ms) of one side from its backward-integrated energy:
// twice the time between -5 dB and -35 dB, as a room's T30 is measured.
double DecayTimeMs(const std::vector<double>& v, int side, size_t fromFrame) {
  const size_t frames = v.size() / 2;
  std::vector<double> tail(frames + 1, 0.0);
  // Summing from the end gives the energy still to come at each frame. That curve never rises,
  // unlike the samples themselves, so each level is crossed once.
  for (size_t i = frames; i-- > fromFrame;) tail[i] = tail[i + 1] + v[2 * i + side] * v[2 * i + side];
  const double total = tail[fromFrame];
  // Silence returns 0 here, before the division; written this way, the test also catches a NaN
  // total.
  if (!(total > 0)) return 0;
  size_t t5 = 0, t35 = 0;
  for (size_t i = fromFrame; i < frames; ++i) {
    double db = 10 * std::log10(tail[i] / total);
    // Zero stands for not found yet, which works because the callers start at frame 1.
    if (!t5 && db <= -5) t5 = i;
    if (db <= -35) {
      t35 = i;
      break;
    }
  }
  // The 30 dB span is doubled to give the time for 60 dB, and 44.1 frames make a millisecond:
  // 22050 frames between the marks give 1000 ms. A response that never falls to -35 dB returns 0.
  return t35 > t5 ? 2.0 * double(t35 - t5) / 44.1 : 0;
}

TEST(EffectDsp, EchoRepeatsAtEachSidesDelayByTheFeedbackRatio) {
  EchoEffect echo;
  ASSERT_TRUE(echo.SetParams({.wetDry = 50, .feedback = 40, .leftDelayMs = 100, .rightDelayMs = 250}));
  std::vector<double> v = ImpulseResponse(echo, 44100);
  auto at = [&](size_t frame, int side) { return v[2 * frame + side]; };
  // With a mix of 50 the impulse of 10000 splits into 5000 dry and 5000 wet. Each later repeat is
  // 40 percent of the one before: 5000, 2000, 800 on the left every 4410 frames (100 ms), and the
  // right likewise every 11025 (250 ms).
  EXPECT_DOUBLE_EQ(at(0, 0), 5000);  // the dry half
  EXPECT_DOUBLE_EQ(at(4410, 0), 5000);
  EXPECT_DOUBLE_EQ(at(8820, 0), 2000);
  EXPECT_DOUBLE_EQ(at(13230, 0), 800);
  EXPECT_DOUBLE_EQ(at(11025, 1), 5000);
  EXPECT_DOUBLE_EQ(at(22050, 1), 2000);
  // Sums everything off the repeat times, each side against its own delay, so leakage between the
  // sides would show up as well. Frame 0 is left out because it holds the dry impulse.
  double elsewhere = 0;
  for (size_t i = 1; i < 44100; ++i) {
    if (i % 4410) elsewhere += std::fabs(at(i, 0));
    if (i % 11025) elsewhere += std::fabs(at(i, 1));
  }
  EXPECT_EQ(elsewhere, 0.0);
}

// The low band of a response (a moving average over 64 frames: below about
// 700 Hz) and its highs (the first difference, which weighs the top octaves).
void SplitBands(const std::vector<double>& v, std::vector<double>& low, std::vector<double>& high) {
  constexpr size_t kWidth = 64;
  low.assign(v.size(), 0.0);
  high.assign(v.size(), 0.0);
  double sum[2] = {0, 0};
  for (size_t i = 0; i < v.size() / 2; ++i) {
    for (int side = 0; side < 2; ++side) {
      sum[side] += v[2 * i + side];
      // Drops the frame that leaves the window, so the sum covers the last 64 frames. During the
      // first 63 the divisor stays 64, as if zeros came before the start.
      if (i >= kWidth) sum[side] -= v[2 * (i - kWidth) + side];
      low[2 * i + side] = sum[side] / kWidth;
      high[2 * i + side] = v[2 * i + side] - (i ? v[2 * (i - 1) + side] : 0.0);
    }
  }
}

TEST(EffectDsp, WavesReverbLosesSixtyDecibelsInItsReverbTimeAndItsHighsSooner) {
  WavesReverbEffect reverb;
  ASSERT_TRUE(reverb.SetParams({.inGainDb = 0, .reverbMixDb = 0, .reverbTimeMs = 1000, .hfRatio = 0.001}));
  std::vector<double> low, high;
  // Three seconds is three times the reverberation time, so cutting the response there hardly
  // touches the -5 to -35 dB range that is measured.
  SplitBands(ImpulseResponse(reverb, 3 * 44100), low, high);
  for (int side = 0; side < 2; ++side) {
    const double lowDecay = DecayTimeMs(low, side, 1);
    EXPECT_NEAR(lowDecay, 1000.0, 150.0) << side;
    EXPECT_LT(DecayTimeMs(high, side, 1), 0.5 * lowDecay) << side;
  }
}

TEST(EffectDsp, LargeRoomsRingLongerThanSmallOnes) {
  auto decay = [](const char* preset) {
    I3dl2ReverbEffect reverb;
    // An unknown preset name gives index 0, the default room, so a misspelt name here would be
    // measured as that room without any failure.
    EXPECT_TRUE(reverb.SetPreset(I3dl2PresetIndex(preset)));
    return DecayTimeMs(ImpulseResponse(reverb, 6 * 44100), 0, 1);
  };
  const double cave = decay("CAVE"), padded = decay("PADDEDCELL");
  EXPECT_GT(cave, 4 * padded) << cave << " ms against " << padded << " ms";
  // DecayTimeMs returns 0 when it finds no decay, and a 0 for the padded cell would let the
  // comparison above pass.
  EXPECT_GT(padded, 0.0);
}

TEST(EffectDsp, ChorusStaysBoundedAndFiniteAtItsExtremes) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-32768, 32767);
  for (double feedback : {-99.0, 99.0}) {
    ChorusEffect chorus;
    ASSERT_TRUE(chorus.SetParams({.wetDry = 100, .depth = 100, .feedback = feedback, .frequencyHz = 10, .delayMs = 20}));
    std::vector<double> v(2 * 4410);
    for (int block = 0; block < 100; ++block) {
      // Each block is filled with new noise, so what builds up over the 100 blocks (10 s) can come
      // only from the effect's own feedback state. The fixed seed keeps a failure repeatable.
      for (double& s : v) s = noise(random);
      chorus.Process(v.data(), 4410);
      for (double s : v) {
        ASSERT_TRUE(std::isfinite(s));
        ASSERT_LE(std::fabs(s), 32768.0 * 100);  // the feedback's own ceiling: 1 / (1 - 0.99)
      }
    }
  }
}

TEST(EffectDsp, ChorusSidesSwingAQuarterTurnApart) {
  ChorusEffect chorus;
  ASSERT_TRUE(chorus.SetParams({.wetDry = 100, .depth = 50, .feedback = 0, .frequencyHz = 1.3, .delayMs = 10}));
  // An impulse comes back when the delay of that moment reaches back to it:
  // the left side's sine starts at 0 and rises (10 ms and a little more), the
  // right side's starts at 1 and falls (15 ms and a little less).
  std::vector<double> v = ImpulseResponse(chorus, 2000);
  // Finds the frame of greatest magnitude. A fully wet mix is needed, since a dry impulse at frame
  // 0 would win.
  auto peak = [&](int side) {
    size_t best = 0;
    for (size_t i = 1; i < 2000; ++i)
      if (std::fabs(v[2 * i + side]) > std::fabs(v[2 * best + side])) best = i;
    return best;
  };
  // Depth 50 swings the 10 ms delay by 5 ms. On the left 10 + 5 x sin(2 pi x 1.3 x 0.0104) is
  // about 10.43 ms, or 460 frames; on the right the cosine gives about 14.96 ms, or 660 frames.
  EXPECT_NEAR(double(peak(0)), 460.0, 1.0);
  EXPECT_NEAR(double(peak(1)), 660.0, 1.0);
}

TEST(I3dl2Presets, NamesAreExactAndCaseSensitive) {
  struct Case {
    const char* name;
    int index;
  } cases[] = {{"DEFAULT", 0}, {"LIVINGROOM", 5}, {"livingroom", 0}, {"CAVE", 9},     {"PLATE", 29},
               {"LARGEHALL", 28}, {"PLATE ", 0},  {"", 0},           {"UNKNOWN", 0}, {"SEWERPIPE", 22}};
  for (const Case& c : cases) EXPECT_EQ(I3dl2PresetIndex(c.name), c.index) << c.name;
}

class SoundEffectTest : public SoundTest {
 protected:
  // The file is named after the kind, so a second call with the same kind writes over the first
  // file. A failed creation is reported but does not end the test, and the caller then gets an
  // empty pointer.
  std::shared_ptr<SoundChannel> Make(const char* kind, const std::vector<int16_t>& samples) {
    WriteWave(std::string(kind) + ".wav", samples);
    auto ch = CreateSoundChannel(kind, std::string(kind) + ".wav");
    EXPECT_TRUE(ch);
    channels_.push_back(ch);
    return ch;
  }
  static SoundEffectParams Params(const char* name, int32_t wetDry, int32_t feedback, int32_t left, int32_t right,
                                  int32_t depth, int32_t delay) {
    SoundEffectParams p;
    p.SetName(name);
    p.wetDryMix = wetDry;
    p.feedback = feedback;
    p.leftDelay = left;
    p.rightDelay = right;
    p.depth = depth;
    p.delay = delay;
    return p;
  }
};

TEST_F(SoundEffectTest, ParametersAtAndPastTheirRangeEdges) {
  auto ch = Make("SE", PatternSamples(4410));
  // The rows pin the accepted ranges: mix 0 to 100 for both effects; echo feedback 0 to 100 and
  // delays 1 to 2000; chorus feedback -99 to 99, depth 0 to 100 and delay 0 to 20. An echo with
  // all zeros fails because a delay of 0 is below 1.
  struct Case {
    SoundEffectParams params;
    int32_t result;
  } cases[] = {
      {Params("Echo", 0, 0, 1, 1, 0, 0), kEffectOk},
      {Params("Echo", 100, 100, 2000, 2000, 0, 0), kEffectOk},
      {Params("Echo", -1, 50, 500, 500, 0, 0), kEffectFail},
      {Params("Echo", 101, 50, 500, 500, 0, 0), kEffectFail},
      {Params("Echo", 50, 101, 500, 500, 0, 0), kEffectFail},
      {Params("Echo", 50, -1, 500, 500, 0, 0), kEffectFail},
      {Params("Echo", 50, 50, 0, 500, 0, 0), kEffectFail},
      {Params("Echo", 50, 50, 500, 2001, 0, 0), kEffectFail},
      {Params("Echo", 0, 0, 0, 0, 0, 0), kEffectFail},  // no numbers given: the default echo
      {Params("Chorus", 0, -99, 0, 0, 0, 0), kEffectOk},
      {Params("Chorus", 100, 99, 0, 0, 100, 20), kEffectOk},
      {Params("Chorus", 101, 0, 0, 0, 10, 10), kEffectFail},
      {Params("Chorus", 50, -100, 0, 0, 10, 10), kEffectFail},
      {Params("Chorus", 50, 100, 0, 0, 10, 10), kEffectFail},
      {Params("Chorus", 50, 0, 0, 0, 101, 10), kEffectFail},
      {Params("Chorus", 50, 0, 0, 0, -1, 10), kEffectFail},
      {Params("Chorus", 50, 0, 0, 0, 10, 21), kEffectFail},
      {Params("Chorus", 50, 0, 0, 0, 10, -1), kEffectFail},
      {Params("WavesReverb", 0, 0, 0, 0, 0, 0), kEffectOk},
      {Params("CAVE", 0, 0, 0, 0, 0, 0), kEffectOk},
      {Params("anything", 0, 0, 0, 0, 0, 0), kEffectOk},  // the default room
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetSoundChannelEffect(*ch, c.params), c.result)
        << c.params.Name() << " " << c.params.wetDryMix << " " << c.params.feedback << " " << c.params.leftDelay
        << " " << c.params.rightDelay << " " << c.params.depth << " " << c.params.delay;
    // Holds after refused rows too: bad numbers do not leave the channel without an effect.
    EXPECT_TRUE(ch->hasEffect);
  }
}

TEST_F(SoundEffectTest, TheEchoIsHeardInTheOutputAndApplyingStopsTheChannel) {
  std::vector<int16_t> click(2 * 44100, 0);
  click[0] = click[1] = 8000;
  auto ch = Make("SE", click);
  ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
  EXPECT_EQ(SetSoundChannelEffect(*ch, Params("Echo", 50, 50, 100, 200, 0, 0)), kEffectOk);
  EXPECT_EQ(ch->state.load(), kSoundStopped);
  // Setting an effect stopped the channel, so nothing may sound until it is played again. The
  // click sits in frame 0, so hearing it afterwards also shows that play starts from the
  // beginning.
  EXPECT_TRUE(SilentFrames(Pull(4410), 0, 4410));
  ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
  std::vector<int16_t> out = Pull(44100);
  EXPECT_EQ(out[0], 4000);
  EXPECT_EQ(out[2 * 4410], 4000);      // left, 100 ms
  EXPECT_EQ(out[2 * 8820], 2000);      // left, 200 ms
  EXPECT_EQ(out[2 * 8820 + 1], 4000);  // right, 200 ms
  EXPECT_EQ(out[2 * 4410 + 1], 0);
}

TEST_F(SoundEffectTest, VoiceChannelsTakeNoEffectPanOrFrequency) {
  const std::vector<int16_t> src = PatternSamples(8820);
  auto plain = [&] {
    auto ch = Make("VOICE", src);
    EXPECT_EQ(PlaySoundChannel(ch.get()), 1);
    std::vector<int16_t> out = Pull(8820);
    ReleaseSoundChannel(channels_.back());
    channels_.clear();
    return out;
  };
  const std::vector<int16_t> reference = plain();
  auto ch = Make("VOICE", src);
  EXPECT_EQ(SetSoundChannelEffect(*ch, Params("Echo", 50, 50, 10, 10, 0, 0)), kEffectFail);
  EXPECT_FALSE(ch->hasEffect);
  // These setters report nothing here, so whether they were ignored shows only in the output. It
  // is compared with an untouched run of the same samples, which cancels any gain common to both.
  SetChannelPan("100", ch.get(), 0, "");
  SetChannelFrequency("500", ch.get(), 0, "");
  ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
  EXPECT_EQ(Pull(8820), reference);
}

}  // namespace
}  // namespace orv::test
