/*
 * Turns an evaluated argument into the text, number, format value or scene-node address a built-in
 * works with. The value's text is first looked up as a variable name; a hit takes the variable's
 * contents, a miss falls back to the value itself. Node builds on the same text lookup, then adds
 * the script block's scope and owner.
 */
#include "script/builtin_arguments.h"

#include "core/text_helpers.h"
#include "platform/cp932.h"
#include "core/expression_internal.h"
#include "script/script_block.h"
#include "script/script_context.h"
#include "core/value_conversions.h"
#include "core/variable_store.h"

namespace orv::builtin_args {

std::string TextArg(const ExprValue& value) {
  if (auto v = expression_internal::NamedVariable(value.text)) return v->text;
  return value.text;
}

double NumberArg(const ExprValue& value) {
  if (auto v = expression_internal::NamedVariable(value.text))
    return v->type == kVarText ? TextToInt32(v->text) : v->value;
  return value.number;
}

int32_t IntegerArg(const ExprValue& value) { return ScriptIntegerPart(NumberArg(value)); }

FormatValue ForFormat(const ExprValue& value) {
  if (auto v = expression_internal::NamedVariable(value.text)) {
    if (v->type == kVarText) return FormatValue::Text(v->text);
    // Other variable types count as numbers when their text is empty or reads as an integer; the
    // number then comes from the value field, not from that text.
    if (v->type == kVarNumber || v->text.empty() || IsIntegerText(v->text))
      return FormatValue::Number(ScriptIntegerPart(v->value));
    return FormatValue::Text(v->text);
  }
  if (IsIntegerText(value.text)) return FormatValue::Number(TextToInt32(value.text));
  if (!value.text.empty()) return FormatValue::Text(value.text);
  return FormatValue::Number(ScriptIntegerPart(value.number));
}

NodeTarget Node(const ExprValue& value, const ScriptBlock* block) {
  NodeTarget target;
  target.name = TextArg(value);
  target.path = target.name;
  if (!block) return target;
  target.scope = block->scope;
  // A block for which no context is found keeps ownerId -1, yet its scope still applies.
  if (const ScriptContext* context = FindContextOfBlock(block)) target.ownerId = context->ownerId.load();
  if (!target.scope.empty() && !target.name.starts_with("@")) target.path = target.scope + "/" + target.name;
  return target;
}

int TruthWord(std::string_view text) {
  if (EqualsNoCase(text, "TRUE")) return 1;
  if (EqualsNoCase(text, "FALSE")) return 0;
  return -1;
}

}  // namespace orv::builtin_args
