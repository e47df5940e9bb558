// Loading script files into contexts: a new context per LoadScriptFile,
// further files into free slots (includes, call_scene), and texts carried by a
// saved game. All of it runs under lock slot 5.
#include <chrono>
#include <thread>

#include "script/preprocess.h"
#include "script/script_context.h"
#include "core/file_stream.h"
#include "core/lock_table.h"
#include "platform/clock.h"

namespace orv {

namespace {

// Lock slot 5 for a scope.
struct ScriptLoadingLock {
  ScriptLoadingLock() { LockSlot(kSlotScriptLoading); }
  ~ScriptLoadingLock() { UnlockSlot(kSlotScriptLoading); }
  ScriptLoadingLock(const ScriptLoadingLock&) = delete;
  ScriptLoadingLock& operator=(const ScriptLoadingLock&) = delete;
};

// Where a slot's text comes from: a file (its include lines are followed and
// its read flags registered) or a saved game (neither: the included files
// were saved as slots of their own, and the flags are registered when the
// restored context is installed).
enum class SlotSource { kFile, kSavedGame };

// Puts a text into the first free slot and preprocesses it. A text that fails
// to preprocess gives its slot back, so a later open of the same path tries
// again instead of finding half-built blocks. Returns the slot or -1.
int FillFreeSlot(ScriptContext& context, const std::string& path, std::string&& text, SlotSource source) {
  const bool fromFile = source == SlotSource::kFile;
  const int slot = FindFreeScriptSlot(context);
  if (slot < 0) return -1;
  {
    std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
    ScriptFileSlot& s = context.slots[slot];
    s.path = path;
    s.text = std::move(text);
    s.used = true;
    context.includedFlags[slot] = 0;
    context.loadTimes[slot] = NowMs();
  }
  // Load times of successive files differ.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!ParseBlockHeaders(context, slot, fromFile) || (fromFile && !ProcessIncludes(context, context.slots[slot].text))) {
    ReleaseScriptSlot(context, slot, true);
    return -1;
  }
  return slot;
}

// Reads the file of a path into the first free slot; -1 when it cannot be read
// (or is empty and refuseEmpty is set) or fails to preprocess.
int LoadIntoFreeSlot(ScriptContext& context, const std::string& path, bool refuseEmpty) {
  if (FindFreeScriptSlot(context) < 0) return -1;
  std::string text;
  if (!ReadWholeFile(path, text)) return -1;
  if (refuseEmpty && text.empty()) return -1;
  return FillFreeSlot(context, path, std::move(text), SlotSource::kFile);
}

ScriptBlock* FindEntryBlock(ScriptContext& context, std::string_view label) {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  for (ScriptBlock* b = &context.firstBlock; b; b = b->next) {
    if (b->inUse && (b->kind == BlockKind::kChapter || b->kind == BlockKind::kScene) && b->name == label) return b;
  }
  return nullptr;
}

}  // namespace

ScriptContext* LoadScriptFile(std::string_view name, std::string_view label, ScriptContext* caller) {
  if (name.empty()) return nullptr;
  ScriptLoadingLock loading;
  const std::string path = BuildScriptPath(name);
  if (path.empty()) return nullptr;
  // From the head: AllocContext walks to the last link under the records lock.
  ScriptContext* context = AllocContext(&CurrentChainHead());
  if (!context) return nullptr;
  bool ok = LoadIntoFreeSlot(*context, path, false) >= 0;
  if (ok) {
    context->callerContext = caller;
    if (!label.empty()) {
      ScriptBlock* entry = FindEntryBlock(*context, label);
      ok = entry != nullptr;
      context->currentBlock = entry;
    }
  }
  if (ok) ok = GenerateContextId(*context);
  if (!ok) {
    FreeContext(context);
    return nullptr;
  }
  return context;
}

int OpenScriptSlot(std::string_view name, ScriptContext& context) {
  ScriptLoadingLock loading;
  const std::string path = BuildScriptPath(name);
  if (path.empty()) return -1;
  const int existing = FindScriptSlotByPath(context, path);
  if (existing >= 0) return existing;
  return LoadIntoFreeSlot(context, path, true);
}

int AdoptScriptSlot(std::string_view path, std::string_view text, ScriptContext& context) {
  ScriptLoadingLock loading;
  if (path.empty() || path.size() > kMaxScriptPathBytes) return -1;
  std::string normalized(path);
  for (char& c : normalized) {
    // '/' is never a trail byte, so a plain replacement is character-safe.
    if (c == '/') c = '\\';
  }
  const int existing = FindScriptSlotByPath(context, normalized);
  if (existing >= 0) return existing;
  return FillFreeSlot(context, normalized, std::string(text), SlotSource::kSavedGame);
}

bool UnloadFileIfUnused(ScriptBlock* block, ScriptContext* context) {
  if (!block || !context) return false;
  if (block->kind != BlockKind::kScene && block->kind != BlockKind::kCut) return false;
  const int slot = block->fileSlot;
  if (slot < 0 || slot >= kScriptSlots) return false;
  ScriptLoadingLock loading;
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  if (!context->slots[slot].used || context->includedFlags[slot]) return false;
  // The embedded first block cannot be freed; its file stays while it is there.
  if (context->firstBlock.inUse && context->firstBlock.fileSlot == slot) return false;
  for (const ScriptBlock* b = &context->firstBlock; b; b = b->next) {
    if (b->inUse && b->fileSlot == slot && b->state != BlockState::kEnded) return false;
  }
  ReleaseScriptSlot(*context, slot, false);
  return true;
}

}  // namespace orv
