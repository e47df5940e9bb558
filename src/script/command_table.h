// The built-in commands: their exact, case-sensitive names and handlers.
#pragma once

#include <cstddef>
#include <string_view>

namespace orv {

struct ScriptContext;
struct ScriptBlock;

// What a handler gets: the running context and block, the text the block runs
// in and the cursor at the first letter of the command name.
struct CommandCall {
  ScriptContext* context = nullptr;
  ScriptBlock* block = nullptr;
  std::string_view text;
  size_t cursor = 0;
};

// Returns the new cursor; returning call.cursor unchanged leaves the statement
// to be run again (a busy CommandLock or a closed ScriptGate).
using CommandHandler = size_t (*)(CommandCall& call);

struct BuiltinCommand {
  std::string_view name;
  CommandHandler handler;
};

inline constexpr size_t kBuiltinCommandCount = 92;

// The command whose name stands at text[pos] followed by a command
// terminator, or nullptr.
const BuiltinCommand* FindBuiltinCommand(std::string_view text, size_t pos);

// All entries, for listing.
const BuiltinCommand* BuiltinCommands();

// Installs the handler of a command (by exact name) and returns the previous
// one, or nullptr when no command has that name. Subsystems whose commands
// are not wired into the table directly, and tests, use it.
CommandHandler SetCommandHandler(std::string_view name, CommandHandler handler);

// The handler of commands not built yet: reads the argument list and moves
// past the statement without doing anything.
size_t ConsumeCommandStatement(CommandCall& call);

// Cursor after a command that failed (an argument list of 2048 bytes or more,
// a CommandText or node path that does not fit): the whole statement is
// consumed, up to and including its ";" outside quotes.
size_t ConsumeFailedStatement(const CommandCall& call);

// Cursor after a handler finished with an argument list ending at end: one
// byte on (past the ";"), never past the end of the text.
size_t CursorPastStatement(const CommandCall& call, size_t end);

}  // namespace orv
