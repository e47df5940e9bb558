/*
 * Builds a save in a staging folder, exchanges it with the slot folder, then copies the files that
 * belong outside the slot from .pending to their places. WriteSlot first completes whatever an
 * earlier save of the slot left, and only a completely filled and synced staging folder reaches
 * the exchange. FinishPendingSlotFiles can be repeated, because its sources stay until everything
 * has been placed; WriteSlot, slot deletion and start-up recovery all rely on that.
 * RecoverSaveFolder brings folders back first and moves pending files second.
 */
#include "save/slot_writer.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/disk_ops.h"
#include "core/disk_path.h"
#include "core/engine_state.h"
#include "core/save_directories.h"
#include "platform/diagnostics.h"
#include "save/folder_swap.h"
#include "save/save_paths.h"

namespace orv {

namespace {

// The names are the same under .pending/common and under common, so one loop serves both files.
constexpr const char* kSharedFiles[2] = {"val.kvf", "cqst.kvf"};

// Pending images are named by index alone, so index 7 is "0007.kvf"; the slot's own file name is
// applied when the image is moved out.
std::string ImageIndexName(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d.kvf", index);
  return name;
}

// Writes every file of the save into the staging folder; false at the first
// failure, why naming it.
bool FillStaging(const SlotWrite& w, const std::string& stage, std::string& why) {
  const DiskOps& ops = GetDiskOps();
  // Both helpers take a path to work on and a name to show, so that why speaks of the save's own
  // files rather than of staging paths.
  auto folder = [&](const std::string& path, const std::string& shown) {
    if (ops.mkdir(path) == 0) return true;
    why = DiskFailure("creating " + shown);
    return false;
  };
  auto file = [&](const std::string& path, const std::vector<uint8_t>& bytes, const std::string& shown) {
    // Asked before each file, so a quit stops the save between two files; WriteSlot then removes
    // the unfinished staging folder.
    if (Quitting()) {
      why = "the program is ending";
      return false;
    }
    if (WriteNewDiskFile(path, bytes.data(), bytes.size())) return true;
    why = DiskFailure("writing " + shown);
    return false;
  };
  const std::string slotName = SlotFolderName(w.slot);
  const std::string pending = stage + "/" + kPendingFolder;
  if (!folder(stage, StagingFolderName(w.slot))) return false;
  for (const SlotWrite::File& f : w.files)
    if (!file(stage + "/" + f.name, f.bytes, slotName + "/" + f.name)) return false;
  if (!folder(pending, slotName + "/" + kPendingFolder) || !folder(pending + "/images", "the pending images") ||
      !folder(pending + "/common", "the pending shared files"))
    return false;
  for (size_t i = 0; i < w.images.size(); ++i)
    if (!file(pending + "/images/" + ImageIndexName(static_cast<int>(i)), w.images[i],
              "images/" + GeneratedImageFileName(w.slot, static_cast<int>(i))))
      return false;
  // Empty bytes leave no pending file, and the move later passes over a missing one, so the
  // existing shared file stays.
  if (!w.commonVariables.empty() && !file(pending + "/common/val.kvf", w.commonVariables, "common/val.kvf"))
    return false;
  if (!w.readFlags.empty() && !file(pending + "/common/cqst.kvf", w.readFlags, "common/cqst.kvf")) return false;
  // Inner folders are synced before the folders that hold them, with the staging folder last, all
  // before the exchange.
  for (const std::string& f : {pending + "/images", pending + "/common", pending, stage})
    if (!SyncDiskFolder(f)) {
      why = DiskFailure("syncing " + StagingFolderName(w.slot));
      return false;
    }
  return true;
}

}  // namespace

bool WriteSlot(const SlotWrite& w, std::string& why) {
  // Refused before the disk is touched. Slot 0 is refused too, as it stands for the shared files.
  if (w.slot <= 0 || w.images.size() > static_cast<size_t>(kMaxGeneratedImages)) {
    why = "slot " + std::to_string(w.slot) + " cannot be saved";
    return false;
  }
  if (!EnsureSaveDirectories(0)) {
    why = DiskFailure("creating the save folders");
    return false;
  }
  const std::string save = SaveFolderOnDisk();
  const std::string slotName = SlotFolderName(w.slot);
  // What an earlier save of this slot may have left half done.
  RecoverAsideFolder(save, slotName, AsideFolderName(w.slot));
  // Must come before the exchange: pending files live inside the old slot folder and would leave
  // with it. A new save without shared bytes would not replace them.
  FinishPendingSlotFiles(save, w.slot);
  const std::string stage = save + "/" + StagingFolderName(w.slot);
  RemoveDiskTree(stage);
  // The exchange runs only when staging succeeded; either failure leads to the same cleanup below.
  const bool ready = FillStaging(w, stage, why) &&
                     SwapInFolder(save, StagingFolderName(w.slot), slotName, AsideFolderName(w.slot), why);
  if (!ready) {
    RemoveDiskTree(stage);
    InvalidateDiskListings();
    return false;
  }
  // The exchange has already happened, so a failure here is reported but the result stays true.
  if (!FinishPendingSlotFiles(save, w.slot)) {
    // The slot is saved; what is still pending goes to its place at the next
    // start. The shared files are written again at the program's end anyway.
    ReportFailure("", "", "slot " + std::to_string(w.slot) +
                              " was saved; some of its images or shared files are put in place at the next start");
  }
  return true;
}

bool FinishPendingSlotFiles(const std::string& save, int slot) {
  const std::string slotPath = save + "/" + SlotFolderName(slot);
  const std::string pending = slotPath + "/" + kPendingFolder;
  if (!DiskEntryExists(pending)) return true;
  // Gathers failures without stopping: each step stands to the left of "&& ok", so later files are
  // still tried after one has failed.
  bool ok = true;
  std::vector<uint8_t> bytes;
  // The images: each index the save made replaces the old one; every other
  // index of the slot goes.
  if (DiskEntryExists(pending + "/images")) {
    // One listing of each folder rather than a look at every index.
    const std::vector<std::string> made = ListDiskFolder(pending + "/images");
    const std::vector<std::string> there = ListDiskFolder(save + "/images");
    auto has = [](const std::vector<std::string>& names, const std::string& name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    // With two images made and indexes 0 to 4 on disk, 0 and 1 are replaced and 2, 3 and 4
    // removed. An empty pending images folder therefore clears the slot's images.
    for (int i = 0; i < kMaxGeneratedImages; ++i) {
      const std::string name = GeneratedImageFileName(slot, i);
      const std::string target = save + "/images/" + name;
      if (has(made, ImageIndexName(i))) {
        ok = ReadDiskFileBytes(pending + "/images/" + ImageIndexName(i), bytes) &&
             ReplaceDiskFile(target, bytes.data(), bytes.size()) && ok;
      } else if (has(there, name)) {
        ok = RemoveDiskFile(target) && ok;
      }
    }
    ok = SyncDiskFolder(save + "/images") && ok;
  }
  for (const char* name : kSharedFiles) {
    const std::string source = pending + "/common/" + name;
    if (DiskEntryExists(source))
      ok = ReadDiskFileBytes(source, bytes) && ReplaceDiskFile(save + "/common/" + name, bytes.data(), bytes.size()) && ok;
  }
  ok = SyncDiskFolder(save + "/common") && ok;
  InvalidateDiskListings();
  // After a failure .pending stays whole, including files already placed; the next run simply
  // places them again.
  if (!ok) return false;
  // The sources go only after the target folders have been synced, so a kill before this point
  // loses nothing.
  RemoveDiskTree(pending);
  SyncDiskFolder(slotPath);
  return true;
}

// The common folder is recovered first because finishing a slot's pending files writes into it.
void RecoverSaveFolder() {
  const std::string save = SaveFolderOnDisk();
  if (save.empty() || !DiskEntryExists(save)) return;
  auto isTemp = [](const std::string& name) { return name.find(".tmp-") != std::string::npos; };
  auto slotOf = [](const std::string& name, const char* suffix, int& slot) {
    // ".save-NNNN.<suffix>"
    const std::string tail = std::string(".") + suffix;
    // The 6 is the length of ".save-". For ".save-0012.aside" the tail also has 6 characters,
    // leaving 16 - 6 - 6 = 4 digits, "0012", which is slot 12. The size test demands at least one
    // character between prefix and tail.
    if (name.rfind(".save-", 0) != 0 || name.size() <= 6 + tail.size() ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
      return false;
    const std::string digits = name.substr(6, name.size() - 6 - tail.size());
    // At most nine digits keeps the number within the range atoi can return.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return false;
    slot = std::atoi(digits.c_str());
    return true;
  };
  RecoverAsideFolder(save, "common", ".save-common.aside");
  RemoveDiskTree(save + "/.save-common.staging");
  for (const std::string& name : ListDiskFolder(save)) {
    int slot = 0;
    if (slotOf(name, "aside", slot)) {
      RecoverAsideFolder(save, SlotFolderName(slot), name);
    } else if (slotOf(name, "staging", slot) || slotOf(name, "deleted", slot) || isTemp(name)) {
      RemoveDiskTree(save + "/" + name);
    }
  }
  // Listed anew, since the pass above may have brought slot folders back from their aside names.
  for (const std::string& name : ListDiskFolder(save)) {
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) continue;
    const int slot = std::atoi(name.c_str());
    // Formatting the number must give the same name back; a folder that spells a number
    // differently is not treated as a slot.
    if (SlotFolderName(slot) != name) continue;
    FinishPendingSlotFiles(save, slot);
    for (const std::string& file : ListDiskFolder(save + "/" + name))
      if (isTemp(file)) RemoveDiskTree(save + "/" + name + "/" + file);
  }
  // Runs after the pending files are placed and clears temporary files from the folders shared by
  // the slots.
  for (const char* folder : {"/common", "/images"})
    for (const std::string& file : ListDiskFolder(save + folder))
      if (isTemp(file)) RemoveDiskTree(save + folder + "/" + file);
  InvalidateDiskListings();
}

}  // namespace orv
