// Evaluates arbitrary bytes as a statement, as a command argument and as a
// variable name with subscripts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/expression.h"
#include "core/variable_store.h"

namespace {

// A built-in that reads its arguments, so that argument lists are exercised.
double Sum(orv::ExprCursor& cursor, std::string& text) {
  double sum = 0;
  for (const orv::ExprValue& v : orv::ReadBuiltinArguments(cursor)) {
    sum += v.number;
    text += v.text;
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = [] {
    orv::SetBuiltinFunction("Sum", Sum);
    return true;
  }();
  (void)registered;
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  orv::ClearLocalVariables();
  orv::ClearGlobalVariables();
  orv::SetVariableText("$t", "abc");
  orv::SetVariableNumber("$n", 3);
  orv::EvaluateText(text);
  std::string out;
  orv::EvalArgument(&out, nullptr, text);
  orv::GetOrCreateVariable(std::string("$a") + std::string(text));
  orv::MarkImageSeen(text);
  orv::CountVariableMembers(text);
  orv::DeleteVariables(text);
  return 0;
}
