// Built-ins over variable arrays, single variables and the read flags.
#include <optional>

#include "script/builtin_arguments.h"
#include "script/builtins_internal.h"
#include "core/expression_internal.h"
#include "script/read_flags.h"
#include "core/value_conversions.h"
#include "core/variable_store.h"

namespace orv::builtins {

using namespace builtin_args;

namespace {

// A name argument with its subscripts expanded.
std::string NameOf(const ExprValue& value, ExprCursor& cursor) { return ExpandArrayName(value.text, cursor.block); }

// Meant to be called once the new value is stored, as Array and VariableValue do. Names that
// IsSystemVariableName rejects are left alone.
void Applied(const std::string& name) {
  if (IsSystemVariableName(name)) ApplySystemVariable(name);
}

// Stores a number; a variable of type none that gets a number other than 0
// becomes a number.
void StoreNumber(ScriptVariable& v, double number) {
  // The number is stored whatever the type, so a text variable keeps its type and text and merely
  // carries the number beside them. Storing 0 in a variable of type none leaves it of type none.
  v.value = number;
  if (v.type == kVarNone && number != 0) v.type = kVarNumber;
}

}  // namespace

// The first argument names the array and each later one fills the member numbered from 0: with the
// name "#a", argument 1 goes to "#a/0" and argument 2 to "#a/1". A value is tried as a truth word,
// then as the name of a variable, then as plain text, and last as a number.
double Array(ExprCursor& cursor, std::string&) {
  auto args = ReadBuiltinArguments(cursor);
  if (args.empty()) return 0;
  std::string name = NameOf(args[0], cursor);
  for (size_t i = 1; i < args.size(); ++i) {
    const ExprValue& arg = args[i];
    std::string member = name + "/" + std::to_string(i - 1);
    auto named = expression_internal::NamedVariable(arg.text);
    int truth = TruthWord(arg.text);
    UpdateVariable(member, [&](ScriptVariable& v) {
      if (truth >= 0) {
        StoreNumber(v, truth);
      } else if (named) {
        // Only the half of the source that its type makes valid is copied: a text source leaves
        // the member's old number in place, any other source leaves its old text.
        if (named->type == kVarText) {
          v.type = kVarText;
          v.text = named->text;
        } else {
          v.value = named->value;
          v.type = named->type;
        }
      } else if (!arg.text.empty()) {
        v.type = kVarText;
        v.text = arg.text;
      } else {
        StoreNumber(v, arg.number);
      }
    });
    Applied(member);
  }
  return 0;
}

// Keys use the same numbering as the values in Array, so argument 1 labels member 0. Only the key
// is written here and Array never touches it, so the two calls may come in either order.
double AssocArray(ExprCursor& cursor, std::string&) {
  auto args = ReadBuiltinArguments(cursor);
  if (args.empty()) return 0;
  std::string name = NameOf(args[0], cursor);
  for (size_t i = 1; i < args.size(); ++i) {
    std::string key = TextArg(args[i]);
    std::string member = name + "/" + std::to_string(i - 1);
    // An empty key or a truth word skips a position: the member is made to exist, but a key it
    // already has stays.
    if (key.empty() || TruthWord(key) >= 0) {
      GetOrCreateVariableExact(member);
      continue;
    }
    UpdateVariable(member, [&](ScriptVariable& v) { v.key = key; });
  }
  return 0;
}

double DeleteArray(ExprCursor& cursor, std::string&) {
  auto args = ReadBuiltinArguments(cursor);
  std::string name = NameOf(Arg(args, 0), cursor);
  if (IsVariableName(name)) DeleteVariables(name);
  return 0;
}

double Count(ExprCursor& cursor, std::string&) {
  auto args = ReadBuiltinArguments(cursor);
  return CountVariableMembers(NameOf(Arg(args, 0), cursor));
}

// The first character of argument 0 is joined to argument 1, so "$" and "name" reach "$name". Two
// arguments read the variable, a third writes it first. Text results travel through out with a
// return of 0, numbers through the return value.
double VariableValue(ExprCursor& cursor, std::string& out) {
  auto args = ReadBuiltinArguments(cursor);
  std::string sigil = TextArg(Arg(args, 0));
  if (sigil.empty() || (sigil[0] != '$' && sigil[0] != '#')) return 0;
  std::string name = ExpandArrayName(sigil.substr(0, 1) + TextArg(Arg(args, 1)), cursor.block);
  if (args.size() < 3) {
    auto v = FindVariable(name);
    if (!v) return 0;
    if (v->type == kVarText) {
      out = v->text;
      return 0;
    }
    return v->value;
  }
  const ExprValue& value = args[2];
  std::string text;
  double number = 0;
  if (int truth = TruthWord(value.text); truth >= 0) {
    number = truth;
  } else if (auto named = expression_internal::NamedVariable(value.text)) {
    if (named->type == kVarText)
      text = named->text;
    else
      number = named->value;
  } else if (!value.text.empty()) {
    text = value.text;
  } else {
    number = value.number;
  }
  auto updated = UpdateVariable(name, [&](ScriptVariable& v) {
    // A write changes only the text or only the number, and gives a type only to a variable that
    // had none. Unlike StoreNumber, even 0 turns type none into a number here.
    if (!text.empty()) {
      v.text = text;
      if (v.type == kVarNone) v.type = kVarText;
    } else {
      v.value = number;
      if (v.type == kVarNone) v.type = kVarNumber;
    }
  });
  if (!updated) return 0;
  Applied(name);
  if (!text.empty()) {
    out = updated->text;
    return 0;
  }
  return updated->type == kVarText ? 0 : updated->value;
}

// A third argument that is neither a numeric variable, a truth word nor a bare number leaves flag
// unset, which makes the call the same as one with two arguments.
double Conquest(ExprCursor& cursor, std::string&) {
  auto args = ReadBuiltinArguments(cursor);
  std::string file = TextArg(Arg(args, 0)), block = TextArg(Arg(args, 1));
  std::optional<std::string> flag;
  if (args.size() > 2) {
    const ExprValue& third = args[2];
    auto named = expression_internal::NamedVariable(third.text);
    if (named && named->type == kVarNumber) {
      flag = named->value != 0 ? "TRUE" : "FALSE";
    } else if (std::string t = TextArg(third); TruthWord(t) >= 0) {
      flag = t;
    } else if (!named && third.text.empty()) {
      flag = third.number != 0 ? "TRUE" : "FALSE";  // the bare TRUE and FALSE keywords
    }
  }
  return CheckBlockRead(file, block, flag ? std::optional<std::string_view>(*flag) : std::nullopt) ? 1 : 0;
}

}  // namespace orv::builtins
