#include "core/expression.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/value_conversions.h"
#include "core/variable_store.h"
#include "support/failure_lines.h"

namespace orv {
namespace {

class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearGlobalVariables();
    ClearLocalVariables();
  }
  static double Eval(const std::string& text) { return EvaluateText(text).number; }
};

struct Case {
  std::vector<std::string> setup;  // statements run first
  std::string statement;
  double value;             // the statement's value
  std::string variable;     // a variable to check afterwards (empty: none)
  uint8_t type;
  double number;
  std::string text;
};

TEST_F(ExpressionTest, StatementTable) {
  const Case cases[] = {
      // Left to right without precedence among the arithmetic operators.
      {{}, "$a=1+2*3", 9, "$a", kVarNumber, 9, ""},
      {{}, "$a=10-2-3", 5, "$a", kVarNumber, 5, ""},
      {{}, "$a=7%3+1", 2, "$a", kVarNumber, 2, ""},
      {{}, "$a=0", 0, "$a", kVarNumber, 0, ""},
      {{}, "$a=TRUE", 1, "$a", kVarNumber, 1, ""},
      {{}, "$a=false", 0, "$a", kVarNumber, 0, ""},
      // A quoted 0 on a new variable stays a text; a quoted non-number is a text.
      {{}, "$a=\"0\"", 0, "$a", kVarText, 0, "0"},
      {{}, "$t=hello", 0, "$t", kVarText, 0, "hello"},
      {{}, "$t=\"a b\"", 0, "$t", kVarText, 0, "a b"},
      // Joins: numbers add, a text variable gets the digits joined.
      {{"$a=1", "$b=2"}, "$c=$a+$b", 3, "$c", kVarNumber, 3, ""},
      {{"$a=1", "$b=2", "$c=\"x\""}, "$c=$a+$b", 3, "$c", kVarText, 0, "12"},
      {{"$t=\"ab\"", "$u=\"cd\""}, "$v=$t+$u", 0, "$v", kVarText, 0, "abcd"},
      {{"$t=\"n\"", "$n=5"}, "$v=$t+$n", 5, "$v", kVarText, 0, "n5"},
      {{"$t=\"n\""}, "$t=$t+7", 7, "$t", kVarText, 0, "n7"},
      {{}, "$v=\"Hi\"+\"!\"", 0, "$v", kVarText, 0, "Hi!"},
      // Compound operators and their statement values.
      {{"$n=3"}, "$n+=1+1", 5, "$n", kVarNumber, 4, ""},
      {{"$n=3"}, "$n-=1+1", 1, "$n", kVarNumber, 1, ""},
      {{"$n=3"}, "$n*=2+1", 9, "$n", kVarNumber, 9, ""},
      {{"$n=7"}, "$n%=4", 3, "$n", kVarNumber, 3, ""},
      {{"$n=7"}, "$n/=0", 7, "$n", kVarNumber, 7, ""},
      {{"$n=7"}, "$n%=0", 0, "$n", kVarNumber, 0, ""},
      {{"$n=3"}, "$n++", 3, "$n", kVarNumber, 4, ""},
      {{"$n=3"}, "$n--", 3, "$n", kVarNumber, 2, ""},
      {{"$n=3"}, "++$n", 4, "$n", kVarNumber, 4, ""},
      {{"$n=3"}, "-$n", -3, "$n", kVarNumber, 3, ""},
      {{}, "$new++", 0, "$new", kVarNumber, 1, ""},
      {{"$t=\"abc\""}, "$t+=\"d\"", 0, "$t", kVarText, 0, "abcd"},
      {{"$t=\"abc\""}, "$t.=\"d\"", 0, "$t", kVarText, 0, "abcd"},
      {{"$t=\"abc\""}, "$t++", 0, "$t", kVarText, 0, "abc"},
      // Division by zero ends the operation with 0.
      {{}, "$x=7/0", 0, "$x", kVarNumber, 0, ""},
      {{}, "$x=7%0", 0, "$x", kVarNumber, 0, ""},
      // Chained assignment goes left to right: $a takes the old $b.
      {{"$b=5"}, "$a=$b=3", 3, "$a", kVarNumber, 5, ""},
      {{"$b=5"}, "$a=$b=3", 3, "$b", kVarNumber, 3, ""},
      {{"$b=\"s\""}, "$a=$b", 0, "$a", kVarText, 0, "s"},
      // A name that is no variable name makes the assignment do nothing.
      {{}, "x=5", 5, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ClearLocalVariables();
    for (const std::string& s : c.setup) EvaluateText(s);
    EXPECT_DOUBLE_EQ(Eval(c.statement), c.value);
    if (c.variable.empty()) continue;
    auto v = FindVariable(c.variable);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, c.type);
    EXPECT_DOUBLE_EQ(v->value, c.number);
    EXPECT_EQ(v->text, c.text);
  }
}

TEST_F(ExpressionTest, ComparisonTable) {
  struct Cmp {
    std::vector<std::string> setup;
    std::string expr;
    double value;
  };
  const Cmp cases[] = {
      {{"$a=1"}, "$a==TRUE", 1},
      {{"$a=1"}, "$a!=FALSE", 1},
      {{"$a=5"}, "$a==5", 1},
      {{"$a=5"}, "$a!=5", 0},
      {{"$a=5"}, "5==$a", 0},  // a variable on the right is a name, never equal
      {{"$a=5"}, "5!=$a", 1},
      {{"$t=\"abc\"", "$t+=\"d\""}, "$t==\"abcd\"", 1},
      {{"$t=\"abc\""}, "$t==\"abcd\"", 0},
      {{"$t=\"abc\"", "$u=\"abc\""}, "$t==$u", 1},
      {{"$a=3", "$b=3"}, "$a==$b", 1},
      {{"$a=3", "$b=4"}, "$a==$b", 0},
      {{"$t=\"a\"", "$t=\"\""}, "$t==0", 1},  // an empty text variable equals a number
      {{}, "\"12\"==12", 1},           // a text on the left is read as an integer
      {{}, "3==3", 1},
      {{}, "3==\"x\"", 0},
      {{"$a=2", "$b=2"}, "$a<$b+1", 1},  // the comparison takes the rest as its right side
      {{"$a=2", "$b=2"}, "$a+1<$b", 0},
      {{}, "2<=2", 1},
      {{}, "3>2.5", 1},
      {{}, "1>=2", 0},
      {{}, "1&&0", 0},
      {{}, "1||0", 1},
      {{}, "0.5&&1", 0},  // the left operand counts by its integer part
      {{}, "!(0)", 1},
      {{}, "-(2+1)", -3},
      {{}, "!0", 1},
      {{}, "!TRUE", 0},
      {{}, "(1+2)*3", 9},
      {{}, "[1+2]*3", 9},
      {{}, "(1+2]", 0},  // closed by the wrong bracket
  };
  for (const Cmp& c : cases) {
    SCOPED_TRACE(c.expr);
    ClearLocalVariables();
    for (const std::string& s : c.setup) EvaluateText(s);
    EXPECT_DOUBLE_EQ(Eval(c.expr), c.value);
  }
}

TEST_F(ExpressionTest, ComparingAnUntypedVariableWithATextMakesItAText) {
  EXPECT_EQ(Eval("$u==\"x\""), 0);
  EXPECT_EQ(FindVariable("$u")->type, kVarText);
}

TEST_F(ExpressionTest, EvalArgumentEvaluatesOnlyExpressionStarts) {
  std::string text;
  EXPECT_EQ(EvalArgument(&text, nullptr, "$a=41+1"), 42);
  EXPECT_EQ(FindVariable("$a")->value, 42);
  // Any other text is copied as it is and gives 0.
  EXPECT_EQ(EvalArgument(&text, nullptr, "Random(10)"), 0);
  EXPECT_EQ(text, "Random(10)");
  EXPECT_EQ(EvalArgument(&text, nullptr, "hello"), 0);
  EXPECT_EQ(text, "hello");
  // The unknown prefixes are evaluated as bare words with no effect.
  EXPECT_EQ(EvalArgument(&text, nullptr, "Twitter_post"), 0);
  EXPECT_EQ(text, "Twitter_post");
  EXPECT_EQ(EvalArgument(&text, nullptr, "-2.9"), -2);
  EXPECT_EQ(EvalArgument(nullptr, nullptr, "(1+1)"), 2);
}

TEST_F(ExpressionTest, GuardsGiveDefinedResults) {
  // The engine's general conversion clamps to the int32 range (NaN gives 0)...
  EXPECT_EQ(DoubleToInt32(std::nan("")), 0);
  EXPECT_EQ(DoubleToInt32(1e300), INT_MAX);
  EXPECT_EQ(DoubleToInt32(-1e300), INT_MIN);
  EXPECT_EQ(DoubleToInt32(2147483647.9), INT_MAX);
  // ...while the evaluator's integer parts keep the processor's rule: NaN and
  // values outside the int32 range become INT_MIN. INT_MIN % -1 is 0.
  EXPECT_EQ(ScriptIntegerPart(std::nan("")), INT_MIN);
  EXPECT_EQ(ScriptIntegerPart(2147483648.0), INT_MIN);
  EXPECT_EQ(ScriptIntegerPart(-2147483648.9), INT_MIN);
  EXPECT_EQ(ScriptIntegerPart(2147483647.9), INT_MAX);
  EXPECT_EQ(ScriptIntegerPart(-7.9), -7);
  EXPECT_EQ(Eval("$m=0-2147483648"), -2147483648.0);
  EXPECT_EQ(Eval("$m%-1"), 0);
  EXPECT_EQ(Eval("$m%=-1"), 0);
  EXPECT_EQ(Eval("5000000000%7"), static_cast<double>(INT_MIN % 7));
  EXPECT_EQ(EvalArgument(nullptr, nullptr, "9999999999"), INT_MIN);
  EXPECT_EQ(EvalArgument(nullptr, nullptr, "0-9999999999"), INT_MIN);
  // Text to integer conversions clamp.
  EXPECT_EQ(TextToInt32("99999999999"), INT_MAX);
  EXPECT_EQ(TextToInt32("-99999999999"), INT_MIN);
  EXPECT_EQ(TextToInt32(" -12x"), -12);
}

TEST_F(ExpressionTest, TooDeepNestingEvaluatesToZeroWithoutEffects) {
  test::FailureLines failures;
  std::string deep = "$d=" + std::string(2000, '(') + "1" + std::string(2000, ')');
  std::string text = "unchanged";
  EXPECT_EQ(EvalArgument(&text, nullptr, deep), 0);
  EXPECT_EQ(text, "");
  // Said once for the whole evaluation, not once per level beyond the limit.
  EXPECT_EQ(failures.Lines(),
            std::vector<std::string>{
                "orvanth: the expression is nested deeper than 256 levels: it was cut there and gives 0"});
  EXPECT_FALSE(FindVariable("$d").has_value() && FindVariable("$d")->type != kVarNone);
  // Nesting within the limit works, and the guard resets for the next statement.
  std::string fine = "$d=" + std::string(40, '(') + "1" + std::string(40, ')');
  EXPECT_EQ(EvalArgument(nullptr, nullptr, fine), 1);
  EXPECT_EQ(FindVariable("$d")->value, 1);
  EXPECT_EQ(failures.Lines().size(), 1u);
  // A name whose subscript nests too deep stays as written.
  std::string name = "$a[" + std::string(2000, '(') + "1" + std::string(2000, ')') + "]";
  EXPECT_EQ(ExpandArrayName(name), name);
  EXPECT_EQ(failures.Lines().size(), 2u);
}

TEST_F(ExpressionTest, LongTextsAreCut) {
  std::string big(1500, 'a');
  EvaluateText("$t=\"" + big + "\"");
  EXPECT_EQ(FindVariable("$t")->text.size(), kExpressionTextMax);
  EvaluateText("$t+=\"bbb\"");
  EXPECT_EQ(FindVariable("$t")->text.size(), kVariableTextMax);
  // A double-byte character is never split by the cut.
  std::string wide;
  for (int i = 0; i < 600; ++i) wide += "\x82\xa0";  // "あ"
  EvaluateText("$w=\"" + wide + "\"");
  EXPECT_EQ(FindVariable("$w")->text.size(), 1022u);
}

TEST_F(ExpressionTest, SubscriptsInExpressions) {
  EvaluateText("$a[2]=5");
  EXPECT_EQ(FindVariable("$a/2")->value, 5);
  EvaluateText("$i=2");
  EXPECT_EQ(Eval("$a[$i]+1"), 6);
  EXPECT_EQ(Eval("$a[-1]"), 0);
  EvaluateText("$g[1][2]=7");
  EXPECT_EQ(FindVariable("$g/1/2")->value, 7);
}

double Twice(ExprCursor& cursor, std::string& text) {
  std::vector<ExprValue> args = ReadBuiltinArguments(cursor);
  text = "twice";
  return args.empty() ? 0 : 2 * args[0].number;
}

double Sum(ExprCursor& cursor, std::string&) {
  double sum = 0;
  for (const ExprValue& v : ReadBuiltinArguments(cursor)) sum += v.number;
  return sum;
}

TEST_F(ExpressionTest, BuiltinsComeFromTheTable) {
  SetBuiltinFunction("Twice", Twice);
  SetBuiltinFunction("Sum", Sum);
  EXPECT_EQ(Eval("Twice(3)+1"), 7);
  EXPECT_EQ(Eval("Sum(1,2,Twice(2))*2"), 14);
  EXPECT_EQ(Eval("!Twice(0)"), 1);
  EXPECT_EQ(Eval("-Twice(2)"), 4);  // "-" and "+" before a built-in have no effect
  EXPECT_EQ(EvaluateText("Twice(1)").text, "twice");
  EXPECT_EQ(Eval("$r=Sum(2,3)"), 5);
  EXPECT_EQ(FindVariable("$r")->value, 5);
  // An unknown name is a bare word: number 0, the word as its text.
  SetBuiltinFunction("Twice", nullptr);
  EXPECT_EQ(Eval("Twice(3)"), 0);
  SetBuiltinFunction("Sum", nullptr);
}

TEST(CompareMemory, OrdersByUnsignedBytes) {
  EXPECT_EQ(CompareMemory("abc", "abd", 3), -1);
  EXPECT_EQ(CompareMemory("abd", "abc", 3), 1);
  EXPECT_EQ(CompareMemory("ab\x90", "ab\x10", 3), 1);
  EXPECT_EQ(CompareMemory("abc", "abd", 2), 0);
  EXPECT_EQ(CompareMemory(nullptr, nullptr, 0), 0);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Every writer of a "SYSTEM_" variable applies it; an unknown key only
// signals that variables changed.
TEST(SystemVariableWriters, SignalVariablesChanged) {
  ClearLocalVariables();
  Event& changed = Engine().variablesChangedEvent;
  const char* statements[] = {"$SYSTEM_unknown_key=1", "$SYSTEM_unknown_key+=1", "$SYSTEM_unknown_key++",
                              "$SYSTEM_unknown_text=\"a\"", "$SYSTEM_unknown_text+=\"b\""};
  for (const char* s : statements) {
    SCOPED_TRACE(s);
    changed.Reset();
    EvaluateText(s);
    EXPECT_TRUE(changed.IsSet());
  }
  changed.Reset();
  EvaluateText("$plain=1");
  EXPECT_FALSE(changed.IsSet());
  // A restore applies the restored system variables.
  std::vector<uint8_t> block = SerializeLocalVariables();
  changed.Reset();
  ASSERT_EQ(RestoreLocalVariables(block.data(), block.size()), 1);
  EXPECT_TRUE(changed.IsSet());
}

}  // namespace
}  // namespace orv
