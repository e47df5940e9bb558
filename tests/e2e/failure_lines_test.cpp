// Failures an author must be able to find, through the real program: a call
// that calls nothing, a damaged picture, a sound type written in quotes, a
// damaged movie, a refused save and a cut calling itself each leave one line
// on stderr naming the script line, the command, the file and the reason, and
// the game plays on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/movie_fixtures.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(FailureLines, EachFailureIsOneLineNamingItsScriptLineAndTheGamePlaysOn) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt"));
  const std::string png = test::MakePng(8, 8, 2, 8, false, [](int, int, int) -> unsigned { return 90; });
  game.Write("cut.png", png.substr(0, png.size() / 2));
  game.Write("tone.wav", test::MakeWave(test::SampleBytes(test::ToneSamples(4410, 2, 44100, 440, 3000))));
  ASSERT_TRUE(test::WriteMovie(game.path() + "/whole.mkv", {.frames = 30}));
  const std::string movie = game.Read("whole.mkv");
  game.Write("cut.mkv", movie.substr(0, movie.size() * 2 / 3));
  game.Write("main.txt",
             "// failures\r\n"
             "chapter main {\r\n"
             "  call_scene missing.txt->s1;\r\n"                                        // 3
             "  CreateTexture(\"bg\", 0, 0, 0, \"cut.png\");\r\n"                      // 4
             "  CreateSound(\"s\", \"BGM\", \"tone.wav\");\r\n"                        // 5
             "  CreateMovie(\"m\", 1, 0, 0, FALSE, FALSE, \"cut.mkv\");\r\n"           // 6
             "  WaitAction(\"m\");\r\n"
             "  Delete(\"m\");\r\n"
             "  Save(-1);\r\n"                                                      // 9
             "  call_cut c;\r\n"
             "  WaitKey();\r\n"
             "}\r\n"
             "cut c {\r\n"
             "  call_cut c;\r\n"                                                    // 14
             "}\r\n");
  test::GameRunResult r =
      test::RunGame(game.path(), {test::WaitRunning(), test::WaitForInput(60000), test::CloseWindow()},
                    {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe() << "\n" << r.errorOutput;
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const std::string& err = r.errorOutput;
  const std::vector<std::string> lines = {
      "orvanth: main.txt:3: call_scene: \"missing.txt\": the file does not exist\n",
      "orvanth: main.txt:4: CreateTexture: \"cut.png\": the PNG image is damaged or of a form that cannot be read\n",
      "orvanth: main.txt:5: CreateSound: the sound type \"BGM\" (its quotes are part of the word here) is none of "
      "BGM, SE, VOICE and SILENT (digits may follow): no sound is made\n",
      "orvanth: main.txt:6: CreateMovie: \"cut.mkv\": the movie is damaged",
      "orvanth: main.txt:9: Save: slot -1 was not saved: there is no slot below 0\n",
      "orvanth: main.txt:14: call_cut: the cut \"c\" calls itself\n",
  };
  for (const std::string& line : lines) EXPECT_EQ(CountOf(err, line), 1) << line << "in:\n" << err;
  // Every line is one of the program's: the movie libraries' own lines
  // ("[matroska @ 0x...] ...") are not written one by one.
  for (size_t start = 0; start < err.size();) {
    const size_t end = err.find('\n', start);
    const std::string line = err.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_TRUE(line.starts_with("orvanth: ")) << line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  EXPECT_EQ(err.find(" @ 0x"), std::string::npos) << err;
}

}  // namespace
}  // namespace orv
