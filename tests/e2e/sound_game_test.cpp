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
#include "support/movie_fixtures.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// Writes the settings and the main script of a sound game: the lines, then
// 300 ms for the last sound to reach the output, then a wait for a key, where
// the runner closes the game.
void WriteSoundGame(const test::TempDir& game, const std::string& title, const std::string& lines) {
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "sound"));
  game.Write("main.txt", "// " + title + "\r\nchapter main {\r\n" + lines + "  Wait(300);\r\n  WaitKey();\r\n}\r\n");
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

// Plays the game with its sound recorded and returns what it played.
std::vector<int16_t> RecordedGame(const test::TempDir& game, test::GameRunResult& r) {
  r = test::RunGame(game.path(), {test::WaitForInput(60000), test::CloseWindow()},
                    {.timeLimitMs = 90000, .recordSound = true});
  return r.sound;
}

// Per 10 ms of output (441 frames), whether anything was heard.
std::vector<bool> HeardSteps(const std::vector<int16_t>& raw) {
  std::vector<bool> heard;
  for (size_t at = 0; at + 2 * 441 <= raw.size(); at += 2 * 441) {
    bool any = false;
    for (size_t i = at; i < at + 2 * 441; ++i) any |= raw[i] != 0;
    heard.push_back(any);
  }
  return heard;
}

// The 10 ms steps at which sound begins after silence.
std::vector<int> Onsets(const std::vector<bool>& heard) {
  std::vector<int> at;
  for (size_t i = 0; i < heard.size(); ++i)
    if (heard[i] && (i == 0 || !heard[i - 1])) at.push_back(int(i) * 10);
  return at;
}

// The first sound plays whole (WaitPlay waits for it); the second is stopped
// after a moment; a sound whose file is missing makes no node and no noise.
TEST(SoundGame, PlaysAWaveToItsEndThenStopsAnotherAndTheOutputHoldsExactlyThat) {
  test::TempDir game;
  std::vector<int16_t> tone = test::ToneSamples(22050, 2, 44100, 440, 9000);  // half a second
  for (int16_t& s : tone)
    if (s == 0) s = 1;  // every frame heard, so that the output shows where the tone starts
  game.Write("tone.wav", test::MakeWave(test::SampleBytes(tone)));
  WriteSoundGame(game, "sound game",
                 "  CreateSound(\"missing\", SE, \"nothing\");\r\n"
                 "  Request(\"missing\", \"Play\");\r\n"
                 "  CreateSound(\"first\", SE, \"tone\");\r\n"
                 "  Request(\"first\", \"Play\");\r\n"
                 "  WaitPlay(\"first\");\r\n"
                 "  CreateSound(\"second\", BGM, \"tone\");\r\n"
                 "  Request(\"second\", \"Play\");\r\n"
                 "  Wait(200);\r\n"
                 "  Request(\"second\", \"Stop\");\r\n");
  test::GameRunResult r;
  const std::vector<int16_t> out = RecordedGame(game, r);
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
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
  game.Write("music.wav", test::MakeWave(test::SampleBytes(tone)));
  WriteSoundGame(game, "pause and resume",
                 "  CreateSound(\"music\", BGM, \"music\");\r\n"
                 "  Request(\"music\", \"Play\");\r\n"
                 "  Wait(700);\r\n"
                 "  Request(\"music\", \"Pause\");\r\n"
                 "  Wait(1500);\r\n"
                 "  Request(\"music\", \"Resume\");\r\n"
                 "  WaitPlay(\"music\");\r\n");
  test::GameRunResult r;
  const std::vector<int16_t> out = RecordedGame(game, r);
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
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

// A movie whose sound lost everything but three short pieces (packets missing
// as in a damaged file) is heard at the pieces' own times: a second apart, as
// the picture shows them, not one straight after another.
TEST(SoundGame, AMoviesSoundWithGapsIsHeardAtItsTimes) {
  test::TempDir game;
  // The first piece comes late enough that a decoder slow to start on a busy
  // machine is not yet behind it (what is late is dropped, as it should be).
  const std::vector<std::pair<int, int>> kept = {{1500, 1600}, {2500, 2600}, {3500, 3600}};
  ASSERT_TRUE(test::WriteMovie(game.path() + "/gaps.mkv", {.frames = 42, .tone = true, .toneKeptMs = kept}));
  // Short sounds the script plays just before the movie starts and once it
  // has ended (at 4.2 s).
  const std::string beep = test::MakeWave(test::SampleBytes(test::ToneSamples(4410, 2, 44100, 440, 9000)));
  game.Write("start.wav", beep);
  game.Write("end.wav", beep);
  WriteSoundGame(game, "a movie with holes in its sound",
                 "  CreateSound(\"start\", SE, \"start.wav\");\r\n"
                 "  Request(\"start\", \"Play\");\r\n"
                 "  CreateMovie(\"m\", 1, 0, 0, FALSE, FALSE, \"gaps.mkv\");\r\n"
                 "  WaitAction(\"m\");\r\n"
                 "  CreateSound(\"end\", SE, \"end.wav\");\r\n"
                 "  Request(\"end\", \"Play\");\r\n"
                 "  WaitPlay(\"end\");\r\n");
  test::GameRunResult r;
  const std::vector<int16_t> out = RecordedGame(game, r);
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << "\n" << r.errorOutput;
  // Where each kept piece begins: the first piece of the tone inside its span.
  std::vector<int> due;
  for (auto [from, to] : kept) {
    int sample = 0;
    while (sample * 1000 / test::kMovieToneRate < from) sample += test::kMovieToneChunk;
    due.push_back(sample * 1000 / test::kMovieToneRate);
  }
  const std::vector<bool> heard = HeardSteps(out);
  const std::vector<int> onsets = Onsets(heard);
  std::string seen;
  for (size_t i = 0; i < heard.size(); ++i)
    if (heard[i]) seen += " " + std::to_string(i * 10);
  int steps = 0;
  for (bool b : heard) steps += b;
  ASSERT_EQ(onsets.size(), 5u) << "the sound before the movie, three pieces and the sound after, each after silence;"
                               << " sound at (ms)" << seen << ", heard " << steps << " steps of 10 ms";
  // Timestamps are placed within 20 ms; the output is seen in 10 ms steps.
  for (size_t i = 2; i < 4; ++i)
    EXPECT_NEAR(onsets[i] - onsets[1], due[i - 1] - due[0], 40) << "piece " << i - 1;
  // The pieces are timed from the picture's start, which comes after the
  // sound before it (later still on a busy machine, or while the movie's
  // libraries open): timed from the sound's own first packet, the first piece
  // would come at once.
  // Under the thread checker the mixer runs far slower than the clock the
  // script's sounds are started by, so the recorded output can be a few
  // hundred ms off that clock; elsewhere a frame of the picture or two.
#if defined(__SANITIZE_THREAD__)
  const int kLagMs = 400;
#else
  const int kLagMs = 100;
#endif
  EXPECT_GE(onsets[1] - onsets[0], due[0] - kLagMs) << "sound at (ms)" << seen;
  EXPECT_LE(onsets[1] - onsets[0], due[0] + 2000) << "sound at (ms)" << seen;
  // And none is placed after its time: the last one comes 0.7 s before the
  // movie's end, after which the script plays its sound (a little later
  // still on a busy machine).
  const int kMovieEndMs = 4200;
  EXPECT_GE(onsets[4] - onsets[3], kMovieEndMs - due[2] - kLagMs) << "sound at (ms)" << seen;
  EXPECT_NEAR(steps, 5 * 10, 10) << "about 100 ms of each piece and of the sounds before and after";
}

// An Ogg Vorbis music with a page damaged in its middle plays past the
// damage: the sound goes on to (nearly) its full length.
TEST(SoundGame, AnOggDamagedInTheMiddlePlaysPastTheHole) {
  test::TempDir game;
  // Two seconds of a tone over noise: enough pages that one in the middle
  // holds a small part of the sound.
  const std::vector<int16_t> tone = test::ToneSamples(88200, 2, 44100, 440, 12000);
  std::vector<int16_t> sound = test::PatternSamples(88200);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = int16_t(sound[i] / 4 + tone[i]);
  std::string file = test::MakeOgg(sound, 2, 44100);
  std::vector<size_t> pages;
  for (size_t at = file.find("OggS"); at != std::string::npos; at = file.find("OggS", at + 4)) pages.push_back(at);
  ASSERT_GT(pages.size(), 8u);
  const size_t page = pages[pages.size() / 2];
  for (size_t i = page + 40; i < page + 240 && i < file.size(); ++i) file[i] = char(i * 37 + 11);  // fails its check
  game.Write("music.ogg", file);
  WriteSoundGame(game, "damaged music",
                 "  CreateSound(\"music\", BGM, \"music.ogg\");\r\n"
                 "  Request(\"music\", \"Play\");\r\n"
                 "  WaitPlay(\"music\");\r\n");
  test::GameRunResult r;
  const std::vector<int16_t> out = RecordedGame(game, r);
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << "\n" << r.errorOutput;
  const std::vector<bool> heard = HeardSteps(out);
  int steps = 0, first = -1, last = -1;
  for (int i = 0; i < int(heard.size()); ++i) {
    if (!heard[i]) continue;
    ++steps;
    if (first < 0) first = i;
    last = i;
  }
  ASSERT_GE(first, 0) << "nothing heard";
  // A page holds a fraction of a second: most of the two seconds is heard,
  // and the sound goes on to its end.
  EXPECT_GT(steps, 150) << "10 ms steps heard of 200";
  EXPECT_GT((last - first) * 10, 1800) << "ms from the first sound to the last";
}

}  // namespace
}  // namespace orv
