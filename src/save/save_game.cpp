#include "save/save_game.h"

#include <optional>

#include "compositor/image.h"
#include "compositor/image_decoders.h"
#include "compositor/screen_capture.h"
#include "core/archive.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "platform/diagnostics.h"
#include "save/read_flag_file.h"
#include "save/save_paths.h"
#include "save/scene_snapshot.h"
#include "script/script_state_block.h"
#include "script/statement_hold.h"
#include "text/backlog_store.h"

namespace orv {

namespace {

int32_t NumberOr(std::string_view name, int32_t fallback) {
  const std::optional<ScriptVariable> v = FindVariable(name);
  return v && v->type == kVarNumber ? static_cast<int32_t>(v->value) : fallback;
}

bool Wrap(const std::vector<uint8_t>& block, const char* name, std::vector<uint8_t>& out) {
  out.clear();
  return !block.empty() && WrapScrambledBuffer(block.data(), block.size(), FileNameKey(name), out);
}

// The generated images by index, from the names the scene records give them
// ("images\\0003_0000.kvf"): a name of another slot, out of order or out of
// range fails the save rather than write anywhere else.
bool TakeGeneratedImages(int slot, std::vector<GeneratedImage>& generated, std::vector<std::vector<uint8_t>>& images,
                         std::string& why) {
  images.clear();
  for (GeneratedImage& g : generated) {
    const std::string expected = "images\\" + GeneratedImageFileName(slot, static_cast<int>(images.size()));
    if (images.size() >= static_cast<size_t>(kMaxGeneratedImages) || g.name != expected) {
      why = "the scene names a generated image \"" + g.name + "\" out of order";
      return false;
    }
    images.push_back(std::move(g.bytes));
  }
  return true;
}

// A save that failed says so on the failure channel, which names the script
// line of the Save that asked for it.
void SayNotSaved(int slot, const std::string& why) {
  ReportFailure("", "", "slot " + std::to_string(slot) + " was not saved: " + why);
}

}  // namespace

bool BuildSlotWrite(int slot, SlotWrite& w, std::string& why) {
  w = SlotWrite();
  w.slot = slot;
  // The slot is one moment of the game: every other thread that runs
  // statements stays at a statement boundary or in a wait until the slot is
  // built, so no block, node or variable moves on between two of its files.
  const StatementThreadsHold hold;
  if (!hold.held()) {
    why = "the game is quitting";
    return false;
  }
  std::vector<uint8_t> blocks[4];
  // The script records under their mutex (the command lock is held), the
  // scene under its lock; nothing is written while either is held.
  if (!SerializeScriptState(blocks[0], &why)) {
    why = "the script state cannot be saved: " + why;
    return false;
  }
  std::vector<GeneratedImage> generated;
  if (!BuildSceneSnapshot(slot, blocks[1], generated, &why)) {
    why = "the scene cannot be saved: " + why;
    return false;
  }
  if (!TakeGeneratedImages(slot, generated, w.images, why)) return false;
  blocks[2] = SaveBacklog();
  blocks[3] = SerializeLocalVariables();
  for (size_t i = 0; i < 4; ++i) {
    SlotWrite::File file{kSlotBlockFiles[i].name, {}};
    if (!Wrap(blocks[i], file.name.c_str(), file.bytes)) {
      why = "the block of " + SlotFolderName(slot) + "/" + file.name + " cannot be built";
      return false;
    }
    w.files.push_back(std::move(file));
  }
  // The thumbnail: none when the screen cannot be captured.
  if (Image* thumbnail = CaptureThumbnail(NumberOr("$SYSTEM_save_thumbnail_width", 100),
                                          NumberOr("$SYSTEM_save_thumbnail_height", 75))) {
    std::vector<uint8_t> bytes = EncodeRawImage(thumbnail);
    ReleaseImage(&thumbnail);
    if (!bytes.empty()) w.files.push_back({kThumbnailFile, std::move(bytes)});
  }
  if (!Wrap(SerializeGlobalVariables(), "val.kvf", w.commonVariables)) {
    why = "the block of common/val.kvf cannot be built";
    return false;
  }
  w.readFlags = ReadFlagFileBytes();
  if (w.readFlags.empty()) {
    why = "the record of common/cqst.kvf cannot be built";
    return false;
  }
  return true;
}

int SaveGame(int slot) {
  if (!IsSavingEnabled()) return 1;
  std::string why;
  bool saved = false;
  if (slot < 0) {
    why = "there is no slot below 0";
  } else if (slot == 0) {
    saved = SaveCommonData() == 1;
    if (!saved) why = "the shared files could not be written";
  } else {
    SlotWrite write;
    if (!BuildSlotWrite(slot, write, why)) {
      saved = false;
    } else {
      return SaveSlotFiles(write);
    }
  }
  if (!saved) SayNotSaved(slot, why);
  return saved ? 1 : 0;
}

int SaveSlotFiles(const SlotWrite& write) {
  std::string why;
  if (WriteSlot(write, why)) return 1;
  SayNotSaved(write.slot, why);
  return 0;
}

}  // namespace orv
