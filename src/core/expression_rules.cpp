// The join, equality and assignment rules of the evaluator.
#include "platform/cp932.h"
#include "core/expression_internal.h"
#include "core/value_conversions.h"

namespace orv::expression_internal {
namespace {

// Text that is no variable name yields nullopt, which Join treats as a literal or a plain number.
std::optional<ScriptVariable> LookUpOrCreate(std::string_view text) {
  if (!IsVariableName(text)) return std::nullopt;
  return GetOrCreateVariableExact(text);
}

bool IsTrueOrFalse(std::string_view text) { return EqualsNoCase(text, "TRUE") || EqualsNoCase(text, "FALSE"); }

}  // namespace

// The left side picks the rule: a number variable, a text variable, or a literal. With number
// variables 3 and 4 the text is "34" and the number 7, so the consumer can take either reading.
ExprValue Join(const ExprValue& left, const ExprValue& right) {
  const std::string& l = left.text;
  const std::string& r = right.text;
  ExprValue out{left.number + right.number, "", false};
  auto leftVar = LookUpOrCreate(l);
  if (r.empty()) {
    // With no text on the right, only a text variable on the left makes text: "ab" joined with 5
    // gives "ab5". Otherwise the text stays empty and the sum is the result.
    if (leftVar && leftVar->type == kVarText) out.text = CutText(leftVar->text + IntegerText(right.number));
    return out;
  }
  auto rightVar = NamedVariable(r);
  std::string rightValue = !rightVar ? r : rightVar->type == kVarNumber ? IntegerText(rightVar->value) : rightVar->text;
  if (leftVar && leftVar->type == kVarNumber) {
    if (rightVar) {
      bool text = rightVar->type == kVarText;
      out.text = IntegerText(left.number) + IntegerText(text ? 0 : rightVar->value);
      out.number = left.number + (text ? TextToInt32(rightVar->text) : rightVar->value);
    } else {
      out.text = IntegerText(left.number) + r;
    }
  } else if (leftVar) {
    out.text = leftVar->text + rightValue;
  } else {
    // A left side without text contributes its number, so 3 joined with "abc" gives "3abc".
    out.text = (l.empty() ? IntegerText(left.number) : l) + rightValue;
  }
  out.text = CutText(out.text);
  return out;
}

bool Equal(const ExprValue& left, const ExprValue& right) {
  std::string r = right.text;
  double rn = right.number;
  if (EqualsNoCase(r, "TRUE")) {
    rn = 1;
    // Clearing the text sends the comparison past the text branch to the ones that use rn.
    r.clear();
  } else if (EqualsNoCase(r, "FALSE")) {
    rn = 0;
    r.clear();
  }
  std::optional<ScriptVariable> leftVar;
  // The lookup returns a copy, so the comparison works on a snapshot of the variable.
  if (left.isVariable) leftVar = FindVariableExact(left.text);
  const bool isVar = leftVar.has_value();
  const std::string& l = isVar ? leftVar->text : left.text;

  if ((!l.empty() || (isVar && leftVar->type != kVarNumber)) && !r.empty()) {
    bool equal;
    if (auto rightVar = NamedVariable(r)) {
      if (rightVar->type == kVarNumber)
        equal = (isVar ? leftVar->value : rightVar->value) == rn;
      else
        equal = l == rightVar->text;
    } else {
      equal = l == r;
    }
    // Comparing an untyped variable with text also makes it a text variable. The type is tested
    // again inside the update because the snapshot may be out of date by then.
    if (isVar && leftVar->type == kVarNone) {
      UpdateVariable(leftVar->name, [](ScriptVariable& v) {
        if (v.type == kVarNone) v.type = kVarText;
      });
    }
    return equal;
  }
  if (isVar && leftVar->type == kVarText && r.empty()) return l.empty();
  // The right text is empty here, since two texts were settled above; a literal "12" therefore
  // equals the number 12.
  if (!l.empty() && !isVar) return TextToInt32(l) == ScriptIntegerPart(rn);
  if (!isVar) {
    // A plain number never equals text that is not an integer, such as 5 against "abc".
    if (!r.empty() && !IsIntegerText(r)) return false;
    return ScriptIntegerPart(left.number) == ScriptIntegerPart(rn);
  }
  if (!r.empty() && !IsIntegerText(r)) {
    auto rightVar = NamedVariable(r);
    return rightVar && ScriptIntegerPart(leftVar->value) == ScriptIntegerPart(rightVar->value);
  }
  return ScriptIntegerPart(leftVar->value) == ScriptIntegerPart(rn);
}

// The form of the right side is tested first, then the type the target already has. A target that
// is no variable name is ignored.
void Assign(std::string_view target, const ExprValue& right) {
  if (!IsVariableName(target)) return;
  const std::string& r = right.text;
  double n = right.number;
  // A text TRUE or FALSE stands for 1 or 0, as in a comparison.
  if (EqualsNoCase(r, "TRUE")) n = 1;
  if (EqualsNoCase(r, "FALSE")) n = 0;
  auto source = NamedVariable(r);
  auto updated = UpdateVariable(target, [&](ScriptVariable& v) {
    // A text target keeps its type when the number is 0: FALSE leaves it holding the text "FALSE",
    // while TRUE turns it into the number 1.
    auto numeric = [&] {
      if (v.type == kVarText) {
        v.text = r;
        if (n != 0) {
          v.type = kVarNumber;
          v.value = n;
        }
      } else {
        v.type = kVarNumber;
        v.value = n;
      }
    };
    if (source) {
      if (source->type == kVarText) {
        v.type = kVarText;
        v.text = source->text;
      } else {
        v.type = kVarNumber;
        v.value = source->value;
        v.text.clear();
      }
    } else if (r.empty() || IsTrueOrFalse(r)) {
      numeric();
    } else if (v.type == kVarText) {
      // A text target stays text even for digits, so "12" is stored as the text "12".
      v.text = r;
    } else if (r[0] == '#' || r[0] == '$') {
      numeric();
    } else if (!IsIntegerText(r)) {
      v.type = kVarText;
      v.text = r;
    } else if (v.type != kVarNumber) {
      // An untyped target becomes the number 7 from "7", but the text "0" from "0".
      if (n != 0) {
        v.type = kVarNumber;
        v.value = n;
        v.text.clear();
      } else {
        v.type = kVarText;
        v.text = r;
      }
    } else {
      v.value = n;
      v.text.clear();
    }
  });
  // Runs after the update, so the new value is already stored when it is applied.
  if (updated && IsSystemVariableName(updated->name)) ApplySystemVariable(updated->name);
}

}  // namespace orv::expression_internal
