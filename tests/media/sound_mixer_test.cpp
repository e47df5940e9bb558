/*
 * Checks the software mixer directly, without channels or threads. Each test creates buffers on
 * its own Mixer, fills them through Lock and Unlock, starts them and compares what Render returns
 * with values worked out in the test. Render also moves the play cursors on, so successive calls
 * continue where the last one stopped, and notifications are checked between calls.
 */
#include "media/sound_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/sound_fixtures.h"

namespace orv {
namespace {

using test::PatternSamples;
using test::SampleBytes;

PcmFormat Format(uint32_t rate, uint16_t channels, uint16_t bits) {
  PcmFormat f;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = bits;
  // The derived fields must agree with the rest, or CreateBuffer refuses the format. Stereo 16-bit
  // gives a 4-byte frame and, at 44100 Hz, 176400 bytes a second.
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

void Fill(SoundBuffer& b, const std::vector<uint8_t>& bytes) {
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  // Locking the whole ring from offset 0 leaves nothing to wrap, so the first part is the one that
  // gets copied. The bytes must be at least as long as the buffer. A failed ASSERT leaves this
  // helper but not the test that called it.
  ASSERT_TRUE(b.Lock(0, b.size(), &p1, &n1, &p2, &n2));
  std::memcpy(p1, bytes.data(), n1);
  ASSERT_TRUE(b.Unlock(p1, n1, p2, n2));
}

std::vector<int16_t> Render(Mixer& m, uint32_t frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  m.Render(out.data(), frames);
  return out;
}

TEST(SoundMixer, NativeFormatComesOutSampleExactAndScaledByAttenuation) {
  Mixer m;
  std::vector<int16_t> src = PatternSamples(1000);
  auto b = m.CreateBuffer(Format(44100, 2, 16), 4000, kControlPan | kControlFrequency);
  ASSERT_TRUE(b);
  Fill(*b, SampleBytes(src));
  b->Play(false);
  EXPECT_EQ(Render(m, 1000), src);

  const double gain = std::pow(10.0, -1000 / 2000.0);
  for (int32_t attenuation : {-1000, 0, kSilentAttenuation}) {
    b->SetCurrentPosition(0);
    b->SetVolume(attenuation);
    b->Play(false);
    std::vector<int16_t> out = Render(m, 1000);
    // Attenuation is in hundredths of a decibel, so -1000 is a gain of 10^-0.5, about 0.316: a
    // sample of 10000 becomes 3162. The silent value must give exact zeros, not a very small gain.
    double g = attenuation == 0 ? 1.0 : attenuation == -1000 ? gain : 0.0;
    for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(out[i], std::lrint(src[i] * g)) << attenuation << " at " << i;
  }
}

TEST(SoundMixer, TwoBuffersAddWithSaturation) {
  Mixer m;
  std::vector<int16_t> a = {30000, -30000, 1000, -1000}, c = {10000, -10000, 2000, 5};
  auto b1 = m.CreateBuffer(Format(44100, 2, 16), 8, 0);
  auto b2 = m.CreateBuffer(Format(44100, 2, 16), 8, 0);
  Fill(*b1, SampleBytes(a));
  Fill(*b2, SampleBytes(c));
  b1->Play(false);
  b2->Play(false);
  // 30000 + 10000 is held at 32767 and its negative at -32768, while 1000 + 2000 and -1000 + 5
  // pass unchanged.
  EXPECT_EQ(Render(m, 2), (std::vector<int16_t>{32767, -32768, 3000, -995}));
  EXPECT_EQ(Render(m, 2), (std::vector<int16_t>{0, 0, 0, 0}));  // both played once and stopped
}

// A buffer never written holds silence in its own format: zero for 16-bit,
// the middle value 128 for 8-bit, small buffers and the large silent one alike.
TEST(SoundMixer, FreshBuffersPlaySilence) {
  Mixer m;
  for (uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
    for (uint32_t frames : {100u, 352800u}) {
      SCOPED_TRACE(testing::Message() << bits << "-bit, " << frames << " frames");
      auto b = m.CreateBuffer(Format(44100, 2, bits), frames * 2 * bits / 8, 0);
      ASSERT_TRUE(b);
      b->Play(false);
      // Zero bytes in an 8-bit buffer would not be silence: (0 - 128) x 256 is -32768.
      EXPECT_EQ(Render(m, 100), std::vector<int16_t>(200, 0));
    }
  }
}

// The resampler is linear interpolation at a 32.32 fixed-point step of
// rate / 44100 source frames per output frame; the model below computes the
// same from the exact position n x rate / 44100.
TEST(SoundMixer, ResampledMonoMatchesLinearInterpolationModel) {
  // 22050 and 11025 Hz give steps of 0.5 and 0.25, which fixed point holds exactly, so no
  // difference is allowed. 32000 / 44100 has to be rounded, hence a tolerance of 1.
  struct Case {
    uint32_t rate;
    uint16_t bits;
    int tolerance;
  } cases[] = {{22050, 8, 0}, {22050, 16, 0}, {32000, 16, 1}, {11025, 8, 0}};
  for (const Case& c : cases) {
    Mixer m;
    const uint32_t frames = 4000;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> pattern = PatternSamples(frames, 1, c.rate);
    for (int16_t s : pattern) {
      if (c.bits == 8) {
        bytes.push_back(static_cast<uint8_t>(128 + s / 256));
      } else {
        bytes.push_back(static_cast<uint8_t>(s));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
      }
    }
    auto value = [&](uint32_t i) -> double {
      // The ring loops, so the last frame is interpolated towards frame 0.
      i %= frames;
      return c.bits == 8 ? (int(bytes[i]) - 128) * 256.0 : double(int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    };
    auto b = m.CreateBuffer(Format(c.rate, 1, c.bits), static_cast<uint32_t>(bytes.size()), 0);
    ASSERT_TRUE(b);
    Fill(*b, bytes);
    b->Play(true);
    const uint32_t outFrames = 9000;  // wraps the ring at least once
    std::vector<int16_t> out = Render(m, outFrames);
    for (uint32_t n = 0; n < outFrames; ++n) {
      double position = double(n) * c.rate / 44100.0;
      uint32_t i = static_cast<uint32_t>(position);
      double t = position - i;
      double v = value(i) + (value(i + 1) - value(i)) * t;
      ASSERT_NEAR(out[2 * n], std::lrint(v), c.tolerance) << c.rate << " Hz frame " << n;
      ASSERT_EQ(out[2 * n], out[2 * n + 1]);
    }
  }
}

TEST(SoundMixer, NotificationsFireAtStartAtHalfAndOnStop) {
  Mixer m;
  auto b = m.CreateBuffer(Format(44100, 2, 16), 4000, 0);  // 1000 frames
  auto start = std::make_shared<Event>(EventKind::kAutoReset);
  auto half = std::make_shared<Event>(EventKind::kAutoReset);
  auto stop = std::make_shared<Event>(EventKind::kAutoReset);
  ASSERT_TRUE(b->SetNotificationPositions({{0, start}, {2000, half}, {kNotifyOffsetStop, stop}}));
  b->Play(true);
  EXPECT_TRUE(start->TryTake());  // a start at offset 0 signals offset 0 at once
  // The half mark at byte 2000 is frame 500: after 499 frames it must still be unset, and one more
  // frame sets it. TryTake clears the event, so later checks see new signals only.
  Render(m, 499);
  EXPECT_FALSE(half->IsSet());
  Render(m, 1);
  EXPECT_TRUE(half->TryTake());
  Render(m, 499);
  EXPECT_FALSE(start->IsSet());
  Render(m, 1);
  EXPECT_TRUE(start->TryTake());  // the cursor wrapped to 0
  EXPECT_FALSE(stop->IsSet());
  uint32_t cursor = 1;
  uint64_t total = 0;
  b->GetCurrentPosition(&cursor, &total);
  EXPECT_EQ(cursor, 0u);
  EXPECT_EQ(total, 4000u);
  // Wrapping round the loop left the stop event unset; ending playback signals it.
  b->Stop();
  EXPECT_TRUE(stop->TryTake());
  EXPECT_FALSE(b->SetNotificationPositions({{3, half}}));  // not on a frame
}

TEST(SoundMixer, BuffersWithoutControlsRefuseThem) {
  Mixer m;
  auto voice = m.CreateBuffer(Format(44100, 1, 16), 200, 0);
  EXPECT_FALSE(voice->SetPan(100));
  EXPECT_FALSE(voice->SetFrequency(22050));
  EXPECT_TRUE(voice->SetVolume(-500));
  PcmFormat bad = Format(44100, 2, 16);
  // 300 bytes is a multiple of 3, so the size fits and the refusal comes from a frame size that
  // contradicts 2 channels of 16 bits. In the 50 Hz case the size fits too, which leaves the rate
  // as the reason.
  bad.blockAlign = 3;
  EXPECT_FALSE(m.CreateBuffer(bad, 300, 0));
  EXPECT_FALSE(m.CreateBuffer(Format(44100, 2, 16), 6, 0));  // not whole frames
  EXPECT_FALSE(m.CreateBuffer(Format(50, 1, 8), 100, 0));
}

}  // namespace
}  // namespace orv
