#include "script/script_block.h"

#include <atomic>

#include "core/thread_table.h"

namespace orv {

uint32_t NextScriptRecordId() {
  static std::atomic<uint32_t> counter{0};
  for (;;) {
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

int FindRegionAt(const ScriptBlock& block, size_t pos) {
  for (size_t i = 0; i < block.regions.size(); ++i) {
    if (block.regions[i].start == pos) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace orv
