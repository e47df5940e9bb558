/*
 * Checks small services independently of one another: resource strings, random numbers, message
 * boxes, the processor check, the instance lock and the system information. The scripted random
 * source, the message box handler and the ORV_INSTANCE_LOCK variable belong to the whole process,
 * so the test that sets one takes it away again before it ends. Lock files and imitation system
 * files live in temporary folders, which makes the results independent of the machine's own files.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "platform/cp932.h"
#include "platform/cpu_check.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "platform/readable_strings.h"
#include "platform/single_instance.h"
#include "platform/string_table.h"
#include "platform/system_info.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

TEST(StringTable, TextsMatchTheirReadableForms) {
  // Compared in both directions, so a character that converts one way but not back to the same
  // bytes is noticed.
  for (const auto& s : test::kReadableStrings) {
    std::string_view text = LoadResourceString(s.id);
    ASSERT_FALSE(text.empty()) << s.id;
    EXPECT_EQ(Cp932ToUtf8(text), s.utf8) << s.id;
    EXPECT_EQ(Utf8ToCp932(s.utf8), text) << s.id;
  }
  // Ids without a text give an empty string and no error.
  EXPECT_TRUE(LoadResourceString(0).empty());
  EXPECT_TRUE(LoadResourceString(110).empty());
}

TEST(Random, FifteenBitSequenceRepeatsFromASeedAndCanBeScripted) {
  SeedRandom(12345);
  std::vector<uint32_t> first;
  for (int i = 0; i < 200; ++i) first.push_back(Random15());
  for (uint32_t v : first) EXPECT_LE(v, kRandomMax);
  // 200 draws from 32768 values seldom collide, so 150 is a loose bound that a stuck or briefly
  // cycling generator would miss.
  EXPECT_GT(std::set<uint32_t>(first.begin(), first.end()).size(), 150u);
  SeedRandom(12345);
  for (uint32_t v : first) EXPECT_EQ(Random15(), v);
  SeedRandom(1);
  EXPECT_EQ(Random15(), 41u);  // the classic sequence: 41, 18467, 6334
  EXPECT_EQ(Random15(), 18467u);
  SetRandomSourceForTesting([] { return 0x12345u; });
  EXPECT_EQ(Random15(), 0x2345u);  // cut to 15 bits
  // Null takes the scripted source away, so later tests do not draw its constant.
  SetRandomSourceForTesting(nullptr);
}

// The answer is the button that the style marks as default: the second of Yes/No is No, the second
// of Abort/Retry/Ignore is Retry. Without a mark it is the first.
TEST(MessageBox, DefaultAnswersFollowButtonSetAndDefaultButton) {
  struct Case {
    uint32_t style;
    int answer;
  } cases[] = {
      {kMbOk, kIdOk},
      {kMbYesNo | kMbIconWarning, kIdYes},
      {kMbYesNo | kMbDefButton2, kIdNo},
      {kMbYesNoCancel | kMbDefButton3, kIdCancel},
      {kMbAbortRetryIgnore | kMbDefButton2, kIdRetry},
      {kMbRetryCancel, kIdRetry},
      {kMbOkCancel | kMbDefButton3, kIdOk},  // no third button: the first
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultMessageBoxAnswer(c.style), c.answer) << c.style;
}

TEST(MessageBox, WithoutDisplayPrintsAndTakesDefault) {
  // The environment has to name the dummy driver before the test runs; with a real display a box
  // could open and wait for a user.
  ASSERT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");
  testing::internal::CaptureStderr();
  // "終了" caption
  int answer = ShowMessageBox(nullptr, "\x8F\x49\x97\xB9", "Quit?", kMbYesNo | kMbDefButton2);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, kIdNo);
  // The caption went in as CP932 bytes and has to come out on stderr as UTF-8.
  EXPECT_NE(out.find("終了"), std::string::npos);
  EXPECT_NE(out.find("Quit?"), std::string::npos);
}

TEST(MessageBox, ScriptedHandlerSeesTheRequest) {
  MessageBoxQuery seen;
  SetMessageBoxHandlerForTesting([&](const MessageBoxQuery& q) {
    seen = q;
    return kIdCancel;
  });
  EXPECT_EQ(ShowMessageBox(nullptr, "cap", "text", kMbOkCancel | kMbIconError), kIdCancel);
  // The handler holds a reference to the local seen, so it must be gone before this test returns.
  SetMessageBoxHandlerForTesting(nullptr);
  EXPECT_EQ(seen.caption, "cap");
  EXPECT_EQ(seen.text, "text");
  EXPECT_EQ(seen.style, kMbOkCancel | kMbIconError);
  EXPECT_FALSE(seen.hasOwner);
}

TEST(CpuCheck, NeedsBothMmxAndSse) {
  // The extra low bit shows that other feature bits do not disturb the answer.
  EXPECT_TRUE(HasMmxAndSse(kCpuMmxBit | kCpuSseBit | 1));
  EXPECT_FALSE(HasMmxAndSse(kCpuMmxBit));
  EXPECT_FALSE(HasMmxAndSse(kCpuSseBit));
  EXPECT_TRUE(HasMmxAndSse(CpuidLeaf1Edx()));  // every x86-64 processor has both
}

TEST(SingleInstance, SecondHolderIsRefused) {
  test::TempDir dir;
  std::string path = dir.path() + "/instance.lock";
  setenv("ORV_INSTANCE_LOCK", path.c_str(), 1);
  EXPECT_EQ(InstanceLockPath(), path);
  ASSERT_EQ(AcquireInstanceLock(), InstanceLock::kHeld);
  // Asking again while holding succeeds but is not counted: the single release below is enough to
  // free the lock.
  EXPECT_EQ(AcquireInstanceLock(), InstanceLock::kHeld);  // held already
  // Another open file description (as another process would have) cannot lock it.
  int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // flock locks belong to the open file description, so a second open conflicts even within one
  // process. LOCK_NB makes it fail at once where it would otherwise block.
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  ReleaseInstanceLock();
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(AcquireInstanceLock(), InstanceLock::kElsewhere);  // now the other holder has it
  // Closing the only descriptor of that description drops its lock, so the next attempt succeeds.
  close(fd);
  EXPECT_EQ(AcquireInstanceLock(), InstanceLock::kHeld);
  ReleaseInstanceLock();
  unsetenv("ORV_INSTANCE_LOCK");
}

TEST(SingleInstance, AnUnopenableLockFileIsNotAnotherCopy) {
  test::TempDir dir;
  // The parent folder does not exist, so opening fails with ENOENT. That must stay distinct from
  // kElsewhere, which means that another holder has the lock.
  const std::string path = dir.path() + "/no-such-folder/instance.lock";
  setenv("ORV_INSTANCE_LOCK", path.c_str(), 1);
  std::string cause;
  EXPECT_EQ(AcquireInstanceLock(&cause), InstanceLock::kUnopenable);
  EXPECT_EQ(cause, "No such file or directory");
  unsetenv("ORV_INSTANCE_LOCK");
}

TEST(SystemInformation, TextsComeFromTheSystemFiles) {
  test::TempDir root;
  root.Write("etc/os-release", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  root.Write("proc/sys/kernel/osrelease", "6.1.0-13-amd64\n");
  root.Write("proc/cpuinfo",
             "processor\t: 0\nmodel name\t: Example(R) CPU ? 3.00GHz\n\nprocessor\t: 1\nmodel name\t: "
             "Example(R) CPU ? 3.00GHz\n");
  root.Write("proc/meminfo", "MemTotal:        8048576 kB\nMemFree: 1 kB\n");
  root.Write("sys/class/drm/card0/device/vendor", "0x8086\n");
  root.Write("sys/class/drm/card0/device/device", "0x5917\n");
  root.Write("sys/class/drm/card0/device/uevent", "DRIVER=i915\nPCI_ID=8086:5917\n");
  root.Write("sys/class/drm/card0-eDP-1/status", "connected\n");
  // The given root goes in front of the system paths, so the files written above are read in place
  // of the real ones.
  SystemInformation info = ReadSystemInformationFrom(root.path());
  EXPECT_EQ(info.os, "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-13-amd64");
  // Removing '?' leaves the spaces on both sides of it, hence two in a row. The count comes from
  // the two processor entries.
  EXPECT_EQ(info.cpu, "Example(R) CPU  3.00GHz (2 CPUs)");  // '?' removed
  // 8048576 kB / 1024 = 7859.9, cut and not rounded.
  EXPECT_EQ(info.memory, "7859MB RAM");
  // This text comes from SDL and not from the files, so just its beginning is compared, and the
  // empty root below has no check for it.
  EXPECT_EQ(info.graphics.rfind("SDL 2.", 0), 0u);
  EXPECT_EQ(info.video, "i915 (0x8086:0x5917)");

  test::TempDir empty;
  SystemInformation none = ReadSystemInformationFrom(empty.path());
  EXPECT_TRUE(none.os.empty());
  EXPECT_TRUE(none.cpu.empty());
  EXPECT_TRUE(none.memory.empty());
  EXPECT_TRUE(none.video.empty());
}

TEST(SystemInformation, FieldTextsAreCutOnCharacterBoundaries) {
  // 200 x "日" (3 bytes in UTF-8, 2 in CP932) and a '?' in the middle.
  std::string utf8;
  for (int i = 0; i < 100; ++i) utf8 += "日";
  utf8 += "?";
  for (int i = 0; i < 100; ++i) utf8 += "日";
  std::string kept = InfoText(utf8, kInfoTextSize, true);
  EXPECT_EQ(kept.size(), 126u);  // 63 whole characters fit in 127 bytes
  // The last argument decides about '?': true removes it, false keeps it.
  std::string memory = InfoText("a?b", kInfoTextSize, false);
  EXPECT_EQ(memory, "a?b");
  EXPECT_EQ(InfoText("x\xE2\x98\x83y", kInfoTextSize, true), "xy");  // a snowman CP932 lacks
}

}  // namespace
}  // namespace orv
