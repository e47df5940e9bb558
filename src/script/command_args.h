// Argument reading shared by every built-in command handler: the argument list
// of one statement is copied into a fixed buffer and cut there argument by
// argument; create and load commands build their canonical CommandText from
// the normalised arguments as they read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace orv {

struct ScriptBlock;

enum ArgumentMode : int {
  ArgPlain = 0,    // plain text
  ArgQuoted = 1,   // a string that may stand in double quotes; written quoted
  ArgRaw = 144,    // plain text never replaced by a variable's value
};

inline constexpr size_t kArgumentBufferSize = 2048;
inline constexpr size_t kCommandTextSize = 2048;

// The copied argument list of one command run.
struct ArgumentList {
  char buffer[kArgumentBufferSize] = {};
  size_t length = 0;  // bytes of the list (the zero after them ends it)
  size_t pos = 0;     // the argument cursor
  // Values taken from variables and parameters are copied here, so that they
  // stay put while the handler uses them whatever happens to the variable.
  std::deque<std::string> held;
};

// One argument as NextArgument returns it.
struct Argument {
  const char* value = nullptr;  // nothing: list exhausted or an empty quoted string
  bool quoted = false;          // it was read in the quoted form
  bool present() const { return value != nullptr; }
  bool empty() const { return value == nullptr || *value == '\0'; }
  std::string_view view() const { return value ? std::string_view(value) : std::string_view(); }
};

// The canonical text of a create or load command, at most 2047 bytes. An
// append that would not fit marks the text failed instead of cutting it.
struct CommandText {
  char text[kCommandTextSize] = {};
  size_t length = 0;
  bool failed = false;
  void Start(std::string_view name);  // "Name("
  void Append(std::string_view part);
  std::string_view view() const { return std::string_view(text, length); }
  bool ok() const { return !failed; }
};

// True when the byte(s) at pos end a command or function name: "(", a space,
// a tab, CR, LF or the double-byte space. The end of the text is no terminator.
bool IsCommandTerminator(std::string_view text, size_t pos);

// Copies the argument list of the statement at cursor into args. On success
// moves cursor just past the closing ")" (onto the ";" in the usual form) and
// returns true; a list of 2048 bytes or more returns false and leaves cursor.
// A statement with no "(" before its ";" (or before the end of the text) has
// an empty list and the cursor stops at that ";" (or the end).
bool ExtractArgumentList(std::string_view text, size_t& cursor, ArgumentList& args);

// Position just past the first ";" outside double quotes from pos, or the
// end of the text.
size_t SkipStatement(std::string_view text, size_t pos);

// Takes the next argument: blanks skipped, quoted or plain form by mode,
// function parameters of block and then "#"/"$" variables replaced (not in
// ArgRaw mode). When text is given and separator is not 0 the normalised value
// and the separator (",", or ")" followed by ";") are appended to it.
Argument NextArgument(ArgumentList& args, const ScriptBlock* block, CommandText* text, char separator,
                      ArgumentMode mode);

// Numbers in arguments: a decimal conversion that stops at the first non-digit
// (optional blanks and sign first); nothing and non-numbers read as 0.
int ArgumentToInt(const Argument& arg);

// An argument that must be a whole decimal number (blanks around it and a
// sign allowed), saturated to the 32-bit range; false for anything else.
bool WholeArgumentNumber(std::string_view text, int32_t& value);

// Lookups NextArgument needs from the block and the variable store.
// The value of the function parameter named name, or nullptr.
const char* FunctionParameterValue(const ScriptBlock* block, std::string_view name);
// The string value of the variable named name (a number printed as an
// integer truncated toward zero); false when there is no such variable.
bool VariableValueForArgument(std::string_view name, std::string& out);

}  // namespace orv
