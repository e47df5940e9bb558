// A "{...}" block of a text that was running when the game was saved runs on
// after the load from where it stood, through the real start-up: it is not
// started again from its beginning.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "core/variable_store.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// "ＭＳ Ｐゴシック".
constexpr char kPGothic[] = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";

std::string Value(const char* name) {
  auto v = FindVariable(name);
  if (!v) return "none";
  return v->text.empty() ? std::to_string(static_cast<long long>(v->value)) : v->text;
}

// The block saves the game, and the first time round loads what it saved
// (slot 2 marks that the load was made). After the load it goes on after the
// save: left alone it would never end ($after unset), started afresh it
// would count $entered up again.
TEST(TextBlockLoad, ABlockRunningWhenSavedRunsOnAfterTheLoad) {
  test::TempDir game;
  game.Write("system/System.ini", std::string("[") + kSectionScript + "]\r\nstart=main.txt\r\n[" + kSectionWindow +
                                      "]\r\ntitle=block load\r\n");
  game.Write("main.txt",
             "// block across a load\r\n"
             "chapter main {\r\n"
             "  SetFont(\"" + std::string(kPGothic) + "\", 24, #FFFFFF, #000000, normal, );\r\n"
             "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #204080);\r\n"
             "  LoadText(\"main\", \"\", \"line\");\r\n"
             "  Request(\"line\", \"Enter\");\r\n"
             "  WaitText(\"line\");\r\n"
             "  $shown = 1;\r\n"
             "  while (1) {\r\n    WaitKey();\r\n  }\r\n"
             "<PRE>\r\n[line]\r\n"
             "AB{$entered = $entered + 1; Save(1); if (ExistSave(2) == 0) { Save(2); $unsaved = 1; Load(1); } $after = $after + 1;}"
             "CD\r\n</PRE>\r\n}\r\n");
  auto probe = [](const char* name, const std::string& expect) {
    return test::ProbeUntil(name, expect, [name] { return Value(name); }, 60000);
  };
  const test::GameRunResult r =
      test::RunGame(game.path(),
                    {probe("$shown", "1"), test::Probe("$entered", [] { return Value("$entered"); }),
                     test::Probe("$after", [] { return Value("$after"); }),
                     test::Probe("$unsaved", [] { return Value("$unsaved"); }), test::CloseWindow()},
                    {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(game.Exists("save/0002/frames.kvf")) << "the first round loaded the game";
  EXPECT_EQ(r.probes.at("$unsaved"), "none") << "what came after the save is gone: the game was loaded";
  EXPECT_EQ(r.probes.at("$shown"), "1") << "the text went on after the block";
  EXPECT_EQ(r.probes.at("$entered"), "1") << "the block was not started again";
  EXPECT_EQ(r.probes.at("$after"), "1") << "the block ran on after the save";
}

}  // namespace
}  // namespace orv
