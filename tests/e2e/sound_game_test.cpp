// A generated game plays sounds through the program's own start-up with SDL's
// disk audio driver, which writes the mixed output to a raw file: 44100 Hz,
// signed 16-bit, stereo, exactly what the mixer made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

std::string SystemIni(const std::string& start) {
  return test::MinimalSystemIni(start, "sound");
}

size_t FirstSound(const std::vector<int16_t>& raw, size_t fromFrame) {
  for (size_t i = 2 * fromFrame; i < raw.size(); ++i)
    if (raw[i] != 0) return i / 2;
  return raw.size() / 2;
}

// Frames from `at` that equal the tone from its start.
size_t MatchingFrames(const std::vector<int16_t>& raw, size_t at, const std::vector<int16_t>& tone) {
  size_t n = 0;
  while (2 * (at + n) + 1 < raw.size() && 2 * n + 1 < tone.size() && raw[2 * (at + n)] == tone[2 * n] &&
         raw[2 * (at + n) + 1] == tone[2 * n + 1])
    ++n;
  return n;
}

// The first sound plays whole (WaitPlay waits for it); the second is stopped
// after a moment; a sound whose file is missing makes no node and no noise.
TEST(SoundGame, PlaysAWaveToItsEndThenStopsAnotherAndTheOutputHoldsExactlyThat) {
  test::TempDir game;
  std::vector<int16_t> tone = test::ToneSamples(22050, 2, 44100, 440, 9000);  // half a second
  for (int16_t& s : tone)
    if (s == 0) s = 1;  // every frame heard, so that the output shows where the tone starts
  game.Write("system/System.ini", SystemIni("main.txt"));
  game.Write("tone.wav", test::MakeWave(test::SampleBytes(tone)));
  game.Write("main.txt",
             "// sound game\r\n"
             "chapter main {\r\n"
             "  CreateSound(\"missing\", SE, \"nothing\");\r\n"
             "  Request(\"missing\", \"Play\");\r\n"
             "  CreateSound(\"first\", SE, \"tone\");\r\n"
             "  Request(\"first\", \"Play\");\r\n"
             "  WaitPlay(\"first\");\r\n"
             "  CreateSound(\"second\", BGM, \"tone\");\r\n"
             "  Request(\"second\", \"Play\");\r\n"
             "  Wait(200);\r\n"
             "  Request(\"second\", \"Stop\");\r\n"
             "  Wait(300);\r\n"
             "  WaitKey();\r\n"
             "}\r\n");
  test::GameRunResult r = test::RunGame(game.path(), {test::WaitForInput(), test::CloseWindow()},
                                        {.timeLimitMs = 90000, .recordSound = true});
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  const std::vector<int16_t>& out = r.sound;
  ASSERT_GT(out.size(), tone.size() * 2) << "the output file holds " << out.size() << " samples";

  const size_t first = FirstSound(out, 0);
  EXPECT_EQ(MatchingFrames(out, first, tone), tone.size() / 2) << "the first sound is heard whole";
  const size_t second = FirstSound(out, first + tone.size() / 2);
  ASSERT_LT(second, out.size() / 2) << "the second sound is heard";
  const size_t heard = MatchingFrames(out, second, tone);
  EXPECT_GE(heard, 4410u) << "at least 100 ms of the second sound";
  EXPECT_LT(heard, tone.size() / 2) << "it was stopped before its end";
  EXPECT_EQ(FirstSound(out, second + heard), out.size() / 2) << "silence after the stop";
}

// A music paused and resumed by the script goes on from the last frame heard:
// strung together, what the output holds is the whole sound, once, in order.
TEST(SoundGame, MusicPausedAndResumedIsHeardWholeWithoutASkip) {
  test::TempDir game;
  // Three seconds whose pitch steps up every 100 ms, never exactly 0.
  std::vector<int16_t> tone;
  for (int step = 0; step < 30; ++step) {
    const std::vector<int16_t> part = test::ToneSamples(4410, 2, 44100, 300 + 40 * step, 9000);
    tone.insert(tone.end(), part.begin(), part.end());
  }
  for (int16_t& s : tone)
    if (s == 0) s = 1;
  game.Write("system/System.ini", SystemIni("main.txt"));
  game.Write("music.wav", test::MakeWave(test::SampleBytes(tone)));
  game.Write("main.txt",
             "// pause and resume\r\n"
             "chapter main {\r\n"
             "  CreateSound(\"music\", BGM, \"music\");\r\n"
             "  Request(\"music\", \"Play\");\r\n"
             "  Wait(700);\r\n"
             "  Request(\"music\", \"Pause\");\r\n"
             "  Wait(1500);\r\n"
             "  Request(\"music\", \"Resume\");\r\n"
             "  WaitPlay(\"music\");\r\n"
             "  Wait(300);\r\n"
             "  WaitKey();\r\n"
             "}\r\n");
  test::GameRunResult r = test::RunGame(game.path(), {test::WaitForInput(), test::CloseWindow()},
                                        {.timeLimitMs = 90000, .recordSound = true});
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  const std::vector<int16_t>& out = r.sound;
  std::vector<int16_t> heard;
  size_t runs = 0;
  bool before = false;
  for (size_t i = 0; i + 1 < out.size(); i += 2) {
    const bool sound = out[i] != 0 || out[i + 1] != 0;
    if (sound) {
      heard.push_back(out[i]);
      heard.push_back(out[i + 1]);
    }
    runs += sound && !before;
    before = sound;
  }
  EXPECT_EQ(runs, 2u) << "heard, paused, heard again";
  ASSERT_EQ(heard.size(), tone.size()) << "frames heard of " << tone.size() / 2;
  EXPECT_TRUE(heard == tone) << "the sound strung together is the sound";
}

}  // namespace
}  // namespace orv
