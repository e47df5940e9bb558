// The dispatcher of built-in commands and script function calls, the command
// lock protocol of the handlers, and the replay of saved command texts.
#pragma once

#include <cstddef>
#include <string_view>

#include "script/command_args.h"
#include "script/command_table.h"

namespace orv {

struct ScriptContext;
struct ScriptBlock;

// Runs the statement at cursor in text (the block's file text) as a built-in
// command. Returns 1 when a command took it, or when it must be run again (the
// script gate is closed or the command lock is busy: cursor unchanged); returns
// 0 when no command matched, after trying a call of a script function, which
// may have moved the cursor.
int DispatchBuiltinCommand(ScriptContext& context, ScriptBlock& block, std::string_view text, size_t& cursor);

// Calls the function block named at cursor (a block of kind function of the
// context whose name is followed by a command terminator): binds the
// arguments to its parameters, links it as the block's callee, and returns
// the cursor just past the argument list. A function that is still running is
// skipped (the cursor moves past its name); no such function leaves the cursor.
size_t CallUserFunction(ScriptContext& context, ScriptBlock& block, std::string_view text, size_t cursor);

// The commands whose saved texts a load may replay: the create commands and
// the loads of images, colours, fonts, texts and preloaded files. The list is
// closed on purpose: a saved record names its command, and a name prefix rule
// would also admit the game-load command (another load, a deleted slot).
bool IsReplayableCommand(std::string_view name);
// True when the text begins with a command of that list.
bool IsReplayableCommandText(std::string_view commandText);

// Runs a saved CommandText of a create or load command again, with scope as
// the scope of a temporary block. Waits up to timeoutMs for the command lock;
// returns 1 when the command ran, 0 when it is not such a command, the lock
// could not be had in time, or quitting began.
int RunCommandText(std::string_view scope, ScriptContext& context, std::string_view commandText, size_t& cursor,
                   uint32_t timeoutMs = 5000);

// The command lock as a handler holds it: released on every way out.
class CommandLockGuard {
 public:
  CommandLockGuard() = default;
  ~CommandLockGuard() { Release(); }
  CommandLockGuard(const CommandLockGuard&) = delete;
  CommandLockGuard& operator=(const CommandLockGuard&) = delete;
  // Takes the lock if it is free. When it is busy, waits a few milliseconds
  // for its release (so that the retried statement does not spin) and returns
  // false: the handler then returns its cursor unchanged.
  bool TryTake();
  void Release();
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// How long a statement that found the command lock busy waits for its
// release before the interpreter's next turn.
inline constexpr uint32_t kCommandLockRetryMs = 4;

}  // namespace orv
