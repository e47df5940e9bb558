/*
 * Tests whether a slot can be loaded, reads one slot ahead into a buffer set shared under a mutex,
 * and deletes slots or the shared files. The existence test and the preload use the same block
 * reader, so a slot's four blocks meet the same checks in both. Deletion rests on exchanging or
 * renaming folders inside the save folder, so a folder leaves its place in one step, and it
 * invalidates the disk listings after changing anything.
 */
#include "save/slot_store.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>

#include "core/disk_ops.h"
#include "core/disk_path.h"
#include "core/file_stream.h"
#include "core/save_block_checks.h"
#include "core/settings.h"
#include "save/folder_swap.h"
#include "save/save_paths.h"
#include "save/slot_writer.h"

namespace orv {

namespace {

// Held while gPreload is filled, copied out or emptied by the functions below.
std::mutex gPreloadMutex;
SavePreloadBuffers gPreload;

// The unwrapped block of a file when it heads a whole block of its kind.
bool ReadBlock(const std::string& enginePath, const char* magic, std::vector<uint8_t>& out) {
  FileStream stream;
  if (!OpenFileStream(stream, enginePath) || !stream.ReadAll()) return false;
  const std::span<const uint8_t> bytes(stream.Bytes(), static_cast<size_t>(stream.size));
  if (!HeadsSaveBlock(bytes, magic)) return false;
  // Reached only after the block check, so a failed read leaves out as it was.
  out.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

int SaveSlotExists(int slot) {
  if (slot <= 0 || GetSaveFolder().empty()) return 0;
  std::vector<uint8_t> block;
  for (const SlotBlockFile& f : kSlotBlockFiles)
    if (!ReadBlock(SlotFileEnginePath(slot, f.name), f.magic, block)) return 0;
  return ReadBlock(CommonFileEnginePath("val.kvf"), "KVSG", block) ? 1 : 0;
}

int PreloadSaveSlot(int slot) {
  std::lock_guard<std::mutex> lock(gPreloadMutex);
  // Emptied before any test, so a refused slot or a failed read never leaves an earlier slot's
  // blocks behind.
  gPreload = SavePreloadBuffers();
  if (slot <= 0 || GetSaveFolder().empty()) return 0;
  // Blocks gather in a local set that is moved in whole; the first unreadable file drops all that
  // was read.
  SavePreloadBuffers read;
  for (size_t i = 0; i < std::size(kSlotBlockFiles); ++i)
    if (!ReadBlock(SlotFileEnginePath(slot, kSlotBlockFiles[i].name), kSlotBlockFiles[i].magic, read.blocks[i]))
      return 0;
  read.slot = slot;
  gPreload = std::move(read);
  return 1;
}

SavePreloadBuffers& PreloadBuffers() { return gPreload; }

bool CopyPreloadedSlot(int slot, std::array<std::vector<uint8_t>, 4>& out) {
  std::lock_guard<std::mutex> lock(gPreloadMutex);
  // An emptied set carries slot 0, so the first test keeps a request for slot 0 from matching it.
  if (slot <= 0 || gPreload.slot != slot) return false;
  for (const std::vector<uint8_t>& block : gPreload.blocks)
    if (block.empty()) return false;
  out = gPreload.blocks;
  return true;
}

void FreePreloadBuffers() {
  std::lock_guard<std::mutex> lock(gPreloadMutex);
  gPreload = SavePreloadBuffers();
}

int DeleteSaveSlot(int slot) {
  if (slot < 0) return 0;
  const std::string save = SaveFolderOnDisk();
  if (save.empty() || !DiskEntryExists(save)) return 1;
  const DiskOps& ops = GetDiskOps();
  if (slot == 0) {
    // Both shared files go in one step: a copy of common/ without them
    // takes the folder's place (anything else kept there stays).
    const std::string common = save + "/common";
    if (!DiskEntryExists(common + "/val.kvf") && !DiskEntryExists(common + "/cqst.kvf")) return 1;
    const std::string fresh = ".save-common.staging";
    // A staging folder left by an interrupted attempt would make the mkdir fail.
    RemoveDiskTree(save + "/" + fresh);
    if (ops.mkdir(save + "/" + fresh) != 0) return 0;
    for (const std::string& name : ListDiskFolder(common))
      if (name != "val.kvf" && name != "cqst.kvf" && name.find(".tmp-") == std::string::npos)
        LinkDiskFile(common + "/" + name, save + "/" + fresh + "/" + name);
    std::string why;
    if (!SyncDiskFolder(save + "/" + fresh) || !SwapInFolder(save, fresh, "common", ".save-common.aside", why)) {
      RemoveDiskTree(save + "/" + fresh);
      InvalidateDiskListings();
      return 0;
    }
    InvalidateDiskListings();
    return 1;
  }
  const std::string slotPath = save + "/" + SlotFolderName(slot);
  if (DiskEntryExists(slotPath)) {
    // Shared files still pending from the slot's last save go to their place
    // first: they are the newest.
    FinishPendingSlotFiles(save, slot);
    const std::string gone = save + "/" + DeletedFolderName(slot);
    RemoveDiskTree(gone);
    // When the rename fails the slot folder is still in place and no image has been touched yet.
    if (ops.rename(slotPath, gone) != 0) return 0;
    // The rename is synced before the contents go. A kill during the removal leaves only a folder
    // with the deleted suffix, which RecoverSaveFolder clears.
    SyncDiskFolder(save);
    RemoveDiskTree(gone);
  }
  // Every index 0..999 of the slot, gaps or not.
  const std::vector<std::string> images = ListDiskFolder(save + "/images");
  for (int i = 0; i < kMaxGeneratedImages; ++i) {
    const std::string name = GeneratedImageFileName(slot, i);
    if (std::find(images.begin(), images.end(), name) != images.end()) RemoveDiskFile(save + "/images/" + name);
  }
  SyncDiskFolder(save + "/images");
  InvalidateDiskListings();
  return 1;
}

}  // namespace orv
