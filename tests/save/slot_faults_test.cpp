// A save that fails at any step, or a program killed in the middle of one,
// leaves the old slot and the shared files byte for byte: faults injected
// through the disk calls, and the folder states a kill can leave.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "core/engine_state.h"
#include "save/save_game.h"
#include "save/save_paths.h"
#include "save/slot_store.h"
#include "save/slot_writer.h"
#include "save_fixture.h"

namespace orv {
namespace {

using test::SaveFolderTest;

// The fault in use: given the call and the path, true to fail it.
std::function<bool(const char* call, const std::string& path)> gFault;

ssize_t FaultyWrite(int fd, const void* bytes, size_t length, const std::string& path) {
  if (gFault && gFault("write", path)) {
    errno = ENOSPC;
    return -1;
  }
  return SystemDiskOps().write(fd, bytes, length, path);
}
int FaultyFsync(int fd, const std::string& path) {
  if (gFault && gFault("fsync", path)) {
    errno = EIO;
    return -1;
  }
  return SystemDiskOps().fsync(fd, path);
}
int FaultyRename(const std::string& from, const std::string& to) {
  if (gFault && gFault("rename", to)) {
    errno = EIO;
    return -1;
  }
  return SystemDiskOps().rename(from, to);
}
int FaultyExchange(const std::string& a, const std::string& b) {
  if (gFault && gFault("exchange", b)) return -1;  // errno set by the fault
  return SystemDiskOps().exchange(a, b);
}
int FaultyMkdir(const std::string& path) {
  if (gFault && gFault("mkdir", path)) {
    errno = EROFS;
    return -1;
  }
  return SystemDiskOps().mkdir(path);
}

class SlotFaultTest : public SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    gFault = nullptr;
    GetDiskOps() = DiskOps{FaultyWrite, FaultyFsync, FaultyRename, FaultyExchange, FaultyMkdir};
  }
  void TearDown() override {
    gFault = nullptr;
    InitEngineEvents();  // a quit raised by a case
    SaveFolderTest::TearDown();
  }
  // A save of slot 1 as SaveGame builds it, with generated images.
  SlotWrite Build(int generation, size_t images) {
    SetVariableNumber("$gen", generation);
    SetVariableNumber("#seen", generation);
    SlotWrite w;
    std::string why;
    bool built = false;
    EXPECT_TRUE(InSaveStatement([&] { built = BuildSlotWrite(1, w, why); }));
    EXPECT_TRUE(built) << why;
    for (size_t i = 0; i < images; ++i) w.images.push_back({'K', 'V', 'S', 'I', static_cast<uint8_t>(generation)});
    return w;
  }
};

TEST_F(SlotFaultTest, AFailedStepLeavesTheOldSlotAndSharedFilesByteForByte) {
  ASSERT_EQ(SaveSlotFiles(Build(1, 3)), 1);
  const auto before = Files();
  ASSERT_EQ(before.count("images/0001_0002.kvf"), 1u);
  struct Case {
    const char* what;
    std::function<bool(const char*, const std::string&)> fault;
  };
  auto writeOf = [](std::string tail) {
    return [tail](const char* call, const std::string& path) {
      return std::string(call) == "write" && path.ends_with(tail);
    };
  };
  const Case cases[] = {
      {"script file", writeOf("/script.kvf")},
      {"frames file", writeOf("/frames.kvf")},
      {"backlog file", writeOf("/bklg.kvf")},
      {"slot variables", writeOf("staging/val.kvf")},
      {"an image", writeOf("/images/0001.kvf")},
      {"shared variables", writeOf("common/val.kvf")},
      {"read flags", writeOf("common/cqst.kvf")},
      {"a file's sync", [](const char* call, const std::string&) { return std::string(call) == "fsync"; }},
      {"the staging folder's sync",
       [](const char* call, const std::string& path) { return std::string(call) == "fsync" && path.ends_with(".staging"); }},
      {"the exchange refused",
       [](const char* call, const std::string&) {
         if (std::string(call) != "exchange") return false;
         errno = EIO;
         return true;
       }},
      {"the exchange unsupported and the rename in refused",
       [renamesIn = 0](const char* call, const std::string& path) mutable {
         if (std::string(call) == "exchange") {
           errno = EINVAL;
           return true;
         }
         // The new folder's rename fails; putting the old one back does not.
         return std::string(call) == "rename" && path.ends_with("/0001") && renamesIn++ == 0;
       }},
      {"a read-only save folder", [](const char* call, const std::string&) { return std::string(call) == "mkdir"; }},
      {"a quit during the save",
       [](const char* call, const std::string& path) {
         if (std::string(call) == "write" && path.ends_with("/frames.kvf")) SignalQuit();
         return false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gFault = c.fault;
    SlotWrite w = Build(2, 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveSlotFiles(w), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    gFault = nullptr;
    InitEngineEvents();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("slot 1"), std::string::npos) << err;
    EXPECT_TRUE(Files() == before) << "the save folder changed";
    EXPECT_EQ(SaveSlotExists(1), 1);
  }
}

TEST_F(SlotFaultTest, WithoutAnExchangeTheSlotIsReplacedByTwoRenames) {
  ASSERT_EQ(SaveSlotFiles(Build(1, 3)), 1);
  gFault = [](const char* call, const std::string&) {
    if (std::string(call) != "exchange") return false;
    errno = EINVAL;
    return true;
  };
  ASSERT_EQ(SaveSlotFiles(Build(2, 1)), 1);
  EXPECT_EQ(dir.Read("images/0001_0000.kvf"), std::string("KVSI\x02", 5));
  EXPECT_FALSE(dir.Exists("images/0001_0001.kvf")) << "images of the older save beyond the new ones go";
  EXPECT_FALSE(dir.Exists("images/0001_0002.kvf"));
  for (const auto& [name, bytes] : Files()) EXPECT_FALSE(name.starts_with(".save-")) << name;
  EXPECT_EQ(SaveSlotExists(1), 1);
}

// What a kill can leave, and what the next start makes of it.
TEST_F(SlotFaultTest, TheNextStartFinishesOrUndoesWhatAKillLeft) {
  ASSERT_EQ(SaveSlotFiles(Build(1, 2)), 1);
  const auto old = Files();
  // Killed before the exchange: a staging folder and temporary files.
  dir.Write(".save-0001.staging/script.kvf", "half");
  dir.Write("common/val.kvf.tmp-123-0", "half");
  dir.Write("0001/val.kvf.tmp-AbCdEf", "half");
  dir.Write(".save-0003.deleted/val.kvf", "going");
  RecoverSaveFolder();
  EXPECT_TRUE(Files() == old);

  // Killed between the two renames of a file system without an exchange:
  // the old slot aside and no slot folder.
  std::filesystem::rename(dir.Path("0001"), dir.Path(".save-0001.aside"));
  RecoverSaveFolder();
  EXPECT_TRUE(Files() == old) << "the old slot is put back";

  // Killed after the exchange, before the pending files were moved: the new
  // images and shared files go to their places at the next start.
  SlotWrite w = Build(2, 1);
  gFault = [](const char* call, const std::string& path) {
    return std::string(call) == "rename" && path.find("/images/") != std::string::npos;
  };
  testing::internal::CaptureStderr();
  ASSERT_EQ(SaveSlotFiles(w), 1);
  testing::internal::GetCapturedStderr();
  gFault = nullptr;
  EXPECT_TRUE(dir.Exists("0001/.pending/images/0000.kvf"));
  RecoverSaveFolder();
  EXPECT_FALSE(dir.Exists("0001/.pending"));
  EXPECT_EQ(dir.Read("images/0001_0000.kvf"), std::string("KVSI\x02", 5));
  EXPECT_FALSE(dir.Exists("images/0001_0001.kvf"));
  std::vector<uint8_t> common(w.commonVariables);
  EXPECT_EQ(dir.Read("common/val.kvf"), std::string(common.begin(), common.end()));
  for (const auto& [name, bytes] : Files())
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

}  // namespace
}  // namespace orv
