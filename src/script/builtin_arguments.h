// How the expression built-ins read their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/expression.h"
#include "script/script_format.h"

namespace orv {

struct ScriptBlock;

namespace builtin_args {

// The argument text: the value's text, or the text of the variable it names.
std::string TextArg(const ExprValue& value);
// A number argument: a variable's number (a text variable's text read as an
// integer), else the value's number.
double NumberArg(const ExprValue& value);
int32_t IntegerArg(const ExprValue& value);
// The value a String conversion receives.
FormatValue ForFormat(const ExprValue& value);
// A node argument: the path joined below the block's scope (unless it begins
// with "@" or there is no block) and the key of the block's scene root (-1
// without a block).
struct NodeTarget {
  std::string path;
  std::string name;   // the argument text alone
  std::string scope;  // the block's scope
  int32_t ownerId = -1;
};
NodeTarget Node(const ExprValue& value, const ScriptBlock* block);
// 1 for "TRUE" and 0 for "FALSE" (any case), -1 for any other text.
int TruthWord(std::string_view text);

}  // namespace builtin_args

// Registers the 36 built-in functions of the evaluator.
void RegisterBuiltinFunctions();

}  // namespace orv
