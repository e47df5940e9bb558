// Context and block records: allocation, freeing, owner ids and lookups.
#include "script/script_context.h"

#include <unordered_set>

#include "platform/cp932.h"
#include "platform/random.h"
#include "core/engine_state.h"
#include "core/thread_table.h"
#include "core/scene_lock.h"
#include "scene/scene_root.h"

namespace orv {

namespace {

// Guards the base folder alone, so building a path does not have to wait for the records lock.
std::mutex g_baseFolderMutex;
std::string g_baseFolder;

// Walks every block of a context (first block included).
template <typename F>
void ForEachBlock(ScriptContext& c, F&& f) {
  for (ScriptBlock* b = &c.firstBlock; b;) {
    // Read before the call, because f may delete the block.
    ScriptBlock* next = b->next;
    f(b);
    b = next;
  }
}

void ClearSlot(ScriptContext& c, int slot) {
  ScriptFileSlot& s = c.slots[slot];
  s.used = false;
  s.path.clear();
  // Swapping with an empty string gives the memory back, which clear() need not do. Views from
  // BlockText into this text are invalid afterwards.
  std::string().swap(s.text);
  c.includedFlags[slot] = 0;
  c.loadTimes[slot] = 0;
}

// Unlinks and deletes a heap block (records lock held).
void DeleteHeapBlock(ScriptContext& c, ScriptBlock* b) {
  if (b->prev) b->prev->next = b->next;
  if (b->next) b->next->prev = b->prev;
  // lastBlock names heap blocks only: when the embedded first block is all that remains it goes
  // back to null, and AllocBlock then appends behind the first block.
  if (c.lastBlock == b) c.lastBlock = (b->prev == &c.firstBlock) ? nullptr : b->prev;
  --c.blockCount;
  delete b;
}

// A context without a chainHead is taken as its own head.
ScriptContext& HeadOf(ScriptContext* c) { return c->chainHead ? *c->chainHead : *c; }

// Signals the context's end, closes its thread handle and removes its scene
// root: the part of freeing that takes no records lock.
void ReleaseContextOutside(ScriptContext* c) {
  if (c->event) c->event->Set();
  ThreadHandle thread;
  {
    // A chain's stop reads the handle under the records lock.
    std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
    thread = c->thread;
    c->thread = kNoThread;
  }
  if (thread != kNoThread) CloseThread(thread);
  // The exchange takes the id away in one step, so two callers cannot both remove the same root.
  const int32_t owner = c->ownerId.exchange(-1);
  if (owner != -1) RemoveSceneOwner(owner);
}

// Unlinks a context from its chain and resets it; a heap link is deleted, a
// head keeps the links behind it (records lock held).
void UnlinkAndReset(ScriptContext* c) {
  ScriptContext* next = c->next;
  if (c->prev) {
    ScriptContext& head = HeadOf(c);
    // As with lastBlock, the tail is null when no link is left behind the head.
    if (head.chainTail == c) head.chainTail = c->prev == &head ? nullptr : c->prev;
    --head.chainLinks;
    c->prev->next = c->next;
    if (c->next) c->next->prev = c->prev;
    c->next = c->prev = nullptr;
  }
  ResetContext(*c);
  if (IsChainHead(c)) {
    c->next = next;  // a head keeps the links behind it
    if (next) next->prev = c;
  } else {
    delete c;
  }
}

}  // namespace

ScriptContext::ScriptContext()
    : id(NextScriptRecordId()), event(std::make_shared<Event>(EventKind::kManualReset, true)) {}

// The first block is a member and goes with the context; only the blocks behind it are on the
// heap.
ScriptContext::~ScriptContext() {
  for (ScriptBlock* b = firstBlock.next; b;) {
    ScriptBlock* next = b->next;
    delete b;
    b = next;
  }
}

ScriptRuntime& GetScriptRuntime() {
  static ScriptRuntime runtime;
  return runtime;
}

std::recursive_mutex& ScriptRecordsMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The engine state picks the chain. AllocContext without a link and the Find functions that start
// here therefore see one chain only: during a sub screen the contexts of the normal chain are not
// found.
ScriptContext& CurrentChainHead() {
  ScriptRuntime& r = GetScriptRuntime();
  return Engine().state.load() == kStateSubScreen ? r.systemChain : r.normalChain;
}

// The two heads are members of the static runtime and must never be deleted; UnlinkAndReset relies
// on this test.
bool IsChainHead(const ScriptContext* c) {
  const ScriptRuntime& r = GetScriptRuntime();
  return c == &r.normalChain || c == &r.systemChain;
}

void SetScriptBaseFolder(std::string_view folder) {
  std::lock_guard<std::mutex> lock(g_baseFolderMutex);
  g_baseFolder = folder;
}

std::string ScriptBaseFolder() {
  std::lock_guard<std::mutex> lock(g_baseFolderMutex);
  return g_baseFolder;
}

// Gives an empty string for an empty name, an empty result or a path that is too long. A name such
// as "file:data/a.txt" skips the base folder and becomes "data\a.txt"; any other name is put
// straight behind the folder with no separator added, so the folder must end in one.
std::string BuildScriptPath(std::string_view name) {
  static constexpr std::string_view kFilePrefix = "file:";
  if (name.empty()) return {};
  std::string path;
  if (name.substr(0, kFilePrefix.size()) == kFilePrefix) {
    path = name.substr(kFilePrefix.size());
  } else {
    path = ScriptBaseFolder();
    path += name;
  }
  if (path.empty() || path.size() > kMaxScriptPathBytes) return {};
  for (size_t i = 0; i < path.size(); i = NextCharPos(path, i)) {
    if (path[i] == '/') path[i] = '\\';
  }
  return path;
}

// The later of the two separators wins: in "a/b\c.txt" they stand at 1 and 3, so the result is
// "c.txt". A path that ends in a separator gives an empty name. The result points into path and
// must not outlive it.
std::string_view PathNamePart(std::string_view path) {
  size_t slash = FindLastChar(path, '/');
  size_t backslash = FindLastChar(path, '\\');
  size_t cut = std::string_view::npos;
  if (slash != std::string_view::npos) cut = slash;
  if (backslash != std::string_view::npos && (cut == std::string_view::npos || backslash > cut)) cut = backslash;
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Any member of a chain may be given as link, since only its head matters. A head not in use is
// handed out first, even if links still stand behind it; otherwise a new context goes to the end
// of the chain, not behind link. Null means that the chain is full.
ScriptContext* AllocContext(ScriptContext* link) {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  ScriptContext* last = link ? link : &CurrentChainHead();
  ScriptContext& head = HeadOf(last);
  if (!head.inUse) {
    ResetContext(head);
    head.inUse = 1;
    return &head;
  }
  if (head.chainLinks >= kMaxChainLinks) return nullptr;
  auto* c = new ScriptContext();
  c->inUse = 1;
  c->chainHead = &head;
  last = head.chainTail ? head.chainTail : &head;
  c->prev = last;
  last->next = c;
  head.chainTail = c;
  ++head.chainLinks;
  return c;
}

// A head not in use makes this false whatever the link count, because AllocContext would hand out
// the head.
bool ChainIsFull(ScriptContext& link) {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  const ScriptContext& head = HeadOf(&link);
  return head.inUse && head.chainLinks >= kMaxChainLinks;
}

bool BlocksAreFull(const ScriptContext& c) {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  // blockCount leaves out the embedded first block, hence the 1 added here and in AllocBlock.
  return c.blockCount + 1 >= kMaxContextBlocks;
}

ScriptBlock* AllocBlock(ScriptContext& c) {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  // The embedded block is reused before anything is allocated. ResetBlock keeps its links, so heap
  // blocks already behind it stay in the list.
  if (!c.firstBlock.inUse) {
    ResetBlock(c.firstBlock);
    c.firstBlock.inUse = 1;
    return &c.firstBlock;
  }
  if (c.blockCount + 1 >= kMaxContextBlocks) return nullptr;
  auto* b = new ScriptBlock();
  ++c.blockCount;
  ResetBlock(*b);
  b->inUse = 1;
  ScriptBlock* tail = c.lastBlock ? c.lastBlock : &c.firstBlock;
  tail->next = b;
  b->prev = tail;
  c.lastBlock = b;
  return b;
}

// Leaves the chain links, chainHead and the link counters alone; the caller looks after those.
// FreeBlockChain takes the same mutex again, which works because it is recursive.
void ResetContext(ScriptContext& c) {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  FreeBlockChain(c);
  c.id = NextScriptRecordId();
  c.inUse = 0;
  c.running = 0;
  c.systemScript = 0;
  c.startState = 0;
  c.thread = kNoThread;
  c.event = std::make_shared<Event>(EventKind::kManualReset, true);
  c.ownerId = -1;
  c.savedOwnerId = -1;
  c.savedId = c.savedCurrentBlockId = c.savedCalleeId = c.savedCallerId = kNoRecordId;
  for (int i = 0; i < kScriptSlots; ++i) ClearSlot(c, i);
  c.currentBlock = nullptr;
  c.calleeContext = nullptr;
  c.callerContext = nullptr;
}

// Every pointer to a heap block of this context is invalid afterwards. The first block's links are
// cleared by hand because ResetBlock does not touch them.
void FreeBlockChain(ScriptContext& c) {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  for (ScriptBlock* b = c.firstBlock.next; b;) {
    ScriptBlock* next = b->next;
    delete b;
    b = next;
  }
  ResetBlock(c.firstBlock);
  c.firstBlock.next = c.firstBlock.prev = nullptr;
  c.lastBlock = nullptr;
  c.blockCount = 0;
  c.currentBlock = nullptr;
}

// The swap also frees the vector's memory, which clear() would keep.
void FreeTextBlocks(ScriptBlock& block) { std::vector<TextBlock>().swap(block.textBlocks); }

// Ignores null. The event is signalled and the thread and scene root are released before the
// records lock is taken for the unlinking. A heap context is deleted and its pointer is dead; a
// chain head is only reset and can be handed out again.
void FreeContext(ScriptContext* c) {
  if (!c) return;
  ReleaseContextOutside(c);
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  // No other context keeps a link to this one.
  ScriptRuntime& r = GetScriptRuntime();
  for (ScriptContext* head : {&r.normalChain, &r.systemChain}) {
    for (ScriptContext* o = head; o; o = o->next) {
      if (o->calleeContext == c) o->calleeContext = nullptr;
      if (o->callerContext == c) o->callerContext = nullptr;
    }
  }
  UnlinkAndReset(c);
}

// Frees the given context and all those behind it, last one first, so the head is reset at the
// end. The records lock is dropped between contexts, so nobody else may free one of the collected
// contexts meanwhile.
void FreeContextChain(ScriptContext& head) {
  std::vector<ScriptContext*> chain;
  {
    std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
    for (ScriptContext* c = &head; c; c = c->next) chain.push_back(c);
    // One pass clears every link into the chain, so that freeing each
    // context needs no search of its own.
    const std::unordered_set<ScriptContext*> freed(chain.begin(), chain.end());
    ScriptRuntime& r = GetScriptRuntime();
    for (ScriptContext* h : {&r.normalChain, &r.systemChain}) {
      for (ScriptContext* o = h; o; o = o->next) {
        // The set holds no null, so links that are already empty are left as they are.
        if (freed.count(o->calleeContext.load())) o->calleeContext = nullptr;
        if (freed.count(o->callerContext.load())) o->callerContext = nullptr;
      }
    }
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    ReleaseContextOutside(*it);
    std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
    UnlinkAndReset(*it);
  }
}

bool GenerateContextId(ScriptContext& context) {
  // 32768 possible ids: after this many draws every one was almost surely tried.
  for (int attempt = 0; attempt < 32768 * 16; ++attempt) {
    const int32_t id = static_cast<int32_t>(Random15());
    {
      // The scene lock is released before the records lock is taken, so this function never holds
      // both and sets no lock order between them.
      SceneLockGuard scene;
      if (FindRootNode(id)) continue;
    }
    bool taken = false;
    {
      std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
      ScriptRuntime& r = GetScriptRuntime();
      for (ScriptContext* head : {&r.normalChain, &r.systemChain}) {
        // Both chains are searched, since a sub screen's contexts share the scene with the normal
        // ones. The context's own old id does not count as taken.
        for (ScriptContext* o = head; o && !taken; o = o->next) taken = (o != &context && o->ownerId == id);
      }
    }
    if (taken) continue;
    context.ownerId = id;
    return AddSceneRoot(id);
  }
  return false;
}

// Never null: without links it is the head itself, even one that is not in use.
ScriptContext* LastContext() {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  ScriptContext* c = &CurrentChainHead();
  while (c->next) c = c->next;
  return c;
}

ScriptContext* FindContextById(int32_t ownerId) {
  // A reset context has owner id -1, so searching for it would match contexts that have no id yet.
  if (ownerId == -1) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  for (ScriptContext* c = &CurrentChainHead(); c; c = c->next) {
    if (c->inUse && c->ownerId == ownerId) return c;
  }
  return nullptr;
}

// Unlike FindContextById this does not turn away -1, which is the reset value, so callers should
// pass an id that really came from a save.
ScriptContext* FindContextBySavedId(int32_t savedOwnerId) {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  for (ScriptContext* c = &CurrentChainHead(); c; c = c->next) {
    if (c->inUse && c->savedOwnerId == savedOwnerId) return c;
  }
  return nullptr;
}

// Compares addresses and never reads through block, so a pointer to a block already deleted simply
// finds nothing, unless a new block has taken that address.
ScriptContext* FindContextOfBlock(const ScriptBlock* block) {
  if (!block) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  for (ScriptContext* c = &CurrentChainHead(); c; c = c->next) {
    if (!c->inUse) continue;
    for (const ScriptBlock* b = &c->firstBlock; b; b = b->next) {
      if (b == block) return c;
    }
  }
  return nullptr;
}

// If A called B and B called C, and only C runs, the id of A gives C; if none of them runs, the
// result is still C, the end of the links. The lock is held throughout so that no context on the
// way is freed.
ScriptContext* FindContextByOwnerId(int32_t ownerId) {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  ScriptContext* c = FindContextById(ownerId);
  if (!c || c->running) return c;
  // Follow the callee contexts: the first that runs, else the last one.
  ScriptContext* last = c;
  // The limit ends the walk should the callee links form a ring.
  for (int steps = 0; steps < 4096; ++steps) {
    ScriptContext* callee = last->calleeContext;
    if (!callee) break;
    if (callee->running) return callee;
    last = callee;
  }
  return last;
}

// Looks for the identity a block had when it was saved (blockId), not for its present id. The none
// values are turned away first because a reset block carries kNoRecordId there.
ScriptBlock* FindBlockById(uint32_t blockId) {
  if (blockId == kNoRecordId || blockId == kBadRecordId) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  for (ScriptContext* c = &CurrentChainHead(); c; c = c->next) {
    if (!c->inUse) continue;
    for (ScriptBlock* b = &c->firstBlock; b; b = b->next) {
      if (b->inUse && b->blockId == blockId) return b;
    }
  }
  return nullptr;
}

// Does not reserve the slot: a caller that may race with others must hold the records lock until
// it has set used.
int FindFreeScriptSlot(const ScriptContext& c) {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  for (int i = 0; i < kScriptSlots; ++i) {
    if (!c.slots[i].used) return i;
  }
  return -1;
}

// Turns slashes around as BuildScriptPath does, so "data/a.txt" finds a slot stored as
// "data\a.txt". The comparison is otherwise exact, upper and lower case included.
int FindScriptSlotByPath(const ScriptContext& c, std::string_view path) {
  if (path.empty()) return -1;
  std::string wanted(path);
  for (size_t i = 0; i < wanted.size(); i = NextCharPos(wanted, i)) {
    if (wanted[i] == '/') wanted[i] = '\\';
  }
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  for (int i = 0; i < kScriptSlots; ++i) {
    if (c.slots[i].used && c.slots[i].path == wanted) return i;
  }
  return -1;
}

// Takes no lock and copies nothing: the view is valid only until the slot's text is changed or
// cleared. A slot number out of range or an unused slot gives an empty view.
std::string_view BlockText(const ScriptContext& c, const ScriptBlock& b) {
  if (b.fileSlot < 0 || b.fileSlot >= kScriptSlots || !c.slots[b.fileSlot].used) return {};
  return c.slots[b.fileSlot].text;
}

// Works in passes: collect the blocks that run on the slot's text, clear the links to them within
// this context, delete them, then drop the text. Clearing links first keeps the surviving blocks
// from pointing at freed memory. Without resetFirstBlock the first block stays as it is, and
// BlockText gives it an empty text until the slot is filled again.
void ReleaseScriptSlot(ScriptContext& c, int slot, bool resetFirstBlock) {
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  std::unordered_set<const ScriptBlock*> doomed;
  ForEachBlock(c, [&](ScriptBlock* b) {
    if (b->inUse && b->fileSlot == slot && (b != &c.firstBlock || resetFirstBlock)) doomed.insert(b);
  });
  auto isDoomed = [&](const ScriptBlock* b) { return b && doomed.count(b) != 0; };
  ForEachBlock(c, [&](ScriptBlock* b) {
    if (isDoomed(b->callee)) b->callee = nullptr;
    if (isDoomed(b->caller)) b->caller = nullptr;
  });
  if (isDoomed(c.currentBlock)) c.currentBlock = nullptr;
  ForEachBlock(c, [&](ScriptBlock* b) {
    if (!isDoomed(b)) return;
    if (b == &c.firstBlock) {
      // The first block cannot be deleted; its reset keeps the links, so surviving blocks stay
      // reachable.
      ResetBlock(*b);
    } else {
      DeleteHeapBlock(c, b);
    }
  });
  ClearSlot(c, slot);
}

}  // namespace orv
