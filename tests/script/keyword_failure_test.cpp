// A command given a keyword it does not know does what it did before (nothing,
// or its default) and says so in one line naming the script line and the
// command. By the argument rules a keyword read as plain text keeps its
// quotes, so a quoted "BGM" or "Monochrome" is no keyword there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/slider.h"
#include "script/scene_script_fixture.h"
#include "support/failure_lines.h"
#include "support/image_fixtures.h"

namespace orv::testing_scripts {
namespace {

TEST_F(SceneScriptTest, UnknownKeywordsAreSaidAndChangeNothing) {
  Write("pic.png", test::MakePng(8, 8, 2, 8, false, [](int, int, int) -> unsigned { return 90; }));
  test::FailureLines failures;
  RunStatements(
      "  CreateSound(\"s\", \"BGM\", \"x.ogg\");\n"                                        // 3
      "  CreateTexture(\"pic\", 1, 0, 0, \"pic.png\");\n"                                  // 4
      "  SetTone(\"pic\", \"Monochrome\");\n"                                              // 5
      "  SetTone(\"pic\", Monochrome);\n"                                                  // 6
      "  SetTone(\"pic\", NULL);\n"                                                        // 7
      "  SetShade(\"pic\", Blurry);\n"                                                     // 8
      "  SetShade(\"pic\", NULL);\n"                                                       // 9
      "  DrawEffect(\"pic\", 100, \"monochrome\", 0, 0, x);\n"                             // 10
      "  DrawEffect(\"pic\", 100, Monochrome, 0, 0, x);\n"                                 // 11
      "  CreateEffect(\"e\", 5, 0, 0, 8, 8, \"Sepa\");\n"                                  // 12
      "  CreateScrollbar(\"h1\", 1, 0, 0, 100, 0, 0, \"HORIZONTAL\", \"pic.png\");\n"      // 13
      "  CreateScrollbar(\"h2\", 1, 0, 0, 100, 0, 0, HORIZONTAL, \"pic.png\");\n"          // 14
      "  CreateScrollbar(\"v1\", 1, 0, 0, 0, 100, 0, VERTICAL, \"pic.png\");\n");          // 15
  const std::vector<std::string> expected = {
      "main.txt:3: CreateSound: the sound type \"BGM\" (its quotes are part of the word here) is none of BGM, SE, "
      "VOICE and SILENT (digits may follow): no sound is made",
      "main.txt:5: SetTone: the tone \"Monochrome\" (its quotes are part of the word here) is none of Monochrome, "
      "Sepia, NegaPosi, TaviroBlue and NULL: no image changes",
      "main.txt:8: SetShade: the shade Blurry is none of the blur keywords and NULL: no image changes",
      "main.txt:10: DrawEffect: the effect monochrome is none of the layer effects (Plain, Monochrome, Mosaic, "
      "Ripple...): the effect does nothing",
      "main.txt:12: CreateEffect: the effect Sepa is none of the layer effects (Plain, Monochrome, Mosaic, "
      "Ripple...): the effect does nothing",
      "main.txt:13: CreateScrollbar: the kind word \"HORIZONTAL\" (its quotes are part of the word here) is none of "
      "the words that begin with HORIZON (any other is vertical): the scrollbar is vertical",
  };
  const std::vector<std::string> lines = failures.Lines();
  ASSERT_EQ(lines.size(), expected.size()) << failures.Joined();
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(lines[i].ends_with(expected[i])) << lines[i] << "\nexpected to end with: " << expected[i];
  // The behaviour is as before: the quoted kind word makes a vertical bar.
  ASSERT_NE(At("h1"), nullptr);
  ASSERT_NE(At("h2"), nullptr);
  EXPECT_EQ(At("h1")->slider->kind, kSliderVertical);
  EXPECT_EQ(At("h2")->slider->kind, kSliderHorizontal);
}

}  // namespace
}  // namespace orv::testing_scripts
