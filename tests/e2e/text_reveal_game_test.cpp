// The text reveal through the real start-up: a "{...}" block inside a loaded
// text runs when the reveal reaches it and the text goes on after it ends, and
// SoundAmplitude finds the voice that a revealing text plays by its name.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "core/variable_store.h"
#include "support/game_runner.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// "ＭＳ Ｐゴシック".
constexpr char kPGothic[] = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
constexpr uint32_t kBackground = 0xFF204080;
constexpr uint32_t kMark = 0xFFFF0000;

std::string SystemIni() {
  return std::string("[") + kSectionScript + "]\r\nstart=main.txt\r\n[" + kSectionWindow + "]\r\ntitle=reveal\r\n";
}

std::string Head() {
  return "// reveal game\r\nchapter main {\r\n  SetFont(\"" + std::string(kPGothic) +
         "\", 24, #FFFFFF, #000000, normal, );\r\n  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #204080);\r\n";
}

// A variable's text, or its number when it has no text; "none" when missing.
std::string Value(const char* name) {
  auto v = FindVariable(name);
  if (!v) return "none";
  return v->text.empty() ? std::to_string(static_cast<long long>(v->value)) : v->text;
}

test::GameAction ProbeValue(const char* name, const std::string& expect, int timeoutMs = 30000) {
  return test::ProbeUntil(name, expect, [name] { return Value(name); }, timeoutMs);
}

// The block notes what the text had shown when it began and draws a red mark;
// the text stops at the block and goes on with "CDEF" once it has ended. As
// in a scenario, WaitText lets the frames run again after the block's create
// command suspended them.
TEST(TextRevealGame, ABlockInATextRunsWhenTheRevealReachesItAndTheTextGoesOnAfterIt) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  game.Write("main.txt", Head() +
                             "  CreateName(\"msg\");\r\n"
                             "  LoadText(\"main\", \"msg\", \"line\");\r\n"
                             "  Request(\"msg/line\", \"Enter\");\r\n"
                             "  WaitText(\"msg/line\");\r\n"
                             "  $shown = 1;\r\n"
                             "  while (1) {\r\n    WaitKey();\r\n  }\r\n"
                             "<PRE msg>\r\n[line]\r\n"
                             "AB{$before = $SYSTEM_last_text; CreateColor(\"mark\", 20, 600, 300, 40, 40, #FF0000);}"
                             "CDEF\r\n</PRE>\r\n}\r\n");
  const test::GameRunResult r = test::RunGame(
      game.path(),
      {ProbeValue("$before", "AB"), ProbeValue("$shown", "1"), test::Probe("$SYSTEM_last_text", [] {
         return Value("$SYSTEM_last_text");
       }),
       test::WaitForInput(60000),
       test::Capture("after"), test::CloseWindow()},
      {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes.at("$before"), "AB") << "the block ran once the text had shown what comes before it";
  EXPECT_EQ(r.probes.at("$shown"), "1") << "WaitText saw the text end";
  EXPECT_EQ(r.probes.at("$SYSTEM_last_text"), "CDEF") << "the last text starts anew after a block";
  const test::CapturedFrame* f = r.Frame("after");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->At(620, 320), kMark) << "what the block drew is shown";
  // The text's glyphs, the ones after the block included: the six 24-pixel
  // glyphs reach well past the first two.
  int early = 0, late = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if (f->At(x, y) != kBackground) (x < 40 ? early : late)++;
  EXPECT_GT(early, 20);
  EXPECT_GT(late, 60);
}

// A voiced text whose voice plays long: asked for another voice the level is
// 0, asked for the playing one's name (or part of it) it is the voice's level.
// The script polls with a short Wait, which lets the frames reveal the text.
TEST(TextRevealGame, SoundAmplitudeFindsTheVoiceOfARevealingTextByItsName) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  game.Write("voice/v01.wav",
             test::MakeWave(test::SampleBytes(test::ToneSamples(22050 * 10, 1, 22050, 440, 12000)),
                            {.channels = 1, .rate = 22050}));
  game.Write("main.txt", Head() +
                             "  CreateText(\"voiced\", 10, 100, 100, 600, 80, "
                             "\"<VOICE NAME=hero_v01, CLASS=hero, SRC=voice/v01.wav>Hello\");\r\n"
                             "  $found = 0;\r\n"
                             "  while ($found == 0) {\r\n    Wait(20);\r\n"
                             "    $found = SoundAmplitude(\"voiced\", \"v01\");\r\n  }\r\n"
                             "  $other = SoundAmplitude(\"voiced\", \"v02\");\r\n"
                             "  $plain = SoundAmplitude(\"voiced\");\r\n"
                             "  $done = 1;\r\n"
                             "  while (1) {\r\n    WaitKey();\r\n  }\r\n}\r\n");
  auto positive = [](const char* name) {
    return test::Probe(name + 1, [name] {
      auto v = FindVariable(name);
      return v ? std::to_string(v->value > 0) : std::string("none");
    });
  };
  const test::GameRunResult r =
      test::RunGame(game.path(),
                    {ProbeValue("$done", "1", 60000), positive("$found"), positive("$other"), positive("$plain"),
                     test::CloseWindow()},
                    {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes.at("$done"), "1");
  EXPECT_EQ(r.probes.at("found"), "1") << "the playing voice is found by part of its name";
  EXPECT_EQ(r.probes.at("other"), "0");
  EXPECT_EQ(r.probes.at("plain"), "1") << "without a voice to match, the node's sound";
}

}  // namespace
}  // namespace orv
