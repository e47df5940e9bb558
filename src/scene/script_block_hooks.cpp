/*
 * Passes the scene's questions about a script block on to the functions held in one shared table,
 * and answers neutrally itself when the block is null or the entry is empty, so callers need to
 * check neither.
 */
#include "scene/script_block_hooks.h"

namespace orv {

namespace {
ScriptBlockHooks gHooks;
}  // namespace

ScriptBlockHooks& GetScriptBlockHooks() { return gHooks; }

bool ScriptBlockRunning(const ScriptBlock* block) { return !block || !gHooks.ended || !gHooks.ended(*block); }

bool ScriptBlockOwnThread(const ScriptBlock* block) { return block && gHooks.ownThread && gHooks.ownThread(*block); }

Event* ScriptBlockWakeEvent(const ScriptBlock* block) {
  return block && gHooks.wakeEvent ? gHooks.wakeEvent(*block) : nullptr;
}

void PrepareScriptBlockFrames(int flag, const ScriptBlock& block) {
  if (gHooks.prepareFramesForWait) gHooks.prepareFramesForWait(flag, block);
}

uint32_t ScriptBlockRecordId(const ScriptBlock* block) {
  return block && gHooks.recordId ? gHooks.recordId(*block) : 0;
}

}  // namespace orv
