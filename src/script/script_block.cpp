/*
 * Hands out record identities and resets, moves and searches script blocks. Construction and reset
 * both draw a fresh identity and a new signalled event, so a reused block is not mistaken for its
 * earlier run. A move carries the identity and event along and then resets the source, which
 * leaves one block with that identity. None of this touches the list links, which belong to
 * whoever owns the chain.
 */
#include "script/script_block.h"

#include <atomic>

#include "core/thread_table.h"

namespace orv {

uint32_t NextScriptRecordId() {
  static std::atomic<uint32_t> counter{0};
  for (;;) {
    // fetch_add returns the old count, so the first identity is 1. At the wrap, old counts
    // 0xFFFFFFFE and 0xFFFFFFFF give 0xFFFFFFFF and 0, both are skipped, and the next draw gives 1
    // again. Relaxed order is enough because only distinct numbers are needed.
    const uint32_t id = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    if (id != kNoRecordId && id != kBadRecordId) return id;
  }
}

ScriptBlock::ScriptBlock()
    : id(NextScriptRecordId()), event(std::make_shared<Event>(EventKind::kManualReset, true)) {}

void ResetBlock(ScriptBlock& b) {
  b.id = NextScriptRecordId();
  b.inUse = 0;
  b.state = BlockState::kEnded;
  b.autoDelete = 1;
  b.spare = 0;
  b.inputFlagAtWait = 0;
  b.lastInputCode = 0;
  b.threadMode = 1;
  b.kind = BlockKind::kNone;
  b.fileSlot = 0;
  b.thread = kNoThread;
  // A new event instead of a change to the old one: a thread that shares the old event can finish
  // its wait on it undisturbed.
  b.event = std::make_shared<Event>(EventKind::kManualReset, true);
  b.threadEnded = 1;
  b.interrupt = 0;
  b.name.clear();
  b.scope.clear();
  b.lastParameterIndex = 0;
  b.parameterKinds.fill(0);
  for (auto& s : b.parameterNames) s.clear();
  for (auto& s : b.parameterValues) s.clear();
  b.bodyStart = b.restart = b.bodyEnd = b.cursor = b.resumeAt = 0;
  b.whileStart.fill(0);
  b.whileEnd.fill(0);
  b.selectStart.fill(0);
  b.selectEnd.fill(0);
  b.whileDepth = 0;
  b.selectDepth = 0;
  b.selectTaken.fill(0);
  b.regions.clear();
  b.textBlocks.clear();
  b.blockId = kNoRecordId;
  b.savedCalleeId = kNoRecordId;
  b.savedCallerId = kNoRecordId;
  b.selectCursorX = -1;
  b.selectCursorY = -1;
  b.callee = nullptr;
  b.caller = nullptr;
  for (auto& s : b.scratch) s.clear();
}

void MoveBlockContents(ScriptBlock& to, ScriptBlock& from) {
  to.id = from.id;
  to.inUse = from.inUse.load();
  to.state = from.state.load();
  to.autoDelete = from.autoDelete;
  to.spare = from.spare;
  to.inputFlagAtWait = from.inputFlagAtWait;
  to.lastInputCode = from.lastInputCode;
  to.threadMode = from.threadMode.load();
  to.kind = from.kind;
  to.fileSlot = from.fileSlot;
  to.thread = from.thread;
  // Leaves the source without an event until ResetBlock at the end gives it a new one.
  to.event = std::move(from.event);
  to.threadEnded = from.threadEnded.load();
  to.interrupt = from.interrupt.load();
  to.name = std::move(from.name);
  to.scope = std::move(from.scope);
  to.lastParameterIndex = from.lastParameterIndex;
  to.parameterKinds = from.parameterKinds;
  to.parameterNames = std::move(from.parameterNames);
  to.parameterValues = std::move(from.parameterValues);
  to.bodyStart = from.bodyStart;
  to.restart = from.restart;
  to.bodyEnd = from.bodyEnd;
  to.cursor = from.cursor;
  to.resumeAt = from.resumeAt;
  to.whileStart = from.whileStart;
  to.whileEnd = from.whileEnd;
  to.selectStart = from.selectStart;
  to.selectEnd = from.selectEnd;
  to.whileDepth = from.whileDepth;
  to.selectDepth = from.selectDepth;
  to.selectTaken = from.selectTaken;
  to.regions = std::move(from.regions);
  to.textBlocks = std::move(from.textBlocks);
  to.blockId = from.blockId;
  to.savedCalleeId = from.savedCalleeId;
  to.savedCallerId = from.savedCallerId;
  to.selectCursorX = from.selectCursorX;
  to.selectCursorY = from.selectCursorY;
  // Only the outgoing links are copied; blocks that point at the source still do so, and the
  // caller must redirect them.
  to.callee = from.callee;
  to.caller = from.caller;
  to.scratch = std::move(from.scratch);
  ResetBlock(from);
}

// Matches the exact start only. With a region from 40 to 90, position 40 finds it and 41 gives -1.
int FindRegionAt(const ScriptBlock& block, size_t pos) {
  for (size_t i = 0; i < block.regions.size(); ++i) {
    if (block.regions[i].start == pos) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace orv
