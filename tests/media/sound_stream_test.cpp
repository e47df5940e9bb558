/*
 * Plays generated sounds through the streaming threads and compares the mixer's output with the
 * source, sample by sample. The usual path is Make, then loop settings, then PlaySoundChannel,
 * then Pull, which renders in small steps and lets the threads refill in between. Looping,
 * pausing, stopping, releasing and quitting are checked against both the output and the channel's
 * state. Frames, HeardFrames and Looped do the frame arithmetic: the output is interleaved stereo,
 * so frame f is at samples 2f and 2f + 1. The last test needs no playback and calls the level
 * computation directly.
 */
#include <algorithm>
#include <string>

#include "core/engine_state.h"
#include "sound_test_fixture.h"

namespace orv::test {
namespace {

class SoundStreamTest : public SoundTest {
 protected:
  // The channel must be in channels_ before the first Pull, or Pull would render without waiting
  // for its thread and the output would depend on timing. The sound is named without its extension
  // here.
  std::shared_ptr<SoundChannel> Make(const char* kind, const std::vector<int16_t>& samples) {
    WriteWave("s.wav", samples);
    auto ch = CreateSoundChannel(kind, "s");
    EXPECT_TRUE(ch);
    channels_.push_back(ch);
    return ch;
  }
  // Both ends count in frames, two samples each. from + count must not exceed the frames in v, as
  // nothing checks it.
  static std::vector<int16_t> Frames(const std::vector<int16_t>& v, size_t from, size_t count) {
    return std::vector<int16_t>(v.begin() + 2 * from, v.begin() + 2 * (from + count));
  }
};

TEST_F(SoundStreamTest, OnePassSoundIsHeardToItsLastSampleThenTheThreadEnds) {
  const std::vector<int16_t> src = PatternSamples(4410);  // 100 ms, less than a half-buffer
  auto ch = Make("SE", src);
  ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
  // Stops 10 frames short of the end, when the source is already used up but its last frames have
  // not been heard.
  std::vector<int16_t> out = Pull(4400);
  EXPECT_EQ(ch->state.load(), kSoundPlaying);  // still playing its last frames
  std::vector<int16_t> rest = Pull(44100 - 4400);
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_EQ(Frames(out, 0, 4410), src);
  EXPECT_TRUE(SilentFrames(out, 4410, 44100 - 4410));
  EXPECT_EQ(ch->state.load(), kSoundStopped);
  EXPECT_EQ(ch->level.load(), 0);
  EXPECT_EQ(ch->playedBytes.load(), 0u);
  EXPECT_EQ(GetThreadState(ch->thread), 0);
  EXPECT_FALSE(ch->buffer->IsPlaying());
}

TEST_F(SoundStreamTest, LongerSoundsAcrossManyRefillsComeOutWhole) {
  for (const char* kind : {"SE", "BGM", "VOICE"}) {
    // The odd 123 frames make the sound end inside a 441-frame step of Pull, so a last chunk cut
    // or padded wrongly would show.
    const std::vector<int16_t> src = PatternSamples(44100 + 123, 2, 7);
    auto ch = Make(kind, src);
    ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
    std::vector<int16_t> out = Pull(44100 * 2);
    EXPECT_EQ(Frames(out, 0, 44100 + 123), src) << kind;
    EXPECT_TRUE(SilentFrames(out, 44100 + 123, 44100 - 123)) << kind;
    EXPECT_EQ(ch->state.load(), kSoundStopped) << kind;
    // Emptying the list keeps the next Pull from waiting on a released channel, and TearDown from
    // releasing it again.
    ReleaseSoundChannel(channels_.back());
    channels_.clear();
  }
}

TEST_F(SoundStreamTest, LoopCountThreePlaysThreePassesBackToBack) {
  const std::vector<int16_t> src = PatternSamples(4410);
  auto ch = Make("SE", src);
  // The count is the total number of passes, not the repeats after the first: 3 gives 13230 frames
  // of sound.
  ch->loopCount.store(3);
  ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
  std::vector<int16_t> out = Pull(44100);
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(Frames(out, pass * 4410, 4410), src) << "pass " << pass;
  EXPECT_TRUE(SilentFrames(out, 3 * 4410, 44100 - 3 * 4410));
  EXPECT_EQ(ch->state.load(), kSoundStopped);
}

TEST_F(SoundStreamTest, EndlessLoopRepeatsFromLoopStartToLoopEnd) {
  const std::vector<int16_t> src = PatternSamples(30000);
  auto ch = Make("SE", src);
  const uint32_t start = 5000, end = 16000;  // frames; the loop is longer than a half-buffer
  ch->loopCount.store(-1);
  // Loop points are in bytes, and a 16-bit stereo frame has 4: the loop runs from byte 20000 to
  // byte 64000.
  ch->loopStart.store(start * 4);
  ch->loopEnd.store(end * 4);
  ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
  std::vector<int16_t> out = Pull(80000);
  // The first pass begins at frame 0, not at the loop start, and turns back at 16000, so the last
  // 14000 frames of the source are not heard.
  EXPECT_EQ(Frames(out, 0, end), Frames(src, 0, end));
  // A pass is 11000 frames, so whole repeats start at 16000, 27000, 38000, 49000 and 60000. The
  // one at 71000 would run past the 80000 pulled and is left out.
  for (uint32_t at = end; at + (end - start) <= 80000; at += end - start)
    EXPECT_EQ(Frames(out, at, end - start), Frames(src, start, end - start)) << "at " << at;
  EXPECT_EQ(ch->state.load(), kSoundPlaying);
}

// A tone whose pitch steps up every 100 ms, never exactly 0, so that the
// output shows which part of it is heard.
std::vector<int16_t> SteppedTone(uint32_t frames) {
  std::vector<int16_t> out;
  out.reserve(2 * frames);
  for (uint32_t start = 0; start < frames; start += 4410) {
    const uint32_t n = std::min<uint32_t>(4410, frames - start);
    // The pitch goes 300, 340, 380 and so on, so a resume at the wrong place gives other samples
    // even where a steady tone would match itself.
    const std::vector<int16_t> step = ToneSamples(n, 2, 44100, 300 + 40 * (start / 4410), 9000);
    out.insert(out.end(), step.begin(), step.end());
  }
  // HeardFrames takes a frame of two zeros for silence, so a zero crossing in the tone would end
  // its count too early.
  for (int16_t& s : out)
    if (s == 0) s = 1;
  return out;
}

// Frames heard from `from` on until the first silent one.
size_t HeardFrames(const std::vector<int16_t>& out, size_t from = 0) {
  size_t n = from;
  while (2 * n + 1 < out.size() && (out[2 * n] != 0 || out[2 * n + 1] != 0)) ++n;
  return n - from;
}

// The frames of a sound of `length` frames from frame `at` on, wrapping to
// its start (an endless loop without loop points).
std::vector<int16_t> Looped(const std::vector<int16_t>& src, size_t at, size_t count) {
  std::vector<int16_t> out;
  // src must hold at least one frame, since length is the divisor below. In a sound of 10000
  // frames, position 15000 is frame 5000.
  const size_t length = src.size() / 2;
  for (size_t i = 0; i < count; ++i) {
    const size_t f = (at + i) % length;
    out.push_back(src[2 * f]);
    out.push_back(src[2 * f + 1]);
  }
  return out;
}

// Pausing stops the sound at a notification; resuming goes on with the very
// next frame, without silence first and without losing what had been decoded
// ahead of the play cursor.
TEST_F(SoundStreamTest, ResumeGoesOnFromTheLastFrameHeard) {
  struct Case {
    const char* kind;
    uint32_t frames;
    int32_t loopCount;
    uint32_t playFrames;  // before the pause
  };
  const Case cases[] = {
      {"BGM", 88200, 0, 30000},    // paused mid-way through the first half
      {"BGM", 132300, 0, 50000},   // in the second half of the ring
      {"SE", 10000, -1, 15000},    // an endless loop, paused after a wrap
      {"SE", 7000, -1, 9000},      // wraps inside every half
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.frames) + " frames, paused at " +
                 std::to_string(c.playFrames));
    const std::vector<int16_t> src = SteppedTone(c.frames);
    auto ch = Make(c.kind, src);
    ch->loopCount.store(c.loopCount);
    // halfBufferSize is in bytes; everything below counts in frames of 4 bytes.
    const uint32_t half = ch->halfBufferSize / 4;
    ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
    const std::vector<int16_t> before = Pull(c.playFrames);
    ASSERT_EQ(before, Looped(src, 0, c.playFrames));
    ASSERT_EQ(PauseSoundChannel(ch.get()), 1);
    // Pulls a whole ring and 20000 frames more, so that old data left in the ring would be heard
    // as sound after the silence.
    const std::vector<int16_t> paused = Pull(2 * half + 20000);
    const size_t tail = HeardFrames(paused);
    // The pause takes effect at a notification, at most half a ring away; 441 frames allow for one
    // step of Pull.
    ASSERT_LE(tail, half + 441u) << "silent from the next notification on";
    EXPECT_TRUE(SilentFrames(paused, tail, 2 * half + 20000 - tail));
    const size_t heard = c.playFrames + tail;
    EXPECT_EQ(std::vector<int16_t>(paused.begin(), paused.begin() + 2 * tail), Looped(src, c.playFrames, tail));

    ASSERT_EQ(ResumeSoundChannel(ch.get()), 1);
    Settle();
    // Three halves go once round the ring and beyond, so the data kept from before the pause and
    // the refills after it are both compared. A sound without a loop may have fewer frames left.
    const size_t rest = c.loopCount == -1 ? 3 * half : std::min<size_t>(3 * half, c.frames - heard);
    const std::vector<int16_t> after = Pull(static_cast<uint32_t>(rest));
    EXPECT_EQ(FirstSoundFrame(after), 0u);
    EXPECT_EQ(after, Looped(src, heard, rest)) << "goes on from frame " << heard;
    StopSoundChannel(ch.get());  // a sound played to its end has stopped already
    Pull(2000);
    channels_.clear();
  }
}

TEST_F(SoundStreamTest, StopIsSilentAtOnceAndPlayAfterStopStartsOver) {
  const std::vector<int16_t> src = PatternSamples(44100);
  auto ch = Make("BGM", src);
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(PlaySoundChannel(ch.get()), 1) << round;
    std::vector<int16_t> out = Pull(5000);
    EXPECT_EQ(out, Frames(src, 0, 5000)) << round;
    ASSERT_EQ(StopSoundChannel(ch.get()), 1);
    // Unlike a pause, a stop leaves no tail: the very first frame pulled must be silent.
    EXPECT_TRUE(SilentFrames(Pull(2000), 0, 2000));
  }
}

TEST_F(SoundStreamTest, ReleaseWhilePlayingEndsTheThread) {
  WriteWave("s.wav", PatternSamples(44100));
  const int threadsBefore = ThreadCount();
  for (int round = 0; round < 10; ++round) {
    auto ch = CreateSoundChannel(round % 2 ? "VOICE" : "BGM2", "s.wav");
    ASSERT_TRUE(ch);
    channels_ = {ch};
    ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
    // Releases after 0 to 2700 frames, so the thread is caught at different points of its work.
    Pull(round * 300);
    // A weak pointer does not keep the record alive. As ch is still in scope at the check below,
    // the record can expire only if ReleaseSoundChannel empties ch as well.
    std::weak_ptr<SoundChannel> record = ch;
    ReleaseSoundChannel(ch);
    channels_.clear();
    // The thread has ended and let go of the record.
    EXPECT_TRUE(WaitUntilTrue([&] { return record.expired(); }));
  }
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(SoundStreamTest, QuitEndsPlayingThreads) {
  auto a = Make("BGM", PatternSamples(44100));
  ASSERT_EQ(PlaySoundChannel(a.get()), 1);
  Pull(1000);
  SignalQuit();
  std::shared_ptr<Event> ended = ThreadEndedEvent(a->thread);
  ASSERT_TRUE(ended);
  // Nothing is pulled after the quit signal, so the thread has to wake from the signal itself and
  // not from a buffer notification.
  EXPECT_TRUE(ended->Wait(2000));
  EXPECT_EQ(a->state.load(), kSoundStopped);
}

TEST_F(SoundStreamTest, LoudVoiceChunksSignalVoiceProgress) {
  struct Case {
    int16_t amplitude;
    bool signalled;
  } cases[] = {{100, true}, {99, false}};
  for (const Case& c : cases) {
    // With all samples equal, the level of a chunk is the amplitude itself, which puts the two
    // cases on either side of the limit of 100.
    std::vector<int16_t> src(2 * 44100, c.amplitude);
    auto ch = Make("VOICE", src);
    // The event belongs to the engine, not the channel, and would still be set from the first case
    // when the second one runs.
    Engine().voiceProgressEvent.Reset();
    ASSERT_EQ(PlaySoundChannel(ch.get()), 1);
    Pull(1000);
    EXPECT_EQ(Engine().voiceProgressEvent.IsSet(), c.signalled) << c.amplitude;
    ReleaseSoundChannel(channels_.back());
    channels_.clear();
  }
}

TEST(SoundLevel, FourWholeFramesSpreadOverTheChunk) {
  SoundChannel mono16, stereo16, mono8;
  mono16.format = {1, 1, 44100, 88200, 2, 16};
  stereo16.format = {1, 2, 44100, 176400, 4, 16};
  mono8.format = {1, 1, 22050, 22050, 1, 8};
  auto words = [](std::initializer_list<int16_t> v) { return SampleBytes(std::vector<int16_t>(v)); };
  // The expected levels are the mean magnitude of the frames at the start, one quarter, three
  // quarters and the end. Of 24 stereo bytes, a quarter is byte 6, cut to 4, which is frame 1;
  // three quarters is 18, cut to 16, which is frame 4. With frames 0 and 5 that is 360 / 8 = 45.
  // Full scale gives 32768, which does not fit an int16_t.
  struct Case {
    const char* name;
    const SoundChannel* channel;
    std::vector<uint8_t> bytes;
    int32_t level;
  } cases[] = {
      {"mono 16", &mono16, words({100, 1, -200, 2, 3, 4, 300, -400}), (100 + 200 + 300 + 400) / 4},
      {"stereo 16: offsets cut to whole frames", &stereo16, words({10, -20, 30, 40, 0, 0, 0, 0, 50, 60, 70, -80}),
       (10 + 20 + 30 + 40 + 50 + 60 + 70 + 80) / 8},
      {"8-bit around 128", &mono8, {128 + 10, 1, 128 - 20, 2, 3, 4, 128 + 30, 128 - 40}, (10 + 20 + 30 + 40) / 4},
      {"full scale", &mono16, words({-32768, -32768, -32768, -32768}), 32768},
      {"shorter than a frame", &stereo16, {1, 2, 3}, 0},
      {"empty", &mono16, {}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeSoundLevel(c.bytes.data(), uint32_t(c.bytes.size()), *c.channel), c.level) << c.name;
}

}  // namespace
}  // namespace orv::test
