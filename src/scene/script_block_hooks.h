// A script block as the scene sees it. The scene's actions and waits carry the
// block of the script statement that started them; the scene never looks
// inside it but asks the script layer through this table, which that layer
// fills. Every entry may stay empty: the block then counts as running, on the
// calling thread, without a wake event, and preparing its frames does nothing.
#pragma once

#include <cstdint>

namespace orv {

class Event;
struct ScriptBlock;

struct ScriptBlockHooks {
  bool (*ended)(const ScriptBlock& block) = nullptr;
  // The block runs on its own thread (a process), not on the caller's.
  bool (*ownThread)(const ScriptBlock& block) = nullptr;
  // The event that ends the block's waits early, or nullptr.
  Event* (*wakeEvent)(const ScriptBlock& block) = nullptr;
  // Lets the frames run for a wait (flag 1) or stops them after it (0).
  void (*prepareFramesForWait)(int flag, const ScriptBlock& block) = nullptr;
  // The block's identity as a save writes it (0 when it has none).
  uint32_t (*recordId)(const ScriptBlock& block) = nullptr;
};
ScriptBlockHooks& GetScriptBlockHooks();

// Calls through the table, with the answers of an empty entry. A null block is
// a wait without a script: running, never on its own thread.
bool ScriptBlockRunning(const ScriptBlock* block);
bool ScriptBlockOwnThread(const ScriptBlock* block);
Event* ScriptBlockWakeEvent(const ScriptBlock* block);
void PrepareScriptBlockFrames(int flag, const ScriptBlock& block);
uint32_t ScriptBlockRecordId(const ScriptBlock* block);

}  // namespace orv
