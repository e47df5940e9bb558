// Volume, pan, frequency, loop, stream position, fades and effects changed by a
// generated game's script through the program's own start-up, heard in the
// output that SDL's disk audio driver writes (44100 Hz, 16-bit stereo).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

std::string SystemIni() {
  return test::MinimalSystemIni("main.txt", "sound");
}

// A stretch of output between silences of at least a quarter second.
struct Segment {
  size_t begin, end;  // frames, end exclusive
  size_t length() const { return end - begin; }
};

std::vector<Segment> Segments(const std::vector<int16_t>& raw) {
  constexpr size_t kGap = 11025;
  std::vector<Segment> out;
  const size_t frames = raw.size() / 2;
  size_t i = 0;
  while (i < frames) {
    while (i < frames && !raw[2 * i] && !raw[2 * i + 1]) ++i;
    if (i == frames) break;
    size_t begin = i, last = i;
    while (i < frames && i - last < kGap) {
      if (raw[2 * i] || raw[2 * i + 1]) last = i;
      ++i;
    }
    out.push_back({begin, last + 1});
  }
  return out;
}

int Peak(const std::vector<int16_t>& raw, size_t from, size_t to, int side) {
  int peak = 0;
  for (size_t i = from; i < to && 2 * i + 1 < raw.size(); ++i) peak = std::max(peak, std::abs(int(raw[2 * i + side])));
  return peak;
}

TEST(SoundChanges, ScriptsChangeWhatIsHeard) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  game.Write("tone.wav", test::MakeWave(test::SampleBytes(test::ToneSamples(22050, 2, 44100, 440, 10000))));
  game.Write("short.wav", test::MakeWave(test::SampleBytes(test::ToneSamples(8820, 2, 44100, 440, 10000))));
  std::vector<int16_t> click(2 * 22050, 0);
  click[0] = click[1] = 8000;
  game.Write("click.wav", test::MakeWave(test::SampleBytes(click)));
  game.Write("main.txt",
             "// sound changes\r\n"
             "chapter main {\r\n"
             // 1: half volume and pan to the right, set before playing.
             "  CreateSound(\"a\", SE, \"tone\");\r\n"
             "  SetVolume(\"a\", 0, 500);\r\n"
             "  SetPan(\"a\", 0, 100);\r\n"
             "  Request(\"a\", \"Play\");\r\n"
             "  WaitPlay(\"a\");\r\n"
             "  Wait(700);\r\n"
             // 2: an endless sound faded out over a second.
             "  CreateSound(\"b\", BGM, \"tone\");\r\n"
             "  SetLoop(\"b\", TRUE);\r\n"
             "  Request(\"b\", \"Play\");\r\n"
             "  Wait(300);\r\n"
             "  SetVolume(\"b\", 1000, 0);\r\n"
             "  Wait(1800);\r\n"
             // 3: a click with an echo.
             "  CreateSound(\"c\", SE, \"click\");\r\n"
             "  SoundEffect(\"c\", Echo, 50, 50, 100, 200);\r\n"
             "  Request(\"c\", \"Play\");\r\n"
             "  Wait(2000);\r\n"
             // 4: half the frequency: twice as long.
             "  CreateSound(\"d\", SE, \"tone\");\r\n"
             "  SetFrequency(\"d\", 0, 500);\r\n"
             "  Request(\"d\", \"Play\");\r\n"
             "  WaitPlay(\"d\");\r\n"
             "  Wait(700);\r\n"
             // 5: three passes of a fifth of a second.
             "  CreateSound(\"e\", SE, \"short\");\r\n"
             "  SetLoop(\"e\", 3);\r\n"
             "  Request(\"e\", \"Play\");\r\n"
             "  WaitPlay(\"e\");\r\n"
             "  Wait(700);\r\n"
             // 6: from 300 ms on.
             "  CreateSound(\"f\", SE, \"tone\");\r\n"
             "  SetStream(\"f\", 300);\r\n"
             "  Request(\"f\", \"Play\");\r\n"
             "  WaitPlay(\"f\");\r\n"
             "  Wait(700);\r\n"
             "  WaitKey();\r\n"
             "}\r\n");
  test::GameRunResult r = test::RunGame(game.path(), {test::WaitForInput(60000), test::CloseWindow()},
                                        {.timeLimitMs = 120000, .recordSound = true});
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  const std::vector<int16_t>& raw = r.sound;
  const std::vector<Segment> seg = Segments(raw);
  ASSERT_EQ(seg.size(), 6u) << "one stretch of sound per step";

  // 1: 500 is 10 dB down; a pan of 1000 takes 10 dB more from the left.
  EXPECT_NEAR(Peak(raw, seg[0].begin, seg[0].end, 1), 3162, 40);
  EXPECT_NEAR(Peak(raw, seg[0].begin, seg[0].end, 0), 1000, 20);
  EXPECT_NEAR(double(seg[0].length()), 22050, 50);

  // 2: full volume first, then lower and lower, then silence for good.
  const Segment& fade = seg[1];
  EXPECT_GE(Peak(raw, fade.begin, fade.begin + 4410, 0), 9900);
  EXPECT_GE(fade.length(), size_t(44100 * 1.1)) << "300 ms, then a fade of a second";
  EXPECT_LE(fade.length(), size_t(44100 * 2.5));
  const size_t tail = fade.end - 8820;  // the last 200 ms
  const int late = Peak(raw, tail, fade.end, 0);
  const int middle = Peak(raw, fade.end - 4 * 8820, fade.end - 3 * 8820, 0);
  EXPECT_LT(late, middle);
  EXPECT_LT(middle, 9900);
  EXPECT_GT(middle, 0);

  // 3: the click at half strength, then its echoes: left every 100 ms, right
  // every 200 ms, each half the one before.
  const size_t t0 = seg[2].begin;
  ASSERT_LT(t0 + 13230, raw.size() / 2);
  EXPECT_EQ(raw[2 * t0], 4000);
  EXPECT_EQ(raw[2 * (t0 + 4410)], 4000);
  EXPECT_EQ(raw[2 * (t0 + 8820)], 2000);
  EXPECT_EQ(raw[2 * (t0 + 13230)], 1000);
  EXPECT_EQ(raw[2 * (t0 + 4410) + 1], 0);
  EXPECT_EQ(raw[2 * (t0 + 8820) + 1], 4000);

  // 4: half a second played at half the rate lasts a second.
  EXPECT_NEAR(double(seg[3].length()), 44100, 100);
  // 5: three passes of 8820 frames.
  EXPECT_NEAR(double(seg[4].length()), 3 * 8820, 50);
  // 6: the last 200 ms of the tone.
  EXPECT_NEAR(double(seg[5].length()), 22050 - 13230, 50);
}

}  // namespace
}  // namespace orv
