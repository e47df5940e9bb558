// The expression evaluator of statements, conditions, subscripts and command
// arguments. Every evaluation yields a number and a text at once; the types of
// the variables involved decide how assignment, joining and comparison treat
// them. The evaluator works on a private copy of the statement text, never
// reports errors (malformed text gives 0 and an empty or partial text), and
// gives 0 for an expression nested deeper than kMaxExpressionDepth levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct ScriptBlock;

inline constexpr size_t kExpressionTextMax = 1023;  // text results are cut to this
inline constexpr int kMaxExpressionDepth = 256;     // evaluation levels

// One value: a number, a text, and whether the text is the name of a variable
// the value was read from (a variable reference carries its name as its text).
struct ExprValue {
  double number = 0;
  std::string text;
  bool isVariable = false;
};

// The position in the statement text being evaluated. The evaluator may
// rewrite the text in place (a "," that ends a group becomes "(").
struct ExprCursor {
  std::string& text;
  size_t pos = 0;
  ScriptBlock* block = nullptr;  // scope for the built-ins; may be null

  char At(size_t ahead = 0) const { return pos + ahead < text.size() ? text[pos + ahead] : '\0'; }
  bool AtEnd() const { return pos >= text.size(); }
};

// Evaluates a statement text or command argument: a text that starts with a
// digit, '#', '$', '(', '+', '-' or with one of the statement built-ins is
// evaluated; any other is copied to textOut unchanged and gives 0. Returns the
// value's integer part; textOut (may be null) gets the text result.
int32_t EvalArgument(std::string* textOut, ScriptBlock* block, std::string_view text);
// Evaluates a whole text as an expression and returns the value.
ExprValue EvaluateText(std::string_view text, ScriptBlock* block = nullptr);

// The levels of the evaluator, lowest first.
// expression: "&&", "||" and assignment.
ExprValue EvalExpression(ExprCursor& cursor);
// operation: arithmetic, join and comparisons, left to right without precedence.
ExprValue EvalBinary(ExprCursor& cursor);
// group: "(" expression ")" or "[" expression "]", else a primary. A group
// ending at "," turns the comma into "(" and stops there; endedAtComma (may be
// null) reports that.
ExprValue EvalGroup(ExprCursor& cursor, bool* endedAtComma = nullptr);
// primary: literals, variables, signs, increments, compound assignments, built-ins.
ExprValue EvalPrimary(ExprCursor& cursor);

// Rewrites the subscripts of a name ("$a[2]" -> "$a/2", "$m["red"]" -> the
// member of $m with that key). A negative subscript or a key no member has
// leaves the name as written.
std::string ExpandArrayName(std::string_view name, ScriptBlock* block = nullptr);

// -1, 0 or 1 by the first differing byte of two n-byte areas (unsigned).
int CompareMemory(const void* a, const void* b, size_t n);

// Built-in functions. A built-in is called with the cursor on the "(" right
// after its name and must leave the cursor after its closing ")" (reading its
// arguments with ReadBuiltinArguments or EvalGroup). It returns its number and
// puts its text result into textOut (empty by default).
using BuiltinFunction = double (*)(ExprCursor& cursor, std::string& textOut);
// Registers (or with nullptr removes) a built-in under its exact name.
void SetBuiltinFunction(std::string_view name, BuiltinFunction function);
BuiltinFunction FindBuiltinFunction(std::string_view name);
// Number of built-in functions installed.
size_t BuiltinFunctionCount();
// Reads a built-in's arguments, one group each, from the "(" to after the ")".
std::vector<ExprValue> ReadBuiltinArguments(ExprCursor& cursor);

}  // namespace orv
