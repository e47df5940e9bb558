// One block of a loaded script: a chapter, scene, cut, function or bare brace
// block. Blocks point into their file's text by byte offsets into the text of
// the context's file slot, so they can be saved and restored as numbers.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/thread_table.h"
#include "platform/event.h"

namespace orv {

// Positions are byte offsets into the slot's text; kNoPos means none.
constexpr size_t kNoPos = static_cast<size_t>(-1);

// Identities of contexts and blocks (0 and 0xFFFFFFFF mean none).
constexpr uint32_t kNoRecordId = 0;
constexpr uint32_t kBadRecordId = 0xFFFFFFFFu;
// Next identity from the process-wide counter; never 0 or 0xFFFFFFFF.
uint32_t NextScriptRecordId();

enum class BlockKind : int32_t {
  kNone = 0,
  kChapter = 1,
  kScene = 2,
  kCut = 4,
  kFunction = 8,
  kBare = 10,  // a brace group inside a text entry
};

enum class BlockState : int32_t {
  kEnded = 0,
  kRunning = 1,
  kWaitingForCallee = 2,
  kStarted = 16,          // just started on its own block thread
  kPausedAtRestart = 17,  // a process waiting at its restart point for a request
  kRewindRequest = 18,
  kStartRequest = 19,
  kPaused = 20,
  kResumeRequest = 21,
  kFinished = 22,  // a process that ran to its end, waiting at its restart point
};
// States 16..22 keep the statement loop of a block-thread block alive.
constexpr bool HasThreadBit(BlockState s) { return (static_cast<int32_t>(s) & 0x10) != 0; }

constexpr int kMaxBlockParameters = 16;
constexpr size_t kMaxParameterNameChars = 63;
constexpr size_t kMaxBlockNameBytes = 255;
constexpr int kMaxLoopLevels = 8;
constexpr size_t kMaxRegions = 512;
constexpr int kScratchStrings = 16;
constexpr size_t kScratchStringBytes = 2048;

// One entry of a "<PRE" text block: "[head]" and the text after it.
struct TextBlock {
  uint32_t regionIndex = 0;  // index of the text block's region in the block's region table
  std::string name;          // the text block's name (after "<PRE")
  std::string head;          // the text between "[" and "]"
  size_t textStart = 0;      // first byte of the entry's text
  size_t textEnd = 0;        // last byte of the entry's text (textEnd + 1 == textStart when empty)
};

// A stretch of a body the statement loop jumps over: a nested block (from its
// keyword to its closing brace) or a text block (from "<" to past "</PRE>").
struct BlockRegion {
  size_t start = 0;
  size_t end = 0;
};

// A field added here is also moved by MoveBlockContents.
struct ScriptBlock {
  ScriptBlock();
  ScriptBlock(const ScriptBlock&) = delete;
  ScriptBlock& operator=(const ScriptBlock&) = delete;

  uint32_t id = kNoRecordId;  // this run's identity (what a save writes)
  std::atomic<int32_t> inUse{0};
  std::atomic<BlockState> state{BlockState::kEnded};
  int32_t autoDelete = 1;  // delete the nodes of the scope when the block ends
  int32_t spare = 0;
  int32_t inputFlagAtWait = 0;
  int32_t lastInputCode = 0;
  std::atomic<int32_t> threadMode{1};  // 1 context's script thread, 2 own block thread (a process)
  BlockKind kind = BlockKind::kNone;
  int32_t fileSlot = 0;
  ThreadHandle thread = kNoThread;  // the block's own thread
  // Manual-reset, created signalled; a process block pulses it when it pauses or
  // finishes. Shared so that a thread still waiting on it keeps it alive.
  std::shared_ptr<Event> event;
  std::atomic<int32_t> threadEnded{1};
  std::atomic<int32_t> interrupt{0};
  std::string name;   // at most 255 bytes
  std::string scope;  // node-path prefix of the block's statements

  int32_t lastParameterIndex = 0;
  std::array<int32_t, kMaxBlockParameters> parameterKinds{};  // 1 quoted (text), 2 bare; 0 unused
  std::array<std::string, kMaxBlockParameters> parameterNames;
  std::array<std::string, kMaxBlockParameters> parameterValues;

  size_t bodyStart = 0;  // first byte after the opening brace
  size_t restart = 0;    // just past "begin:", else bodyStart
  size_t bodyEnd = 0;    // the byte before the closing brace
  size_t cursor = 0;
  size_t resumeAt = 0;

  std::array<size_t, kMaxLoopLevels> whileStart{};
  std::array<size_t, kMaxLoopLevels> whileEnd{};
  std::array<size_t, kMaxLoopLevels> selectStart{};
  std::array<size_t, kMaxLoopLevels> selectEnd{};
  uint8_t whileDepth = 0;
  uint8_t selectDepth = 0;
  std::array<uint8_t, kMaxLoopLevels> selectTaken{};

  // Nested blocks first, then text blocks, in the order found; at most kMaxRegions.
  std::vector<BlockRegion> regions;
  std::vector<TextBlock> textBlocks;

  uint32_t blockId = kNoRecordId;  // after a load: the identity the block had when saved
  uint32_t savedCalleeId = kNoRecordId;
  uint32_t savedCallerId = kNoRecordId;

  int32_t selectCursorX = -1;
  int32_t selectCursorY = -1;

  ScriptBlock* callee = nullptr;
  ScriptBlock* caller = nullptr;
  ScriptBlock* next = nullptr;  // the context's block list, changed under ScriptRecordsMutex
  ScriptBlock* prev = nullptr;

  // Scratch strings of the built-in commands (each at most kScratchStringBytes).
  std::array<std::string, kScratchStrings> scratch;
};

// Clears a block to its reset values (thread -1, auto-delete 1, thread mode 1)
// and gives it a fresh id. The list links are left alone.
void ResetBlock(ScriptBlock& block);

// Moves every field of from into to except the list links (next, prev) and
// resets from. Used to put a block rebuilt outside a chain into a chain's
// embedded first block.
void MoveBlockContents(ScriptBlock& to, ScriptBlock& from);

// Index of the region that starts at pos, or -1.
int FindRegionAt(const ScriptBlock& block, size_t pos);

}  // namespace orv
