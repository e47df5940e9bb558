// The wait commands: Wait (sleep), WaitKey (the player's click) and the node
// waits WaitFade ... WaitText.
#include <cstdint>
#include <string>

#include "compositor/menu_bar.h"
#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/input.h"
#include "core/text_helpers.h"
#include "core/tunings.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "scene/scene_wait.h"
#include "scene/slot_codes.h"
#include "script/command_args.h"
#include "script/command_table.h"
#include "script/commands_action.h"
#include "script/interpreter.h"
#include "script/node_path.h"
#include "script/scene_hooks.h"
#include "script/script_block.h"
#include "script/script_context.h"
#include "core/variable_store.h"

namespace orv {

namespace {

// The run is paused: it began in state 256 and a system screen runs now, or
// the state is a transitional one (low byte not zero) other than 400.
bool WaitPaused(int32_t state, int32_t entryState) {
  if (state == kStateSubScreen) return entryState == kStateRunning;
  return state > kStateRunning && IsRunningState(state) && (state & 0xFF) != 0;
}

// Polls in 100 ms steps until the pause is over (or the run ends).
void WaitOutPause(int32_t entryState) {
  EngineState& e = Engine();
  while (!Quitting() && WaitPaused(e.state.load(), entryState))
    WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 100);
}

Event* BlockWake(const ScriptBlock* block) { return block && block->event ? block->event.get() : nullptr; }

bool BlockEnded(const ScriptBlock* block) { return block && block->state.load() == BlockState::kEnded; }

// "$SYSTEM_text_waitkey" (default 1): 0 makes clicks not end WaitKey.
bool ClicksEndWaitKey() {
  if (auto v = FindVariableExact("$SYSTEM_text_waitkey"); v && v->type != kVarNone) {
    return v->type == kVarText ? TextToInt32(v->text) != 0 : v->value != 0;
  }
  return Tunings().textWaitKey.load() != 0;
}

// A process whose topmost caller has ended (or finished) ends with it: it and
// every caller above it that has not finished are set to ended. True then.
bool ProcessCallerEnded(ScriptBlock& block) {
  if (block.threadMode.load() != 2 || !block.caller) return false;
  ScriptBlock* top = block.caller;
  while (top->caller) top = top->caller;
  BlockState s = top->state.load();
  if (s != BlockState::kEnded && s != BlockState::kFinished) return false;
  for (ScriptBlock* b = &block; b; b = b->caller)
    if (b->state.load() != BlockState::kFinished) b->state.store(BlockState::kEnded);
  return true;
}

// Time-out argument of the node waits: none, "TRUE" or "NULL..." = no limit.
int32_t NodeWaitTimeout(const Argument& arg) {
  std::string_view text = arg.view();
  if (!arg.present() || (text.size() == 4 && EqualsNoCase(text, "TRUE")) ||
      (text.size() >= 4 && EqualsNoCase(text.substr(0, 4), "NULL")))
    return -1;
  return ArgumentToInt(arg);
}

size_t NodeWait(CommandCall& call, uint32_t code) {
  ArgumentList args;
  size_t end = call.cursor;
  if (!ExtractArgumentList(call.text, end, args)) return ConsumeFailedStatement(call);
  Argument name = NextArgument(args, call.block, nullptr, 0, ArgQuoted);
  std::string nameText(name.view());
  int32_t timeout = NodeWaitTimeout(NextArgument(args, call.block, nullptr, 0, ArgPlain));
  std::string path;
  std::string_view scope = call.block ? std::string_view(call.block->scope) : std::string_view();
  if (!nameText.empty() && BuildNodePath(nameText, path, scope) && call.block) {
    PrepareFramesForWait(1, *call.block);
    int32_t owner = call.context ? call.context->ownerId.load() : -1;
    WaitForSceneActions(path, call.block, owner, timeout, code);
  }
  if (call.block) PrepareFramesForWait(0, *call.block);
  return CursorPastStatement(call, end);
}

}  // namespace

size_t WaitCommand(CommandCall& call) {
  ArgumentList args;
  size_t end = call.cursor;
  if (!ExtractArgumentList(call.text, end, args)) return ConsumeFailedStatement(call);
  Argument arg = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  if (!IsIntegerText(arg.view())) return CursorPastStatement(call, end);

  EngineState& e = Engine();
  ScriptBlock* block = call.block;
  uint32_t start = NowMs();
  // The wait keeps its total: a wake-up that is not a pause does not restart it.
  int64_t remaining = static_cast<int64_t>(static_cast<double>(TextToInt32(arg.view())) / CurrentSpeedFactor());
  const int32_t entryState = e.state.load();
  if (IsRunningState(entryState)) {
    for (;;) {
      // Read before the state is looked at: a change after this point ends the wait below.
      const uint32_t serial = e.stateSerial.load();
      const BlockState blockState = block ? block->state.load() : BlockState::kRunning;
      if (!IsRunningState(e.state.load()) || Quitting()) break;
      if (WaitPaused(e.state.load(), entryState)) {
        remaining -= NowMs() - start;
        WaitOutPause(entryState);
        if (Quitting() || e.state.load() == kStateLoading) break;
        scene_hooks::ResumeSceneMedia(0);
        start = NowMs();
        continue;
      }
      int64_t left = remaining - static_cast<int64_t>(NowMs() - start);
      if (left <= 0) break;
      if (block) PrepareFramesForWait(1, *block);
      // A state change or a stop of the block that came after the checks above
      // and before the wait reset its events must still end the wait.
      auto missed = [&]() -> uint32_t {
        if (e.stateSerial.load() != serial) return kWaitStateChanged;
        if (block && block->state.load() != blockState) return kWaitCallerHandle;
        return 0;
      };
      uint32_t r = WaitForEngineEvents(kWaitQuit | kWaitStateChanged | kWaitSkipOn, BlockWake(block),
                                       static_cast<uint32_t>(left), missed);
      if (r != kWaitStateChanged) break;  // quit, skip on, the block's event or the time-out
    }
  }
  if (block && block->state.load() == BlockState::kRunning) PrepareFramesForWait(0, *block);
  return CursorPastStatement(call, end);
}

size_t WaitKeyCommand(CommandCall& call) {
  ArgumentList args;
  size_t end = call.cursor;
  if (!ExtractArgumentList(call.text, end, args)) return ConsumeFailedStatement(call);
  Argument arg = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  EngineState& e = Engine();
  ScriptBlock* block = call.block;
  InputServices& input = GetInputServices();

  if (IsAutoAdvancing()) {
    if (input.canOpenSystemMenu && input.canOpenSystemMenu() && !e.skipFlag.load()) {
      if (block) PrepareFramesForWait(1, *block);
      SleepScaled(Tunings().waitKeyDelay.load());
    }
  } else {
    ResetMenuBar();
    const bool limited = IsIntegerText(arg.view());
    int64_t timeout = limited ? TextToInt32(arg.view()) : 0;
    uint32_t start = NowMs();
    const int32_t entryState = e.state.load();
    if (IsRunningState(entryState)) {
      auto stopped = [&] {
        return Quitting() || IsAutoAdvancing() || (call.context && !call.context->running.load()) ||
               BlockEnded(block);
      };
      while (!stopped()) {
        if (WaitPaused(e.state.load(), entryState)) {
          WaitOutPause(entryState);
          if (stopped() || e.state.load() == kStateLoading) break;
          scene_hooks::ResumeSceneMedia(0);
          start = NowMs();
          continue;
        }
        if (block && ProcessCallerEnded(*block)) break;
        if (block) PrepareFramesForWait(1, *block);
        uint32_t waitMs = kWaitInfinite;
        if (limited) waitMs = timeout > 0 ? static_cast<uint32_t>(timeout) : 0;
        uint32_t r = WaitForEngineEvents(kWaitQuit | kWaitStateChanged | kWaitVariablesChanged | kWaitSkipOn |
                                             kWaitEnterOrClick | kWaitWheelDown | kWaitFrameThreadEnded,
                                         BlockWake(block), waitMs);
        if (r == kWaitQuit || r == kWaitSkipOn || r == kWaitWheelDown || r == kWaitTimedOut) break;
        if (r == kWaitEnterOrClick && GetCurrentCursorId() != IDC_HAND && ClicksEndWaitKey()) break;
        if (r == kWaitFrameThreadEnded && block) PrepareFramesForWait(1, *block);
        if (limited) {
          uint32_t now = NowMs();
          timeout -= now - start;
          start = now;
          if (timeout < 0) break;
        }
        int32_t state = e.state.load();
        if (!(WaitPaused(state, entryState) || IsRunningState(state)) || Quitting()) break;
      }
    }
  }
  if (input.textErased && input.textErased() && input.setTextErase) input.setTextErase(0);
  if (!IsAutoAdvancing() && block) PrepareFramesForWait(0, *block);
  return CursorPastStatement(call, end);
}

size_t WaitMoveCommand(CommandCall& call) { return NodeWait(call, kUpdateMove); }
size_t WaitFadeCommand(CommandCall& call) { return NodeWait(call, kUpdateFade); }
size_t WaitZoomCommand(CommandCall& call) { return NodeWait(call, kUpdateZoom); }
size_t WaitRotateCommand(CommandCall& call) { return NodeWait(call, kUpdateRotate); }
size_t WaitShakeCommand(CommandCall& call) { return NodeWait(call, kUpdateShake); }
size_t WaitActionCommand(CommandCall& call) { return NodeWait(call, kWaitAnyActivity); }
size_t WaitPlayCommand(CommandCall& call) { return NodeWait(call, kWaitPlayCode); }
size_t WaitTextCommand(CommandCall& call) { return NodeWait(call, kTextProcessSlot); }

}  // namespace orv
