#include "script/commands_save.h"

#include <cstdlib>
#include <string>

#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/variable_store.h"
#include "platform/cp932.h"
#include "script/command_dispatch.h"
#include "script/script_block.h"
#include "script/command_args.h"
#include "script/set_command_args.h"
#include "script/system_hooks.h"

namespace orv {

namespace {

// A slot number as the script wrote it: a leading decimal number, else 0.
int32_t SlotNumber(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

size_t SaveCommand(CommandCall& call) {
  CommandLockGuard lock;
  if (!lock.TryTake()) return call.cursor;
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  const int32_t slot = SlotNumber(args.Next());
  ChangeCursor(IDC_WAIT);
  // A game loaded from this slot goes on after this statement.
  const size_t next = args.Done();
  if (call.block) {
    call.block->cursor = next;
    call.block->resumeAt = next;
  }
  if (auto save = GetSystemHooks().saveGame) save(slot);
  ChangeCursor(IDC_ARROW);
  return next;
}

size_t LoadCommand(CommandCall& call) {
  CommandLockGuard lock;
  if (!lock.TryTake()) return call.cursor;
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  const std::string slotText = args.Next();
  const std::string flag = args.Next(ArgQuoted);
  int32_t slot = 0;
  // A slot that is no number names no slot: nothing happens.
  if (!WholeArgumentNumber(slotText, slot)) return args.Done();
  if (slot == 0) {
    ReloadCommonData();
    return args.Done();
  }
  auto request = GetSystemHooks().requestLoad;
  // The slot is read and checked whole first: one that would fail leaves the
  // game running and the script goes on after this statement.
  if (!request || !request(slot, EqualsNoCase(flag, "TRUE") ? 1 : 0)) return args.Done();
  PumpMessages(InputModeBusy);
  SetEngineState(kStateLoadRequested);
  RefreshCursorPos();
  return args.Done();
}

size_t DeleteSaveFileCommand(CommandCall& call) {
  CommandLockGuard lock;
  if (!lock.TryTake()) return call.cursor;
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  const int32_t slot = SlotNumber(args.Next());
  ChangeCursor(IDC_WAIT);
  if (auto remove = GetSystemHooks().deleteSaveSlot) remove(slot);
  ChangeCursor(IDC_ARROW);
  return args.Done();
}

}  // namespace orv
