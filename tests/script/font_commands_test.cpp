// LoadFont and SetFont run by scripts on the real script threads, over the
// fake glyph source.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/variable_store.h"
#include "scene/node_tree.h"
#include "script/font_words.h"
#include "script/scene_script_fixture.h"
#include "support/fake_glyph_source.h"
#include "compositor/image_object.h"
#include "text/glyph_cache.h"
#include "text/glyph_image.h"
#include "text/text_settings.h"

namespace orv::testing_scripts {
namespace {

// Case is ignored in both lookups. A number stands for its own weight ("650" gives 650), while
// "fat" and the empty word fall back to 400. Outline words set one hex digit per side: left 0x1,
// right 0x10, down 0x100, up 0x1000. So "leftdown" is 0x1 + 0x100 = 0x101 and "around" has all
// four. The whole word must match: "LEFTDOWNX" gives 0.
TEST(FontWords, WeightAndOutlineWordsInAnyCase) {
  struct Weight {
    const char* word;
    int32_t weight;
  } weights[] = {{"bold", 700},   {"Bold", 700},      {"650", 650},       {"HEAVYWEIGHT", 900}, {"heavy", 900},
                 {"semibold", 600}, {"extrabold", 800}, {"extralight", 200}, {"thin", 100},        {"dontcare", 0},
                 {"fat", 400},     {"", 400},          {"normal", 400},    {"medium", 500},      {"light", 300}};
  for (const Weight& w : weights) EXPECT_EQ(FontWeightFromWord(w.word), w.weight) << w.word;
  struct Outline {
    const char* word;
    int32_t flags;
  } outlines[] = {{"left", 0x1},          {"RIGHT", 0x10},    {"down", 0x100},   {"Up", 0x1000},
                  {"leftdown", 0x101},    {"LEFTUP", 0x1001}, {"rightdown", 0x110}, {"rightup", 0x1010},
                  {"around", 0x1111},     {"LEFTDOWNX", 0},   {"", 0},           {"shadow", 0}};
  for (const Outline& o : outlines) EXPECT_EQ(OutlineFlagsFromWord(o.word), o.flags) << o.word;
}

// Scene fixture in which releasing a node also drops its text images, through the deleteTextImage
// hook. The hooks are shared by the whole program, so the former set is kept and put back
// afterwards.
class FontCommandTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    ClearSettings();
    savedHooks_ = GetNodeReleaseHooks();
    GetNodeReleaseHooks().deleteTextImage = [](uint32_t id) { DeleteTextImage(id); };
  }
  void TearDown() override {
    // The base goes first, so that any node it releases still finds the hook installed in SetUp.
    SceneScriptTest::TearDown();
    GetNodeReleaseHooks() = savedHooks_;
    ClearSettings();
  }
  // As a member it is made before SetUp and destroyed after TearDown, so it covers both.
  test::ScopedFakeGlyphs fake;
  NodeReleaseHooks savedHooks_;
};

// The $go loop holds the chapter while the test looks at the live node; setting $go lets it reach
// Delete. The text literal is split before the A because the hex escape would otherwise take that
// letter as another digit.
TEST_F(FontCommandTest, LoadFontKeepsOneImagePerCharacterUntilTheNodeGoes) {
  // "あい" and "A": three characters, double-byte ones counted once.
  Run("\nchapter main {\n"
      "  LoadFont(\"f\", \"Face\", 24, #FF0000, #0000FF, bold, around, \"\x82\xA0\x82\xA2" "A\");\n"
      "  $loaded = 1;\n"
      "  while ($go == 0) { $spin = 1; }\n"
      "  Delete(\"f\");\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$loaded", 1));
  SceneNode* node = At("f");
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->textImageIds.size(), 3u);
  EXPECT_EQ(TextImageCount(), 3u);
  // The node keeps its statement with the blanks between the arguments removed.
  EXPECT_EQ(node->commandText, "LoadFont(\"f\",\"Face\",24,#FF0000,#0000FF,bold,around,\"\x82\xA0\x82\xA2" "A\");");

  // A text font of the same face, size, weight, colours and outline finds them.
  FontObject font;
  font.key.face = "Face";
  font.key.height = 24;
  font.key.weight = 700;
  font.outlineFlags = 0x1111;
  font.textColour = 0xFF0000;
  font.outlineColour = 0x0000FF;
  std::shared_ptr<const TextImageEntry> entry;
  // 0x82A2 is the second character of the text, with the lead byte in the high half.
  ASSERT_EQ(FindTextImage(nullptr, &font, 0x82A2, &entry, nullptr), 1);
  EXPECT_EQ(entry->image->pixels[0], 0xFFFF0000u);
  EXPECT_EQ(entry->image->width, 24 + 4) << "outlined glyphs leave room for the passes";
  // 'B' was not in LoadFont's text, so a lookup finds nothing.
  EXPECT_EQ(FindTextImage(nullptr, &font, 'B', nullptr, nullptr), 0);

  SetVariableNumber("$go", 1);
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(At("f"), nullptr);
  EXPECT_EQ(TextImageCount(), 0u);
}

TEST_F(FontCommandTest, AGlyphShownByATextOutlivesTheDeletedFontNode) {
  Run("\nchapter main {\n"
      "  LoadFont(\"f\", \"Face\", 16, #FFFFFF, #000000, , , \"\x82\xA0\");\n"
      "  $loaded = 1;\n"
      "  while ($go == 0) { $spin = 1; }\n"
      "  Delete(\"f\");\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$loaded", 1));
  FontObject font;
  font.key.face = "Face";
  font.key.height = 16;
  font.textColour = 0xFFFFFF;
  bool cached = false;
  // Weight and outline stay at FontObject's defaults. The cache hit therefore also shows that the
  // two empty script arguments come to the same values.
  ImageObject* shown = CreateGlyphImage(&font, 0x82A0, &cached);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(cached);
  SetVariableNumber("$go", 1);
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(TextImageCount(), 0u);
  EXPECT_EQ(shown->image->pixels[0], 0xFFFFFFFFu) << "still the glyph's pixels (ASan reports a freed block)";
  // The test holds this image object itself and has to free it.
  FreeImageObject(&shown);
}

// Each refused statement has one fault: no text colour, a size that is no plain number, a
// character the source fails on, an empty face.
TEST_F(FontCommandTest, BadArgumentsAndFailedCharactersLeaveTheCacheAsItWas) {
  fake->FailCode(0x82A4);  // "う"
  RunStatements(
      "  LoadFont(\"keep\", \"Face\", 16, #FFFFFF, #000000, , , \"ab\");\n"
      "  LoadFont(\"colour\", \"Face\", 16, , #000000, , , \"ab\");\n"
      "  LoadFont(\"size\", \"Face\", 16px, #FFFFFF, #000000, , , \"ab\");\n"
      "  LoadFont(\"third\", \"Face\", 16, #FFFFFF, #000000, , , \"\x82\xA0\x82\xA2\x82\xA4\x82\xA6\");\n"
      "  LoadFont(\"noface\", \"\", 16, #FFFFFF, #000000, , , \"ab\");");
  ASSERT_NE(At("keep"), nullptr);
  EXPECT_EQ(At("colour"), nullptr);
  EXPECT_EQ(At("size"), nullptr);
  EXPECT_EQ(At("third"), nullptr);
  EXPECT_EQ(At("noface"), nullptr);
  // "a" and "b" of the first font make two. The "third" font fails at its third character, so the
  // images of the two before it must not stay, or the count would be 4.
  EXPECT_EQ(TextImageCount(), 2u) << "only the first font's two images";
}

// The two bad calls come after the good one, so a half-applied call would show up as the face
// "Bad".
TEST_F(FontCommandTest, SetFontReplacesTheDefaultFontOnlyWithGoodArguments) {
  RunStatements(
      "  SetFont(\"Face\", 20, #102030, #405060, bold, leftup);\n"
      "  SetFont(\"Bad\", 20, , #405060, bold, leftup);\n"
      "  SetFont(\"Bad\", 2x, #102030, #405060);");
  FontSettings s = GetFontSettings();
  EXPECT_EQ(s.face, "Face");
  EXPECT_EQ(s.size, 20);
  EXPECT_EQ(s.textColour, 0x102030);
  EXPECT_EQ(s.outlineColour, 0x405060);
  EXPECT_EQ(s.weight, 700);
  // Left 0x1 and up 0x1000 together.
  EXPECT_EQ(s.outlineFlags, 0x1001);
}

TEST_F(FontCommandTest, SetFontWithoutWeightAndOutlineTakesNormalAndNone) {
  RunStatements("  SetFont(\"Next\", 18, #FFFFFF, #000000);");
  const FontSettings s = GetFontSettings();
  EXPECT_EQ(s.face, "Next");
  EXPECT_EQ(s.weight, 400);
  EXPECT_EQ(s.outlineFlags, 0);
}

// A refused statement leaves the interval as the one before set it, hence the run of 25s. The
// closing 0 shows that zero is accepted, unlike -1.
TEST_F(FontCommandTest, SetBaseTextIntervalTakesIntegersWithTrailingBlanksOnly) {
  struct Case {
    const char* statement;
    int32_t interval;  // afterwards
  } cases[] = {{"SetBaseTextInterval(\"40  \");", 40},  {"SetBaseTextInterval(25 );", 25},
               {"SetBaseTextInterval(\"-1\");", 25},    {"SetBaseTextInterval();", 25},
               {"SetBaseTextInterval(\"\");", 25},      {"SetBaseTextInterval(\"4 0\");", 25},
               {"SetBaseTextInterval(fast);", 25},       {"SetBaseTextInterval(0);", 0}};
  // One script: after each statement the interval variable is copied aside.
  std::string body;
  // The copy follows its statement at once, since the next statement may overwrite the interval.
  for (size_t i = 0; i < std::size(cases); ++i)
    body += std::string("  ") + cases[i].statement + " $after" + std::to_string(i) + " = $SYSTEM_text_interval;\n";
  RunStatements(body);
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto after = FindVariableExact("$after" + std::to_string(i));
    ASSERT_TRUE(after) << cases[i].statement;
    EXPECT_EQ(after->value, cases[i].interval) << cases[i].statement;
  }
  EXPECT_EQ(TextBaseInterval(), 0);
}

}  // namespace
}  // namespace orv::testing_scripts
