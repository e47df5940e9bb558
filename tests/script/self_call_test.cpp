// A scene or cut that calls itself is refused with one line on
// stderr, and the script goes on after the call.
#include <gtest/gtest.h>

#include <string>

#include "script/script_run_fixture.h"

namespace orv::testing_scripts {
namespace {

int CountOf(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
  return n;
}

// Both blocks set their variable after the refused calls, so $done reaches 2 only if cut c and
// scene s each went on to their end.
TEST_F(ScriptRunTest, ABlockThatCallsItselfIsRefusedWithALine) {
  // Reports success without creating a node.
  GetSceneHooks().createNameNode = [](std::string_view, int32_t, std::string_view, std::string_view) { return true; };
  testing::internal::CaptureStderr();
  Run("\nchapter main {\n"
      "  call_cut c;\n"
      "  call_scene \"@->s\";\n"
      "  $done = $cut + $scene;\n"
      "}\n"
      "cut c {\n"
      "  call_cut c;\n"
      "  call c;\n"
      "  $cut = 1;\n"
      "}\n"
      "scene s {\n"
      "  call_scene \"@->s\";\n"
      "  $scene = 1;\n"
      "}\n");
  const bool done = WaitForNumber("$done", 2);
  // The capture ends before the assertion, so a failure can print what was written.
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done) << err;
  // Three refusals, three newlines: this also catches extra output. The colon in the searched
  // texts keeps "call:" from matching the call_cut line.
  EXPECT_EQ(CountOf(err, "\n"), 3) << err;
  EXPECT_EQ(CountOf(err, "call_cut: the cut \"c\" calls itself"), 1) << err;
  EXPECT_EQ(CountOf(err, "call: the cut \"c\" calls itself"), 1) << err;
  EXPECT_EQ(CountOf(err, "call_scene: the scene \"s\" calls itself"), 1) << err;
}

}  // namespace
}  // namespace orv::testing_scripts
