// CreateProcess: a cut or function block of the running script started on its
// own thread under a node. Threads are only ever stopped cooperatively: the
// block's state is set to 0 and its event pulsed, and the thread is waited for
// a bounded time; one that does not end is left alone (abandoned), never
// killed.
#include <algorithm>
#include <mutex>

#include "core/engine_state.h"
#include "core/lock_table.h"
#include "core/thread_table.h"
#include "core/wait_marks.h"
#include "platform/clock.h"
#include "scene/creation_cores.h"
#include "core/scene_lock.h"
#include "script/commands_create.h"
#include "script/create_command.h"
#include "script/interpreter.h"
#include "script/script_context.h"

namespace orv {

namespace {

constexpr uint32_t kFirstStopWaitMs = 5000;
constexpr uint32_t kSecondStopWaitMs = 10000;
constexpr uint32_t kFailedStartWaitMs = 1000;

// Waits up to ms for the recorded thread to end; true when it ended (or is no
// longer recorded). Gives up at once when quitting.
bool WaitForThreadEnd(ThreadHandle thread, uint32_t ms) {
  std::shared_ptr<Event> ended = ThreadEndedEvent(thread);
  if (!ended) return true;
  const uint32_t start = NowMs();
  for (;;) {
    const uint32_t elapsed = ElapsedSince(start);
    if (elapsed >= ms) return ended->IsSet();
    bool endedNow;
    {
      const MarkedWait marked;  // the thread may need a save to go on first
      endedNow = ended->Wait(std::min<uint32_t>(ms - elapsed, 20));
    }
    if (endedNow) return true;
    if (Quitting()) return ended->IsSet();
  }
}

// Asks the block's thread to end: state 0 and a pulse of its event.
void AskBlockToEnd(ScriptBlock& block, ThreadHandle thread) {
  if (GetThreadState(thread) == kThreadSuspended) ResumeEngineThread(thread);
  RequestBlockState(block, static_cast<int32_t>(BlockState::kEnded));
}

// The block still listed in a chain with the same identity, or null.
ScriptBlock* LiveBlock(void* record, uint32_t id) {
  std::lock_guard guard(ScriptRecordsMutex());
  ScriptRuntime& runtime = GetScriptRuntime();
  for (ScriptContext* head : {&runtime.normalChain, &runtime.systemChain})
    for (ScriptContext* c = head; c; c = c->next)
      for (ScriptBlock* b = &c->firstBlock; b; b = b->next)
        if (b == record) return b->id == id ? b : nullptr;
  return nullptr;
}

// The destroy operation of a process node: stops the block's thread, with the
// scene lock let go while it waits.
void DestroyProcess(ProcessObject& process, int32_t) {
  if (process.thread == kNoThread) return;
  ScriptBlock* block = LiveBlock(process.block, process.blockId);
  // A process that has only just been started is still held by its creator,
  // which stops it itself when its node cannot be made.
  if (block && block->state.load() != BlockState::kStarted && IsThreadRunning(process.thread)) {
    const int depth = SlotDepthHeldByMe(kSlotScene);
    for (int i = 0; i < depth; ++i) UnlockScene();
    AskBlockToEnd(*block, process.thread);
    if (!WaitForThreadEnd(process.thread, 100)) {
      for (int attempt = 0; attempt < 2 && IsThreadRunning(process.thread); ++attempt) {
        AskBlockToEnd(*block, process.thread);
        WaitForThreadEnd(process.thread, 1500);
      }
    }
    for (int i = 0; i < depth; ++i) LockScene();
  }
  if (block && block->thread == process.thread) block->thread = kNoThread;
  CloseThread(process.thread);
}

// The state word of the process's block, for the request verbs. The block is
// checked to be alive (and the same run) on every touch.
int32_t LoadProcessState(ProcessObject& process) {
  ScriptBlock* block = LiveBlock(process.block, process.blockId);
  return block ? static_cast<int32_t>(block->state.load()) : -1;
}

bool ExchangeProcessState(ProcessObject& process, int32_t& expected, int32_t desired) {
  ScriptBlock* block = LiveBlock(process.block, process.blockId);
  if (!block) {
    expected = -1;
    return false;
  }
  BlockState was = static_cast<BlockState>(expected);
  const bool swapped = block->state.compare_exchange_strong(was, static_cast<BlockState>(desired));
  expected = static_cast<int32_t>(was);
  return swapped;
}

// The block thread polls its state: the pulse only wakes it.
void WakeProcess(ProcessObject& process) {
  std::shared_ptr<Event> event;
  if (ScriptBlock* block = LiveBlock(process.block, process.blockId)) event = block->event;
  if (!event) return;
  event->Set();
  SleepMs(1);
  event->Reset();
}

// The cut or function block of the context named name, first in list order.
ScriptBlock* FindProcessBlock(ScriptContext& context, std::string_view name) {
  std::lock_guard guard(ScriptRecordsMutex());
  for (ScriptBlock* b = &context.firstBlock; b; b = b->next) {
    if (!b->inUse) continue;
    if ((b->kind == BlockKind::kCut || b->kind == BlockKind::kFunction) && b->name == name) return b;
  }
  return nullptr;
}

// True when target is the calling block or one of the blocks that called it:
// restarting it would stop the very thread that runs this command.
bool IsOwnBlock(const ScriptBlock* caller, const ScriptBlock* target) {
  for (int depth = 0; caller && depth < 1024; caller = caller->caller, ++depth)
    if (caller == target) return true;
  return false;
}

// Ends the block's previous thread. The command lock is let go while the
// thread is waited for, so that the thread can finish a command it is in.
// False when the thread would not end (or the lock could not be had back).
bool EndOldThread(CreateCommand& c, ScriptBlock& block) {
  if (block.thread == kNoThread) return true;
  if (!IsThreadRunning(block.thread)) {
    CloseThread(block.thread);
    block.thread = kNoThread;
    return true;
  }
  if (Engine().state.load() == kStateLoading) {
    // A load is in progress: its thread is left alone.
    block.thread = kNoThread;
    return true;
  }
  const ThreadHandle thread = block.thread;
  AskBlockToEnd(block, thread);
  c.lock().Release();
  bool ended = WaitForThreadEnd(thread, kFirstStopWaitMs);
  if (!ended) {
    AskBlockToEnd(block, thread);
    ended = WaitForThreadEnd(thread, kSecondStopWaitMs);
  }
  CloseThread(thread);  // abandons it when it did not end
  if (block.thread == thread) block.thread = kNoThread;
  while (!c.lock().TryTake())  // each failed try waits a little for the release
    if (Quitting()) return false;
  // Two threads never run one block: an old thread that would not end means
  // no new process.
  return ended;
}

// After the node could not be made: the new thread is ended again.
void EndUnusedThread(ScriptBlock& block, ThreadHandle thread) {
  block.state.store(BlockState::kEnded);
  ResumeEngineThread(thread);
  RequestBlockState(block, static_cast<int32_t>(BlockState::kEnded));
  WaitForThreadEnd(thread, kFailedStartWaitMs);
  CloseThread(thread);
  if (block.thread == thread) block.thread = kNoThread;
}

}  // namespace

size_t CreateProcessCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateProcess")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument blockName = c.Last(ArgQuoted);
  if (!call.context || !c.BuildPath(name)) return c.Result();
  ScriptBlock* found = FindProcessBlock(*call.context, blockName.view());
  if (!found || IsOwnBlock(call.block, found)) return c.Result();
  ScriptBlock& block = *found;
  if (!EndOldThread(c, block)) return c.Result();

  if (Engine().state.load() != kStateLoading) {
    block.scope = std::string(c.path());
    block.callee = nullptr;
    block.caller = nullptr;
    block.resumeAt = block.bodyStart;
    block.state.store(BlockState::kStarted);
    if (block.event) block.event->Reset();
  }
  const ThreadHandle thread = StartThread(0, &BlockThread, &block);
  if (thread == kNoThread) return c.Result();
  block.thread = thread;

  c.SuspendFramesInBareBlock();
  auto process = std::make_unique<ProcessObject>();
  process->thread = thread;
  process->block = &block;
  process->blockId = block.id;
  process->destroy = DestroyProcess;
  process->loadState = LoadProcessState;
  process->exchangeState = ExchangeProcessState;
  process->wake = WakeProcess;
  if (!CreateProcessNode(c.text(), c.ownerKey(), c.scope(), c.path(), priority, x.view(), y.view(),
                         std::move(process))) {
    EndUnusedThread(block, thread);
    return c.Result();
  }

  // Other commands may run while the process gets going; this script goes on
  // once the process waits at its restart point, finished or ended.
  c.lock().Release();
  for (;;) {
    const BlockState state = block.state.load();
    if (state == BlockState::kEnded || state == BlockState::kPausedAtRestart || state == BlockState::kFinished) break;
    if (!IsRunningState(Engine().state.load()) || Quitting()) break;
    WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 4);
    if (GetThreadState(thread) == kThreadSuspended) ResumeEngineThread(thread);
  }
  return c.Result();
}

}  // namespace orv
