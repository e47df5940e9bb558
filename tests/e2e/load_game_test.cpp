// Loading through the program's own start-up: a saved scene comes back with
// its fade going on and its script after the Save statement; a text that
// LoadText made under a name node comes back at its path; damaged slots
// are refused while the game goes on; a slot is deleted only after a load that
// completed; buffers read ahead stand in only for their own slot; Load(0) and
// a load from a system screen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "core/file_stream.h"
#include "core/scene_lock.h"
#include "core/variable_store.h"
#include "platform/cp932.h"
#include "platform/string_table.h"
#include "save/slot_store.h"
#include "scene/node_path.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "script/script_context.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"
#include "text/text_object.h"

namespace orv {
namespace {

using test::GameAction;
using test::GameRunResult;
using test::RunGame;

uint32_t Rgb(const test::CapturedFrame& f, int x, int y) { return f.At(x, y) & 0xFFFFFF; }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The unwrapped block of a save file (a reader takes it as well without its
// container).
std::string BlockOf(const std::string& path) {
  FileStream stream;
  std::string bytes;
  if (OpenFileStream(stream, path) && stream.ReadAll()) bytes.assign(stream.Text(), static_cast<size_t>(stream.size));
  stream.Release();
  return bytes;
}

void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
uint32_t GetU32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return v;
}

// The offset of the first block record's resume position in a script-state
// block of one context: past the head, the 512 file slots, the 7 context
// words, the block's scope, its 8 words and its 16 parameter values.
size_t FirstResumeOffset(const std::string& b) {
  size_t pos = 16;
  for (int slot = 0; slot < 512; ++slot) {
    const uint32_t loaded = GetU32(b, pos);
    pos += 4;
    if (loaded == 0) continue;
    pos = b.find('\0', pos) + 4;  // the path and its 4 zero bytes
    pos += 4 + GetU32(b, pos);   // the text size and the text
  }
  pos += 7 * 4;
  pos = b.find('\0', pos) + 4;  // the scope
  pos += 8 * 4;
  for (int p = 0; p < 16; ++p) {
    const uint32_t present = GetU32(b, pos);
    pos += 4;
    if (present) pos = b.find('\0', pos) + 4;
  }
  return pos;
}

double Variable(const char* name) {
  auto v = FindVariable(name);
  return v ? v->value : 0;
}

std::string LoadFailedText() { return Cp932ToUtf8(LoadResourceString(StrLoadFailed)); }

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Lines that most games here share.
constexpr std::string_view kNavyBackground = "CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000080);";
constexpr std::string_view kWaitForKeys = "while (1) { WaitKey(); }";

// A game's script: its title, then its main chapter of the given lines, each
// indented and ended as an editor on Windows writes it, with the text blocks
// (whole lines) at the chapter's end.
std::string Script(std::string_view title, std::initializer_list<std::string_view> lines,
                   std::string_view textBlocks = {}) {
  std::string script = "// " + std::string(title) + "\r\nchapter main {\r\n";
  for (std::string_view line : lines) script.append("  ").append(line).append("\r\n");
  return script.append(textBlocks).append("}\r\n");
}

// A game folder with the usual settings and its main script.
void WriteGame(const test::TempDir& game, const std::string& mainScript) {
  game.Write("system/System.ini", test::MinimalSystemIni());
  game.Write("main.txt", mainScript);
}

// A fade starts and the game is saved at once; the first run covers the
// screen and loads, the loaded run goes on after Save: the fade ends, and
// the yellow square set after Save shows. "#loaded" is not in the slot.
const std::string kSaveLoadScript = Script("save then load", {
    kNavyBackground,
    "CreateColor(\"still\", 10, 300, 100, 64, 64, #FF0000);",
    "CreateColor(\"fading\", 10, 100, 100, 64, 64, #FFFFFF);",
    "Draw();",
    "WaitKey();",
    "Fade(\"fading\", 1500, 0);",
    "Save(1);",
    "if (#loaded == 0) {",
    "  #loaded = 1;",
    "  Delete(\"*\");",
    "  CreateColor(\"cover\", 0, 0, 0, 1024, 576, #00FF00);",
    "  Draw();",
    "  WaitKey();",
    "  Load(1);",
    "  CreateColor(\"wrong\", 20, 500, 100, 64, 64, #FF00FF);",
    "}",
    "CreateColor(\"after\", 20, 500, 100, 64, 64, #FFFF00);",
    "Draw();",
    kWaitForKeys});

TEST(LoadGameE2e, ASavedSceneComesBackWithItsFadeGoingOnAndTheScriptAfterSave) {
  test::TempDir game;
  WriteGame(game, kSaveLoadScript);
  GameRunResult r =
      RunGame(game.path(),
              {test::WaitRunning(), test::WaitForInput(), test::Capture("saved"), test::Click(900, 500),
               test::WaitForInput(), test::Capture("replaced"), test::Click(900, 500),
               test::ProbeUntil("loaded", "256 1", [] {
                 return std::to_string(Engine().state.load()) + " " + std::to_string(int(Variable("#loaded")));
               }),
               test::WaitForInput(), test::Capture("loaded"),
               test::CloseWindow()},
              {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const test::CapturedFrame* saved = r.Frame("saved");
  const test::CapturedFrame* replaced = r.Frame("replaced");
  const test::CapturedFrame* loaded = r.Frame("loaded");
  ASSERT_TRUE(saved && replaced && loaded);
  EXPECT_EQ(Rgb(*replaced, 320, 120), 0x00FF00u) << "everything was replaced before the load";
  for (auto [x, y] : {std::pair{320, 120}, {5, 5}, {1000, 560}, {90, 90}})
    EXPECT_EQ(Rgb(*loaded, x, y), Rgb(*saved, x, y)) << x << "," << y;
  EXPECT_EQ(Rgb(*saved, 120, 120), 0xFFFFFFu);
  EXPECT_EQ(Rgb(*loaded, 120, 120), 0x000080u) << "the fade went on to its end";
  EXPECT_EQ(Rgb(*loaded, 520, 120), 0xFFFF00u) << "the script goes on after its Save statement";
  EXPECT_EQ(r.errorOutput.find(LoadFailedText()), std::string::npos) << r.errorOutput;
}

// A text that LoadText made under a name node, shown to its end and saved:
// the load makes it again under that node, where the script put it, and it
// shows as it did (a replay elsewhere would leave it erased and unrevealed).
const std::string kLoadedTextScript = Script("a loaded text comes back", {
    // "ＭＳ Ｐゴシック".
    "SetFont(\"\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E\", 24, #FFFFFF, #000000, normal, );",
    kNavyBackground,
    "CreateName(\"msg\");",
    "LoadText(\"main\", \"msg\", \"line\");",
    "Request(\"msg/line\", \"Enter\");",
    "WaitText(\"msg/line\");",
    "Save(1);",
    "if (#loaded == 0) {",
    "  #loaded = 1;",
    "  Delete(\"*\");",
    "  CreateColor(\"cover\", 0, 0, 0, 1024, 576, #00FF00);",
    "  Draw();",
    "  WaitKey();",
    "  Load(1);",
    "}",
    kWaitForKeys}, "<PRE msg>\r\n[line]\r\nABCD\r\n</PRE>\r\n");

TEST(LoadGameE2e, ALoadedTextUnderANameNodeComesBackWhereItWasAndAsItWas) {
  test::TempDir game;
  WriteGame(game, kLoadedTextScript);
  // Where the text stands after the load, and how far it is revealed.
  auto where = [] {
    const int32_t owner = GetScriptRuntime().normalChain.ownerId.load();
    SceneLockGuard lock;
    const SceneNode* node = FindNodeByPath(FindFirstTopNode(owner), "msg/line");
    const SceneNode* stray = FindNodeByPath(FindFirstTopNode(owner), "line");
    const TextObject* text = node ? node->textObject.get() : nullptr;
    return std::string(node ? "msg/line" : "none") + (stray ? " and line" : "") +
           (text && text->index >= 4 ? " revealed" : "");
  };
  GameRunResult r = RunGame(game.path(),
                            {test::WaitRunning(), test::WaitForInput(), test::Click(900, 500),
                             test::ProbeUntil("loaded", "256 1",
                                              [] {
                                                return std::to_string(Engine().state.load()) + " " +
                                                       std::to_string(int(Variable("#loaded")));
                                              }),
                             test::WaitForInput(), test::Capture("loaded"), test::Probe("where", where),
                             test::CloseWindow()},
                            {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes["where"], "msg/line revealed") << "its four glyphs revealed, as when it was saved";
  const test::CapturedFrame* f = r.Frame("loaded");
  ASSERT_NE(f, nullptr);
  // The four glyphs at the name node's origin, nothing of the text elsewhere.
  int ink = 0, elsewhere = 0;
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 1024; ++x) {
      if (Rgb(*f, x, y) == 0x000080u) continue;
      (x < 120 && y < 60 ? ink : elsewhere)++;
    }
  EXPECT_GT(ink, 50) << "the text shows";
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(r.errorOutput.find(LoadFailedText()), std::string::npos) << r.errorOutput;
}

// A damaged slot is refused: the script goes on after Load ($n counts the
// refusals), the picture stays, the files stay as they were damaged, no
// message box, one line each.
const std::string kRefusedScript = Script("refused loads", {
    kNavyBackground,
    "CreateColor(\"box\", 10, 100, 100, 64, 64, #FF0000);",
    "Draw();",
    "Save(1);",
    "$n = 0;",
    "while (1) {",
    "  WaitKey();",
    "  Load(1);",
    "  $n = $n + 1;",
    "}"});

TEST(LoadGameE2e, DamagedSlotsAreRefusedAndTheGameGoesOn) {
  test::TempDir game;
  WriteGame(game, kRefusedScript);
  const std::string slot = game.path() + "/save/0001/";
  struct Row {
    const char* what;
    std::function<void()> damage;
  };
  const std::vector<Row> rows = {
      {"a truncated file",
       [slot] {
         const std::string b = ReadFileBytes(slot + "script.kvf");
         WriteFileBytes(slot + "script.kvf", b.substr(0, b.size() / 2));
       }},
      {"random bytes of the same size",
       [slot] {
         std::string b = ReadFileBytes(slot + "frames.kvf");
         uint32_t x = 7;
         for (char& c : b) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
         WriteFileBytes(slot + "frames.kvf", b);
       }},
      {"a wrong marker",
       [slot] {
         std::string b = BlockOf(slot + "val.kvf");
         PutU32(b, 4, 0x11223344);
         WriteFileBytes(slot + "val.kvf", b);
       }},
      {"a zero-length file", [slot] { WriteFileBytes(slot + "bklg.kvf", ""); }},
      {"a missing file", [slot] { std::filesystem::remove(slot + "frames.kvf"); }},
      {"a script-state offset outside its body",
       [slot] {
         std::string b = BlockOf(slot + "script.kvf");
         PutU32(b, FirstResumeOffset(b), 0x7FFFFFF0);
         WriteFileBytes(slot + "script.kvf", b);
       }},
      {"a frames record that replays Load(3,TRUE);",
       [slot] {
         std::string b = BlockOf(slot + "frames.kvf");
         const size_t at = b.find("CreateColor(");
         const size_t end = b.find('\0', at);
         const std::string load = "Load(3,TRUE);";
         b.replace(at, end - at, load + std::string(end - at - load.size(), ' '));
         WriteFileBytes(slot + "frames.kvf", b);
       }},
  };
  // The slot's files by name, as bytes (in the game's process).
  auto files = [slot] {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(slot))
      out[e.path().filename().string()] = ReadFileBytes(e.path().string());
    return out;
  };
  auto original = std::make_shared<std::map<std::string, std::string>>();
  auto damaged = std::make_shared<std::map<std::string, std::string>>();
  std::vector<GameAction> actions = {test::WaitRunning(), test::WaitForInput(),
                                     test::Probe("keep", [=] {
                                       *original = files();
                                       return std::to_string(original->size());
                                     })};
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string row = std::to_string(i);
    actions.push_back(test::WaitForInput());
    actions.push_back(test::Probe("damage" + row, [=, damage = rows[i].damage] {
      for (const auto& [name, bytes] : *original) WriteFileBytes(slot + name, bytes);
      damage();
      *damaged = files();
      return std::string();
    }));
    actions.push_back(test::Click(900, 500));
    actions.push_back(test::ProbeUntil("n" + row, std::to_string(i + 1) + " 256",
                                       [] {
                                         return std::to_string(int(Variable("$n"))) + " " +
                                                std::to_string(Engine().state.load());
                                       },
                                       30000));
    actions.push_back(test::Probe("same" + row, [=] { return files() == *damaged ? "yes" : "no"; }));
    actions.push_back(test::Capture("row" + row));
  }
  actions.push_back(test::CloseWindow());
  GameRunResult r = RunGame(game.path(), actions, {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_GE(std::atoi(r.probes["keep"].c_str()), 4) << "the slot's four block files";
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const std::string row = std::to_string(i);
    EXPECT_EQ(r.probes["n" + row], std::to_string(i + 1) + " 256") << "the script goes on after Load";
    EXPECT_EQ(r.probes["same" + row], "yes") << "the slot's files are left as they were";
    const test::CapturedFrame* f = r.Frame("row" + row);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Rgb(*f, 120, 120), 0xFF0000u) << "the picture stays";
    EXPECT_EQ(Rgb(*f, 500, 400), 0x000080u);
  }
  EXPECT_EQ(CountOf(r.errorOutput, "the game goes on without loading"), int(rows.size())) << r.errorOutput;
  EXPECT_EQ(CountOf(r.errorOutput, "\n"), int(rows.size())) << "one line each, nothing more:\n" << r.errorOutput;
  EXPECT_EQ(r.errorOutput.find(LoadFailedText()), std::string::npos) << r.errorOutput;
}

// Load(1, "TRUE"): the slot goes only once the load completed. A load that
// fails after the teardown (a generated image of the slot taken away after
// the Load command checked it, while the loading image shows) shows the
// error message and ends the game, and the slot stays. (A game image that is
// gone makes its replayed command make no node: that record is taken without
// its node, as a replay that makes another node is.)
const std::string kDeleteScript = Script("load and delete", {
    "#SYSTEM_loading_image = \"loading.bmp\";",
    kNavyBackground,
    "CreateTexture(\"pic\", 10, 100, 100, \"pic.bmp\");",
    "Draw();",
    "CreateTexture(\"cap\", 5, 600, 300, \"SCREEN\");",
    "Save(1);",
    "if (#loaded == 0) {",
    "  #loaded = 1;",
    "  WaitKey();",
    "  Load(1, \"TRUE\");",
    "}",
    "CreateColor(\"after\", 20, 500, 100, 64, 64, #FFFF00);",
    "Draw();",
    kWaitForKeys});

TEST(LoadGameE2e, ASlotIsDeletedOnlyAfterALoadThatCompleted) {
  for (const bool takeImage : {false, true}) {
    SCOPED_TRACE(takeImage ? "generated image taken after the check" : "complete load");
    test::TempDir game;
    WriteGame(game, kDeleteScript);
    game.Write("pic.bmp", test::MakeBmp(64, 64, 24, [](int, int) { return 0x00FFFF; }));
    game.Write("loading.bmp", test::MakeBmp(40, 10, 24, [](int, int) { return 0xFFFFFF; }));
    const std::string folder = game.path();
    std::vector<GameAction> actions = {
        test::WaitRunning(), test::WaitForInput(),
        test::Probe("before", [folder, takeImage] {
          const std::string image = folder + "/save/images/0001_0000.kvf";
          const bool present = std::filesystem::exists(image);
          // In the game's process: the image goes once the load is asked for.
          if (takeImage)
            std::thread([image] {
              while (!Quitting() && Engine().state.load() != kStateLoadRequested)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
              if (!Quitting()) std::filesystem::remove(image);
            }).detach();
          return std::string(std::filesystem::exists(folder + "/save/0001/frames.kvf") ? "slot" : "none") +
                 (present ? " image" : "");
        }),
        test::Click(900, 500)};
    if (!takeImage) {
      actions.push_back(test::ProbeUntil("state", "256", [] { return std::to_string(Engine().state.load()); }));
      actions.push_back(test::WaitForInput());
      actions.push_back(test::Capture("loaded"));
      actions.push_back(test::CloseWindow());
    }
    GameRunResult r = RunGame(game.path(), actions, {.timeLimitMs = 90000});
    ASSERT_TRUE(r.actionsDone) << r.Describe() << "\n" << r.errorOutput;
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_EQ(r.probes["before"], "slot image");
    const bool slotLeft = std::filesystem::exists(folder + "/save/0001/frames.kvf");
    if (takeImage) {
      EXPECT_EQ(CountOf(r.errorOutput, LoadFailedText()), 1) << r.errorOutput;
      EXPECT_TRUE(slotLeft) << "a load that failed never deletes its slot";
    } else {
      const test::CapturedFrame* f = r.Frame("loaded");
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(Rgb(*f, 120, 120), 0x00FFFFu) << "the picture came back";
      EXPECT_EQ(Rgb(*f, 520, 120), 0xFFFF00u) << "the script went on after Save";
      EXPECT_FALSE(slotLeft) << "deleted once loaded";
      EXPECT_FALSE(std::filesystem::exists(folder + "/save/images/0001_0000.kvf"));
      EXPECT_EQ(r.errorOutput.find(LoadFailedText()), std::string::npos) << r.errorOutput;
    }
  }
}

// Buffers read ahead for slot 3 do not stand in for slot 5, which loads from
// its files; buffers of slot 5 do, once its files are gone, and are spent by
// the load; Load(0) reads the "#" variables back without a state change.
// "#afterThree" counts the runs past Save(3): a load of slot 3's state would
// make it 2.
const std::string kMountScript = Script("read ahead", {
    kNavyBackground,
    "Draw();",
    "$v = 3;",
    "Save(3);",
    "#afterThree = #afterThree + 1;",
    "$v = 5;",
    "Save(5);",
    "#round = #round + 1;",
    "$resumed = $v;",
    "if (#round == 1) { $m = MountSavedata(3); Load(5); }",
    "if (#round == 2) { $m = MountSavedata(5); DeleteSaveFile(5); Load(5); }",
    "if (#round == 3) {",
    "  #probe = 7;",
    "  Load(0);",
    "  $probeAfter = #probe + 100;",
    "  $roundAfter = #round + 100;",
    "}",
    kWaitForKeys});

TEST(LoadGameE2e, BuffersReadAheadStandInOnlyForTheirSlotAndLoadZeroReadsTheSharedVariables) {
  test::TempDir game;
  WriteGame(game, kMountScript);
  auto report = [] {
    char text[160];
    std::snprintf(text, sizeof text, "after3=%d resumed=%d probe=%d round=%d state=%d preload=%d",
                  int(Variable("#afterThree")), int(Variable("$resumed")), int(Variable("$probeAfter")),
                  int(Variable("$roundAfter")), Engine().state.load(), PreloadBuffers().slot);
    return std::string(text);
  };
  GameRunResult r =
      RunGame(game.path(),
              {test::WaitRunning(), test::WaitForInput(), test::Probe("end", report), test::CloseWindow()},
              {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // Load(0) took "#round" back to the shared file of the last save (0) and
  // dropped "#probe", which that file never held.
  EXPECT_EQ(r.probes["end"], "after3=1 resumed=5 probe=100 round=100 state=256 preload=0") << r.errorOutput;
  EXPECT_FALSE(std::filesystem::exists(game.path() + "/save/0005"));
  EXPECT_EQ(r.errorOutput.find(LoadFailedText()), std::string::npos) << r.errorOutput;
}

// A system screen (a letter key's script) loads: the normal screen's saved
// state comes back and runs, in state 256.
const std::string kSystemScreenScript = Script("load from a system screen", {
    "SetShortcut(\"L\", \"menu.txt\");",
    kNavyBackground,
    "Draw();",
    "Save(1);",
    "#round = #round + 1;",
    "if (#round == 2) { CreateColor(\"after\", 20, 500, 100, 64, 64, #FFFF00); Draw(); }",
    kWaitForKeys});
const std::string kMenuScript = Script("the menu", {"Load(1);"});

TEST(LoadGameE2e, ASystemScreenLoadsTheNormalScreensSlot) {
  test::TempDir game;
  WriteGame(game, kSystemScreenScript);
  game.Write("menu.txt", kMenuScript);
  GameRunResult r = RunGame(
      game.path(),
      {test::WaitRunning(), test::WaitForInput(), test::PressKey(SDLK_l),
       test::ProbeUntil("round", "2 256", [] {
         return std::to_string(int(Variable("#round"))) + " " + std::to_string(Engine().state.load());
       }),
       test::WaitForInput(), test::Capture("loaded"), test::CloseWindow()},
      {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const test::CapturedFrame* f = r.Frame("loaded");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Rgb(*f, 520, 120), 0xFFFF00u);
  EXPECT_EQ(r.errorOutput.find(LoadFailedText()), std::string::npos) << r.errorOutput;
}

}  // namespace
}  // namespace orv
