/*
 * Decides what runs a statement: a built-in command if one matches, otherwise a script function of
 * the context. A cursor that comes back unchanged from a built-in means the statement has to be
 * tried again, and both CommandLockGuard and the retry loop of RunCommandText rest on that rule.
 * Calling a script function does not run its body; it binds the arguments, links caller and callee
 * and switches their states. Saved create and load texts go through the same dispatcher, but with
 * a temporary block and a time limit.
 */
#include "script/command_dispatch.h"

#include <mutex>
#include <string>

#include "core/engine_state.h"
#include "core/lock_table.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "script/script_context.h"
#include "core/variable_store.h"

namespace orv {

namespace {

// A function block holds a single cursor and a single set of parameter values, so entering it
// again while it runs would overwrite the call in progress.
bool IsCallable(const ScriptBlock& fn) {
  BlockState state = fn.state.load();
  return state == BlockState::kEnded || state == BlockState::kPausedAtRestart || state == BlockState::kFinished ||
         fn.cursor >= fn.bodyEnd;
}

// Only digits and signs: the argument is a number.
bool IsIntegerText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-')) return false;
  }
  return true;
}

// The parameter is itself a variable, and its type follows the form of the argument: 12 and TRUE
// become numbers, while the quoted "12" stays text. A missing argument empties the variable's
// text, so that no text from an earlier call shows through.
void BindVariableParameter(ScriptBlock& fn, int index, const Argument& arg) {
  const std::string name = fn.parameterNames[index];
  GetOrCreateVariable(name);
  // Uses of the parameter inside the function reach the variable.
  fn.parameterValues[index] = name;
  if (!arg.present()) {
    SetVariableText(name, "");
    return;
  }
  std::string_view value = arg.view();
  if (!arg.quoted && IsIntegerText(value)) {
    int n = ArgumentToInt(arg);
    UpdateVariable(name, [n](ScriptVariable& v) {
      v.type = kVarNumber;
      v.value = n;
      v.text = std::to_string(n);
    });
  } else if (!arg.quoted && (EqualsNoCase(value, "TRUE") || EqualsNoCase(value, "FALSE"))) {
    double n = EqualsNoCase(value, "TRUE") ? 1 : 0;
    UpdateVariable(name, [n](ScriptVariable& v) {
      v.type = kVarNumber;
      v.value = n;
    });
  } else {
    SetVariableText(name, CutOnCharBoundary(value, kVariableTextMax));
  }
}


}  // namespace

bool IsReplayableCommand(std::string_view name) {
  static constexpr std::string_view kReplayable[] = {
      "CreateName",    "CreateAnimation",  "CreateProcess",   "CreateColor",   "CreateEffect",
      "CreateFrame",   "CreateTexture",    "CreateClipTexture", "CreateDifferenceTexture",
      "CreateMask",    "CreateStencil",    "CreateSurface",   "CreateMovie",   "CreateCube",
      "CreateSound",   "CreateText",       "CreateWindow",    "CreateCamera",  "CreateChoice",
      "CreateBacklog", "CreateScrollbar",  "LoadImage",       "LoadClipImage", "LoadColor",
      "LoadFont",      "LoadText",         "LoadFile",        "UnloadFile"};
  for (std::string_view replayable : kReplayable) {
    if (name == replayable) return true;
  }
  return false;
}

bool IsReplayableCommandText(std::string_view commandText) {
  const BuiltinCommand* command = FindBuiltinCommand(commandText, 0);
  return command != nullptr && IsReplayableCommand(command->name);
}

// A guard that already holds the lock answers true without taking it again. After the wait the
// answer is false even if the lock has come free meanwhile; the next try takes it.
bool CommandLockGuard::TryTake() {
  if (held_) return true;
  if (TryTakeCommandLock()) {
    held_ = true;
    return true;
  }
  WaitForCommandLockRelease(kCommandLockRetryMs);
  return false;
}

void CommandLockGuard::Release() {
  // Makes an early Release harmless: the destructor then finds nothing to give back.
  if (!held_) return;
  held_ = false;
  ReleaseCommandLock();
}

size_t CallUserFunction(ScriptContext& context, ScriptBlock& block, std::string_view text, size_t cursor) {
  ScriptBlock* target = nullptr;
  const ScriptBlock* busy = nullptr;
  {
    std::lock_guard guard(ScriptRecordsMutex());
    for (ScriptBlock* fn = &context.firstBlock; fn != nullptr; fn = fn->next) {
      if (fn->kind != BlockKind::kFunction || fn->name.empty()) continue;
      // The terminator test keeps a function named "Foo" from matching the statement "FooBar(".
      if (text.substr(cursor).starts_with(fn->name) && IsCommandTerminator(text, cursor + fn->name.size())) {
        if (IsCallable(*fn)) {
          target = fn;
          break;
        }
        // The search goes on past a busy function, since a later block of the same name may be
        // free.
        if (busy == nullptr) busy = fn;
      }
    }
  }
  if (target == nullptr) {
    if (busy == nullptr) return cursor;
    // The function still runs: skip its name, the rest is read as usual.
    size_t pos = cursor;
    while (pos < text.size() && text[pos] != '\0' && text[pos] != '(' && BlankLength(text, pos) == 0) {
      pos = NextCharPos(text, pos);
    }
    return pos;
  }

  ArgumentList args;
  size_t end = cursor;
  // A list too long to copy: no call, and the statement is consumed.
  if (!ExtractArgumentList(text, end, args)) return SkipStatement(text, cursor);

  ScriptBlock& fn = *target;
  for (int i = 0; i <= fn.lastParameterIndex && i < kMaxBlockParameters; ++i) {
    const std::string& name = fn.parameterNames[i];
    if (!name.empty() && (name[0] == '#' || name[0] == '$')) {
      // Arguments are resolved against the calling block, not fn, because the names in them belong
      // to the caller.
      Argument arg = NextArgument(args, &block, nullptr, 0, ArgQuoted);
      BindVariableParameter(fn, i, arg);
    } else {
      // Cleared first so that an omitted argument reads as empty instead of keeping the value of
      // the previous call.
      fn.parameterValues[i].clear();
      Argument arg = NextArgument(args, &block, nullptr, 0, fn.parameterKinds[i] == 1 ? ArgQuoted : ArgPlain);
      if (arg.present()) fn.parameterValues[i] = std::string(CutOnCharBoundary(arg.view(), 127));
    }
  }

  block.callee = &fn;
  fn.caller = &block;
  // Every call starts again at the top of the body, wherever the last one stopped. The two states
  // are stored last, when links, cursor and scope are already in place.
  fn.cursor = fn.bodyStart;
  fn.resumeAt = fn.bodyStart;
  fn.threadMode.store(block.threadMode.load());
  fn.autoDelete = 0;
  fn.scope = block.scope;
  fn.state.store(BlockState::kRunning);
  block.state.store(BlockState::kWaitingForCallee);
  return end;
}

int DispatchBuiltinCommand(ScriptContext& context, ScriptBlock& block, std::string_view text, size_t& cursor) {
  for (std::string& s : block.scratch) s.clear();
  // Returning 1 with the cursor untouched makes the caller repeat the statement until the gate
  // opens.
  if (!Engine().scriptGate.IsSet()) return 1;
  if (const BuiltinCommand* command = FindBuiltinCommand(text, cursor)) {
    CommandCall call{&context, &block, text, cursor};
    cursor = command->handler(call);
    return 1;
  }
  cursor = CallUserFunction(context, block, text, cursor);
  return 0;
}

int RunCommandText(std::string_view scope, ScriptContext& context, std::string_view commandText, size_t& cursor,
                   uint32_t timeoutMs) {
  const BuiltinCommand* command = FindBuiltinCommand(commandText, cursor);
  // Checked before anything runs, so a text outside the closed list never reaches a handler.
  if (command == nullptr || !IsReplayableCommand(command->name)) return 0;
  auto block = std::make_unique<ScriptBlock>();
  block->scope = std::string(scope);
  const uint32_t start = NowMs();
  for (;;) {
    if (Quitting()) return 0;
    // Works on a copy, so the caller's cursor moves only when the command really ran; a copy that
    // has not moved means try again.
    size_t at = cursor;
    DispatchBuiltinCommand(context, *block, commandText, at);
    if (at != cursor) {
      cursor = at;
      return 1;
    }
    // The lock was busy or the gate closed: wait for the lock a little, up to the limit.
    uint32_t elapsed = ElapsedSince(start);
    if (elapsed >= timeoutMs) return 0;
    // Waits in slices of at most 50 ms, so quitting is noticed between them, and never beyond the
    // limit: with 5000 ms allowed and 4980 gone, at most 20 remain.
    WaitForCommandLockRelease(std::min<uint32_t>(timeoutMs - elapsed, 50));
    // With the gate closed the lock may well be free and the wait above short, so this pause keeps
    // the loop from spinning.
    if (!Engine().scriptGate.IsSet()) SleepMs(1);
  }
}

}  // namespace orv
