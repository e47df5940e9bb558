/*
 * Evaluates script expressions by recursive descent straight on the text, with no syntax tree.
 * EvaluateText copies the text and enters EvalExpression, which calls EvalBinary, EvalGroup and
 * EvalPrimary in turn; groups and subscripts lead back to EvalExpression, while comparisons and
 * most compound assignments re-enter EvalBinary. All levels advance one shared ExprCursor and
 * return an ExprValue, whose text carries a variable's name up to the level that assigns to it.
 * Increments and assignments take effect in the variable store during evaluation. A per-thread
 * depth count with an abort flag ties the levels together, so each level checks the flag before it
 * acts on a result.
 */
#include "core/expression.h"

#include <cstring>

#include "platform/cp932.h"
#include "platform/diagnostics.h"
#include "core/expression_internal.h"
#include "core/value_conversions.h"
#include "core/variable_store.h"

namespace orv {
namespace expression_internal {
namespace {

// Kept per thread, so evaluations on different threads don't count each other's levels. An
// evaluation started from inside another on the same thread shares both fields.
struct EvalState {
  int depth = 0;
  bool aborted = false;
};
thread_local EvalState evalState;

}  // namespace

// Only the outermost level clears the flag. It therefore outlives the last guard, and EvaluateText
// can still read it after EvalExpression has returned.
DepthGuard::DepthGuard(ExprCursor& cursor) {
  if (evalState.depth == 0) evalState.aborted = false;
  // One parenthesis costs three levels (group, expression, operation) and a bare literal costs
  // four, so 84 nested parentheses around a literal just fit: 3 * 84 + 4 = 256. The abort flag
  // keeps the report to one per evaluation.
  if (++evalState.depth > kMaxExpressionDepth && !evalState.aborted) {
    evalState.aborted = true;
    ReportFailure("", "", "the expression is nested deeper than " + std::to_string(kMaxExpressionDepth) +
                              " levels: it was cut there and gives 0");
  }
  // At the end of the text At() gives '\0', which matches no operator, so the loops of the outer
  // levels finish without reading more.
  if (evalState.aborted) cursor.pos = cursor.text.size();
}

DepthGuard::~DepthGuard() { --evalState.depth; }

bool EvaluationAborted() { return evalState.aborted; }

std::string CutText(std::string_view text) { return std::string(CutOnCharBoundary(text, kExpressionTextMax)); }

std::optional<ScriptVariable> NamedVariable(std::string_view text) {
  if (!IsVariableName(text)) return std::nullopt;
  return FindVariableExact(text);
}

// Each group adds one path step to the base: "$a[1][2]" becomes "$a/1/2".
bool ApplySubscripts(std::string& base, ExprCursor& cursor) {
  bool ok = true;
  while (cursor.At() == '[' && !EvaluationAborted()) {
    ExprValue group = EvalGroup(cursor);
    // After a failure the remaining groups are still evaluated, so the cursor ends up behind the
    // last "]".
    if (!ok) continue;
    if (group.number < 0) {
      ok = false;
      continue;
    }
    // A text subscript is a key, and a variable holding non-empty text supplies that text as the
    // key. Any other variable leaves the key unset, and its number is used as the index.
    std::optional<std::string> key;
    if (!group.text.empty()) {
      if (!IsVariableName(group.text)) {
        key = group.text;
      } else if (auto v = FindVariableExact(group.text); v && v->type == kVarText && !v->text.empty()) {
        key = v->text;
      }
    }
    if (key) {
      // Only members of this base are candidates (a plain name prefix would
      // also take the members of "$ab" for "$a").
      auto member = FindVariableByKey(base + "/", *key);
      if (!member) {
        ok = false;
        continue;
      }
      base = member->name;
    } else {
      base += "/" + IntegerText(group.number);
    }
  }
  return ok && !EvaluationAborted();
}

}  // namespace expression_internal

using namespace expression_internal;

namespace {

// Bytes that end a name in an expression.
bool EndsName(char c) { return c == '\0' || std::strchr("!%&)*,-./<=>[]|+", c) != nullptr; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_';
}

// Reads "12.34" as whole 12, fraction 34 and scale 100. A "." without a digit after it is left
// unread.
double ReadNumber(ExprCursor& cursor) {
  double whole = 0;
  while (IsDigit(cursor.At())) whole = whole * 10 + (cursor.text[cursor.pos++] - '0');
  if (cursor.At() == '.' && IsDigit(cursor.At(1))) {
    ++cursor.pos;
    double fraction = 0, scale = 1;
    while (IsDigit(cursor.At())) {
      fraction = fraction * 10 + (cursor.text[cursor.pos++] - '0');
      scale *= 10;
    }
    whole += fraction / scale;
  }
  return whole;
}

double ApplySign(char sign, double v) {
  if (sign == '-') return -v;
  if (sign == '!') return v == 0 ? 1 : 0;
  return v;
}

// Changes a number variable (or one of type none, which becomes a number) and
// applies a system variable. Returns the values before and after.
struct Change {
  double before = 0, after = 0;
  // Stays false when the evaluation was aborted or UpdateVariable gave nothing back; the postfix
  // and compound forms then fall back on the value read earlier.
  bool done = false;
};

template <typename Op>
Change ChangeNumber(const std::string& name, Op op) {
  Change change;
  if (EvaluationAborted()) return change;
  // The operator works on the value found at the moment of the update, not on the caller's earlier
  // copy, so a change made while the operand was evaluated is kept.
  auto updated = UpdateVariable(name, [&](ScriptVariable& v) {
    change.before = v.value;
    v.value = op(v.value);
    if (v.type == kVarNone) v.type = kVarNumber;
    change.after = v.value;
  });
  change.done = updated.has_value();
  if (change.done && IsSystemVariableName(name)) ApplySystemVariable(name);
  return change;
}

// The text of the rest of an operation as a text variable's "+=" appends it: a
// bare variable reference stands for its value.
std::string ValueText(const ExprValue& value) {
  if (!value.isVariable) return value.text;
  auto v = FindVariableExact(value.text);
  if (!v) return value.text;
  return v->type == kVarNumber ? IntegerText(v->value) : v->text;
}

// Handles what follows a variable name. Merely reading a variable creates it when it does not
// exist yet.
ExprValue VariablePrimary(ExprCursor& cursor, const std::string& name, char sign, int preStep) {
  auto var = GetOrCreateVariableExact(name);
  if (!var) return {0, name, false};
  char op = cursor.At(), next = cursor.At(1);
  if (var->type == kVarText) {
    if ((op == '+' || op == '.') && next == '=') {
      cursor.pos += 2;
      // The tail is evaluated in full before the update starts, so an aborted evaluation leaves
      // the variable as it was.
      std::string tail = ValueText(EvalBinary(cursor));
      if (EvaluationAborted()) return {};
      auto updated = UpdateVariable(name, [&](ScriptVariable& v) { v.text += tail; });
      if (updated && IsSystemVariableName(name)) ApplySystemVariable(name);
      return {0, updated ? updated->text : std::string(), false};
    }
    // Arithmetic operators do nothing to a text variable. They are stepped over and the result is
    // a plain reference to it.
    if ((op == '+' && next == '+') || (op == '-' && (next == '-' || next == '=')) ||
        ((op == '*' || op == '/') && next == '='))
      cursor.pos += 2;
    return {0, name, true};
  }
  if (preStep) {
    Change c = ChangeNumber(name, [preStep](double v) { return v + preStep; });
    return {ApplySign(sign, c.after), "", false};
  }
  // The postfix form yields the old value: with $a at 5, "$a++" gives 5 and stores 6.
  if ((op == '+' || op == '-') && next == op) {
    cursor.pos += 2;
    double step = op == '+' ? 1 : -1;
    Change c = ChangeNumber(name, [step](double v) { return v + step; });
    return {ApplySign(sign, c.done ? c.before : var->value), "", false};
  }
  // With $a at 10, "$a-=2*3" stores 4. With $a at 1, "$a+=2*3" stores 3, and the calling
  // EvalBinary then multiplies that result to 9 without storing it.
  if (next == '=' && (op == '+' || op == '-' || op == '*' || op == '/' || op == '%')) {
    cursor.pos += 2;
    // "+=" adds the next group only; the others take the rest of the operation.
    double operand = op == '+' ? EvalGroup(cursor).number : EvalBinary(cursor).number;
    Change c = ChangeNumber(name, [op, operand](double v) {
      switch (op) {
        case '+': return v + operand;
        case '-': return v - operand;
        case '*': return v * operand;
        // A zero divisor counts as 1 and keeps the variable's value, whereas a plain "/" by zero
        // in EvalBinary ends the operation with 0.
        case '/': return v / (operand == 0 ? 1 : operand);
        default: {
          // The remainder is taken on 32-bit integer parts. A divisor of -1 is answered directly,
          // because INT_MIN % -1 overflows.
          int32_t a = ScriptIntegerPart(v), b = ScriptIntegerPart(operand);
          if (b == 0) b = 1;
          return b == -1 ? 0.0 : static_cast<double>(a % b);
        }
      }
    });
    return {ApplySign(sign, c.done ? c.after : var->value), "", false};
  }
  // A plain reference carries the variable's name; a sign makes it a value.
  if (sign == '-' || sign == '!') return {ApplySign(sign, var->value), "", false};
  // EvalExpression passes this name to Assign when an "=" follows.
  return {var->value, name, true};
}

}  // namespace

// The order of the tests matters: a sign before "(" comes first, then signs and steps, literals,
// built-ins, and last names. Blanks are not skipped anywhere, and a blank does not end a name.
ExprValue EvalPrimary(ExprCursor& cursor) {
  DepthGuard guard(cursor);
  if (EvaluationAborted()) return {};
  char c = cursor.At();
  if ((c == '!' || c == '+' || c == '-') && cursor.At(1) == '(') {
    ++cursor.pos;
    double n = EvalGroup(cursor).number;
    return {c == '-' ? -n : c == '!' ? (n == 0 ? 1.0 : 0.0) : n, "", false};
  }
  char sign = 0;
  int preStep = 0;
  if ((c == '+' || c == '-') && cursor.At(1) == c) {
    preStep = c == '+' ? 1 : -1;
    cursor.pos += 2;
  } else if (c == '!' || c == '+' || c == '-') {
    sign = c;
    ++cursor.pos;
  }
  c = cursor.At();
  if (IsDigit(c)) return {ApplySign(sign, ReadNumber(cursor)), "", false};
  if (c == '"') {
    size_t begin = cursor.pos + 1;
    // There is no escape for a quote inside a literal, and a literal without a closing quote runs
    // to the end of the text.
    size_t end = cursor.text.find('"', begin);
    if (end == std::string::npos) end = cursor.text.size();
    std::string text = CutText(std::string_view(cursor.text).substr(begin, end - begin));
    cursor.pos = end < cursor.text.size() ? end + 1 : end;
    return {ApplySign(sign, 0), text, false};
  }
  size_t idEnd = cursor.pos;
  while (idEnd < cursor.text.size() && IsIdentifierChar(cursor.text[idEnd])) ++idEnd;
  // A built-in needs its "(" directly after the name. An unknown one falls through and is read as
  // an ordinary name, in which "(" is just another character.
  if (idEnd > cursor.pos && idEnd < cursor.text.size() && cursor.text[idEnd] == '(') {
    if (BuiltinFunction fn = FindBuiltinFunction(std::string_view(cursor.text).substr(cursor.pos, idEnd - cursor.pos))) {
      cursor.pos = idEnd;
      std::string out;
      double result = fn(cursor, out);
      if (EvaluationAborted()) return {};
      if (sign == '!') result = result == 0 ? 1 : 0;
      return {result, CutText(out), false};
    }
  }
  // Steps by whole characters, because the second byte of a double-byte CP932 character can equal
  // "[", "]" or "|" and would otherwise cut the name short.
  size_t begin = cursor.pos;
  while (!EndsName(cursor.At())) cursor.pos += CharLength(cursor.text, cursor.pos);
  std::string name = cursor.text.substr(begin, cursor.pos - begin);
  if (EqualsNoCase(name, "TRUE")) return {ApplySign(sign, 1), "", false};
  if (EqualsNoCase(name, "FALSE")) return {ApplySign(sign, 0), "", false};
  // A failed subscript gives an empty value before VariablePrimary is reached, so no variable is
  // created for it.
  if (cursor.At() == '[' && !ApplySubscripts(name, cursor)) return {};
  if (!IsVariableName(name)) return {0, CutText(name), false};
  name = std::string(CutOnCharBoundary(name, kVariableNameMax));
  return VariablePrimary(cursor, name, sign, preStep);
}

ExprValue EvalGroup(ExprCursor& cursor, bool* endedAtComma) {
  if (endedAtComma) *endedAtComma = false;
  DepthGuard guard(cursor);
  if (EvaluationAborted()) return {};
  char open = cursor.At();
  if (open != '(' && open != '[') return EvalPrimary(cursor);
  char close = open == '(' ? ')' : ']';
  ++cursor.pos;
  ExprValue value = EvalExpression(cursor);
  if (EvaluationAborted()) return {};
  if (cursor.At() == ',') {
    // Lets the next EvalGroup call read the next argument as a group of its own: in "(1,2)" the
    // first call returns 1 and leaves the cursor on "(2)".
    cursor.text[cursor.pos] = '(';
    if (endedAtComma) *endedAtComma = true;
    return value;
  }
  if (cursor.At() == close) {
    ++cursor.pos;
    return value;
  }
  // Neither a comma nor the matching bracket follows, so the group's value is dropped and the
  // cursor stays where the inner expression stopped.
  return {};
}

// Arithmetic folds into left as it is read, so "10-2*3" is (10-2)*3 = 24. A comparison instead
// takes the whole rest as its right side and returns: "3<2<1" is 3<(2<1), which gives 0.
ExprValue EvalBinary(ExprCursor& cursor) {
  DepthGuard guard(cursor);
  if (EvaluationAborted()) return {};
  ExprValue left = EvalGroup(cursor);
  for (;;) {
    if (EvaluationAborted()) return {};
    char op = cursor.At(), next = cursor.At(1);
    if (op == '*' || op == '/' || op == '%' || (op == '-' && next != '-' && next != '=')) {
      ++cursor.pos;
      ExprValue right = EvalGroup(cursor);
      double result;
      if (op == '*') {
        result = left.number * right.number;
      } else if (op == '-') {
        result = left.number - right.number;
      } else if (op == '/') {
        // Leaves the rest of the operation unread: "8/0-1" gives 0, not -1.
        if (right.number == 0) return {};
        result = left.number / right.number;
      } else {
        int32_t a = ScriptIntegerPart(left.number), b = ScriptIntegerPart(right.number);
        if (b == 0) return {};
        result = b == -1 ? 0 : a % b;  // INT_MIN % -1 would trap
      }
      left = {result, "", false};
    } else if (op == '+' && next != '+' && next != '=') {
      ++cursor.pos;
      ExprValue right = EvalGroup(cursor);
      left = Join(left, right);
    } else if ((op == '=' || op == '!') && next == '=') {
      cursor.pos += 2;
      ExprValue right = EvalBinary(cursor);
      if (EvaluationAborted()) return {};
      bool equal = Equal(left, right);
      return {(op == '=') == equal ? 1.0 : 0.0, "", false};
    } else if (op == '<' || op == '>') {
      bool orEqual = next == '=';
      cursor.pos += orEqual ? 2 : 1;
      ExprValue right = EvalBinary(cursor);
      if (EvaluationAborted()) return {};
      double a = left.number, b = right.number;
      bool r = op == '<' ? (orEqual ? a <= b : a < b) : (orEqual ? a >= b : a > b);
      return {r ? 1.0 : 0.0, "", false};
    } else {
      return left;
    }
  }
}

// Here result is the value so far, and left is the operand whose text names the target of a
// following "=".
ExprValue EvalExpression(ExprCursor& cursor) {
  DepthGuard guard(cursor);
  if (EvaluationAborted()) return {};
  ExprValue left = EvalBinary(cursor);
  ExprValue result = left;
  for (;;) {
    if (EvaluationAborted()) return {};
    char op = cursor.At(), next = cursor.At(1);
    if ((op == '&' || op == '|') && next == op) {
      cursor.pos += 2;
      // There is no short circuit: the right side is evaluated whatever the left side gave,
      // including its increments. "&&" and "||" rank equally, so "1||0&&0" is (1||0)&&0 = 0.
      ExprValue right = EvalBinary(cursor);
      bool a = ScriptIntegerPart(result.number) != 0, b = right.number != 0;
      result = {(op == '&' ? a && b : a || b) ? 1.0 : 0.0, right.text, false};
      // Keeps the right operand's name as the target, so in "$a&&$b=3" the "=" assigns to $b,
      // whether or not $a is zero.
      left = result;
    } else if (op == '=' && next != '=') {
      ++cursor.pos;
      ExprValue right = EvalBinary(cursor);
      if (EvaluationAborted()) return {};
      // Chained assignments run from left to right. With $b at 1, "$a=$b=3" first calls Assign for
      // $a with the value 1, then sets $b to 3, and the whole expression yields 3.
      Assign(left.text, right);
      // "$a=$b=3": the next "=" assigns to the right side of this one.
      result = right;
      left = right;
    } else {
      return result;
    }
  }
}

ExprValue EvaluateText(std::string_view text, ScriptBlock* block) {
  // The copy is needed because EvalGroup overwrites commas, and it must outlive the cursor, which
  // only refers to it.
  std::string buffer(text);
  ExprCursor cursor{buffer, 0, block};
  ExprValue value = EvalExpression(cursor);
  if (EvaluationAborted()) return {};
  value.text = CutText(value.text);
  return value;
}

int32_t EvalArgument(std::string* textOut, ScriptBlock* block, std::string_view text) {
  static constexpr const char* kStatementStarts[] = {
      "Message(",       "Conquest(",  "Array(",        "AssocArray(", "DeleteArray(", "VariableValue(",
      "LockVideo(",     "KickShortcut(", "WriteImage(", "Twitter_",    "ZEPT_"};
  // A text starting with a quote or "!" is not evaluated, so a quoted argument is copied with its
  // quotes.
  bool evaluate = !text.empty() && (IsDigit(text[0]) || std::strchr("#$(+-", text[0]) != nullptr);
  for (const char* start : kStatementStarts)
    if (text.starts_with(start)) evaluate = true;
  if (!evaluate) {
    if (textOut) *textOut = CutText(text);
    return 0;
  }
  ExprValue value = EvaluateText(text, block);
  if (textOut) *textOut = value.text;
  return ScriptIntegerPart(value.number);
}

std::string ExpandArrayName(std::string_view name, ScriptBlock* block) {
  size_t bracket = FindChar(name, '[');
  if (bracket == std::string_view::npos) return std::string(name);
  std::string buffer(name);
  ExprCursor cursor{buffer, bracket, block};
  // Makes this call the outermost level, which clears an abort flag left by an earlier evaluation.
  // Without it ApplySubscripts would see the old flag and fail before reading a group.
  DepthGuard guard(cursor);
  std::string base(name.substr(0, bracket));
  if (!ApplySubscripts(base, cursor)) return std::string(name);
  // Whatever follows the last subscript is kept: "$a[2]b" becomes "$a/2b".
  return base + buffer.substr(cursor.pos);
}

int CompareMemory(const void* a, const void* b, size_t n) {
  // memcmp promises only the sign of its result, so that is reduced to -1, 0 or 1. For n = 0 the
  // pointers are not used and may be null.
  int r = n ? std::memcmp(a, b, n) : 0;
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace orv
