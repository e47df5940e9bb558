// Volume, pan and frequency ramps of a channel on the fake clock, with plain
// linear steps in place of the timed actions' curves: each wake of a ramp
// applies its next step, so every value it passes through is known.
#include "media/sound_ramp.h"

#include <cstdlib>
#include <string>

#include "media/sound_setters.h"
#include "sound_test_fixture.h"

namespace orv::test {
namespace {

constexpr int32_t kSteps = 4;

int32_t FourSteps(int32_t) { return kSteps; }
int LinearSteps(std::vector<double>& table, std::string_view, int32_t count, double distance) {
  table.resize(size_t(count) + 1);
  for (int32_t i = 0; i <= count; ++i) table[size_t(i)] = distance * i / count;
  return 1;
}
uint64_t OneStepPerWake(uint64_t* progress, int32_t*, uint32_t) { return *progress += uint64_t{1} << 16; }

class SoundRampTest : public SoundTest {
 protected:
  void SetUp() override {
    SetClockForTesting(&clock_);
    SoundTest::SetUp();
    saved_ = GetSoundRampHooks();
    GetSoundRampHooks() = {FourSteps, LinearSteps, OneStepPerWake};
    std::vector<uint8_t> bytes(44100 * 4, 0x11);
    Write("s.wav", MakeWave(bytes));
    channel_ = CreateSoundChannel("SE", "s.wav");
    ASSERT_TRUE(channel_);
    channels_.push_back(channel_);
  }
  void TearDown() override {
    SoundTest::TearDown();
    GetSoundRampHooks() = saved_;
    SetClockForTesting(nullptr);
  }
  SoundRamp& Ramp(SoundRampKind kind) { return channel_->ramps[static_cast<int>(kind)]; }
  bool Ended(SoundRampKind kind) {
    SoundRamp& r = Ramp(kind);
    return r.ended && r.ended->IsSet();
  }
  // Waits until the ramp's thread has begun its next wait, or has ended.
  void Settle(SoundRampKind kind, uint64_t waitsBefore) {
    SoundRamp& r = Ramp(kind);
    ASSERT_TRUE(WaitUntilTrue([&] { return r.wake.WaitsBegun() > waitsBefore || Ended(kind); }));
  }

  FakeClock clock_{1000};
  std::shared_ptr<SoundChannel> channel_;
  SoundRampHooks saved_;
};

using Setter = int (*)(std::string_view, SoundChannel*, int32_t, std::string_view);

int32_t Value(const SoundChannel& ch, SoundRampKind kind) {
  switch (kind) {
    case SoundRampKind::kVolume: return ch.volume.load();
    case SoundRampKind::kPan: return ch.pan.load();
    case SoundRampKind::kFrequency: return ch.frequency.load();
  }
  return 0;
}

TEST_F(SoundRampTest, ARampWalksFromItsStartTowardsItsTarget) {
  struct Case {
    SoundRampKind kind;
    Setter set;
    const char *start, *target;
    int32_t from, to;  // the channel's words
  } cases[] = {
      {SoundRampKind::kVolume, SetChannelVolume, "1000", "200", 1000, 200},
      {SoundRampKind::kVolume, SetChannelVolume, "200", "1000", 200, 1000},
      {SoundRampKind::kPan, SetChannelPan, "-50", "50", -500, 500},
      {SoundRampKind::kPan, SetChannelPan, "50", "-50", 500, -500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " to " + c.target);
    ASSERT_EQ(c.set(c.start, channel_.get(), 0, ""), 1);
    ASSERT_EQ(Value(*channel_, c.kind), c.from);
    const uint64_t waits = Ramp(c.kind).wake.WaitsBegun();
    ASSERT_EQ(c.set(c.target, channel_.get(), 400, ""), 1);
    Settle(c.kind, waits);
    // Step i of 4 is a quarter of the way further each time, then the target.
    for (int32_t i = 0; i <= kSteps; ++i) {
      EXPECT_EQ(Value(*channel_, c.kind), c.from + (c.to - c.from) * i / kSteps) << "step " << i;
      const uint64_t before = Ramp(c.kind).wake.WaitsBegun();
      clock_.Advance(50);
      Settle(c.kind, before);
    }
    EXPECT_TRUE(WaitUntilTrue([&] { return Ended(c.kind); }));
    EXPECT_EQ(Value(*channel_, c.kind), c.to);
  }
}

}  // namespace
}  // namespace orv::test
