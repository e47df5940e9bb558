// Movie audio placed on the play line by its timestamps, pulled from the
// in-memory mixer sink: pieces lost to damage leave silence, not a jump.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/engine_state.h"
#include "media/direct_sound.h"
#include "media/movie_player.h"
#include "media/sound_mixer.h"
#include "support/engine_fixture.h"

namespace orv::test {
namespace {

class MovieAudioPlacementTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Engine().state.store(kStateRunning);
    SetSoundSink(SoundSink::kMemory);
    ASSERT_EQ(InitDirectSound(), 1);
  }
  void TearDown() override {
    ReleaseDirectSound();
    SetSoundSink(SoundSink::kDevice);
    EngineTest::TearDown();
  }
};

struct Piece {
  int64_t timeMs;  // -1: no timestamp
  int32_t frames;
};

// 44100 Hz stereo beeps: never a silent frame.
std::vector<uint8_t> Beep(int32_t frames) {
  std::vector<uint8_t> bytes(size_t(frames) * 4);
  auto* s = reinterpret_cast<int16_t*>(bytes.data());
  for (int32_t i = 0; i < frames; ++i) s[2 * i] = s[2 * i + 1] = int16_t(3000 + 2000 * std::sin(i * 0.1));
  return bytes;
}

// Plays the pieces as the decode thread hands them over (each a little ahead
// of its time) and returns, per 10 ms of output, whether it was heard.
std::vector<bool> Heard(MovieAudio& audio, const std::vector<Piece>& pieces, int totalMs) {
  audio.Flush(0);
  audio.Play();
  std::vector<bool> heard;
  size_t next = 0;
  int64_t lastTime = 0;
  std::vector<int16_t> out(441 * 2);
  for (int t = 0; t < totalMs; t += 10) {
    while (next < pieces.size() && (pieces[next].timeMs < 0 ? lastTime : pieces[next].timeMs) <= t + 200) {
      const std::vector<uint8_t> bytes = Beep(pieces[next].frames);
      audio.Queue(bytes.data(), bytes.size(), pieces[next].timeMs);
      if (pieces[next].timeMs >= 0) lastTime = pieces[next].timeMs;
      ++next;
    }
    audio.Service();
    SoundMixer().Render(out.data(), 441);
    bool any = false;
    for (int16_t s : out) any |= s != 0;
    heard.push_back(any);
  }
  return heard;
}

// The 10 ms steps in which sound starts after silence.
std::vector<int> Onsets(const std::vector<bool>& heard) {
  std::vector<int> at;
  for (size_t i = 0; i < heard.size(); ++i)
    if (heard[i] && (i == 0 || !heard[i - 1])) at.push_back(int(i) * 10);
  return at;
}

TEST_F(MovieAudioPlacementTest, PiecesAreHeardAtTheirTimesWhateverCameBefore) {
  MovieAudio audio;
  ASSERT_TRUE(audio.Create(1000));
  // Beeps of 100 ms at 1 s, 2 s and 3 s; everything between them was lost.
  // A piece without a timestamp follows the one before it.
  const std::vector<bool> heard = Heard(audio, {{1000, 4410}, {2000, 4410}, {-1, 4410}, {3000, 4410}}, 3600);
  EXPECT_EQ(Onsets(heard), (std::vector<int>{1000, 2000, 3000}));
  int soundSteps = 0;
  for (bool b : heard) soundSteps += b;
  EXPECT_EQ(soundSteps, 40);

  // A piece due before the end of what is queued loses its late part: the
  // beep at 1.05 s overlaps the one at 1 s by 50 ms.
  const std::vector<bool> overlap = Heard(audio, {{1000, 4410}, {1050, 4410}, {1500, 4410}}, 1800);
  EXPECT_EQ(Onsets(overlap), (std::vector<int>{1000, 1500}));
  soundSteps = 0;
  for (bool b : overlap) soundSteps += b;
  EXPECT_EQ(soundSteps, 25);
}

}  // namespace
}  // namespace orv::test
