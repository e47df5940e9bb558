/*
 * Checks the steps that turn a script statement into a command: finding its name, cutting out its
 * argument list, reading the arguments and rebuilding the statement in canonical form, and also
 * the building of node paths from names. ExtractArgumentList fills an ArgumentList and moves the
 * cursor, and each NextArgument call then takes the next argument from that list, so calls must
 * follow the order of the arguments. Given a CommandText, NextArgument also appends what it read.
 * Script text may hold double-byte characters, so some rows use trail bytes that equal ASCII
 * characters.
 */
#include "script/command_args.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "script/command_table.h"
#include "script/node_path.h"
#include "core/variable_store.h"

namespace orv {
namespace {

// Reads the statement's whole list with the given modes and returns the
// CommandText it builds.
std::string BuildText(std::string_view statement, std::string_view name, const std::vector<ArgumentMode>& modes,
                      const ScriptBlock* block = nullptr) {
  ArgumentList args;
  size_t cursor = 0;
  EXPECT_TRUE(ExtractArgumentList(statement, cursor, args));
  CommandText text;
  text.Start(name);
  for (size_t i = 0; i < modes.size(); ++i) {
    // The last mode closes the text with ")" and the others write a comma, so the number of modes,
    // not the statement, decides how many arguments appear.
    NextArgument(args, block, &text, i + 1 == modes.size() ? ')' : ',', modes[i]);
  }
  // An overflow at any step is still visible here through ok(), so one check after the loop is
  // enough.
  return text.ok() ? std::string(text.view()) : std::string("<failed>");
}

// The whole word up to a blank or "(" must equal a table name; a shorter command that merely
// begins the word does not count.
TEST(CommandNames, MatchExactlyWithATerminator) {
  struct Case {
    std::string text;
    const char* expected;  // nullptr: no command
  };
  const Case cases[] = {
      {"Draw;", nullptr},                       // ";" is no terminator
      {"Draw(0);", "Draw"},
      {"Draw (0);", "Draw"},
      {"Draw\x81\x40(0);", "Draw"},              // double-byte space
      {"Draw\t(0);", "Draw"},
      {"DrawEffect(a);", "DrawEffect"},          // longer name, not its prefix Draw
      {"DrawEffectX(a);", nullptr},
      {"createTexture(\"a\");", nullptr},        // names are case-sensitive
      {"Wait", nullptr},                          // end of text is no terminator
      {"WaitKey(1);", "WaitKey"},
      {"MoveCube (x);", "MoveCube"},
  };
  for (const Case& c : cases) {
    const BuiltinCommand* found = FindBuiltinCommand(c.text, 0);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << c.text;
    } else {
      ASSERT_NE(found, nullptr) << c.text;
      EXPECT_EQ(found->name, c.expected) << c.text;
    }
  }
}

// Comparing addresses makes every entry find itself. If two entries had the same name, or a
// shorter name won over a longer one, some lookup would return another entry.
TEST(CommandNames, TableHoldsNinetyTwoDistinctNames) {
  const BuiltinCommand* all = BuiltinCommands();
  for (size_t i = 0; i < kBuiltinCommandCount; ++i) {
    std::string statement = std::string(all[i].name) + "(x);";
    const BuiltinCommand* found = FindBuiltinCommand(statement, 0);
    ASSERT_NE(found, nullptr) << all[i].name;
    EXPECT_EQ(found, &all[i]) << all[i].name;
  }
}

// On success the cursor stands just past the closing parenthesis: in "Name(a);" that is index 7,
// at the ";". When a list never opens, it stops at the ";" (index 5 in "Name ;Other(1);"), so the
// next statement's parentheses are not taken.
TEST(ArgumentList, CursorAndListBounds) {
  struct Case {
    std::string text;
    std::string list;
    size_t cursor;
  };
  const Case cases[] = {
      {"Name();", "", 6},
      {"Name(a);", "a", 7},
      {"Name(f(1), \")\");x", "f(1), \")\"", 15},   // inner parentheses stay in the list
      {"Name(\";\" ,b);", "\";\" ,b", 12},           // ";" inside quotes does not end it
      {"Name(a;", "", 5},                             // no ")" before ";": empty, cursor at list start
      {"Name ;Other(1);", "", 5},                      // no "(" before ";": empty list
      {"Name", "", 4},                                 // ends before any "(" or ";"
      {"Name(\"\x95\x5C\",1);X(\"b\");", "\"\x95\x5C\",1", 12},  // trail byte 0x5C does not escape the quote
  };
  for (const Case& c : cases) {
    ArgumentList args;
    size_t cursor = 0;
    ASSERT_TRUE(ExtractArgumentList(c.text, cursor, args)) << c.text;
    EXPECT_EQ(std::string(args.buffer, args.length), c.list) << c.text;
    EXPECT_EQ(cursor, c.cursor) << c.text;
  }
}

// A list may hold up to 2047 bytes. One byte more is refused, and the cursor stays where it was
// instead of moving past a statement that was not read.
TEST(ArgumentList, TooLongListFailsAndLeavesCursor) {
  std::string fits = "N(" + std::string(2047, 'a') + ");";
  std::string tooLong = "N(" + std::string(2048, 'a') + ");";
  ArgumentList args;
  size_t cursor = 0;
  EXPECT_TRUE(ExtractArgumentList(fits, cursor, args));
  EXPECT_EQ(args.length, 2047u);
  cursor = 0;
  EXPECT_FALSE(ExtractArgumentList(tooLong, cursor, args));
  EXPECT_EQ(cursor, 0u);
}

// All calls share one list, so each check depends on the calls before it. present() and empty()
// differ: nothing between two commas is present but empty, while an empty quoted string and a read
// past the end are both not present; only the first of those two sets quoted.
TEST(NextArgument, QuotedPlainAndEmptyForms) {
  ArgumentList args;
  size_t cursor = 0;
  std::string statement = "N( \"a b\" , x ,, \"\", \"q\\\"r\" ,\\\"s\\\", \"t);";
  ASSERT_TRUE(ExtractArgumentList(statement, cursor, args));
  Argument a = NextArgument(args, nullptr, nullptr, 0, ArgQuoted);
  EXPECT_EQ(a.view(), "a b");
  EXPECT_TRUE(a.quoted);
  Argument b = NextArgument(args, nullptr, nullptr, 0, ArgPlain);
  EXPECT_EQ(b.view(), "x ");  // trailing blank stays
  EXPECT_FALSE(b.quoted);
  Argument c = NextArgument(args, nullptr, nullptr, 0, ArgPlain);
  EXPECT_TRUE(c.present());
  EXPECT_TRUE(c.empty());
  Argument d = NextArgument(args, nullptr, nullptr, 0, ArgQuoted);
  EXPECT_FALSE(d.present());  // empty quoted string gives nothing
  EXPECT_TRUE(d.quoted);
  Argument e = NextArgument(args, nullptr, nullptr, 0, ArgQuoted);
  EXPECT_EQ(e.view(), "q\\\"r");  // backslash and inner quote kept
  Argument f = NextArgument(args, nullptr, nullptr, 0, ArgQuoted);
  EXPECT_EQ(f.view(), "s");  // \"...\" form
  Argument g = NextArgument(args, nullptr, nullptr, 0, ArgQuoted);
  EXPECT_EQ(g.view(), "t");  // no closing quote: to the end
  Argument h = NextArgument(args, nullptr, nullptr, 0, ArgQuoted);
  EXPECT_FALSE(h.present());
}

// Quoted mode adds quotes to a bare word, and blanks around arguments are dropped. A missing
// argument still gets its separator, so five modes on four arguments end in ",);". A given ""
// keeps its quotes, but a missing quoted argument writes none. Raw mode keeps $v as a name and
// does not insert its value.
TEST(CommandText, CanonicalForms) {
  struct Case {
    std::string statement;
    std::vector<ArgumentMode> modes;
    std::string expected;
  };
  const std::string hyou = "\x95\x5C";  // a character whose trail byte is '\'
  const Case cases[] = {
      {"CreateTexture( \"a\" , 0, 0, 0);", {ArgQuoted, ArgPlain, ArgPlain, ArgPlain, ArgPlain},
       "CreateTexture(\"a\",0,0,0,);"},
      {"CreateTexture(a,\"\",1);", {ArgQuoted, ArgQuoted, ArgPlain}, "CreateTexture(\"a\",\"\",1);"},
      {"CreateTexture(\"" + hyou + "\",1);", {ArgQuoted, ArgPlain}, "CreateTexture(\"" + hyou + "\",1);"},
      {"CreateTexture(\"$v\",$v);", {ArgQuoted, ArgRaw}, "CreateTexture(\"$v\",$v);"},
      {"CreateTexture();", {ArgQuoted, ArgPlain}, "CreateTexture(,);"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildText(c.statement, "CreateTexture", c.modes), c.expected) << c.statement;
}

TEST(CommandText, OverflowFailsInsteadOfCutting) {
  // The list is 2044 bytes and passes extraction, so the failure comes from the rebuilt text: 2
  // for "N(", 2042 for the quoted part, 1 for the comma, 1 for the digit and 2 for ");" make 2048.
  std::string statement = "N(\"" + std::string(2040, 'a') + "\",1);";
  EXPECT_EQ(BuildText(statement, "N", {ArgQuoted, ArgPlain}), "<failed>");
  std::string fits = "N(\"" + std::string(2038, 'a') + "\");";  // N( + " + 2038 + " + ); = 2044
  EXPECT_EQ(BuildText(fits, "N", {ArgQuoted}).size(), 2044u);
}

// Only the leading number counts and nothing is calculated, so "1+2" is 1. A leading blank is
// skipped, a value too large stops at 2147483647, and text without digits or an absent argument
// gives 0.
TEST(ArgumentToInt, StopsAtFirstNonDigit) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {{"12", 12}, {"1+2", 1}, {"-7x", -7}, {"abc", 0}, {" 5", 5}, {"99999999999", 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(ArgumentToInt(Argument{c.text, false}), c.value) << c.text;
  EXPECT_EQ(ArgumentToInt(Argument{}), 0);
}

// A variable's number stands in an argument as its integer part: clamped to
// the int32 range, and NaN (1e400*0 in a script, or a damaged save) as 0.
TEST(NextArgument, NumberVariablesReadAsClampedIntegers) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {2.9, "2"},
      {-2.9, "-2"},
      {1e12, "2147483647"},
      {-1e12, "-2147483648"},
      {std::numeric_limits<double>::infinity(), "2147483647"},
      {-std::numeric_limits<double>::infinity(), "-2147483648"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {-std::numeric_limits<double>::quiet_NaN(), "0"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetVariableNumber("#argument_value", c.value));
    ArgumentList args;
    size_t cursor = 0;
    ASSERT_TRUE(ExtractArgumentList("N(#argument_value);", cursor, args));
    EXPECT_EQ(NextArgument(args, nullptr, nullptr, 0, ArgPlain).view(), c.text) << c.value;
  }
  // The variable store outlives this test, so the variable is removed again.
  DeleteVariables("#argument_value");
}

// A scope is joined with "/", except for names starting with "@" or "<", and a closing ">" is cut
// off. A scope that begins with byte 1 keeps only the last part of the name: "a/b/c" becomes
// "top/c", or just "c" when nothing follows that byte. The longest path is 255 bytes: 5 for
// "scope", 1 for "/" and 249 for the name.
TEST(BuildNodePath, Table) {
  struct Case {
    std::string name;
    std::string scope;
    bool ok;
    std::string path;
  };
  const Case cases[] = {
      {"bg", "scene1", true, "scene1/bg"},
      {"@abs/x", "scene1", true, "@abs/x"},
      {"<top>", "scene1", true, "<top"},
      {"a/b/c", "\x01top", true, "top/c"},
      {"a/b/c", "\x01", true, "c"},
      {"bg>", "", true, "bg"},
      {"", "scene1", false, ""},
      {std::string(250, 'n'), "scope", false, ""},  // 256 bytes with scope and "/": too long
      {std::string(249, 'n'), "scope", true, "scope/" + std::string(249, 'n')},
  };
  for (const Case& c : cases) {
    // Starts with a value that no row expects, so a refused name must be seen to clear the output.
    std::string out = "junk";
    EXPECT_EQ(BuildNodePath(c.name, out, c.scope), c.ok) << c.name;
    EXPECT_EQ(out, c.path) << c.name;
  }
}

}  // namespace
}  // namespace orv
