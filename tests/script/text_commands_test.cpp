// CreateText and LoadText run by scripts on the real script threads, over the
// fake glyph source (height 16: single-byte glyphs advance 8).
#include <gtest/gtest.h>

#include "compositor/image_object.h"
#include "core/settings.h"
#include "scene/request_verbs.h"
#include "scene/text_node.h"
#include "script/commands_text.h"
#include "script/preprocess.h"
#include "script/read_flags.h"
#include "script/scene_script_fixture.h"
#include "support/fake_glyph_source.h"
#include "text/text_object.h"
#include "text/text_settings.h"

namespace orv::testing_scripts {
namespace {

int CountGlyphs(const TextObject& t) {
  int n = 0;
  for (const GlyphSlot& g : t.glyphs) n += g.image != nullptr;
  return n;
}

class TextCommandTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    ClearSettings();
    ResetTextSettings();
    SetFontSettings("Face", 16, 0xFFFFFF, 0, 400, 0);
    savedText_ = GetTextHooks();
    savedVerbs_ = GetVerbHooks();
    TextHooks& text = GetTextHooks();
    text.findBlockEnd = [](std::string_view t, size_t pos) {
      const size_t end = FindBlockEnd(t, pos);
      return end == kNoPos ? std::string_view::npos : end;
    };
    text.atCommentStart = AtCommentStart;
    text.skipCommentOrLineEnd = SkipCommentsAndLineEnds;
    GetVerbHooks().textVerb = TextNodeVerb;
  }
  void TearDown() override {
    SceneScriptTest::TearDown();
    GetTextHooks() = savedText_;
    GetVerbHooks() = savedVerbs_;
    SetRestoringNodeName("");
    ClearSettings();
  }
  test::ScopedFakeGlyphs fake;
  TextHooks savedText_;
  VerbHooks savedVerbs_;
};

TEST_F(TextCommandTest, CreateTextMeasuresAnAutoWidthWithinTheGivenHeight) {
  RunStatements(
      "  CreateText(\"t\", 5, 10, 20, AUTO, 100, \"ABC\");\n"
      "  CreateText(\"n\", 5, 10, 20, 50, 40, \"AB\");\n"
      "  CreateText(\"bad\", 5, 10, 20, wide, 40, \"AB\");\n"
      "  CreateText(\"\", 5, 10, 20, 50, 40, \"AB\");\n"
      "  Request(\"t\", \"NoLog\");");
  SceneNode* t = At("t");
  ASSERT_TRUE(t && t->textObject && t->sprite);
  EXPECT_EQ(t->sprite->image->width, 3 * 8 + 32);
  EXPECT_EQ(t->sprite->image->height, 100);
  EXPECT_EQ(t->x, 10);
  EXPECT_EQ(t->priority, 5);
  EXPECT_EQ(CountGlyphs(*t->textObject.get()), 3);
  EXPECT_EQ(t->textSlot, kTextProcessSlot);
  EXPECT_EQ(t->textObject.get()->logToBacklog, 0);
  EXPECT_EQ(t->commandText, "CreateText(\"t\",5,10,20,AUTO,100,\"ABC\");");
  // Height 40 leaves no room below the page top for a line: nothing fits.
  ASSERT_TRUE(At("n"));
  EXPECT_EQ(CountGlyphs(*At("n")->textObject.get()), 0);
  EXPECT_FALSE(At("bad"));
}

TEST_F(TextCommandTest, AnAutoSizedTextOf2048BytesIsRefused) {
  RunStatements("  CreateText(\"long\", 0, 0, 0, AUTO, AUTO, \"" + std::string(2048, 'A') +
                "\");\n  CreateText(\"short\", 0, 0, 0, AUTO, AUTO, \"A\");");
  EXPECT_FALSE(At("long"));
  ASSERT_TRUE(At("short"));
  EXPECT_EQ(CountGlyphs(*At("short")->textObject.get()), 1);
}

// The entries of a text block, the first ending in "<?": the second node
// starts where the first text ended.
const char kTextBlocks[] =
    "  $done = 1;\n"
    "<PRE msg>\n"
    "[a1]\n"
    "AB<?\n"
    "[a2]\n"
    "C{ $ran = 1; }\n"
    "D\n"
    "[b1]\n"
    "EF\n"
    "</PRE>\n";

TEST_F(TextCommandTest, LoadTextMakesOneErasedAliasedNodePerMatchingEntry) {
  Run("\nchapter main {\n"
      "  CreateName(\"msg\");\n"
      "  LoadText(\"main\", \"msg\", \"@a*\");\n" +
      std::string(kTextBlocks) + "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  SceneNode* a1 = At("msg/a1");
  SceneNode* a2 = At("msg/a2");
  ASSERT_TRUE(a1 && a2);
  EXPECT_FALSE(At("msg/b1"));
  for (SceneNode* n : {a1, a2}) {
    EXPECT_EQ(n->drawSlot, kErasedSlot) << n->name;
    EXPECT_EQ(n->alias, n->name);
  }
  EXPECT_EQ(a1->x, 0);
  EXPECT_EQ(a2->x, 16);  // after "AB"
  EXPECT_EQ(a2->y, 0);
  const TextObject& second = *a2->textObject.get();
  // C, the script block's slot (which takes the line end after it), D on
  // the same line, the line end.
  EXPECT_EQ(second.glyphs[0].code, static_cast<uint32_t>('C'));
  EXPECT_NE(second.scriptAt[1], 0u);
  EXPECT_NE(second.sourcePosition[1], 0u);
  EXPECT_FALSE(second.glyphs[1].image);
  EXPECT_EQ(second.glyphs[2].code, static_cast<uint32_t>('D'));
  EXPECT_EQ(second.glyphs[2].image->x, 9);
  EXPECT_EQ(second.glyphs[2].image->y, 12);
  EXPECT_EQ(second.lineEnd[3], 1);
}

TEST_F(TextCommandTest, LoadTextPagesLinesAndCentring) {
  // Box 100 x 40: a line end, an empty line (a page), a centred line.
  Run("\nchapter main {\n"
      "  CreateName(\"msg\");\n"
      "  LoadText(\"main\", \"msg\", \"p\", 100, 40);\n"
      "  $done = 1;\n"
      "<PRE msg>\n"
      "[p]\n"
      "AB\r\n"
      "C\r\n"
      "\r\n"
      "<CENTER>DE</CENTER>\r\n"
      "F\r\n"
      "</PRE>\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  SceneNode* p = At("msg/p");
  ASSERT_TRUE(p);
  const TextObject& t = *p->textObject.get();
  // A(0) B(1) CR LF(2, 3) C(4) CR LF(5, 6) page end(7) D(8) E(9) CR LF(10, 11)
  // F(12).
  EXPECT_EQ(t.lineEnd[2], 1);
  EXPECT_EQ(t.glyphs[4].image->y, 28);
  EXPECT_EQ(t.waitState[8], 1);
  EXPECT_EQ(t.waitIconKind[8], WaitKindPage);
  EXPECT_EQ(t.clearBefore[8], 1);
  // The new page starts at the top; "DE" ends at 17: moved by (100 - 17) / 2.
  EXPECT_EQ(t.glyphs[8].image->y, 12);
  EXPECT_EQ(t.glyphs[8].image->x, 1 + 41);
  EXPECT_EQ(t.glyphs[9].image->x, 9 + 41);
  EXPECT_EQ(t.glyphs[12].image->x, 1);
  EXPECT_EQ(t.glyphs[12].image->y, 28);
}

TEST_F(TextCommandTest, LoadTextSkipsCommentsWithTheirLineEnds) {
  Run("\nchapter main {\n"
      "  CreateName(\"msg\");\n"
      "  LoadText(\"main\", \"msg\", \"c\");\n"
      "  $done = 1;\n"
      "<PRE msg>\n"
      "[c]\n"
      "AB// a note\r\n"
      "C/* one\r\nmore */\r\n"
      "\r\n"
      "D\r\n"
      "</PRE>\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  SceneNode* c = At("msg/c");
  ASSERT_TRUE(c);
  const TextObject& t = *c->textObject.get();
  // A(0) B(1) C(2) on one line; the empty line after the comment's own line
  // end is a plain line end (3, 4), D(5) on the next line.
  EXPECT_EQ(t.glyphs[2].code, static_cast<uint32_t>('C'));
  EXPECT_EQ(t.glyphs[2].image->x, 17);
  EXPECT_EQ(t.lineEnd[3], 1);
  EXPECT_EQ(t.glyphs[5].code, static_cast<uint32_t>('D'));
  EXPECT_EQ(t.glyphs[5].image->y, 28);
  EXPECT_EQ(t.waitState[5], 0);
}

TEST_F(TextCommandTest, LoadTextDuringALoadMakesOnlyTheRestoredNode) {
  Run("\nchapter main {\n"
      "  CreateName(\"msg\");\n" +
      std::string(kTextBlocks) + "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  // The restore replays the stored command text while the load runs.
  SetRestoringNodeName("a2");
  SetEngineState(kStateLoading);
  size_t cursor = 0;
  EXPECT_EQ(RunCommandText("", MainContext(), "LoadText(\"main\",\"msg\",\"a*\")", cursor), 1);
  SetEngineState(kStateRunning);
  // During a load the node goes where the script put it, at the start.
  EXPECT_FALSE(At("msg/a1"));
  EXPECT_FALSE(At("a2"));
  ASSERT_TRUE(At("msg/a2"));
  EXPECT_EQ(At("msg/a2")->x, 0);
  // A node of that name already there: nothing more is made.
  SetEngineState(kStateLoading);
  cursor = 0;
  RunCommandText("", MainContext(), "LoadText(\"main\",\"msg\",\"a*\")", cursor);
  SetEngineState(kStateRunning);
  int made = 0;
  for (SceneNode* n = At("msg")->firstChild; n; n = n->nextSibling) made += n->name == "a2";
  EXPECT_EQ(made, 1);
}

TEST_F(TextCommandTest, LoadTextWithAnEmptyHeadMakesNothing) {
  Run("\nchapter main {\n"
      "  CreateName(\"msg\");\n"
      "  LoadText(\"main\", \"msg\", \"*\");\n"
      "  $done = 1;\n"
      "<PRE msg>\n"
      "[]\n"
      "AB\n"
      "</PRE>\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  SceneNode* msg = At("msg");
  ASSERT_TRUE(msg);
  EXPECT_FALSE(msg->firstChild);
}

}  // namespace
}  // namespace orv::testing_scripts
