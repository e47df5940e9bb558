// Installing a rebuilt script state: the contexts join the normal screen's
// chain, get owner ids and scene roots, are re-linked by their saved ids, and
// the chain's script thread is created held at its start gate.
#include <mutex>

#include "core/variable_store.h"
#include "script/interpreter.h"
#include "script/read_flags.h"
#include "script/script_state_block.h"

namespace orv {

namespace {

// Turns a checked build into the live normal chain. Each built context is moved into a context
// allocated on that chain and gets its owner id. Only when all of them are in place are read flags
// registered and saved ids resolved to pointers, because a link may name a context later in the
// chain. The script thread comes last, so it starts on a chain that is already linked. The records
// lock is taken for separate steps, not for the whole run, and a failure after the first
// allocation frees the chain again.
constexpr std::string_view kCurrentPathVariable = "$SYSTEM_current_path";

bool Failed(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

// Moves what the build made into a context of the chain (records lock held).
void TakeContext(ScriptContext& to, ScriptContext& from) {
  // The texts move along with the slots because the block positions are offsets into them.
  for (int i = 0; i < kScriptSlots; ++i) {
    to.slots[i] = std::move(from.slots[i]);
    from.slots[i] = ScriptFileSlot{};
  }
  to.includedFlags = from.includedFlags;
  to.loadTimes = from.loadTimes;
  to.running = from.running.load();
  to.savedOwnerId = from.savedOwnerId;
  to.savedId = from.savedId;
  to.savedCurrentBlockId = from.savedCurrentBlockId;
  to.savedCalleeId = from.savedCalleeId;
  to.savedCallerId = from.savedCallerId;
  // The first block is a member of its context, so its contents have to be moved, while the blocks
  // after it change owner by pointer alone.
  MoveBlockContents(to.firstBlock, from.firstBlock);
  to.firstBlock.next = from.firstBlock.next;
  // The second block still points back at the built context's own first block, which goes away
  // with the build.
  if (to.firstBlock.next) to.firstBlock.next->prev = &to.firstBlock;
  to.lastBlock = from.lastBlock;
  // The source must no longer reach blocks that now belong to the chain.
  from.firstBlock.next = nullptr;
  from.lastBlock = nullptr;
}

// Compares blockId, the id from the save, not the live id that the writer saves. No match gives
// null, and Relink then leaves the link as it is.
ScriptBlock* BlockWithSavedId(ScriptContext& c, uint32_t id) {
  if (id == kNoRecordId) return nullptr;
  for (ScriptBlock* b = &c.firstBlock; b; b = b->next) {
    if (b->inUse && b->blockId == id) return b;
  }
  return nullptr;
}

ScriptContext* ContextWithSavedId(ScriptContext& head, uint32_t id) {
  if (id == kNoRecordId) return nullptr;
  for (ScriptContext* c = &head; c; c = c->next) {
    if (c->inUse && c->savedId == id) return c;
  }
  return nullptr;
}

// Links without a match keep their value (none: the records are fresh).
void Relink(ScriptContext& head) {
  for (ScriptContext* c = &head; c; c = c->next) {
    // Blocks are looked up in their own context only, whereas context links are searched along the
    // whole chain from head.
    if (ScriptBlock* b = BlockWithSavedId(*c, c->savedCurrentBlockId)) c->currentBlock = b;
    for (ScriptBlock* b = &c->firstBlock; b; b = b->next) {
      if (!b->inUse) continue;
      if (ScriptBlock* callee = BlockWithSavedId(*c, b->savedCalleeId)) b->callee = callee;
      if (ScriptBlock* caller = BlockWithSavedId(*c, b->savedCallerId)) b->caller = caller;
    }
    if (ScriptContext* callee = ContextWithSavedId(head, c->savedCalleeId)) c->calleeContext = callee;
    if (ScriptContext* caller = ContextWithSavedId(head, c->savedCallerId)) c->callerContext = caller;
  }
}

void RegisterFlags(ScriptContext& head) {
  for (ScriptContext* c = &head; c; c = c->next) {
    for (ScriptFileSlot& slot : c->slots) {
      if (slot.used) RegisterReadFlags(slot.path, slot.text);
    }
  }
}

}  // namespace

bool InstallScriptState(std::unique_ptr<ScriptStateBuild> build, std::string* why) {
  if (!build || build->contexts.empty()) return Failed(why, "nothing was built");
  ScriptRuntime& runtime = GetScriptRuntime();
  ScriptContext& head = runtime.normalChain;
  {
    std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
    if (head.inUse || head.next) return Failed(why, "the script chain still holds contexts");
  }
  // Saved paths are whole: nothing is put before them.
  SetVariableText(kCurrentPathVariable, "");
  ApplySystemVariable(kCurrentPathVariable);
  SetScriptBaseFolder("");

  for (auto& built : build->contexts) {
    ScriptContext* target = AllocContext(&head);
    {
      std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
      TakeContext(*target, *built);
    }
    // Runs after TakeContext and outside its lock scope. On failure the contexts added so far are
    // freed as well.
    if (!GenerateContextId(*target)) {
      FreeContextChain(head);
      return Failed(why, "no owner id or scene root could be made");
    }
  }
  ScriptContext* first = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
    RegisterFlags(head);
    Relink(head);
    // The first running context in chain order, the same one whose current block CheckIdentities
    // has verified.
    for (ScriptContext* c = &head; c && !first; c = c->next) {
      if (c->running) first = c;
    }
  }
  // With no running context the handle stays kNoThread, so both failures share one cleanup path
  // and differ only in the reason.
  const ThreadHandle thread = first ? StartThread(0, &ScriptThread, first) : kNoThread;
  if (thread == kNoThread) {
    FreeContextChain(head);
    return Failed(why, first ? "the script thread could not be created" : "no context is running");
  }
  // The handle goes to the head even when the thread starts in a later context.
  head.thread = thread;
  runtime.started.store(1);
  return true;
}

int RestoreScriptState(std::span<const uint8_t> block) {
  std::unique_ptr<ScriptStateBuild> build = BuildScriptState(block);
  return build && InstallScriptState(std::move(build)) ? 1 : 0;
}

}  // namespace orv
