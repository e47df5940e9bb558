// Pieces of the expression evaluator shared by its own source files only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/expression.h"
#include "core/variable_store.h"

namespace orv::expression_internal {

// Counts evaluation levels on this thread. Entering a level deeper than
// kMaxExpressionDepth aborts the whole evaluation: the cursor jumps to the
// end, every level returns 0, and no assignment is made.
class DepthGuard {
 public:
  explicit DepthGuard(ExprCursor& cursor);
  ~DepthGuard();
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};
// True once the current evaluation was aborted (stays true until the next
// outermost evaluation starts).
bool EvaluationAborted();

// A text cut to kExpressionTextMax bytes on a character boundary.
std::string CutText(std::string_view text);

// The variable a value's text names, looked up exactly (a text is never
// evaluated for subscripts), or nothing.
std::optional<ScriptVariable> NamedVariable(std::string_view text);

// The operator rules.
ExprValue Join(const ExprValue& left, const ExprValue& right);
bool Equal(const ExprValue& left, const ExprValue& right);
void Assign(std::string_view target, const ExprValue& right);

// Applies the "[...]" groups under the cursor to a base name. Returns false
// when a subscript is negative or a key is missing (the groups are still read).
bool ApplySubscripts(std::string& base, ExprCursor& cursor);

}  // namespace orv::expression_internal
