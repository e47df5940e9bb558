// Script contexts: one running script file with its included files (512 file
// slots), its blocks and its call links. Two chains of contexts exist: the
// normal screen's and the system screen's (engine state 400). Every lookup works
// on the chain of the current screen.
//
// Locking: file loading runs under lock slot 5. The chain links, the block
// lists and record freeing are changed under ScriptRecordsMutex, a leaf mutex
// that the lookups take too, so a lookup from another thread never walks a freed
// record. It is recursive, and nothing else is taken while it is held. A record
// that a lookup returns stays valid while the caller holds that lock, or for as
// long as the caller otherwise knows it lives (the thread that runs a context).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/event.h"
#include "script/script_block.h"

namespace orv {

constexpr int kScriptSlots = 512;
constexpr size_t kMaxScriptPathBytes = 259;
// Links a chain may hold behind its head, and blocks a context may hold.
// Chapters that call one another (or themselves) without end would otherwise
// grow a chain until memory runs out; a game's calls nest a few deep.
constexpr int32_t kMaxChainLinks = 255;
constexpr int32_t kMaxContextBlocks = 16384;

// One loaded file: its path (with "\" separators) and its whole text.
struct ScriptFileSlot {
  bool used = false;
  std::string path;
  std::string text;  // text.size() is the file's length; c_str() is zero-terminated
};

struct ScriptContext {
  ScriptContext();
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;
  ~ScriptContext();

  uint32_t id = kNoRecordId;  // this run's identity (what a save writes)
  std::atomic<int32_t> inUse{0};
  std::atomic<int32_t> running{0};
  std::atomic<int32_t> systemScript{0};
  std::atomic<int32_t> startState{0};
  ThreadHandle thread = kNoThread;    // the chain's script thread (kept in the head)
  // Manual-reset, created signalled; signalled again when the context is freed.
  std::shared_ptr<Event> event;
  std::atomic<int32_t> ownerId{-1};   // key of the context's scene root, -1 when none
  int32_t savedOwnerId = -1;          // after a load: the owner id it had when saved
  uint32_t savedId = kNoRecordId;
  uint32_t savedCurrentBlockId = kNoRecordId;
  uint32_t savedCalleeId = kNoRecordId;
  uint32_t savedCallerId = kNoRecordId;
  std::array<int32_t, kScriptSlots> includedFlags{};
  std::array<uint32_t, kScriptSlots> loadTimes{};
  std::array<ScriptFileSlot, kScriptSlots> slots;
  ScriptBlock firstBlock;  // the first block of the list, never freed on its own
  ScriptBlock* lastBlock = nullptr;  // tail of the block list (nullptr: firstBlock alone)
  std::atomic<ScriptBlock*> currentBlock{nullptr};
  std::atomic<ScriptContext*> calleeContext{nullptr};
  std::atomic<ScriptContext*> callerContext{nullptr};
  ScriptContext* next = nullptr;  // chain links, changed under ScriptRecordsMutex
  ScriptContext* prev = nullptr;
  // Also under ScriptRecordsMutex: a link's head (nullptr in a head), and in
  // a head its last link (nullptr: none) and the number of links behind it.
  ScriptContext* chainHead = nullptr;
  ScriptContext* chainTail = nullptr;
  int32_t chainLinks = 0;
  int32_t blockCount = 0;  // heap blocks behind firstBlock (under ScriptRecordsMutex)
  // Under ScriptRecordsMutex: the context's thread waits between statements
  // for the state it started in (a system screen is up). It set this after
  // its last change to the context's records, so a save made from the other
  // screen, which reads them under the same mutex, sees them whole.
  bool waitingForItsState = false;
};

struct ScriptRuntime {
  std::atomic<int32_t> started{0};
  Event event{EventKind::kManualReset, true};
  ScriptContext normalChain;  // head of the normal screen's chain
  ScriptContext systemChain;  // head of the state-400 chain
};

ScriptRuntime& GetScriptRuntime();
std::recursive_mutex& ScriptRecordsMutex();
// The head of the current screen's chain: the state-400 chain while the engine
// state is 400, else the normal chain.
ScriptContext& CurrentChainHead();
bool IsChainHead(const ScriptContext* context);

// Base folder of script names ("$SYSTEM_current_path"; empty at every game start).
void SetScriptBaseFolder(std::string_view folder);
std::string ScriptBaseFolder();
// A name that begins with "file:" is the path after it; any other name is the
// base folder followed by the name. "/" becomes "\". Empty for an empty name
// and when the result is empty or longer than kMaxScriptPathBytes.
std::string BuildScriptPath(std::string_view name);
// The part of a path after its last "/" or "\".
std::string_view PathNamePart(std::string_view path);

// Records. AllocContext returns the chain's head when it is free, else a new
// context linked behind the last link of the chain that `link` belongs to
// (nullptr: the current screen's chain); nullptr when the chain holds
// kMaxChainLinks links already. AllocBlock returns nullptr when the context
// holds kMaxContextBlocks blocks.
ScriptContext* AllocContext(ScriptContext* link);
ScriptBlock* AllocBlock(ScriptContext& context);
// Whether the chain of link holds kMaxChainLinks links, and whether the
// context holds kMaxContextBlocks blocks: the next one is refused.
bool ChainIsFull(ScriptContext& link);
bool BlocksAreFull(const ScriptContext& context);
void ResetContext(ScriptContext& context);
void FreeContext(ScriptContext* context);
// Frees every context of a chain, the appended links first, then the head,
// in time linear in the contexts of both chains.
void FreeContextChain(ScriptContext& head);
void FreeBlockChain(ScriptContext& context);
void FreeTextBlocks(ScriptBlock& block);
// Draws an owner id (0..32767) unused by every scene root and context, and
// creates its scene root. True on success.
bool GenerateContextId(ScriptContext& context);

// Loading (all under lock slot 5).
ScriptContext* LoadScriptFile(std::string_view name, std::string_view label, ScriptContext* caller);
int OpenScriptSlot(std::string_view name, ScriptContext& context);
// Why the last LoadScriptFile or OpenScriptSlot of this thread failed, for the
// line that reports a refused call; empty when the failure was said already.
std::string LastScriptLoadFailure();
inline constexpr char kScriptNameUnusable[] = "the name is empty or makes a path longer than 259 bytes";

// A text carried by a saved game: parsed without following its include lines
// (the included files were saved as slots of their own) and without
// registering its read flags (done when the context is installed).
int AdoptScriptSlot(std::string_view path, std::string_view text, ScriptContext& context);
// Called when a scene or cut block returns to its caller: frees the file's
// blocks and slot unless the file was included or one of its blocks is active.
bool UnloadFileIfUnused(ScriptBlock* block, ScriptContext* context);
// Frees the blocks of a slot (the embedded first block only when asked: it is
// then reset), clears the links to them and releases the slot.
void ReleaseScriptSlot(ScriptContext& context, int slot, bool resetFirstBlock);

// Lookups on the current screen's chain.
ScriptContext* LastContext();
ScriptContext* FindContextById(int32_t ownerId);
ScriptContext* FindContextBySavedId(int32_t savedOwnerId);
ScriptContext* FindContextOfBlock(const ScriptBlock* block);
inline ScriptContext* FindContextOfBlockRecord(const ScriptBlock* block) { return FindContextOfBlock(block); }
ScriptContext* FindContextByOwnerId(int32_t ownerId);
ScriptBlock* FindBlockById(uint32_t blockId);
int FindFreeScriptSlot(const ScriptContext& context);
int FindScriptSlotByPath(const ScriptContext& context, std::string_view path);

// Text of a block's file (empty when the slot is free).
std::string_view BlockText(const ScriptContext& context, const ScriptBlock& block);

}  // namespace orv
