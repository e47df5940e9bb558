/*
 * Looks up mounted discs by label in a temporary folder that stands in for the system root. Device
 * creates an empty device file and its by-label link, Mounts writes the mount table, and
 * FindCdDriveByLabel has to join the two through the device name. No real drive is touched.
 */
#include "platform/cd_drive.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orv {
namespace {

// A fake root with /proc/self/mountinfo, device files and /dev/disk/by-label.
class CdDriveTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters in place, so pattern must be a writable array.
  void SetUp() override {
    char pattern[] = "/tmp/orv_cddrive_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/proc/self");
    std::filesystem::create_directories(root_ + "/dev/disk/by-label");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void Device(const std::string& name, const std::string& label) {
    std::ofstream(root_ + "/dev/" + name) << "";
    // The target is relative to by-label, so ../../sr0 leads to dev/sr0 inside the fake root.
    std::filesystem::create_symlink("../../" + name, root_ + "/dev/disk/by-label/" + label);
  }
  void Mounts(const std::string& text) { std::ofstream(root_ + "/proc/self/mountinfo") << text; }
  std::string root_;
};

TEST_F(CdDriveTest, FindsTheDiscWithTheLabel) {
  Device("sda2", "DATA");  // a hard disk volume: never taken
  Device("sr0", "GAME\\x20DISC");
  Device("sr1", "OTHER");
  Mounts(
      "22 1 8:2 / /media/a\\040disk rw - ext4 /dev/sda2 rw\n"
      "30 1 11:1 / /media/other rw - udf /dev/sr1 ro\n"
      "31 1 11:0 / /media/user/GAME\\040DISC ro,nosuid shared:9 - iso9660 /dev/sr0 ro\n");
  // The blank is written as \x20 in the link name and as \040 in the mount table, and both have to
  // be decoded.
  EXPECT_EQ(FindCdDriveByLabel("GAME DISC", root_), "/media/user/GAME DISC");
  EXPECT_EQ(FindCdDriveByLabel("OTHER", root_), "/media/other");
  EXPECT_EQ(FindCdDriveByLabel("DATA", root_), "");  // the label of a non-disc volume
  EXPECT_EQ(FindCdDriveByLabel("game disc", root_), "");  // labels compare exactly
  EXPECT_EQ(FindCdDriveByLabel("MISSING", root_), "");
  EXPECT_EQ(FindCdDriveByLabel("", root_), "");
}

TEST_F(CdDriveTest, LabelsAreConvertedFromShiftJis) {
  // "\x83\x51\x81\x5B\x83\x80" is "ゲーム".
  Device("sr0", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0");
  // The link name is UTF-8, while the label asked for is in Shift-JIS bytes.
  Mounts("31 1 11:0 / /mnt/disc ro - udf /dev/sr0 ro\n");
  EXPECT_EQ(FindCdDriveByLabel("\x83\x51\x81\x5B\x83\x80", root_), "/mnt/disc");
}

TEST_F(CdDriveTest, SortedMountFoldersDecideBetweenTwoDiscs) {
  Device("sr0", "SAME");
  std::filesystem::create_symlink("../../sr0", root_ + "/dev/disk/by-label/SAME2");
  Mounts(
      "31 1 11:0 / /mnt/z ro - iso9660 /dev/sr0 ro\n"
      "32 1 11:0 / /mnt/b ro - iso9660 /dev/sr0 ro\n");
  // /mnt/b wins although /mnt/z is listed first.
  EXPECT_EQ(FindCdDriveByLabel("SAME", root_), "/mnt/b");
  // Replaces the whole table, so the earlier mounts are gone and malformed lines must yield no
  // folder.
  Mounts("garbage\n - \n1 2 3\n");
  EXPECT_EQ(FindCdDriveByLabel("SAME", root_), "");
}

}  // namespace
}  // namespace orv
