// Texts through the real program and the real font: CreateText over a
// coloured background, a text cut at its box, ruby over a base, an outlined
// text after SetFont with AROUND, and a LoadText entry, checked in the shown
// picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "core/scene_lock.h"
#include "core/settings.h"
#include "scene/node_path.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "script/script_context.h"
#include "support/sound_fixtures.h"
#include "text/text_object.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// "ＭＳ Ｐゴシック", "漢字", "かな" and "普通".
constexpr char kPGothic[] = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
constexpr char kKanji[] = "\x8A\xBF\x8E\x9A";
constexpr char kKana[] = "\x82\xA9\x82\xC8";
constexpr char kPlain[] = "\x95\x81\x92\xCA";

constexpr uint32_t kBackground = 0xFF204080;

struct Box {
  int x, y, w, h;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The boxes of the game's texts (x, y, width, height as CreateText gets them).
constexpr Box kPlainBox{100, 100, 300, 100};
constexpr Box kCutBox{100, 250, 200, 80};
constexpr Box kRubyBox{100, 400, 400, 80};
constexpr Box kOutlineBox{600, 100, 300, 100};
constexpr Box kVoicedBox{600, 450, 300, 80};
constexpr Box kLoadedBox{0, 0, 100, 60};  // LoadText places its node at the parent's origin

// The SetFont line of a white face with a black outline colour, and the
// game's blue background.
std::string FontAndBackground(const std::string& face, int size) {
  return "  SetFont(\"" + face + "\", " + std::to_string(size) + ", #FFFFFF, #000000, normal, );\r\n" +
         "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #204080);\r\n";
}

std::string Game() {
  std::string s = "// text game\r\nchapter main {\r\n";
  s += FontAndBackground(kPGothic, 24);
  s += "  CreateText(\"plain\", 10, 100, 100, 300, 100, \"ABCDE\");\r\n";
  s += "  CreateText(\"cut\", 10, 100, 250, 200, 80, \"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP\");\r\n";
  s += "  CreateText(\"ruby\", 10, 100, 400, 400, 80, \"<RUBY TEXT=" + std::string(kKana) + ">" + kKanji +
       "</RUBY>" + kPlain + "\");\r\n";
  s += "  CreateName(\"msg\");\r\n";
  s += "  LoadText(\"main\", \"msg\", \"line\");\r\n";
  s += "  Request(\"msg/line\", \"Enter\");\r\n";
  s += "  SetFont(\"" + std::string(kPGothic) + "\", 24, #FFFFFF, #FF0000, normal, around);\r\n";
  s += "  CreateText(\"outlined\", 10, 600, 100, 300, 100, \"ABC\");\r\n";
  s += "  CreateText(\"voiced\", 10, 600, 450, 300, 80, \"<VOICE NAME=v01, CLASS=hero, SRC=voice/v01.wav>Hi\");\r\n";
  s += "  while (1) {\r\n    WaitKey();\r\n  }\r\n";
  s += "<PRE msg>\r\n[line]\r\nXYZ\r\n</PRE>\r\n";
  s += "}\r\n";
  return s;
}

std::string SystemIni() {
  return test::MinimalSystemIni("main.txt", "text", test::IniSection(kSectionText)) + "margin_row=16\r\nruby_rate=50\r\n";
}

bool IsRed(uint32_t p) {
  const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r > 160 && g < 90 && b < 140 && r > b + 60;
}

// Plays a game whose main chapter runs the lines and then waits for keys for
// ever, and returns the picture shown once it waits; none (the failure noted)
// when the game did not get there.
std::optional<test::CapturedFrame> ShownPicture(const std::string& title, const std::string& lines) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  game.Write("main.txt", "// " + title + "\r\nchapter main {\r\n" + lines + "  while (1) {\r\n    WaitKey();\r\n  }\r\n}\r\n");
  const test::GameRunResult r = test::RunGame(game.path(), {test::WaitForInput(60000), test::Capture("shown"),
                                                            test::CloseWindow()},
                                              {.timeLimitMs = 120000});
  EXPECT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const test::CapturedFrame* f = r.Frame("shown");
  if (!r.actionsDone || !f) return std::nullopt;
  return *f;
}

TEST(TextGame, TextsShowInsideTheirBoxesWithRubyAndOutlines) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  game.Write("main.txt", Game());
  game.Write("voice/v01.wav", test::MakeWave(test::SampleBytes(test::PatternSamples(4410))));
  // The VOICE tag's cue holds a channel the sound output made for its file.
  auto voice = [] {
    const int32_t owner = GetScriptRuntime().normalChain.ownerId.load();
    SceneLockGuard lock;
    const SceneNode* node = FindNodeByPath(FindFirstTopNode(owner), "voiced");
    const TextObject* t = node ? node->textObject.get() : nullptr;
    if (!t || !t->voiceCue[0]) return std::string("no cue");
    return t->voiceCue[0]->name + " " + t->voiceCue[0]->speakerClass + (t->voiceCue[0]->sound ? " channel" : "");
  };
  const test::GameRunResult r = test::RunGame(game.path(), {test::WaitForInput(60000), test::Capture("texts"),
                                                            test::Probe("voice", voice), test::CloseWindow()},
                                              {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const test::CapturedFrame* f = r.Frame("texts");
  ASSERT_TRUE(f);

  // Every pixel that is not the background lies in a text box (the outlined
  // one 2 pixels wider each way).
  const Box outlineReach{kOutlineBox.x - 2, kOutlineBox.y - 2, kOutlineBox.w + 4, kOutlineBox.h + 4};
  int outside = 0;
  std::map<std::string, int> ink;
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 1024; ++x) {
      if (f->At(x, y) == kBackground) continue;
      if (kPlainBox.Contains(x, y)) ++ink["plain"];
      else if (kCutBox.Contains(x, y)) ++ink["cut"];
      else if (kRubyBox.Contains(x, y)) ++ink["ruby"];
      else if (outlineReach.Contains(x, y)) ++ink["outlined"];
      else if (kLoadedBox.Contains(x, y)) ++ink["loaded"];
      else if (kVoicedBox.Contains(x, y)) ++ink["voiced"];
      else ++outside;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(r.probes.at("voice"), "v01 hero channel");
  for (const char* name : {"plain", "cut", "ruby", "outlined", "loaded", "voiced"}) EXPECT_GT(ink[name], 50) << name;

  // The cut text keeps one line (page top 12, 24-pixel glyphs; a second line
  // at 36 would reach 80 - 2 x 16): nothing below row 36 of its box.
  int firstLine = 0, below = 0;
  for (int y = kCutBox.y; y < kCutBox.y + kCutBox.h; ++y)
    for (int x = kCutBox.x; x < kCutBox.x + kCutBox.w; ++x)
      if (f->At(x, y) != kBackground) (y < kCutBox.y + 36 ? firstLine : below)++;
  EXPECT_GT(firstLine, 0);
  EXPECT_EQ(below, 0);

  // Above the line top (row 12 of the box) only the ruby: over the base
  // (48 pixels), none over the plain text after it.
  int overBase = 0, overPlain = 0;
  for (int y = kRubyBox.y; y < kRubyBox.y + 11; ++y) {
    for (int x = kRubyBox.x; x < kRubyBox.x + 48; ++x) overBase += f->At(x, y) != kBackground;
    for (int x = kRubyBox.x + 50; x < kRubyBox.x + 96; ++x) overPlain += f->At(x, y) != kBackground;
  }
  EXPECT_GT(overBase, 10);
  EXPECT_EQ(overPlain, 0);

  // Outline-coloured pixels surround the glyphs: red left of the leftmost and
  // right of the rightmost white pixel of the rows that have glyphs.
  int rows = 0, surrounded = 0, red = 0;
  for (int y = kOutlineBox.y; y < kOutlineBox.y + kOutlineBox.h; ++y) {
    int left = -1, right = -1;
    for (int x = kOutlineBox.x; x < kOutlineBox.x + kOutlineBox.w; ++x) {
      red += IsRed(f->At(x, y));
      const uint32_t p = f->At(x, y);
      if (((p >> 16) & 0xFF) > 230 && ((p >> 8) & 0xFF) > 230 && (p & 0xFF) > 230) {
        if (left < 0) left = x;
        right = x;
      }
    }
    if (left < 0) continue;
    ++rows;
    surrounded += IsRed(f->At(left - 1, y)) || IsRed(f->At(left - 2, y));
    surrounded += IsRed(f->At(right + 1, y)) || IsRed(f->At(right + 2, y));
  }
  EXPECT_GT(rows, 5);
  EXPECT_GT(red, 100);
  EXPECT_GE(surrounded, rows);  // most rows red on both sides
}

// A vertical face lays its text out turned a quarter, for the script to turn
// back: "ーー" in the font's vertical form lies along the laid-out line (wider
// than tall), so that it stands once the text is turned.
TEST(TextGame, AVerticalFaceLaysOutTheFontsVerticalForms) {
  // "@ＭＳ ゴシック" and "ーー".
  const std::optional<test::CapturedFrame> f = ShownPicture(
      "vertical text", FontAndBackground("@\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E", 40) +
                           "  CreateText(\"v\", 10, 100, 100, 400, 120, \"\x81\x5B\x81\x5B\");\r\n");
  ASSERT_TRUE(f);
  int x0 = 1024, x1 = -1, y0 = 576, y1 = -1;
  for (int y = 100; y < 220; ++y)
    for (int x = 100; x < 500; ++x)
      if (f->At(x, y) != kBackground) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  ASSERT_GE(x1, x0) << "the text is drawn";
  EXPECT_GT(x1 - x0, 3 * (y1 - y0)) << "two marks lying end to end: " << x1 - x0 << " x " << y1 - y0;
}

// A size no font can take leaves the glyphs after it in the text's own font,
// whatever font an earlier text used: the text reads as the same text without
// the tag, pixel for pixel. The kernels take pixels in pairs from the first
// column they redraw, and an opaque pixel paired with a translucent one comes
// out a level short: so the two texts are compared once both have ended and
// a whole-screen node has redrawn them from their own left edges, not as the
// glyphs' own small redraws happened to fall.
TEST(TextGame, AFontThatCannotBeMadeKeepsTheTextsOwnFont) {
  const std::optional<test::CapturedFrame> f =
      ShownPicture("an impossible size", FontAndBackground(kPGothic, 24) +
                                             "  CreateText(\"big\", 10, 100, 300, 600, 200, \"<FONT SIZE=60>XY\");\r\n"
                                             "  CreateText(\"tagged\", 10, 100, 100, 300, 100, \"AB<FONT SIZE=100000>CD\");\r\n"
                                             "  CreateText(\"plain\", 10, 500, 100, 300, 100, \"ABCD\");\r\n"
                                             "  WaitText(\"tagged\");\r\n"
                                             "  WaitText(\"plain\");\r\n"
                                             "  CreateColor(\"redraw\", 1, 0, 0, 1024, 576, #204080);\r\n");
  ASSERT_TRUE(f);
  int ink = 0, different = 0;
  for (int y = 100; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      ink += f->At(100 + x, y) != kBackground;
      different += f->At(100 + x, y) != f->At(500 + x, y);
    }
  EXPECT_GT(ink, 100) << "the tagged text is drawn";
  EXPECT_EQ(different, 0) << "pixels where the tagged text differs from the plain one";
}

}  // namespace
}  // namespace orv
