// Runs the built program in a copy of the demo game with the dummy video driver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

std::string ProgramPath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, size_t(n));
  path = path.substr(0, path.rfind('/'));  // <build>/tests
  return path.substr(0, path.rfind('/')) + "/orvanth";
}

// Starts the program in dir with its stderr in a file. Returns the pid.
pid_t Launch(const std::string& dir, const std::string& lock, const std::string& errFile) {
  std::string program = ProgramPath();
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ORV_INSTANCE_LOCK=" + lock};
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "PATH", "HOME"})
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

// Waits up to ms for the child; its exit code, or -1 while it runs, -2 when a
// signal ended it.
int WaitExit(pid_t pid, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    if (Clock::now() > end) return -1;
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
    std::string source = ORV_SOURCE_DIR;
    std::string ini = test::ReadFileBytes(source + "/demo/game/system/System.ini");
    ASSERT_FALSE(ini.empty());
    game_.Write("system/System.ini", ini);
    lock_ = game_.path() + "/instance.lock";
  }
  // Starts the first instance and waits until it runs.
  pid_t StartFirst() {
    pid_t pid = Launch(game_.path(), lock_, game_.path() + "/first.err");
    EXPECT_GT(pid, 0);
    auto end = Clock::now() + std::chrono::seconds(60);
    while (!LockHeld(lock_) && Clock::now() < end && WaitExit(pid, 0) == -1)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(LockHeld(lock_)) << test::ReadFileBytes(game_.path() + "/first.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the main loop
    return pid;
  }
  test::TempDir game_;
  std::string lock_;
};

TEST_F(ProgramTest, ExitsZeroSoonAfterSigterm) {
  pid_t pid = StartFirst();
  ASSERT_EQ(WaitExit(pid, 0), -1) << test::ReadFileBytes(game_.path() + "/first.err");
  auto sent = Clock::now();
  kill(pid, SIGTERM);
  int code = WaitExit(pid, 20000);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  if (code == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  EXPECT_EQ(code, 0) << test::ReadFileBytes(game_.path() + "/first.err");
  // Well under a second on an idle machine; generous for a loaded one.
  EXPECT_LT(ms, 10000.0) << test::ReadFileBytes(game_.path() + "/first.err");
}

TEST_F(ProgramTest, SecondInstanceExitsOneWithoutMessage) {
  pid_t first = StartFirst();
  pid_t second = Launch(game_.path(), lock_, game_.path() + "/second.err");
  int code = WaitExit(second, 60000);
  if (code == -1) kill(second, SIGKILL), waitpid(second, nullptr, 0);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(test::ReadFileBytes(game_.path() + "/second.err"), "");
  EXPECT_EQ(WaitExit(first, 0), -1);  // the first one runs on
  kill(first, SIGTERM);
  int firstCode = WaitExit(first, 20000);
  if (firstCode == -1) kill(first, SIGKILL), waitpid(first, nullptr, 0);
  EXPECT_EQ(firstCode, 0);
}

}  // namespace
}  // namespace orv
