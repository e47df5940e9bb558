// The real program saves slot 1 over and over, its scene, a "$gen" variable
// and its backlog changing every turn, and is killed with SIGKILL at random
// moments of that loop. After every kill the slot is whole and of one
// generation and the shared files read back; the next start leaves nothing
// of the interrupted saves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/file_stream.h"
#include "core/save_block_checks.h"
#include "core/variable_store.h"
#include "platform/byte_reader.h"
#include "save/read_flag_file.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLoopScript[] =
    "// saves in a loop\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000000);\r\n"
    "  if (AvailableFile(\"stop.flag\") == 1) {\r\n"
    "    while (1) { WaitKey(); }\r\n"
    "  }\r\n"
    "  $gen = #gen;\r\n"
    "  while (1) {\r\n"
    "    $gen = $gen + 1;\r\n"
    "    #gen = $gen;\r\n"
    "    $x = $gen % 900;\r\n"
    "    CreateColor(\"g\", 5, $x, 10, 64, 64, #00FF00);\r\n"
    "    $mark = String(\"<%d>\", $gen);\r\n"
    "    SetBacklog($mark);\r\n"
    "    Save(1);\r\n"
    "  }\r\n"
    "}\r\n";

std::string ProgramPath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, size_t(n));
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/orvanth";
}

pid_t Launch(const std::string& dir) {
  std::string program = ProgramPath();
  std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy",
                                  "ORV_INSTANCE_LOCK=" + dir + "/instance.lock", "HOME=" + dir,
                                  "XDG_DATA_HOME=" + dir + "/data"};
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "PATH"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {program.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open((dir + "/run.err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (err >= 0) dup2(err, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  return pid;
}

// The inode of the slot folder: every completed save puts a new folder there.
ino_t SlotInode(const std::string& slot) {
  struct stat st{};
  return ::stat(slot.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<uint8_t> BlockOf(const std::string& path) {
  FileStream stream;
  if (!OpenFileStream(stream, path) || !stream.ReadAll()) return {};
  return std::vector<uint8_t>(stream.Bytes(), stream.Bytes() + stream.size);
}

// The number stored for a variable in a KVSG/KVSL block; -1 when absent.
double NumberIn(const std::vector<uint8_t>& block, const std::string& name) {
  ByteReader in(block);
  SaveBlockHeader head;
  if (!ReadSaveBlockHeader(in, head)) return -1;
  for (uint32_t i = 0; i < head.count && in.ok(); ++i) {
    const std::string_view slot = in.View(1024);
    if (slot.size() < 1 + name.size() + 4 + 8 || slot.substr(1, name.size()) != name || slot[1 + name.size()] != 0)
      continue;
    ByteReader value(slot.substr(1 + name.size() + 4, 8));
    return value.F64();
  }
  return -1;
}

// The last "<N>" of the backlog block's cells; -1 when none.
double LastBacklogNumber(const std::vector<uint8_t>& block) {
  std::string text;
  for (size_t at = 20; at + 1 < block.size(); at += 2) text += static_cast<char>(block[at]);
  const size_t open = text.rfind('<'), close = text.rfind('>');
  if (open == std::string::npos || close == std::string::npos || close < open) return -1;
  return std::atof(text.substr(open + 1, close - open - 1).c_str());
}

TEST(SaveKill, EverySlotLeftByAKillIsWholeAndOfOneGeneration) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni());
  game.Write("main.txt", kLoopScript);
  const std::string save = game.path() + "/save", slot = save + "/0001";
  std::mt19937 random(20261218);
  constexpr int kKills = 50;
  int kills = 0, restartsSeen = 0;
  double lastGeneration = 0;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round + 1));
    const ino_t before = SlotInode(slot);
    const pid_t pid = Launch(game.path());
    ASSERT_GT(pid, 0);
    // Until this run has completed a save of its own, then a random moment
    // of the loop.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool saving = false;
    while (Clock::now() < deadline) {
      const ino_t now = SlotInode(slot);
      if (now != 0 && now != before) {
        saving = true;
        break;
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (saving) std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(saving) << "the program never saved: " << test::ReadFileBytes(game.path() + "/run.err");
    ASSERT_TRUE(WIFSIGNALED(status)) << "it ended by itself";
    ++kills;

    // The slot: every block whole, one generation in all of them.
    const std::vector<uint8_t> val = BlockOf(slot + "/val.kvf"), bklg = BlockOf(slot + "/bklg.kvf");
    for (auto [file, magic] : {std::pair{"script.kvf", "KVSS"}, {"frames.kvf", "KVSD"}, {"bklg.kvf", "KVSB"},
                               {"val.kvf", "KVSL"}})
      ASSERT_TRUE(HeadsSaveBlock(BlockOf(slot + "/" + file), magic)) << file;
    const double generation = NumberIn(val, "$gen");
    ASSERT_GT(generation, 0);
    EXPECT_EQ(LastBacklogNumber(bklg), generation) << "the backlog and the variables of one save";
    EXPECT_GE(generation, lastGeneration) << "a kill never takes a slot back to an older save";
    restartsSeen += generation > lastGeneration;
    lastGeneration = generation;
    // The shared files read back. Killed right after the first save's
    // exchange they are not there yet, one or both: the slot holds them,
    // pending, and the next start puts them in place.
    auto shared = [&](const std::string& name) {
      const std::string placed = save + "/common/" + name;
      return std::filesystem::exists(placed) ? placed : slot + "/.pending/common/" + name;
    };
    const std::vector<uint8_t> common = BlockOf(shared("val.kvf"));
    ASSERT_TRUE(HeadsSaveBlock(common, "KVSG")) << shared("val.kvf");
    EXPECT_LE(NumberIn(common, "#gen"), generation);
    std::vector<ReadFlagsEntry> entries;
    EXPECT_TRUE(ParseReadFlagRecord(BlockOf(shared("cqst.kvf")), entries, nullptr)) << shared("cqst.kvf");
  }
  EXPECT_EQ(kills, kKills);
  EXPECT_GT(restartsSeen, kKills / 2) << "the loop went on after most kills";

  // The next start puts everything in order before the game runs.
  game.Write("stop.flag", "1");
  test::GameRunResult r = test::RunGame(
      game.path(),
      {test::WaitRunning(), test::WaitForInput(), test::Probe("left", [save] {
         std::string left;
         for (const auto& e : std::filesystem::recursive_directory_iterator(save)) {
           const std::string name = e.path().filename().string();
           if (name.starts_with(".save-") || name.find(".tmp-") != std::string::npos || name == ".pending")
             left += name + " ";
         }
         return left;
       }),
       test::CloseWindow()},
      {.timeLimitMs = 60000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.probes["left"], "");
  // The shared variables caught up with the slot's last save.
  EXPECT_EQ(NumberIn(BlockOf(save + "/common/val.kvf"), "#gen"), lastGeneration);
}

}  // namespace
}  // namespace orv
