// Comments, "." lines and text blocks where statements, conditions and
// argument lists are read: each script runs on the real script thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "script/command_dispatch.h"
#include "script/read_flags.h"
#include "script_run_fixture.h"

namespace orv {
namespace {

using testing_scripts::ScriptRunTest;

// Each comment sits where the reader must find the next token: after a condition, inside an
// expression, before a semicolon or inside the parentheses. $done is the last statement of the
// chapter, so waiting for it means everything before it has been passed. Variables the script
// never sets are expected to read as 0.
TEST_F(ScriptRunTest, CommentsInsideConditionsAndStatementsAreSkipped) {
  Run("\nchapter main {\n"
      "  if (1) // note\n"
      "  {\n"
      "    $a = 1;\n"
      "  }\n"
      "  while ($i < 2) // loop\n"
      "  { $i = $i + 1; }\n"
      "  $b = 1/*one*/;\n"
      "  $c = 6 /* a / b */ / 2 // halves\n"
      "    + 1;\n"
      "  if (0) // a note; with a semicolon\n"
      "  { $d = 1; }\n"
      "  if (1) /* x; y */ { $e = 1; }\n"
      "  if (0) /* ; */ $f = 1;\n"
      "  if (/* c */ 1 /* d */) $g = 1;\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Number("$a"), 1);
  EXPECT_EQ(Number("$i"), 2);
  EXPECT_EQ(Number("$b"), 1);
  // 6 / 2 + 1 gives 4: the slash inside the block comment must not divide again, and the line
  // comment must not end the expression, which goes on in the next line.
  EXPECT_EQ(Number("$c"), 4);
  // If the semicolon in the note ended the skipped statement, the braces after it would run as a
  // block of their own and set $d to 1.
  EXPECT_EQ(Number("$d"), 0);
  EXPECT_EQ(Number("$e"), 1);
  // Without braces the skipped statement runs up to the semicolon after the assignment, not to the
  // one inside the comment.
  EXPECT_EQ(Number("$f"), 0);
  EXPECT_EQ(Number("$g"), 1);
}

// An else branch that runs wrongly shows twice: it overwrites the plain variable and sets the one
// ending in 2. For $a, $b, $c and $f the first branch is taken and else must be skipped past its
// comments; for $d and $e the condition is 0, so the same search must land on the right branch.
TEST_F(ScriptRunTest, ElseFollowedByCommentsFindsItsBranch) {
  Run("\nchapter main {\n"
      "  if (1) { $a = 1; } else // other\n"
      "  { $a = 2; $a2 = 2; }\n"
      "  if (1) { $b = 1; } else\n"
      "  // a comment line\n"
      "  /* and a block */\n"
      "  { $b = 2; $b2 = 2; }\n"
      "  if (1) { $c = 1; } else /* c */ if (1) { $c = 2; $c2 = 2; } else { $c = 3; $c3 = 3; }\n"
      "  if (0) { $d = 1; } // before else\n"
      "  else // after else\n"
      "  { $d = 2; $d2 = 2; }\n"
      "  if (0) { $e = 1; } else /* c */ if (1) { $e = 2; $e2 = 2; } else { $e = 3; }\n"
      "  if (1) { $f = 1; } else// tight\n"
      "  { $f = 2; $f2 = 2; }\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Number("$a"), 1);
  EXPECT_EQ(Number("$a2"), 0);
  EXPECT_EQ(Number("$b"), 1);
  EXPECT_EQ(Number("$b2"), 0);
  EXPECT_EQ(Number("$c"), 1);
  // Once the first branch is taken the whole else-if chain has to be skipped. Skipping only the
  // middle if would let the last else run and set $c3 to 3.
  EXPECT_EQ(Number("$c2") + Number("$c3"), 0);
  EXPECT_EQ(Number("$d"), 2);
  EXPECT_EQ(Number("$d2"), 2);
  EXPECT_EQ(Number("$e"), 2);
  EXPECT_EQ(Number("$e2"), 2);
  EXPECT_EQ(Number("$f"), 1);
  EXPECT_EQ(Number("$f2"), 0);
}

// A line that starts with a dot is dropped whole, even directly after a comment or in the middle
// of an expression. In $c the dropped line takes its semicolon with it, so 1 + is completed by the
// 2 below and gives 3.
TEST_F(ScriptRunTest, DotLinesAfterCommentLinesAreSkipped) {
  Run("\nchapter main {\n"
      "  // a comment line\n"
      ".$a = 1;\n"
      "  /* a block\n"
      "     over two lines */\n"
      ".$b = 1;\n"
      "  $c = 1 +\n"
      ".$c = 5;\n"
      "    2;\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Number("$a"), 0);
  EXPECT_EQ(Number("$b"), 0);
  EXPECT_EQ(Number("$c"), 3);
}

// The prose holds the words cut, scene, function and chapter, plus an unpaired quote. Read as
// code, these could make false blocks or swallow the real cut that follows, so the test calls that
// cut and checks that it ran.
TEST_F(ScriptRunTest, ProseInTextEntriesIsNotCode) {
  Run("\nchapter main {\n"
      "  <PRE talk>\n"
      "  [one]The cut of his coat, a scene to remember.\n"
      "  [two]A function of the chapter \"ends\" here: \"unpaired.\n"
      "  </PRE>\n"
      "  cut after { $after = 1; }\n"
      "  call after;\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Number("$after"), 1);
  EXPECT_EQ(Text("$SYSTEM_present_preprocess"), "talk");
  ASSERT_NE(BlockNamed("after"), nullptr);
  // One entry for each of the bracketed labels, [one] and [two], although both stand in the same
  // PRE block.
  EXPECT_EQ(BlockNamed("main")->textBlocks.size(), 2u);
}

// The blocks differ in how the closing brace is written: at the line start, indented, or with CRLF
// line ends. The block named unread is never called, and withText is called but holds a text
// entry, so being called is not enough to count as read.
TEST_F(ScriptRunTest, BlockThatRanToItsEndIsReadWhateverItsIndentation) {
  Run("\nchapter main {\n"
      "  call flush;\n"
      "  call indented;\n"
      "  call crlf;\n"
      "  call withText;\n"
      "  $done = 1;\n"
      "}\n"
      "cut flush {\n"
      "  $a = 1;\n"
      "}\n"
      "cut indented {\n"
      "  $b = 1;\n"
      "  }\n"
      "cut crlf {\r\n"
      "  $c = 1;\r\n"
      "}\r\n"
      "cut unread {\n"
      "  $d = 1;\n"
      "}\n"
      "cut withText {\n"
      "  <PRE t>\n"
      "  [a]never reached\n"
      "  more\n"
      "  </PRE>\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_TRUE(CheckBlockRead("main.txt", "flush", std::nullopt));
  EXPECT_TRUE(CheckBlockRead("main.txt", "indented", std::nullopt));
  EXPECT_TRUE(CheckBlockRead("main.txt", "crlf", std::nullopt));
  EXPECT_FALSE(CheckBlockRead("main.txt", "unread", std::nullopt));
  EXPECT_FALSE(CheckBlockRead("main.txt", "withText", std::nullopt));
}

// The handler appends on the script thread while the test compares on its own, so both sides take
// this mutex.
std::mutex g_textsMutex;
std::vector<std::string> g_texts;

// Replaces the real command: it rebuilds the command text from the parsed arguments and stores it,
// so the test sees exactly what the argument reader delivered.
size_t RecordTexture(CommandCall& call) {
  CommandLockGuard lock;
  // Returning the unchanged cursor leaves the script at this statement, so it is tried again once
  // the command lock is free.
  if (!lock.TryTake()) return call.cursor;
  CommandText text;
  text.Start("CreateTexture");
  ArgumentList args;
  size_t cursor = call.cursor;
  if (!ExtractArgumentList(call.text, cursor, args)) return ConsumeFailedStatement(call);
  // Arguments 0 and 4 are quoted and 1 to 3 plain. The last one ends at the closing parenthesis,
  // the others at a comma.
  for (int i = 0; i < 5; ++i) NextArgument(args, call.block, &text, i == 4 ? ')' : ',', i % 4 == 0 ? ArgQuoted : ArgPlain);
  {
    std::lock_guard guard(g_textsMutex);
    g_texts.emplace_back(text.view());
  }
  // Continues from the end of the argument list, which lets $after = 1 on the same script line
  // still run.
  return CursorPastStatement(call, cursor);
}

TEST_F(ScriptRunTest, CommentsInsideArgumentListsAreSkipped) {
  // Emptied before the handler is installed, so nothing can be appending yet.
  g_texts.clear();
  CommandHandler old = SetCommandHandler("CreateTexture", RecordTexture);
  Run("\nchapter main {\n"
      "  CreateTexture(\"bg\", // name\n"
      "    1, 2, 3, \"x\");\n"
      "  CreateTexture(\"a//b\", /* w; ) */ 4, 5 /* h */, 6, \"/*y*/\"); $after = 1;\n"
      "  CreateTexture(\"c\",\n"
      ".7,\n"
      "    8, 9, 10, \"z\");\n"
      "  $done = 1;\n"
      "}\n");
  // The result is kept and asserted only after the old handler is back, because a failed ASSERT
  // leaves the test at once and would leave the recorder installed for later tests.
  const bool done = WaitForNumber("$done", 1);
  SetCommandHandler("CreateTexture", old);
  ASSERT_TRUE(done);
  EXPECT_EQ(Number("$after"), 1);
  std::lock_guard guard(g_textsMutex);
  // Comment marks inside quotes are kept as text, while real comments and the dot line with its 7
  // are gone.
  EXPECT_EQ(g_texts, (std::vector<std::string>{
                         "CreateTexture(\"bg\",1,2,3,\"x\");",
                         "CreateTexture(\"a//b\",4,5,6,\"/*y*/\");",
                         "CreateTexture(\"c\",8,9,10,\"z\");",
                     }));
}

}  // namespace
}  // namespace orv
