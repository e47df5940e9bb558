// SetShade, SetTone, WriteImage and the capture names played through the
// program's own start-up: the filtered textures in the shown frame against
// the filters' rules, the written screen image against the shown frame, and a
// system screen (the close script) showing SCENE, VIDEO and SCREEN.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "compositor/image.h"
#include "compositor/image_decoders.h"
#include "core/settings.h"
#include "support/filter_model.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;
using test::GameRunResult;

constexpr int kPic = 16;  // the side of the test picture
uint32_t PicturePixel(int x, int y) { return 0xFF000000u | uint32_t(x * 15) << 16 | uint32_t(y * 15) << 8 | uint32_t((x * y) & 0xFF); }

std::vector<uint32_t> Picture() {
  std::vector<uint32_t> px;
  for (int y = 0; y < kPic; ++y)
    for (int x = 0; x < kPic; ++x) px.push_back(PicturePixel(x, y));
  return px;
}

std::string SystemIni() {
  return std::string("[") + kSectionScript + "]\r\nstart=main.txt\r\nclose=close.txt\r\n[" + kSectionWindow +
         "]\r\ntitle=filters\r\n";
}

constexpr char kMainScript[] =
    "// filters\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000040);\r\n"
    "  CreateTexture(\"grey\", 1, 100, 100, \"pic.png\");\r\n"
    "  CreateTexture(\"soft\", 1, 200, 100, \"pic.png\");\r\n"
    "  CreateTexture(\"neg\", 1, 300, 100, \"pic.png\");\r\n"
    "  SetTone(\"grey\", Monochrome);\r\n"
    "  SetShade(\"soft\", Light);\r\n"
    "  SetTone(\"neg\", NegaPosi);\r\n"
    "  SetShade(\"neg\", ExtraLight);\r\n"
    "  CreateColor(\"hide\", 2, 500, 100, 40, 40, #00FF00);\r\n"
    "  Request(\"hide\", \"Hideable\");\r\n"
    "  Draw();\r\n"
    "  $w1 = WriteImage(\"shot.kvf\");\r\n"
    "  $w2 = WriteImage(\"../escape.kvf\");\r\n"
    "  $w3 = WriteImage(String(\"%s/saved.kvf\", #SYSTEM_save_path));\r\n"
    "  $w4 = WriteImage(\"link/escape.kvf\");\r\n"
    "  Message(\"e2e\", String(\"written %d %d %d %d\", $w1, $w2, $w3, $w4));\r\n"
    "  WaitKey();\r\n"
    // Escape asks for the close script, a system screen. No script of the
    // game waits for a click from here on, so the next such wait is the
    // system screen's.
    "  KickShortcut(\"ESCAPE\");\r\n"
    "  while (1) { Wait(60000); }\r\n"
    "}\r\n";

// The close script runs as a system screen: SCENE on the left half, VIDEO
// shifted right by 512, and the picture of the system screen itself (SCREEN)
// shown again below row 300.
constexpr char kCloseScript[] =
    "// system screen\r\n"
    "chapter main {\r\n"
    "  CreateTexture(\"scene\", 0, 0, 0, \"SCENE\");\r\n"
    "  LoadImage(\"video\", \"VIDEO\");\r\n"
    "  CreateTexture(\"v\", 1, 512, 0, \"video\");\r\n"
    "  Draw();\r\n"
    "  LoadImage(\"screen\", \"SCREEN\");\r\n"
    "  CreateTexture(\"s\", 2, 0, 300, \"screen\");\r\n"
    "  Draw();\r\n"
    "  while (1) { WaitKey(); }\r\n"
    "}\r\n";

uint32_t Rgb(uint32_t p) { return p & 0xFFFFFF; }

TEST(FiltersCaptureE2e, FilteredNodesWrittenScreenAndSystemScreenCaptures) {
  test::TempDir game, elsewhere;
  // A link inside the game folder to a folder outside it.
  ASSERT_EQ(symlink(elsewhere.path().c_str(), game.Path("link").c_str()), 0);
  game.Write("system/System.ini", SystemIni());
  game.Write("main.txt", kMainScript);
  game.Write("close.txt", kCloseScript);
  game.Write("pic.png", test::MakePng(kPic, kPic, 2, 8, false, [](int x, int y, int c) -> unsigned {
               const uint32_t p = PicturePixel(x, y);
               return (p >> (16 - 8 * c)) & 0xFF;
             }));
  const std::vector<GameAction> actions = {
      test::WaitForInput(), test::Capture("main"),   test::Click(900, 500),
      test::WaitForInput(), test::Capture("system"), test::SendSigterm(),
  };
  GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.signal, 0) << r.Describe();
  EXPECT_NE(r.errorOutput.find("written 1 0 1 0"), std::string::npos) << r.errorOutput;

  // The filtered textures against the rules.
  const test::CapturedFrame* shown = r.Frame("main");
  ASSERT_NE(shown, nullptr);
  std::vector<uint32_t> soft = Picture(), neg = Picture();
  test::ModelBlur(soft, kPic, kPic, 2);
  for (uint32_t& p : neg) p ^= 0x00FFFFFF;
  test::ModelBlur(neg, kPic, kPic, 1);
  for (int y : {0, 1, 7, 15})
    for (int x : {0, 2, 9, 15}) {
      const size_t i = size_t(y) * kPic + x;
      EXPECT_EQ(Rgb(shown->At(100 + x, 100 + y)), Rgb(test::ModelGrey(PicturePixel(x, y)))) << x << "," << y;
      EXPECT_EQ(Rgb(shown->At(200 + x, 100 + y)), Rgb(soft[i])) << x << "," << y;
      EXPECT_EQ(Rgb(shown->At(300 + x, 100 + y)), Rgb(neg[i])) << x << "," << y;
    }
  EXPECT_EQ(Rgb(shown->At(520, 120)), 0x00FF00u) << "the hideable node is shown";

  // The written screen image is the shown frame, opaque.
  const std::string bytes = game.Read("shot.kvf");
  ASSERT_EQ(bytes.size(), 26u + 1024u * 576u * 4u);
  Image* shot = DecodeRawImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->format, ImageFormatCapture);
  EXPECT_EQ(shot->stride, 1024);
  EXPECT_EQ(shot->width, 1024);
  EXPECT_EQ(shot->rows, 576);
  EXPECT_EQ(shot->height, 576);
  int wrong = 0;
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 1024; ++x) wrong += shot->rowTable[y][x] != (shown->At(x, y) | 0xFF000000u);
  EXPECT_EQ(wrong, 0);
  ReleaseImage(&shot);
  EXPECT_FALSE(test::ReadFileBytes(game.path() + "/../escape.kvf").size()) << "nothing written outside";
  EXPECT_FALSE(elsewhere.Exists("escape.kvf")) << "nothing written through the link";

  // The system screen: SCENE leaves the hideable node out, VIDEO keeps it, and
  // SCREEN captured the system screen's own picture.
  const test::CapturedFrame* system = r.Frame("system");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(Rgb(system->At(105, 105)), Rgb(shown->At(105, 105))) << "SCENE shows the filtered texture";
  EXPECT_EQ(Rgb(system->At(505, 120)), 0x000040u) << "SCENE without the hideable node";
  EXPECT_EQ(Rgb(system->At(512 + 20, 120)), 0x000040u) << "VIDEO's left edge at 512";
  EXPECT_EQ(Rgb(system->At(512 + 505, 120)), 0x00FF00u) << "VIDEO with the hideable node";
  EXPECT_EQ(Rgb(system->At(512 + 105, 105)), Rgb(shown->At(105, 105))) << "VIDEO's texture";
  EXPECT_EQ(Rgb(system->At(105, 300 + 105)), Rgb(shown->At(105, 105))) << "SCREEN of the system screen";
  EXPECT_EQ(Rgb(system->At(512 + 505, 300 + 120)), 0x00FF00u) << "SCREEN holds VIDEO as shown";
}

}  // namespace
}  // namespace orv
