// The font and text-settings wiring of the real program: a small game sets
// its default font, renders characters ahead with LoadFont, deletes the font
// node, and the runner reads the engine's state from inside the game.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"
#include "text/glyph_cache.h"
#include "text/text_icons.h"
#include "text/text_settings.h"

namespace orv {
namespace {

// The first thing appended has to be margin_line, because it belongs to the text section that the
// helper was given last; a section put before it would take the key. The icon entry is a numbered
// pattern written with a backslash, while the test stores its images under icon/ with a forward
// slash.
std::string SystemIni() {
  return test::MinimalSystemIni("main.txt", "fonts", test::IniSection(kSectionText)) + "margin_line=3\r\n" +
         test::IniSection(kSectionIcon) + "icon_line=icon\\line%d.png#3\r\n";
}

// "ＭＳ Ｐゴシック" and "あいう漢字".
constexpr char kPGothic[] = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
// Five characters of two bytes each. The script adds "Ab" at run time, which makes seven
// characters in twelve bytes, so a count by bytes would miss the expected 7. Written inside this
// literal, A and b would be read as hex digits of the last escape.
constexpr char kCharacters[] = "\x82\xA0\x82\xA2\x82\xA4\x8A\xBF\x8E\x9A";

TEST(FontGame, LoadFontSetFontTextSettingsAndIconsThroughTheProgram) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  for (int i = 0; i < 3; ++i)
    game.Write("icon/line" + std::to_string(i) + ".png",
               test::MakePng(8, 8, 6, 8, false, [](int, int, int) { return 255u; }));
  // WaitKey holds the script while the font node still exists, so the first probes see its images;
  // the click then lets Delete run. The closing loop keeps the chapter alive and waiting, which
  // gives the "deleted" probe a moment that is surely after Delete.
  game.Write("main.txt", std::string("// font game\r\nchapter main {\r\n"
                                     "  SetFont(\"") + kPGothic + "\", 20, #FFFF00, #000000, bold, around);\r\n"
                                     "  LoadFont(\"f\", \"" + kPGothic + "\", 24, #FFFFFF, #000000, , , \"" +
                                     kCharacters + "Ab\");\r\n"
                                     "  WaitKey();\r\n"
                                     "  Delete(\"f\");\r\n"
                                     "  while (1) {\r\n    select {\r\n    }\r\n  }\r\n"
                                     "}\r\n");
  auto count = [] { return std::to_string(TextImageCount()); };
  const test::GameRunResult r = test::RunGame(
      game.path(), {test::WaitForInput(), test::Probe("loaded", count),
                    test::Probe("font",
                                [] {
                                  const FontSettings f = GetFontSettings();
                                  return std::to_string(f.size) + " " + std::to_string(f.weight) + " " +
                                         std::to_string(f.outlineFlags) + " " + std::to_string(f.textColour);
                                }),
                    test::Probe("icons", [] { return std::to_string(GetTextIconFrames(WaitKindLine)->frames.size()); }),
                    test::Probe("text", [] {
                      return std::to_string(GetTextSettings().marginLine) + " " + std::to_string(TextBaseInterval());
                    }),
                    test::Click(500, 300), test::WaitForInput(), test::Probe("deleted", count), test::CloseWindow()});
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  // The lookups below use at(), which throws for a probe that never ran, so an unfinished run has
  // to stop here.
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.probes.at("loaded"), "7") << "seven characters rendered ahead";
  EXPECT_EQ(r.probes.at("deleted"), "0") << "the font node's release deletes its images";
  // These are SetFont's values, not LoadFont's size 24 and white: bold gives 700, around gives
  // 4369 (0x1111), and #FFFF00 is 16776960.
  EXPECT_EQ(r.probes.at("font"), "20 700 4369 16776960");
  EXPECT_EQ(r.probes.at("icons"), "3");
  EXPECT_EQ(r.probes.at("text"), "3 30");
}

}  // namespace
}  // namespace orv
