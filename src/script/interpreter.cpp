#include "script/interpreter.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/input.h"
#include "core/settings.h"
#include "core/lock_table.h"
#include "core/text_helpers.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/diagnostics.h"
#include "script/command_dispatch.h"
#include "script/control_statements.h"
#include "core/expression.h"
#include "script/preprocess.h"
#include "script/read_flags.h"
#include "script/scene_hooks.h"
#include "script/script_context.h"
#include "script/statement_hold.h"
#include "core/variable_store.h"
#include "text/backlog_store.h"

namespace orv {

namespace {

constexpr size_t kStatementBufferSize = 32768;
constexpr uint32_t kStopTimeoutMs = 10000;
constexpr uint32_t kRequestSpacingMs = 300;

struct InterpreterState {
  std::mutex mutex;  // guards the names
  std::string startName;
  std::string pendingStartName;
  bool startPending = false;
  std::string closeName;
  std::atomic<bool> haveLastRequest{false};
  std::atomic<uint32_t> lastRequestTime{0};
};

InterpreterState& State() {
  static InterpreterState* state = new InterpreterState;
  return *state;
}

bool IsProcess(const ScriptBlock& block) { return block.threadMode.load() == 2; }
bool IsBare(const ScriptBlock& block) { return block.kind == BlockKind::kBare; }

int32_t EngineStateNow() { return Engine().state.load(); }

void SetTextVariable(std::string_view name, std::string_view value) {
  SetVariableText(name, value);
  ApplySystemVariable(name);
}

void SetNumberVariable(std::string_view name, double value) {
  SetVariableNumber(name, value);
  ApplySystemVariable(name);
}

// Copies the statement at pos (up to limit) by the rules of expression
// statements into out; returns where copying stopped.
size_t CopyStatement(ScriptContext& context, ScriptBlock& block, std::string_view text, size_t pos, size_t limit,
                     std::string& out) {
  const ScriptFileSlot* slot =
      block.fileSlot >= 0 && block.fileSlot < kScriptSlots ? &context.slots[block.fileSlot] : nullptr;
  bool quoted = false;
  bool afterBackslash = false;
  out.clear();
  while (pos < limit) {
    if (out.size() >= kStatementBufferSize - 1) {
      ++pos;
      break;
    }
    size_t len = CharLength(text, pos);
    if (len == 2) {
      if (quoted || CharCodeAt(text, pos) != kWideSpace) out.append(text.substr(pos, 2));
      afterBackslash = false;
      pos += 2;
      continue;
    }
    const char c = text[pos];
    if (!quoted && c == ';') {
      ++pos;
      break;
    }
    if (!quoted && c == '{') break;
    if (!quoted && (AtCommentStart(text, pos) || c == '\r' || c == '\n')) {
      // Comments (and "." lines after a line end) are no part of the
      // statement; the line ends passed are read.
      size_t next = pos;
      SkipCommentsAndLineEnds(text, next);
      for (size_t i = pos; i < next && (text[i] == '\r' || text[i] == '\n'); ++i) {
        if (slot != nullptr) SetReadFlag(*slot, i);
      }
      pos = std::min(next, limit);
      afterBackslash = false;
      continue;
    }
    if ((c == '\r' || c == '\n') && slot != nullptr) SetReadFlag(*slot, pos);
    if (c == '"' && !(quoted && afterBackslash)) quoted = !quoted;
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (quoted || !blank) out.push_back(c);
    afterBackslash = c == '\\';
    ++pos;
  }
  return pos;
}

size_t StatementLimit(const ScriptBlock& block, std::string_view text) {
  return std::min(text.size(), block.bodyEnd + 1);
}

// Waits on the block's event, quit and state changes, for at most ms.
void WaitOnBlockEvent(ScriptBlock& block, uint32_t ms) {
  WaitForEngineEvents(kWaitQuit | kWaitStateChanged, block.event.get(), ms);
}

void PulseBlockEvent(ScriptBlock& block) {
  if (!block.event) return;
  block.event->Set();
  SleepMs(1);
  block.event->Reset();
}

// Clears what a process request resets: call links, loop stacks and taken flags.
void ClearProcessRun(ScriptBlock& block) {
  block.callee = nullptr;
  block.caller = nullptr;
  ClearLoopStacks(block);
}

bool SelectOpenWithEnd(const ScriptBlock& block) {
  int d = block.selectDepth % kMaxLoopLevels;
  return block.selectStart[d] != 0 && block.selectEnd[d] != 0;
}

// A block that ran to its end has passed the line ends before its "}": the
// statement loop stops at the last byte of the body, which is the line end
// itself when the "}" stands in the first column.
void MarkClosingLineEndsRead(ScriptContext& context, const ScriptBlock& block, std::string_view text) {
  if (EngineStateNow() != kStateRunning || block.fileSlot < 0 || block.fileSlot >= kScriptSlots) return;
  const ScriptFileSlot& slot = context.slots[block.fileSlot];
  for (size_t i = block.bodyEnd; i >= block.bodyStart && i < text.size() && (text[i] == '\r' || text[i] == '\n');
       --i) {
    SetReadFlag(slot, i);
    if (i == 0) break;
  }
}

// The path of the block's file, for the failures its statements report.
std::string_view SitePath(const ScriptContext& context, const ScriptBlock& block) {
  if (block.fileSlot < 0 || block.fileSlot >= kScriptSlots) return {};
  return context.slots[block.fileSlot].path;
}

// One statement at the block's cursor.
void RunOneStatement(ScriptContext& context, ScriptBlock& block, std::string_view text) {
  size_t& cursor = block.cursor;
  if (DispatchControlKeyword(block, context, text, cursor)) return;
  if (DispatchBuiltinCommand(context, block, text, cursor) == 1) return;
  const size_t limit = StatementLimit(block, text);
  if (cursor >= limit) return;

  if (EngineStateNow() == kStateRunning && (text[cursor] == '\r' || text[cursor] == '\n')) {
    const ScriptFileSlot& slot = context.slots[block.fileSlot];
    for (;;) {
      SetReadFlag(slot, cursor);
      if (cursor + 1 < limit && (text[cursor + 1] == '\r' || text[cursor + 1] == '\n')) {
        ++cursor;
      } else {
        break;
      }
    }
  }
  const size_t before = cursor;
  if (SkipCommentsAndLineEnds(text, cursor) && cursor != before) return;

  // Include lines were handled at load time.
  if (text.substr(cursor).starts_with("#include")) {
    size_t lf = FindChar(text, '\n', cursor);
    cursor = lf == std::string_view::npos ? limit : lf;
    return;
  }
  // Nested blocks and text blocks are jumped over before anything reads
  // their text as statements.
  int region = FindRegionAt(block, cursor);
  if (region >= 0) {
    cursor = block.regions[region].end;
    PresentTextBlock(block, region);
    return;
  }
  const char c = text[cursor];
  if (c == '#' || c == '$' || c == '(' || c == '+' || c == '-' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    RunExpressionStatement(block, context);
    return;
  }
  cursor = NextCharPos(text, cursor);
}

// Frees the contexts of a chain whose threads have ended (appended links
// first, then the head).
void FreeChain(ScriptContext& head) { FreeContextChain(head); }

// Clears the running flags of a chain, stops its processes and waits for its
// threads. False when a thread did not end in time: it is abandoned and the
// chain is then left as it is, so that nothing it may still touch is freed.
bool StopChain(ScriptContext& head) {
  std::vector<std::shared_ptr<Event>> ended;
  std::vector<ThreadHandle> processes;
  {
    // Until it ends, the chain's thread may free a called context: the chain
    // is walked under the records mutex, never from a list taken earlier.
    std::lock_guard guard(ScriptRecordsMutex());
    for (ScriptContext* c = &head; c != nullptr; c = c->next) {
      c->running.store(0);
      if (c->thread != kNoThread && IsThreadRunning(c->thread)) {
        if (auto e = ThreadEndedEvent(c->thread)) ended.push_back(e);
      }
      for (ScriptBlock* b = &c->firstBlock; b != nullptr; b = b->next) {
        if (b->thread == kNoThread) continue;
        processes.push_back(b->thread);
        if (!IsThreadRunning(b->thread)) continue;
        // A process ends its loop when its state is 0.
        b->state.store(BlockState::kEnded);
        if (b->event) b->event->Set();
        if (auto e = ThreadEndedEvent(b->thread)) ended.push_back(e);
      }
    }
  }
  const uint32_t start = NowMs();
  bool allEnded = true;
  for (auto& e : ended) {
    uint32_t elapsed = ElapsedSince(start);
    uint32_t left = elapsed >= kStopTimeoutMs ? 0 : kStopTimeoutMs - elapsed;
    if (!e->Wait(left)) allEnded = false;
  }
  if (!allEnded) return false;
  {
    std::lock_guard guard(ScriptRecordsMutex());
    for (ScriptContext* c = &head; c != nullptr; c = c->next) {
      for (ScriptBlock* b = &c->firstBlock; b != nullptr; b = b->next) {
        if (std::find(processes.begin(), processes.end(), b->thread) != processes.end()) b->thread = kNoThread;
      }
    }
  }
  for (ThreadHandle thread : processes) CloseThread(thread);
  return true;
}

bool IsMenuUnlocked() {
  std::optional<ScriptVariable> lock = FindVariable("$SYSTEM_menu_lock");
  return !lock || DoubleToInt32(lock->value) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------

Event& BlockEvent(const ScriptBlock& block) {
  static Event fallback(EventKind::kManualReset, true);
  return block.event ? *block.event : fallback;
}

void RequestBlockState(ScriptBlock& block, int32_t state) {
  block.state.store(static_cast<BlockState>(state));
  PulseBlockEvent(block);
}

void SetStartScriptName(std::string_view name) {
  std::lock_guard guard(State().mutex);
  State().startName = std::string(name);
}

void SetPendingStartScriptName(std::string_view name) {
  std::lock_guard guard(State().mutex);
  State().pendingStartName = std::string(name);
  State().startPending = true;
}

void SetCloseScriptName(std::string_view name) {
  std::lock_guard guard(State().mutex);
  State().closeName = std::string(name);
}

void SetIntrudeVariable(int value) { SetNumberVariable("$SYSTEM_intrude", value); }

void PublishBlockName(ScriptBlock& block) {
  if (static_cast<int32_t>(block.state.load()) <= 16) block.state.store(BlockState::kRunning);
  if (!IsProcess(block) && !IsBare(block)) SetTextVariable("$SYSTEM_present_process", block.name);
}

void EndBlock(ScriptBlock& block, ScriptContext& context) {
  if (IsProcess(block)) return;
  if (scene_hooks::FramesRunning()) scene_hooks::SuspendFrames(0);
  block.state.store(BlockState::kEnded);
  if (block.autoDelete) {
    scene_hooks::DeleteScopeNodes(context.ownerId.load(), block.scope.empty() ? std::string_view("*")
                                                                              : std::string_view(block.scope));
  }
}

void PresentTextBlock(const ScriptBlock& block, int regionIndex) {
  for (const TextBlock& entry : block.textBlocks) {
    if (static_cast<int>(entry.regionIndex) == regionIndex) {
      SetTextVariable("$SYSTEM_present_preprocess", entry.name);
      SetTextVariable("$SYSTEM_present_text", "@" + entry.head);
      return;
    }
  }
}

int32_t EvaluateStatementRange(ScriptBlock& block, ScriptContext& context, size_t begin, size_t end) {
  std::string_view text = BlockText(context, block);
  std::string copy;
  CopyStatement(context, block, text, begin, std::min(end, text.size()), copy);
  return EvalArgument(nullptr, &block, copy);
}

int32_t RunExpressionStatement(ScriptBlock& block, ScriptContext& context) {
  std::string_view text = BlockText(context, block);
  std::string copy;
  block.cursor = CopyStatement(context, block, text, block.cursor, StatementLimit(block, text), copy);
  return EvalArgument(nullptr, &block, copy);
}

// Marks the context as waiting for its state, under the records mutex: the
// mutex also hands the thread's own changes of its records to a save made
// while it waits.
static void SetWaitingForItsState(ScriptContext& context, bool waiting) {
  std::lock_guard guard(ScriptRecordsMutex());
  context.waitingForItsState = waiting;
}

int WaitUntilContextMayRun(ScriptContext& context, int32_t startState) {
  EngineState& engine = Engine();
  bool waited = false;
  int result = 0;
  for (;;) {
    int32_t state = engine.state.load();
    if (!IsRunningState(state) || Quitting()) break;
    if (engine.scriptGate.IsSet() && state == startState && (state == kStateRunning || state == kStateSubScreen)) {
      result = 1;
      break;
    }
    if (!context.running.load()) {
      result = IsRunningState(engine.state.load()) && !Quitting() ? 1 : 0;
      break;
    }
    if (!waited) SetWaitingForItsState(context, true);
    waited = true;
    WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 100);
  }
  if (waited) SetWaitingForItsState(context, false);
  return result;
}

int PrepareFramesForWait(int flag, const ScriptBlock& block) {
  if (flag == 1) {
    if (!IsProcess(block) && !scene_hooks::FramesRunning()) {
      scene_hooks::SuspendFrames(1);
      return 1;
    }
    scene_hooks::MarkAllNodesForRedraw();
    return 0;
  }
  if (!IsProcess(block) && scene_hooks::FramesRunning()) {
    scene_hooks::SuspendFrames(0);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The statement loop.

int InterpretStatements(ScriptContext* contextPtr, ScriptBlock* blockPtr) {
  if (contextPtr == nullptr || blockPtr == nullptr) return 0;
  ScriptContext& context = *contextPtr;
  ScriptBlock& block = *blockPtr;
  const std::string_view text = BlockText(context, block);
  EngineState& engine = Engine();

  PublishBlockName(block);
  if (SelectOpenWithEnd(block)) {
    scene_hooks::ResetButtonHover();
    block.selectCursorX = -1;
    block.selectCursorY = -1;
  }
  block.cursor = block.resumeAt;

  for (;;) {
    // A statement boundary: the records are whole here, so a save may hold the thread.
    StatementBoundary();
    // Run check.
    const BlockState state = block.state.load();
    if (state != BlockState::kRunning && !HasThreadBit(state)) break;
    if (!IsRunningState(engine.state.load()) || Quitting()) break;
    if (!WaitUntilContextMayRun(context, context.startState.load())) break;
    // Statements run only in the state the context started in (a context
    // whose run was stopped while it waited runs nothing more).
    if (engine.state.load() != context.startState.load() && !IsProcess(block)) {
      if (!context.running.load()) break;
      continue;
    }

    const bool process = IsProcess(block);
    if (process && block.caller == nullptr && !IsBare(block) && block.cursor == block.restart) {
      // A process pauses at its restart point until it is started.
      block.cursor = NextCharPos(text, block.cursor);
      // Request verbs write the state from other threads: each change here is
      // made only over the state it was decided on, so neither side loses one.
      BlockState seen = state;
      block.state.compare_exchange_strong(seen, BlockState::kPausedAtRestart);
      PulseBlockEvent(block);
      WaitOnBlockEvent(block, 100);
    } else if (block.cursor < block.bodyEnd && block.state.load() != BlockState::kEnded) {
      {
        // A failure the statement reports names this file and line.
        const ScriptSiteScope site(SitePath(context, block), text, block.cursor);
        RunOneStatement(context, block, text);
      }
      block.resumeAt = block.cursor;
      if (block.state.load() != BlockState::kWaitingForCallee) {
        block.cursor = AdvanceLoopLevels(block, context, text, block.cursor);
        block.resumeAt = block.cursor;
      }
    }

    // End of the body.
    if (block.cursor >= block.bodyEnd || block.state.load() == BlockState::kEnded) {
      const BlockState now = block.state.load();
      if (now != BlockState::kEnded && now != BlockState::kWaitingForCallee) {
        MarkClosingLineEndsRead(context, block, text);
      }
      if (!process || IsBare(block) || !(now == BlockState::kRunning || HasThreadBit(now))) {
        if (now == BlockState::kWaitingForCallee) break;
        const bool keep = (block.kind == BlockKind::kScene || IsBare(block)) && now != BlockState::kEnded;
        if (!keep) EndBlock(block, context);
        block.state.store(BlockState::kEnded);
        break;
      }
      if (now == BlockState::kRunning) {
        if (block.caller != nullptr) {
          EndBlock(block, context);
          if (block.kind == BlockKind::kFunction) block.state.store(BlockState::kEnded);
          break;
        }
        if (block.event) block.event->Set();
        BlockState seen = now;
        block.state.compare_exchange_strong(seen, BlockState::kFinished);
      }
    }

    // Between statements.
    if (!process || IsBare(block)) {
      if (!context.running.load()) break;
      continue;
    }
    if (block.state.load() != BlockState::kRunning && SelectOpenWithEnd(block)) scene_hooks::SetArrowCursor();
    if (block.state.load() == BlockState::kWaitingForCallee) break;
    while (block.state.load() != BlockState::kRunning && IsRunningState(engine.state.load()) && !Quitting()) {
      const BlockState s = block.state.load();
      if (s == BlockState::kEnded || s == BlockState::kStarted) break;
      if (s == BlockState::kRewindRequest) {
        ClearProcessRun(block);
        block.cursor = block.bodyStart;
        BlockState seen = s;
        block.state.compare_exchange_strong(seen, BlockState::kPausedAtRestart);
      } else if (s == BlockState::kStartRequest) {
        ClearProcessRun(block);
        block.cursor = NextCharPos(text, block.restart);
        BlockState seen = s;
        block.state.compare_exchange_strong(seen, BlockState::kRunning);
        WaitOnBlockEvent(block, 32);
      } else if (s == BlockState::kResumeRequest) {
        BlockState seen = s;
        block.state.compare_exchange_strong(seen, BlockState::kRunning);
      } else if (s == BlockState::kFinished) {
        ClearProcessRun(block);
        block.cursor = block.restart;
        WaitOnBlockEvent(block, 100);
      } else {
        WaitOnBlockEvent(block, 50);
      }
    }
    block.resumeAt = block.cursor;
  }

  if (SelectOpenWithEnd(block)) {
    scene_hooks::ClearHoveredButton();
    scene_hooks::SetArrowCursor();
  }
  block.spare = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Threads.

void ScriptThread(void* argument) {
  ScriptContext* context = static_cast<ScriptContext*>(argument);
  EngineState& engine = Engine();
  const StatementThreadScope statementThread;
  while (!IsRunningState(engine.state.load()) && !Quitting()) {
    WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 100);
  }
  context->running.store(1);
  context->startState.store(engine.state.load());

  while (IsRunningState(engine.state.load()) && !Quitting()) {
    ScriptBlock* block = context->currentBlock.load();
    InterpretStatements(context, block);
    if (context->running.load() && block != nullptr) {
      if (ScriptBlock* callee = block->callee) {
        callee->interrupt.store(block->interrupt.exchange(0));
        block->callee = nullptr;
        context->currentBlock.store(callee);
        continue;
      }
      if (ScriptBlock* caller = block->caller) {
        caller->interrupt.store(block->interrupt.exchange(0));
        block->caller = nullptr;
        if (caller->callee == block) caller->callee = nullptr;
        context->currentBlock.store(caller);
        UnloadFileIfUnused(block, context);
        continue;
      }
    }
    // A chapter call hands the thread to the called context, which it has
    // already marked running; a stop from outside clears every running flag,
    // so the thread then leaves instead of moving on.
    ScriptContext* callee = context->calleeContext.load();
    if (callee != nullptr && callee->running.load()) {
      callee->startState.store(context->startState.load());
      context->running.store(0);
      context = callee;
      continue;
    }
    ScriptContext* caller = context->callerContext.load();
    if (callee == nullptr && caller != nullptr && context->running.load()) {
      context->callerContext.store(nullptr);
      caller->calleeContext.store(nullptr);
      caller->startState.store(context->startState.load());
      caller->running.store(1);
      FreeContext(context);
      context = caller;
      continue;
    }
    break;
  }

  if (ScriptBlock* block = context->currentBlock.load()) block->interrupt.store(0);
  if (engine.state.load() != kStateSubScreen) scene_hooks::RestoreMouseCursor();
  // No command of another thread may be half-done while a screen is torn down.
  const bool locked = TakeCommandLock();
  if (engine.state.load() == kStateSubScreen) {
    if (!Quitting()) {
      scene_hooks::SuspendFrames(0);
      scene_hooks::SelectInputHandler(0);
      FreeChain(GetScriptRuntime().systemChain);
    }
    SetIntrudeVariable(0);
    scene_hooks::SelectInputHandler(3);
    SetEngineState(kStateRunning);
    scene_hooks::ClearHoveredButton();
    scene_hooks::ResumeSceneMedia(1);
    scene_hooks::MarkScreenDirty();
    scene_hooks::RestoreMouseCursor();
  }
  if (locked) ReleaseCommandLock();
}

void BlockThread(void* argument) {
  ScriptBlock* started = static_cast<ScriptBlock*>(argument);
  EngineState& engine = Engine();
  const StatementThreadScope statementThread;
  started->threadEnded.store(0);
  if (started->state.load() == BlockState::kEnded) {
    started->threadEnded.store(1);
    return;
  }
  ScriptBlock* block = started;
  if (engine.state.load() == kStateLoading) {
    while (block->callee != nullptr && block->callee != started) block = block->callee;
    while (engine.state.load() == kStateLoading && !Quitting()) {
      WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 100);
    }
    scene_hooks::MarkScreenDirty();
  } else {
    block->state.store(BlockState::kStarted);
    block->threadMode.store(IsBare(*block) ? 1 : 2);
  }
  ScriptContext* context = FindContextOfBlock(block);
  if (context == nullptr) {
    started->threadEnded.store(1);
    return;
  }
  if (!IsBare(*block)) {
    const ScriptFileSlot& slot = context->slots[block->fileSlot];
    MarkRangeRead(slot.path, block->bodyStart, block->bodyEnd);
  }
  context->startState.store(engine.state.load());
  while (IsRunningState(engine.state.load()) && !Quitting()) {
    InterpretStatements(context, block);
    if (ScriptBlock* callee = block->callee) {
      callee->caller = block;
      block->callee = nullptr;
      block = callee;
    } else if (ScriptBlock* caller = block->caller) {
      block->caller = nullptr;
      if (caller->callee == block) caller->callee = nullptr;
      block = caller;
    } else {
      break;
    }
  }
  started->threadEnded.store(1);
}

namespace {
// Starts the thread held at its gate and records its handle before it runs,
// so that the thread never races the store of its own handle.
ThreadHandle StartRecorded(ThreadRoutine routine, void* argument, ThreadHandle& slot) {
  ThreadHandle handle = StartThread(0, routine, argument);
  slot = handle;
  if (handle != kNoThread) ResumeEngineThread(handle);
  return handle;
}
}  // namespace

ThreadHandle StartBlockThread(ScriptBlock& block) { return StartRecorded(&BlockThread, &block, block.thread); }

// ---------------------------------------------------------------------------
// Starting and stopping.

int StartMainScript() {
  ScriptRuntime& runtime = GetScriptRuntime();
  runtime.normalChain.next = nullptr;
  runtime.normalChain.prev = nullptr;
  runtime.systemChain.next = nullptr;
  runtime.systemChain.prev = nullptr;
  ClearBacklogBuffer();
  State().haveLastRequest.store(false);

  std::string name;
  {
    std::lock_guard guard(State().mutex);
    if (State().startPending && !State().pendingStartName.empty()) name = State().pendingStartName;
    State().startPending = false;
    if (name.empty()) name = State().startName;
  }
  if (name.empty()) name = GetSettings().startScript;
  ScriptContext* context = LoadScriptFile(name, "main", nullptr);
  if (context == nullptr) return 0;
  scene_hooks::SelectInputHandler(3);
  ScriptContext& head = runtime.normalChain;
  if (StartRecorded(&ScriptThread, &head, head.thread) == kNoThread) return 0;
  runtime.started.store(1);
  return 1;
}

int StartSubScript(std::string_view name) {
  SetIntrudeVariable(1);
  ScriptRuntime& runtime = GetScriptRuntime();
  ScriptContext* context = LoadScriptFile(name, "main", nullptr);
  if (context != nullptr) {
    ScriptContext& head = runtime.systemChain;
    if (ScriptBlock* first = head.currentBlock.load()) {
      first->resumeAt = first->bodyStart;
      first->cursor = first->bodyStart;
      first->interrupt.store(1);
    }
    head.systemScript.store(1);
    if (StartRecorded(&ScriptThread, &head, head.thread) != kNoThread) return 1;
    FreeChain(head);
  }
  scene_hooks::ClearHoveredButton();
  SetIntrudeVariable(0);
  scene_hooks::SelectInputHandler(3);
  SetEngineState(kStateRunning);
  scene_hooks::ResumeSceneMedia(0);
  return 0;
}

int RequestSubScript(std::string_view name, std::string_view flagVariable) {
  if (name.empty()) return 0;
  InterpreterState& st = State();
  const uint32_t now = NowMs();
  if (st.haveLastRequest.load() && now - st.lastRequestTime.load() < kRequestSpacingMs) return 0;
  st.lastRequestTime.store(now);
  st.haveLastRequest.store(true);

  EngineState& engine = Engine();
  if (engine.skipFlag.load()) {
    SkipModeOff();
    return 0;
  }
  bool isClose;
  {
    std::lock_guard guard(st.mutex);
    isClose = !st.closeName.empty() && st.closeName == name;
  }
  if (!isClose) {
    std::string close = GetSettings().closeScript;
    isClose = !close.empty() && close == name;
  }
  if (!IsMenuUnlocked() && !isClose) return 0;

  if (scene_hooks::FrameThreadRunning() && engine.state.load() == kStateRunning && engine.commandLock.IsSet()) {
    engine.scriptGate.Reset();
    scene_hooks::SuspendFrames(0);
    {
      SlotLock sceneLock(kSlotScene);
      scene_hooks::PauseSceneMedia();
      scene_hooks::RefreshCaptureImages();
      scene_hooks::ResetButtonHover();
      scene_hooks::MarkScreenDirty();
    }
    scene_hooks::PresentOneFrame();
    SetEngineState(kStateSubScreen);
    engine.scriptGate.Set();
    scene_hooks::SuspendFrames(0);
    StartSubScript(name);
    return 1;
  }
  if (!flagVariable.empty()) {
    std::optional<ScriptVariable> flag = FindVariable(flagVariable);
    if (flag && flag->value != 0) {
      SetVariableNumber(flagVariable, 0);
      SignalVariablesChanged();
      return 1;
    }
  }
  return 0;
}

int StopScriptThreads() {
  ScriptRuntime& runtime = GetScriptRuntime();
  if (!runtime.started.load()) return 1;
  const int32_t state = Engine().state.load();
  if (Quitting() || state == kStateStart || state == kStateLoading) {
    // Both chains stop before any scene root goes (freeing a context removes
    // its root): a thread still finishing its statement may be inside a node
    // creation, and a system screen may reach the game's nodes by alias. A
    // chain whose thread did not end keeps its contexts and roots, which it
    // may still use.
    const bool normalStopped = StopChain(runtime.normalChain);
    const bool systemStopped = StopChain(runtime.systemChain);
    if (normalStopped) FreeChain(runtime.normalChain);
    if (systemStopped) FreeChain(runtime.systemChain);
  } else {
    ScriptContext& head = CurrentChainHead();
    if (StopChain(head)) FreeChain(head);
  }
  return 1;
}

}  // namespace orv
