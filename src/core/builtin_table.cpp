// The table of the evaluator's built-in functions, filled by their owner.
#include <map>
#include <mutex>
#include <string>

#include "core/expression.h"
#include "core/expression_internal.h"

namespace orv {
namespace {

struct BuiltinTable {
  std::mutex mutex;
  // The transparent comparator lets FindBuiltinFunction search with a string_view without building
  // a std::string first.
  std::map<std::string, BuiltinFunction, std::less<>> functions;
};

// The table is allocated on first use and never deleted, so it can still be used while other
// static objects are destroyed at exit.
BuiltinTable& Table() {
  static BuiltinTable* table = new BuiltinTable;
  return *table;
}

}  // namespace

void SetBuiltinFunction(std::string_view name, BuiltinFunction function) {
  BuiltinTable& table = Table();
  std::lock_guard lock(table.mutex);
  // A null function removes the name, so the map holds no null entries and the count covers only
  // functions that can be called.
  if (function)
    table.functions[std::string(name)] = function;
  else
    table.functions.erase(std::string(name));
}

BuiltinFunction FindBuiltinFunction(std::string_view name) {
  BuiltinTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.functions.find(name);
  return it == table.functions.end() ? nullptr : it->second;
}

size_t BuiltinFunctionCount() {
  BuiltinTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.functions.size();
}

std::vector<ExprValue> ReadBuiltinArguments(ExprCursor& cursor) {
  std::vector<ExprValue> args;
  if (cursor.At() != '(') return args;
  for (;;) {
    bool endedAtComma = false;
    args.push_back(EvalGroup(cursor, &endedAtComma));
    // A comma means another argument follows, but an aborted evaluation ends the list even after a
    // comma.
    if (!endedAtComma || expression_internal::EvaluationAborted()) break;
  }
  return args;
}

}  // namespace orv
