/*
 * Carries out script commands that act on the program as a whole: variables, pointer, clock,
 * shortcuts, block stack, restart and quit. Each handler reads its arguments through SetArgs,
 * which must be ok before they are used, and normally returns the cursor given by Done; Escape
 * instead can return the end of the calling block. The handlers become reachable by name once
 * InstallGameCommands has entered them in the command table.
 */
#include "script/commands_game.h"

#include <ctime>
#include <string>

#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/lock_table.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "core/variable_store.h"
#include "script/command_dispatch.h"
#include "script/commands_save.h"
#include "script/control_statements.h"
#include "script/script_block.h"
#include "script/script_context.h"
#include "script/command_args.h"
#include "script/set_command_args.h"

namespace orv {

namespace {

// An empty name is skipped, so one output can be left out while the others are still stored. The
// variable is made first if it does not exist yet.
void StoreNumber(const std::string& name, double value) {
  if (!name.empty() && GetOrCreateVariable(name)) SetVariableNumber(name, value);
}

// Leaves one block: its loops and selections forgotten and its cursor at
// its end.
void LeaveBlock(ScriptBlock& b) {
  ClearLoopStacks(b);
  b.cursor = b.bodyEnd;
  b.resumeAt = b.bodyEnd;
}

}  // namespace

size_t ClearScoreCommand(CommandCall& call) {
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  std::string which = args.Next(ArgQuoted);
  // Makes the word case-blind, so "all" and "ALL" do the same; a word that matches none of the
  // three clears nothing.
  ToUpperAscii(which);
  if (which == "ALL") {
    ClearGlobalVariables();
    ClearLocalVariables();
  } else if (which == "LOCAL") {
    ClearLocalVariables();
  } else if (which == "GLOBAL") {
    ClearGlobalVariables();
  }
  return args.Done();
}

size_t CursorPositionCommand(CommandCall& call) {
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  const std::string xName = args.Next(ArgRaw);
  const std::string yName = args.Next(ArgRaw);
  int x = 0, y = 0;
  GetGameCursorPos(x, y);
  StoreNumber(xName, x);
  StoreNumber(yName, y);
  return args.Done();
}

size_t MoveCursorCommand(CommandCall& call) {
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  int32_t x = 0, y = 0;
  // The pointer moves only when both values are whole numbers; a bad x leaves y unread.
  if (WholeArgumentNumber(args.Next(), x) && WholeArgumentNumber(args.Next(), y)) SetGameCursorPos(x, y);
  return args.Done();
}

size_t DateTimeCommand(CommandCall& call) {
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  std::string names[6];
  for (std::string& name : names) name = args.Next(ArgRaw);
  // The clock is read once for all six values, so they belong to the same second even when a
  // minute or day is just ending.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) {
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 are stored as 2024 and 1.
    const int values[6] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_hour,        local.tm_min,     local.tm_sec};
    for (int i = 0; i < 6; ++i) StoreNumber(names[i], values[i]);
  }
  return args.Done();
}

size_t SetShortcutCommand(CommandCall& call) {
  CommandLockGuard lock;
  if (!lock.TryTake()) return call.cursor;
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  const std::string letter = args.Next(ArgQuoted);
  const std::string script = args.Next(ArgQuoted);
  // The cast keeps a byte of 0x80 or more from turning negative where char is signed: 0xB1 gives
  // 177, not -79.
  if (letter.size() == 1) SetShortcutScript(static_cast<unsigned char>(letter[0]), script);
  return args.Done();
}

size_t EscapeCommand(CommandCall& call) {
  SetArgs args(call);
  if (!args.ok() || !call.block) return args.Done();
  int32_t levels = 0;
  if (!WholeArgumentNumber(args.Next(), levels) || levels < 1) return args.Done();
  ScriptBlock* block = call.block;
  ScriptContext* context = call.context;
  // With 2 levels, a block that has a caller is left first and its caller second; the block above
  // that is reached but not left. A null current block in the calling context ends the walk early.
  for (int32_t level = 0; level < levels && block; ++level) {
    LeaveBlock(*block);
    // Up to the caller, or to the block that called this context; with
    // neither there is nothing further to leave.
    if (block->caller) {
      block = block->caller;
    } else if (ScriptContext* up = context ? context->callerContext.load() : nullptr) {
      context = up;
      block = up->currentBlock.load();
    } else {
      break;
    }
  }
  // The calling block's own end is returned, since block may point at an outer one by now; the
  // outer blocks had their cursors moved by LeaveBlock.
  return call.block->bodyEnd;
}

size_t ResetCommand(CommandCall& call) {
  SetArgs args(call);  // the arguments are read and not used
  // Saved before the lock is waited for, so the save is made even when quitting cuts that wait
  // short.
  SaveCommonData();
  // The wait for the command lock ends when quitting begins: the program is
  // ending and there is nothing left to restart.
  if (!TakeCommandLock()) return args.Done();
  EngineState& e = Engine();
  e.stateChangedEvent.Set();
  e.variablesChangedEvent.Set();
  {
    // The command lock is let go only after the state is set, so no command that needs it can run
    // between the two steps.
    SlotLock scene(kSlotScene);
    SetEngineState(kStateStart);
    ReleaseCommandLock();
  }
  return args.Done();
}

size_t ExitCommand(CommandCall& call) {
  SetArgs args(call);  // the arguments are read and not used
  SaveCommonData();
  SignalQuit();
  return args.Done();
}

void InstallGameCommands() {
  SetCommandHandler("ClearScore", ClearScoreCommand);
  SetCommandHandler("Save", SaveCommand);
  SetCommandHandler("Load", LoadCommand);
  SetCommandHandler("DeleteSaveFile", DeleteSaveFileCommand);
  SetCommandHandler("CursorPosition", CursorPositionCommand);
  SetCommandHandler("MoveCursor", MoveCursorCommand);
  SetCommandHandler("DateTime", DateTimeCommand);
  SetCommandHandler("SetShortcut", SetShortcutCommand);
  SetCommandHandler("Escape", EscapeCommand);
  SetCommandHandler("Reset", ResetCommand);
  SetCommandHandler("Exit", ExitCommand);
}

}  // namespace orv
