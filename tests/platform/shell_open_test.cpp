// The desktop's opener: xdg-open started without a shell, reaped, and missed
// with one line when it is not installed. A fake xdg-open first on PATH
// records what it was given.
#include "platform/shell_open.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

// The children of this process that still exist (running or zombies).
int ChildCount() {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    count += parent == static_cast<long>(getpid());
  }
  closedir(proc);
  return count;
}

class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orv_shell_open_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  // A fake xdg-open first on PATH: it writes its argument count, each argument
  // on a line and its blocked signals into "record", made whole at once. It
  // is a Perl script (perl-base is always installed): a shell would clear its
  // signal mask on start and hide what it was started with.
  void InstallFake() {
    const std::string fake = dir_ + "/xdg-open";
    std::ofstream(fake) << "#!/usr/bin/perl\n"
                           "my $d = $0; $d =~ s{/[^/]*$}{};\n"
                           "open(my $s, '<', '/proc/self/status') or die;\n"
                           "my @blocked = grep { /^SigBlk/ } <$s>;\n"
                           "open(my $o, '>', \"$d/record.tmp\") or die;\n"
                           "print $o scalar(@ARGV), \"\\n\";\n"
                           "print $o \"$_\\n\" for @ARGV;\n"
                           "print $o @blocked;\n"
                           "close($o);\n"
                           "rename(\"$d/record.tmp\", \"$d/record\");\n";
    ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
    setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
  }
  // The fake's record, once it is there (up to 20 s).
  std::string Record() {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
      std::ifstream in(dir_ + "/record");
      if (in) return std::string(std::istreambuf_iterator<char>(in), {});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
  }
  std::string dir_, oldPath_;
};

TEST_F(ShellOpenTest, TheTargetArrivesAsOneArgumentWithNoSignalBlockedAndTheChildIsReaped) {
  InstallFake();
  // The engine's threads block the quit signals; the opened program must not.
  sigset_t quit, previous;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  pthread_sigmask(SIG_BLOCK, &quit, &previous);
  const bool started = OpenWithShell("https://a b;x $(id) `id`");
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_TRUE(started);
  EXPECT_EQ(Record(), "1\nhttps://a b;x $(id) `id`\nSigBlk:\t0000000000000000\n");
  // The fake has ended: no child stays behind, not even as a zombie.
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (ChildCount() != 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ChildCount(), 0);
}

TEST_F(ShellOpenTest, WithoutXdgOpenOneLineAndNothingStarted) {
  setenv("PATH", dir_.c_str(), 1);  // an empty folder
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OpenWithShell("https://example.com"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("xdg-open"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(ChildCount(), 0);
}

TEST_F(ShellOpenTest, ARecordingLauncherReplacesXdgOpen) {
  std::string seen;
  SetShellLauncher([&seen](const std::string& target) {
    seen = target;
    return true;
  });
  setenv("PATH", dir_.c_str(), 1);
  EXPECT_TRUE(OpenWithShell("/some/file.txt"));
  EXPECT_EQ(seen, "/some/file.txt");
  SetShellLauncher({});
  EXPECT_FALSE(OpenWithShell(""));
}

}  // namespace
}  // namespace orv
