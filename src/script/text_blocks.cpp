/*
 * Runs a script block embedded in a text on a thread of its own, either afresh or from where a
 * load left it. A fresh start finds the block and resets it under the records mutex, then starts
 * the thread with the mutex released. A restart keeps the block's position and only changes its
 * thread mode.
 */
#include "script/text_blocks.h"

#include <mutex>

#include "script/interpreter.h"
#include "script/script_block.h"
#include "script/script_context.h"

namespace orv {

namespace {

ScriptBlock* FindTextBlock(int32_t ownerKey, size_t bodyStart, std::string& scope) {
  ScriptContext* context = FindContextByOwnerId(ownerKey);
  if (!context) return nullptr;
  while (context->next) context = context->next;
  for (; context; context = context->prev) {
    for (ScriptBlock* b = &context->firstBlock; b; b = b->next) {
      // Records of kind kNone are passed over even when their bodyStart matches.
      if (b->bodyStart != bodyStart || b->kind == BlockKind::kNone) continue;
      // The scope comes from the block the context is running now, not from the match; without a
      // current block it is empty.
      ScriptBlock* current = context->currentBlock.load();
      scope = current ? current->scope : std::string();
      return b;
    }
  }
  return nullptr;
}

}  // namespace

ThreadHandle StartTextBlock(int32_t ownerKey, size_t bodyStart, bool* found, void** blockOut) {
  *found = false;
  *blockOut = nullptr;
  ScriptBlock* block = nullptr;
  {
    std::lock_guard guard(ScriptRecordsMutex());
    std::string scope;
    block = FindTextBlock(ownerKey, bodyStart, scope);
    if (!block) return kNoThread;
    *found = true;
    block->scope = scope;
    block->whileDepth = 0;
    block->selectDepth = 0;
    block->selectTaken.fill(0);
    block->callee = nullptr;
    block->caller = nullptr;
    block->cursor = block->resumeAt = block->bodyStart;
    block->state.store(BlockState::kStarted);
    if (block->event) block->event->Reset();
  }
  // When this fails, found is already true, so the caller can tell a missing block from a failed
  // start.
  const ThreadHandle thread = StartThread(1, &BlockThread, block);
  if (thread == kNoThread) return kNoThread;
  {
    // A save on a script thread reads the handle under the same mutex.
    std::lock_guard guard(ScriptRecordsMutex());
    block->thread = thread;
  }
  *blockOut = block;
  return thread;
}

ThreadHandle RestartTextBlock(uint32_t savedBlockId, void** blockOut) {
  *blockOut = nullptr;
  ScriptBlock* block = FindBlockById(savedBlockId);
  if (!block) return kNoThread;
  {
    std::lock_guard guard(ScriptRecordsMutex());
    // A block that has a thread is refused, so it never gets a second one here.
    if (block->thread != kNoThread) return kNoThread;
    block->threadMode.store(2);
  }
  const ThreadHandle thread = StartBlockThread(*block);
  if (thread == kNoThread) return kNoThread;
  *blockOut = block;
  return thread;
}

}  // namespace orv
