/*
 * Gathers the blocks of one save slot and vets them in a fixed order, so that a bad slot is turned
 * down before anything of it is used. Bytes come from the preload buffers or, failing that, from
 * the slot's files, and pass the same checks either way. The script state is built before the
 * scene is checked because its owner keys are an input to that check. The first check that fails
 * ends the work through Fault.
 */
#include "save/load_slot_check.h"

#include <span>

#include "core/file_stream.h"
#include "core/save_block_checks.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "save/save_paths.h"
#include "save/scene_snapshot.h"
#include "save/slot_store.h"
#include "text/backlog_store.h"

namespace orv {

namespace {

// The stream is released whether or not the read worked, and out changes only on success.
bool ReadWhole(const std::string& enginePath, std::vector<uint8_t>& out) {
  FileStream stream;
  const bool read = OpenFileStream(stream, enginePath) && stream.ReadAll();
  if (read) out.assign(stream.Bytes(), stream.Bytes() + stream.size);
  stream.Release();
  return read;
}

// Always returns false, so a failing check can record its place and reason and leave in one
// statement.
bool Fault(std::string& file, std::string& why, std::string at, std::string reason) {
  file = std::move(at);
  why = std::move(reason);
  return false;
}

}  // namespace

bool ReadCheckedSlot(int slot, CheckedSlot& out, std::string& file, std::string& why) {
  // Drops whatever an earlier use left. After a failure out may still hold the blocks read so far.
  out = CheckedSlot();
  out.slot = slot;
  const std::string folder = SlotFileEnginePath(slot, "");
  if (slot <= 0 || GetSaveFolder().empty()) return Fault(file, why, folder, "no such slot");
  out.fromPreload = CopyPreloadedSlot(slot, out.blocks);
  for (size_t i = 0; i < std::size(kSlotBlockFiles); ++i) {
    const std::string path = SlotFileEnginePath(slot, kSlotBlockFiles[i].name);
    if (!out.fromPreload && !ReadWhole(path, out.blocks[i])) return Fault(file, why, path, "the file cannot be read");
    // Runs for preloaded blocks too, not just for those read from files.
    if (!HeadsSaveBlock(out.blocks[i], kSlotBlockFiles[i].magic))
      return Fault(file, why, path, std::string("the file holds no whole ") + kSlotBlockFiles[i].magic + " block");
  }
  const std::vector<uint8_t>& variables = out.blocks[kVariablesBlock];
  if (!CheckVariableBlock(VariableHalf::kLocal, variables.data(), variables.size()))
    return Fault(file, why, SlotFileEnginePath(slot, "val.kvf"), "the variables block does not read back");
  const std::vector<uint8_t>& backlog = out.blocks[kBacklogBlock];
  if (!CheckBacklogBlock(backlog.data(), backlog.size()))
    return Fault(file, why, SlotFileEnginePath(slot, "bklg.kvf"), "the backlog block does not read back");

  const std::string scriptPath = SlotFileEnginePath(slot, "script.kvf");
  std::string fault;
  out.script = BuildScriptState(out.blocks[kScriptBlock], &fault);
  if (!out.script) return Fault(file, why, scriptPath, "the script state does not read back: " + fault);

  // Taken from the state just built, so the snapshot is judged against the contexts it would be
  // installed with.
  const std::vector<uint32_t> owners = SavedOwnerKeys(*out.script);
  SnapshotCheck check;
  check.slot = slot;
  check.ownerKeys = owners;
  check.saveFolder = GetSaveFolder();
  if (!ValidateSceneSnapshot(out.blocks[kFramesBlock], check, &fault))
    return Fault(file, why, SlotFileEnginePath(slot, "frames.kvf"), "the scene does not read back: " + fault);
  return true;
}

}  // namespace orv
