// Runs the built program, and the program's own start-up and main loop, in a
// small game generated for each test, with the dummy video driver.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "core/settings.h"
#include "app/startup.h"
#include "platform/main_thread.h"
#include "platform/sdl_window.h"
#include "support/game_ini.h"
#include "support/leak_check.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

// The first script keeps running: each pass of the loop waits for input.
constexpr char kMainScript[] =
    "// fixture game\r\n"
    "chapter main {\r\n"
    "  while (1) {\r\n"
    "    select {\r\n"
    "    }\r\n"
    "  }\r\n"
    "}\r\n";

std::string SystemIni(const std::string& start) {
  return test::MinimalSystemIni(start, "fixture");
}

std::string ProgramPath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, size_t(n));
  path = path.substr(0, path.rfind('/'));  // <build>/tests
  return path.substr(0, path.rfind('/')) + "/orvanth";
}

// Starts the program in dir with its stderr in a file. Returns the pid.
// An empty video driver leaves SDL_VIDEODRIVER (and every display) unset.
pid_t Launch(const std::string& dir, const std::string& lock, const std::string& errFile,
             const std::string& audioDriver = "dummy", const std::string& videoDriver = "dummy") {
  std::string program = ProgramPath();
  std::vector<std::string> env = {"SDL_AUDIODRIVER=" + audioDriver, "ORV_INSTANCE_LOCK=" + lock, "HOME=" + dir,
                                  "XDG_DATA_HOME=" + dir + "/data"};
  if (!videoDriver.empty()) env.push_back("SDL_VIDEODRIVER=" + videoDriver);
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "PATH"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {program.data(), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) dup2(err, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  return pid;
}

// Waits up to ms for the child; its exit code, or -1 while it runs (the child
// is then killed when kill is set), -2 when a signal ended it.
int WaitExit(pid_t pid, int ms, bool kill = false) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    if (Clock::now() > end) {
      if (kill) ::kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// True once some process holds the lock file.
bool LockHeld(const std::string& lock) {
  int fd = open(lock.c_str(), O_RDWR);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_.Write("system/System.ini", SystemIni("main.txt"));
    game_.Write("main.txt", kMainScript);
    lock_ = game_.path() + "/instance.lock";
  }
  std::string Err(const char* name) { return test::ReadFileBytes(game_.path() + "/" + name); }
  // Starts the first instance and waits until its main script runs.
  pid_t StartFirst() {
    pid_t pid = Launch(game_.path(), lock_, game_.path() + "/first.err");
    EXPECT_GT(pid, 0);
    auto end = Clock::now() + std::chrono::seconds(60);
    while (!LockHeld(lock_) && Clock::now() < end && WaitExit(pid, 0) == -1)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(LockHeld(lock_)) << Err("first.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // into the main loop
    return pid;
  }
  test::TempDir game_;
  std::string lock_;
};

TEST_F(ProgramTest, ExitsZeroSoonAfterSigterm) {
  pid_t pid = StartFirst();
  ASSERT_EQ(WaitExit(pid, 0), -1) << Err("first.err");
  auto sent = Clock::now();
  kill(pid, SIGTERM);
  int code = WaitExit(pid, 20000, true);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  EXPECT_EQ(code, 0) << Err("first.err");
  // Well under a second on an idle machine; generous for a loaded one.
  EXPECT_LT(ms, 10000.0) << Err("first.err");
}

TEST_F(ProgramTest, SecondInstanceExitsOneWithAMessage) {
  pid_t first = StartFirst();
  pid_t second = Launch(game_.path(), lock_, game_.path() + "/second.err");
  EXPECT_EQ(WaitExit(second, 60000, true), 1);
  EXPECT_NE(Err("second.err").find("already running"), std::string::npos) << Err("second.err");
  EXPECT_EQ(WaitExit(first, 0), -1);  // the first one runs on
  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, 20000, true), 0) << Err("first.err");
}

// A lock file that cannot be opened is no other copy: the message says what failed.
TEST_F(ProgramTest, UnopenableInstanceLockIsSaidSo) {
  const std::string lock = game_.path() + "/no-such-folder/instance.lock";
  pid_t pid = Launch(game_.path(), lock, game_.path() + "/run.err");
  EXPECT_EQ(WaitExit(pid, 60000, true), 1);
  std::string err = Err("run.err");
  EXPECT_NE(err.find("the instance lock file \"" + lock + "\" cannot be opened: No such file or directory"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("already running"), std::string::npos) << err;
}

// A game folder that cannot start: exit code 1 at once and a message that
// names the cause.
TEST_F(ProgramTest, BrokenGameFolderExitsOneWithAMessage) {
  struct Case {
    const char* what;
    std::string ini;     // empty: no System.ini
    const char* script;  // nullptr: no main.txt
    const char* message;
  };
  const Case cases[] = {
      {"no System.ini", "", kMainScript, "System.ini is missing"},
      {"empty System.ini", "<empty>", kMainScript, "System.ini cannot be read: the file is empty"},
      {"System.ini is a folder", "<folder>", kMainScript, "System.ini cannot be read: it is a folder"},
      {"no main script", SystemIni("main.txt"), nullptr,
       "\"main.txt\" cannot be loaded: the file does not exist"},
      {"empty main script", SystemIni("main.txt"), "", "\"main.txt\" cannot be loaded: the file is empty"},
      {"header on the first byte", SystemIni("main.txt"), kMainScript + 17,
       "\"main.txt\" cannot be loaded: its first block header stands on the file's first byte"},
      {"no start key", std::string("[") + kSectionWindow + "]\r\ntitle=x\r\n", kMainScript, "names no start script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir game;
    if (c.ini == "<empty>") game.Write("system/System.ini", "");
    else if (c.ini == "<folder>") game.Write("system/System.ini/inside", "x");
    else if (!c.ini.empty()) game.Write("system/System.ini", c.ini);
    if (c.script) game.Write("main.txt", c.script);
    pid_t pid = Launch(game.path(), game.path() + "/instance.lock", game.path() + "/run.err");
    EXPECT_EQ(WaitExit(pid, 60000, true), 1);
    std::string err = test::ReadFileBytes(game.path() + "/run.err");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
  }
}

// Without SDL_VIDEODRIVER and without a display, SDL would fall back to a
// driver that shows nothing and the game would run unseen for ever: the
// start fails with a reason instead.
TEST_F(ProgramTest, NoDisplayEndsTheStartWithAReason) {
  pid_t pid = Launch(game_.path(), lock_, game_.path() + "/run.err", "dummy", "");
  EXPECT_EQ(WaitExit(pid, 60000, true), 1);
  std::string err = Err("run.err");
  EXPECT_NE(err.find("the game window cannot be made: no display"), std::string::npos) << err;
}

// SIGTERM while a huge System.ini (its sections after 96 MB of comment) is
// read: the file is prepared once for all its keys and the start-up looks at
// the quit flag between its steps, so the program ends soon, with code 0.
TEST_F(ProgramTest, SigtermWhileAHugeSettingsFileIsReadEndsSoon) {
  std::string ini(96u << 20, 'x');
  for (size_t i = 0; i < ini.size(); i += 100) ini[i] = ';';
  ini += "\r\n" + SystemIni("main.txt");
  game_.Write("system/System.ini", ini);
  pid_t pid = Launch(game_.path(), lock_, game_.path() + "/run.err");
  // Well into the start: the instance lock is taken after the signal watch
  // began and before the settings are read (a loaded machine may take seconds).
  auto giveUp = Clock::now() + std::chrono::seconds(60);
  while (!LockHeld(lock_) && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(LockHeld(lock_)) << "the program never took its instance lock";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto sent = Clock::now();
  kill(pid, SIGTERM);
  int code = WaitExit(pid, 120000, true);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  EXPECT_EQ(code, 0) << Err("run.err");
  // Reading the settings key by key took tens of seconds here. Now the step
  // under way ends (1.5 s on an idle machine, sanitised); generous for a
  // machine running many sanitised builds at once. The thread checker makes
  // the byte searches of that step several times slower again (23 s seen with
  // every core busy), while the key-by-key reading it guards took minutes.
#if defined(__SANITIZE_THREAD__)
  constexpr double kSoonMs = 60000.0;
#else
  constexpr double kSoonMs = 20000.0;
#endif
  EXPECT_LT(ms, kSoonMs) << Err("run.err");
}

// A FIFO where the settings or the start script should be would block the
// open for ever (and SIGTERM with it): the program refuses it, says so and
// exits 1 without waiting for a writer.
TEST(ProgramFiles, NonRegularFilesAreRefusedWithoutWaiting) {
  for (const char* name : {"system/System.ini", "main.txt"}) {
    SCOPED_TRACE(name);
    test::TempDir game;
    game.Write("system/System.ini", SystemIni("main.txt"));
    game.Write("main.txt", kMainScript);
    const std::string fifo = game.path() + "/" + name;
    ASSERT_EQ(unlink(fifo.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = Launch(game.path(), game.path() + "/instance.lock", game.path() + "/run.err");
    EXPECT_EQ(WaitExit(pid, 30000, true), 1);
    const std::string err = test::ReadFileBytes(game.path() + "/run.err");
    EXPECT_NE(err.find(std::string("\"") + name + "\" is not a regular file"), std::string::npos) << err;
  }
}

// kill -9 while a script writes the largest text a statement holds over and
// over, alternating two contents: the file always holds one of them whole,
// never a mix or a cut.
TEST(ProgramFiles, KillDuringRepeatedLargeWritesLeavesOldOrNewContent) {
  std::string a, b;
  for (int i = 0; i < 120; ++i) a += "A123456789abcdef", b += "B123456789abcdef";
  const std::string writer = "// writes big.txt for ever\r\n"
                             "chapter main {\r\n"
                             "  WriteFile(\"big.txt\", \"" + a + "\", \"FALSE\");\r\n"
                             "  while (1) {\r\n"
                             "    WriteFile(\"big.txt\", \"" + b + "\", \"FALSE\");\r\n"
                             "    WriteFile(\"big.txt\", \"" + a + "\", \"FALSE\");\r\n"
                             "  }\r\n"
                             "}\r\n";
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    test::TempDir game;
    game.Write("system/System.ini", SystemIni("main.txt"));
    game.Write("main.txt", writer);
    pid_t pid = Launch(game.path(), game.path() + "/instance.lock", game.path() + "/run.err");
    ASSERT_GT(pid, 0);
    const std::string big = game.path() + "/big.txt";
    auto giveUp = Clock::now() + std::chrono::seconds(60);
    struct stat st{};
    while (::stat(big.c_str(), &st) != 0 && Clock::now() < giveUp && WaitExit(pid, 0) == -1)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(::stat(big.c_str(), &st), 0) << test::ReadFileBytes(game.path() + "/run.err");
    // Into the loop of writes, a different moment each round.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 47 * round));
    kill(pid, SIGKILL);
    WaitExit(pid, 20000, true);
    const std::string content = test::ReadFileBytes(big);
    EXPECT_TRUE(content == a || content == b) << content.size() << " bytes, starting " << content.substr(0, 16);
  }
}

// Without a sound device the game cannot start: the player is told why (the
// message box falls back to stderr headless) and the program ends with 1.
TEST_F(ProgramTest, NoSoundDeviceEndsTheStartWithMessageAndCodeOne) {
  pid_t pid = Launch(game_.path(), lock_, game_.path() + "/run.err", "no-such-driver");
  EXPECT_EQ(WaitExit(pid, 60000, true), 1);
  std::string err = Err("run.err");
  EXPECT_NE(err.find("DirectSound"), std::string::npos) << err;
  EXPECT_NE(err.find("InitDirectSound failed"), std::string::npos) << err;
}

// The window's close button, with no close script in the settings, ends the
// real main loop, and the program's exit code is 0. Runs in a child process so
// that the engine's process-wide state stays out of this one.
TEST(WindowCloseTest, CloseEventWithoutCloseScriptExitsZero) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni("main.txt"));
  game.Write("main.txt", kMainScript);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(game.path().c_str()) != 0) _exit(126);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("ORV_INSTANCE_LOCK", (game.path() + "/instance.lock").c_str(), 1);
    MarkMainThread();
    std::atomic<bool> pushed{false};
    std::thread closer([&pushed] {
      // Once the game runs, the close button is pressed.
      auto end = Clock::now() + std::chrono::seconds(60);
      while (Engine().state.load() != kStateRunning && !Quitting() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (Engine().state.load() != kStateRunning) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      SDL_Event e;
      SDL_zero(e);
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      e.window.windowID = SDL_GetWindowID(SdlGameWindow());
      pushed = SDL_PushEvent(&e) == 1;
    });
    int code = WinMain();
    closer.join();
    code = test::LeakCheckedExitCode(code);
    std::fflush(nullptr);
    _exit(pushed ? code : 3);
  }
  EXPECT_EQ(WaitExit(pid, 60000, true), 0);
}

}  // namespace
}  // namespace orv
