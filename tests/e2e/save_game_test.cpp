// Saving through the program's own start-up: slots in their folders, the
// existence test the scripts see, deleting a slot, saving disabled; the
// persistent data kept over every orderly end; damaged shared files kept
// aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file_stream.h"
#include "core/save_block_checks.h"
#include "core/settings.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;
using test::GameRunResult;
using test::RunGame;

// The unwrapped block of a file; empty when it cannot be read.
std::vector<uint8_t> BlockOf(const std::string& path) {
  FileStream stream;
  if (!OpenFileStream(stream, path) || !stream.ReadAll()) return {};
  // The bytes are copied into a vector of their own because the stream is local and goes away when
  // the function returns.
  return std::vector<uint8_t>(stream.Bytes(), stream.Bytes() + stream.size);
}

// The mask drops the top byte, so 0xFF00FF00 counts as green. The other three must match exactly:
// a blended or slightly darker green fails.
bool Green(const test::CapturedFrame& f, int x, int y) { return (f.At(x, y) & 0xFFFFFF) == 0x00FF00; }

// Lists regular files at any depth, with paths relative to the folder and in no set order.
// Directories are left out, so an empty one goes unnoticed.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> names;
  // Iterating over a missing folder would throw, so a game that made no save folder yields an
  // empty list instead.
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), folder).string());
  return names;
}

// Green squares for the answers the script expects: slot 1 exists, 2 never
// did, 7 was deleted, 1 can be read ahead.
constexpr char kSlotsScript[] =
    "// slots\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000000);\r\n"
    "  $gen = 5;\r\n"
    "  Save(1);\r\n"
    "  Save(7);\r\n"
    "  Save(12345);\r\n"
    "  DeleteSaveFile(7);\r\n"
    "  if (ExistSave(1) == 1) { CreateColor(\"a\", 5, 0, 0, 64, 64, #00FF00); }\r\n"
    "  else { CreateColor(\"a\", 5, 0, 0, 64, 64, #FF0000); }\r\n"
    "  if (ExistSave(2) == 0) { CreateColor(\"b\", 5, 64, 0, 64, 64, #00FF00); }\r\n"
    "  else { CreateColor(\"b\", 5, 64, 0, 64, 64, #FF0000); }\r\n"
    "  if (ExistSave(7) == 0) { CreateColor(\"c\", 5, 128, 0, 64, 64, #00FF00); }\r\n"
    "  else { CreateColor(\"c\", 5, 128, 0, 64, 64, #FF0000); }\r\n"
    "  if (MountSavedata(1) == 1) { CreateColor(\"d\", 5, 192, 0, 64, 64, #00FF00); }\r\n"
    "  else { CreateColor(\"d\", 5, 192, 0, 64, 64, #FF0000); }\r\n"
    "  Draw();\r\n"
    "  while (1) { WaitKey(); }\r\n"
    "}\r\n";

// The script turns each answer into a 64 by 64 square, side by side from x = 0, and the test reads
// the pixel at each centre: x = 32, 96, 160 and 224. Files on disk are checked after the program
// has ended.
TEST(SaveGameE2e, SlotsAreSavedIntoTheirFoldersAndSeenByTheScripts) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni());
  game.Write("main.txt", kSlotsScript);
  // Images of an older save of slot 7, with a gap: deleting the slot takes all.
  game.Write("save/images/0007_0000.kvf", "KVSI");
  game.Write("save/images/0007_0002.kvf", "KVSI");
  // The script draws before it waits for a key, so the capture comes after the squares are up. Its
  // last loop never ends; closing the window is what ends the run.
  std::vector<GameAction> actions = {test::WaitRunning(), test::WaitForInput(), test::Capture("answers"),
                                     test::CloseWindow()};
  GameRunResult r = RunGame(game.path(), actions, {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const test::CapturedFrame* f = r.Frame("answers");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(Green(*f, 32, 32)) << "ExistSave(1)";
  EXPECT_TRUE(Green(*f, 96, 32)) << "ExistSave(2)";
  EXPECT_TRUE(Green(*f, 160, 32)) << "ExistSave(7) after DeleteSaveFile(7)";
  EXPECT_TRUE(Green(*f, 224, 32)) << "MountSavedata(1)";

  const std::string save = game.path() + "/save";
  // Slot numbers are padded to four digits, so 1 becomes 0001, while 12345 keeps all five.
  for (const char* folder : {"0001", "12345"}) {
    SCOPED_TRACE(folder);
    // Only the first entry spells out std::pair: the list's element type is deduced from it, and
    // the braced entries after it convert to that type.
    for (auto [file, magic] : {std::pair{"script.kvf", "KVSS"}, {"frames.kvf", "KVSD"}, {"bklg.kvf", "KVSB"},
                               {"val.kvf", "KVSL"}}) {
      const std::vector<uint8_t> block = BlockOf(save + "/" + folder + "/" + file);
      EXPECT_TRUE(HeadsSaveBlock(block, magic)) << file;
      ByteReader in(block);
      SaveBlockHeader head;
      // The header's own size must equal the bytes read, so a file cut short or with extra bytes
      // fails even if its magic is right. The size is looked at only once the header has been
      // read.
      EXPECT_TRUE(ReadSaveBlockHeader(in, head) && head.totalSize == block.size()) << file;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(save + "/0007"));
  EXPECT_FALSE(std::filesystem::exists(save + "/images/0007_0000.kvf"));
  // Number 0001 was never there. A deletion that counted up and stopped at the first missing image
  // would pass the check above and fail this one.
  EXPECT_FALSE(std::filesystem::exists(save + "/images/0007_0002.kvf"));
  // The search covers the whole relative path, so a file inside a leftover ".save-" folder is
  // caught as well as one with that name itself.
  for (const std::string& name : FilesUnder(save)) EXPECT_EQ(name.find(".save-"), std::string::npos) << name;
}

TEST(SaveGameE2e, WithSavingDisabledSaveAddsNoFile) {
  test::TempDir game;
  game.Write("system/System.ini",
             test::MinimalSystemIni("main.txt", "e2e", test::IniSection(kSectionSave) + "enable=FALSE\r\n"));
  // Besides the two Save calls, the script sets #seen, a variable that an orderly end would
  // otherwise write to save/common.
  game.Write("main.txt", "// no saves\r\nchapter main {\r\n  #seen = 1;\r\n  Save(1);\r\n  Save(0);\r\n"
                         "  while (1) { WaitKey(); }\r\n}\r\n");
  GameRunResult r = RunGame(game.path(), {test::WaitRunning(), test::WaitForInput(), test::CloseWindow()},
                            {.timeLimitMs = 60000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // A missing save folder and an empty one both pass; a single file anywhere below it, shared
  // files included, fails.
  EXPECT_EQ(FilesUnder(game.path() + "/save"), std::vector<std::string>{});
}

// Run 1 sets #seen and passes the lines of the scene "lines", then ends one
// of three ways; run 2 shows green when both came through, red otherwise,
// and prints what it found.
constexpr char kPersistenceScript[] =
    "// persistence\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000000);\r\n"
    "  if (#seen == 1) {\r\n"
    "    if (Conquest(\"main.txt\", \"lines\") == 1) { CreateColor(\"m\", 5, 0, 0, 64, 64, #00FF00); }\r\n"
    "    else { CreateColor(\"m\", 5, 0, 0, 64, 64, #FF0000); }\r\n"
    "    Draw();\r\n"
    "    Message(\"e2e\", String(\"seen %d lines %d unread %d\", #seen, Conquest(\"main.txt\", \"lines\"), "
    "Conquest(\"main.txt\", \"unread\")));\r\n"
    "    while (1) { WaitKey(); }\r\n"
    "  }\r\n"
    "  #seen = 1;\r\n"
    "  call_scene main.txt->lines;\r\n"
    "  Draw();\r\n"
    "  if (AvailableFile(\"exit.flag\") == 1) { Exit(); }\r\n"
    "  while (1) { WaitKey(); }\r\n"
    "}\r\n"
    "scene lines {\r\n"
    "  $a = 1;\r\n"
    "  $b = 2;\r\n"
    "  $c = 3;\r\n"
    "}\r\n"
    "scene unread {\r\n"
    "  $x = 1;\r\n"
    "  $y = 2;\r\n"
    "}\r\n";

TEST(SaveGameE2e, WhatAGameUnlockedSurvivesEveryOrderlyEnd) {
  enum class End { kExit, kCloseWindow, kSigterm };
  for (End end : {End::kExit, End::kCloseWindow, End::kSigterm}) {
    const char* name = end == End::kExit ? "Exit()" : end == End::kCloseWindow ? "window closed" : "SIGTERM";
    SCOPED_TRACE(name);
    // Each way of ending gets a fresh folder, so data kept by an earlier pass cannot hide a loss
    // in this one. Both runs of a pass share the folder.
    test::TempDir game;
    game.Write("system/System.ini", test::MinimalSystemIni());
    game.Write("main.txt", kPersistenceScript);
    std::vector<GameAction> first = {test::WaitRunning()};
    // The flag has to be there before the program starts, since the script looks for it to decide
    // whether to call Exit(). That case needs no closing action.
    if (end == End::kExit) game.Write("exit.flag", "1");
    if (end == End::kCloseWindow) first.insert(first.end(), {test::WaitForInput(), test::CloseWindow()});
    if (end == End::kSigterm) first.insert(first.end(), {test::WaitForInput(), test::SendSigterm()});
    GameRunResult one = RunGame(game.path(), first, {.timeLimitMs = 60000});
    EXPECT_FALSE(one.timedOut) << one.Describe();
    EXPECT_EQ(one.exitCode, 0) << one.Describe();
    EXPECT_TRUE(std::filesystem::exists(game.path() + "/save/common/val.kvf"));
    EXPECT_TRUE(std::filesystem::exists(game.path() + "/save/common/cqst.kvf"));

    // If #seen were lost, run 2 would follow run 1's path. With the flag gone it then waits for a
    // key, and the loss shows as a missing green square, not as a game that ended early. Removing
    // a flag that was never written does no harm.
    std::filesystem::remove(game.path() + "/exit.flag");
    GameRunResult two = RunGame(game.path(), {test::WaitRunning(), test::WaitForInput(), test::Capture("mark"),
                                              test::CloseWindow()},
                                {.timeLimitMs = 60000});
    ASSERT_TRUE(two.actionsDone) << two.Describe();
    const test::CapturedFrame* f = two.Frame("mark");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Green(*f, 32, 32)) << two.Describe();
    // The scene "unread" is never called, so its 0 shows that Conquest does not simply answer 1
    // for every scene.
    EXPECT_NE(two.errorOutput.find("seen 1 lines 1 unread 0"), std::string::npos) << two.Describe();
  }
}

TEST(SaveGameE2e, DamagedSharedFilesAreKeptAsideAndTheGameRuns) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni());
  game.Write("main.txt", "// runs\r\nchapter main {\r\n  #seen = 1;\r\n  while (1) { WaitKey(); }\r\n}\r\n");
  // The length 9 (four bytes, then "short") is given because the text holds zero bytes; without it
  // the string would end after the first byte.
  const std::string damagedVal = "KVSF this is no container", damagedFlags = std::string("\x05\0\0\0short", 9);
  game.Write("save/common/val.kvf", damagedVal);
  game.Write("save/common/cqst.kvf", damagedFlags);
  GameRunResult r = RunGame(game.path(), {test::WaitRunning(), test::WaitForInput(), test::CloseWindow()},
                            {.timeLimitMs = 60000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  int valAside = 0, flagsAside = 0;
  for (const std::string& name : FilesUnder(game.path() + "/save/common")) {
    const std::string bytes = test::ReadFileBytes(game.path() + "/save/common/" + name);
    // The suffix after "damaged-" is left open, but the content must equal what was planted. Each
    // match adds 1, so a changed copy counts as none and a second copy breaks the check for
    // exactly one.
    valAside += name.starts_with("val.kvf.damaged-") && bytes == damagedVal;
    flagsAside += name.starts_with("cqst.kvf.damaged-") && bytes == damagedFlags;
  }
  EXPECT_EQ(valAside, 1);
  EXPECT_EQ(flagsAside, 1);
  size_t lines = 0;
  // Stepping one past each match keeps the search from finding the same one forever. Two are
  // expected, one for each damaged file.
  for (size_t at = 0; (at = r.errorOutput.find("is damaged", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 2u) << r.errorOutput;
  // The orderly end wrote fresh shared files beside the damaged ones.
  EXPECT_TRUE(HeadsSaveBlock(BlockOf(game.path() + "/save/common/val.kvf"), "KVSG"));
}

}  // namespace
}  // namespace orv
