/*
 * Writes, clears and shows a history of text with voices and speakers, and opens or closes its
 * screen on input. SetBacklog feeds the store character by character, and CreateBacklog makes the
 * node that displays it. OpenBacklogOnInput switches the engine to the sub-screen state and starts
 * the backlog's script; while that state lasts, SetBacklog consumes its statements without
 * writing.
 */
#include "script/commands_backlog.h"

#include <optional>
#include <string>

#include "core/engine_state.h"
#include "core/lock_table.h"
#include "core/text_helpers.h"
#include "core/variable_store.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "scene/backlog_node.h"
#include "script/command_args.h"
#include "script/command_dispatch.h"
#include "script/create_command.h"
#include "script/engine_modes.h"
#include "script/interpreter.h"
#include "script/scene_hooks.h"
#include "text/backlog_store.h"
#include "text/backlog_view.h"

namespace orv {

namespace {

// A variable that does not exist counts the same as one whose value is 0.
bool VariableSet(std::string_view name) {
  const std::optional<ScriptVariable> v = FindVariable(name);
  return v && v->value != 0;
}

}  // namespace

// The frames are not suspended: the backlog screen's script shows its node
// with its own waits.
size_t CreateBacklogCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateBacklog")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Last(ArgPlain));
  if (c.BuildPath(name)) CreateBacklogNode(c.text(), c.ownerKey(), c.scope(), c.path(), priority);
  return c.Result();
}

size_t SetBacklogCommand(CommandCall& call) {
  CommandLockGuard lock;
  // A busy lock returns the unchanged cursor, so the statement runs again later; a bad argument
  // list below is consumed instead and not retried.
  if (!lock.TryTake()) return call.cursor;
  ArgumentList list;
  size_t end = call.cursor;
  if (!ExtractArgumentList(call.text, end, list)) return ConsumeFailedStatement(call);
  const std::string text(NextArgument(list, call.block, nullptr, 0, ArgQuoted).view());
  const Argument voiceArg = NextArgument(list, call.block, nullptr, 0, ArgQuoted);
  const std::string voice(voiceArg.view());
  const std::string speaker(NextArgument(list, call.block, nullptr, 0, ArgQuoted).view());
  // Nothing is written while a system screen runs.
  if (Engine().state.load() != kStateSubScreen) {
    // Only the first four letters count, in any case: "null" and "NULL.ogg" both mean no voice.
    std::string head = voice.substr(0, 4);
    ToUpperAscii(head);
    const BacklogVoice entry{speaker, voice};
    // The voice entry goes in together with the text's first character.
    const BacklogVoice* pending = voiceArg.present() && head != "NULL" ? &entry : nullptr;
    if (!text.empty()) {
      AppendLastText(0);
      for (size_t i = 0; i < text.size();) {
        uint32_t code = static_cast<uint8_t>(text[i++]);
        // Joins a two-byte CP932 character into one code: the bytes 0x82 0xA0 become 0x82A0 and i
        // moves on by two. A lead byte at the very end has no partner and goes in alone.
        if (IsLeadByte(static_cast<uint8_t>(code)) && i < text.size()) code = code << 8 | static_cast<uint8_t>(text[i++]);
        AppendLastText(code);
        AppendBacklogChar(code, pending);
        // Cleared after the first character, or each further one would carry the voice again.
        pending = nullptr;
      }
      AppendBacklogChar(kBacklogLineEnd);
    } else if (pending) {
      // With a voice but no text, the entry goes in with code 0, and no line end follows.
      AppendBacklogChar(0, pending);
    }
  }
  return CursorPastStatement(call, end);
}

// Takes no command lock and, unlike SetBacklog, also works while a system screen runs.
size_t ClearBacklogCommand(CommandCall& call) {
  ArgumentList list;
  size_t end = call.cursor;
  if (!ExtractArgumentList(call.text, end, list)) return ConsumeFailedStatement(call);
  ClearBacklogBuffer();
  return CursorPastStatement(call, end);
}

// Tries to open first and to close only when opening is not possible. The trigger is looked at
// only for closing.
int OpenBacklogOnInput(int trigger) {
  EngineState& engine = Engine();
  // These conditions rule out closing as well as opening.
  if (!BacklogValid() || VariableSet("$SYSTEM_backlog_lock") || engine.skipFlag.load() ||
      !engine.scriptGate.IsSet())
    return 0;
  if (scene_hooks::FrameThreadRunning() && CanOpenSystemMenu() && engine.commandLock.IsSet()) {
    // The gate stays closed while the scene is paused and the state changes, and it opens again
    // before the backlog's script starts.
    engine.scriptGate.Reset();
    SignalVariablesChanged();
    scene_hooks::SuspendFrames(0);
    {
      // Held across the pausing and the state change together, and released at the end of this
      // scope, before the gate opens.
      SlotLock sceneLock(kSlotScene);
      scene_hooks::PauseSceneMedia();
      scene_hooks::ResetButtonHover();
      scene_hooks::RefreshCaptureImages();
      SetEngineState(kStateSubScreen);
    }
    engine.scriptGate.Set();
    scene_hooks::SuspendFrames(0);
    StartSubScript(BacklogScript());
    return 1;
  }
  // Closing here means setting the variable to 0 and signalling the change. A repeated trigger
  // then finds it at 0 and returns 0.
  if (trigger == 516 && VariableSet("$SYSTEM_backlog_enable")) {
    SetVariableNumber("$SYSTEM_backlog_enable", 0);
    SignalVariablesChanged();
    SleepMs(200);
    return 1;
  }
  return 0;
}

}  // namespace orv
