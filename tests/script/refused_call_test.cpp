// A call or shift that calls nothing goes on as before and says why, in one
// line naming the script file and line, the statement and the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_run_fixture.h"
#include "support/failure_lines.h"

namespace orv {
namespace {

using testing_scripts::ScriptRunTest;

// Runs one script full of statements that must be refused, then compares the reported failure
// lines with a list in the same order. The targets fail in different ways: missing, empty or
// unclosed files, and existing files without the named block. An expression nested too deeply is
// checked along with them. Since the script must go on after each refusal, its last statement sets
// $done, and the test reads the lines only after that.
TEST_F(ScriptRunTest, RefusedCallsSayWhyAndTheScriptGoesOn) {
  Write("other.txt", "\nscene s1 { $inOther = 1; }\n");
  // The scene's name is there but its brace never closes, so the refusal must come from reading
  // the blocks, not from a missing scene.
  Write("broken.txt", "\nscene s1 { $x = 1;\n");
  Write("empty.txt", "");
  // Stands before Run so that it is in place when the script thread starts reporting.
  test::FailureLines failures;
  Run("\nchapter main {\n"                       // line 2
      "  call_scene missing.txt->s1;\n"         // 3
      "  call_scene other.txt->nope;\n"         // 4
      "  call_scene @->nope;\n"                 // 5
      "  call_scene broken.txt->s1;\n"          // 6
      "  shift_scene empty.txt->s1;\n"          // 7
      "  call_cut nocut;\n"                     // 8
      "  call nocut;\n"                         // 9
      "  shift_cut nocut;\n"                    // 10
      "  call_chapter missing.txt;\n"           // 11
      "  call_chapter other.txt->nochapter;\n"  // 12
      "  call_chapter @->nochapter;\n"          // 13
      "  $deep = " + std::string(300, '(') + "1" + std::string(300, ')') + ";\n"  // 14
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  const std::vector<std::string> expected = {
      "main.txt:3: call_scene: \"missing.txt\": the file does not exist",
      "main.txt:4: call_scene: \"other.txt\": there is no scene \"nope\" in the file",
      "main.txt:5: call_scene: there is no scene \"nope\" in this file",
      "main.txt:6: call_scene: \"broken.txt\": its blocks cannot be read (a brace, quote or text block is not closed)",
      "main.txt:7: shift_scene: \"empty.txt\": the file is empty",
      "main.txt:8: call_cut: there is no cut \"nocut\" in this file",
      "main.txt:9: call: there is no cut \"nocut\" in this file",
      "main.txt:10: shift_cut: there is no cut \"nocut\" in this file",
      "main.txt:11: call_chapter: \"missing.txt\": the file does not exist",
      "main.txt:12: call_chapter: \"other.txt\": it holds no chapter or scene \"nochapter\"",
      "main.txt:13: call_chapter: there is no chapter \"nochapter\" in the loaded files",
      "main.txt:14: the expression is nested deeper than 256 levels: it was cut there and gives 0",
  };
  const std::vector<std::string> lines = failures.Lines();
  // Fatal, because the loop below indexes lines by the size of expected; it also catches a refusal
  // reported twice or not at all.
  ASSERT_EQ(lines.size(), expected.size()) << failures.Joined();
  for (size_t i = 0; i < expected.size(); ++i) {
    // The script's path begins with the test's own folder.
    EXPECT_TRUE(lines[i].starts_with("orvanth: ") && lines[i].ends_with(expected[i]))
        << lines[i] << "\nexpected to end with: " << expected[i];
  }
  // A missing scene in a file that exists must not fall back to the scene that is there.
  EXPECT_EQ(Number("$inOther"), 0);
}

}  // namespace
}  // namespace orv
