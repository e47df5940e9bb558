#include "script/preprocess.h"

#include <gtest/gtest.h>

#include <memory>

#include "script/script_fixture.h"

namespace orv {
namespace {

using testing_scripts::BlockNamed;
using testing_scripts::CountBlocks;

// "表" (0x95 0x5C): its trail byte is '\'. "ソ" (0x83 0x5C) likewise.
const std::string kHyou = "\x95\x5C";
// "マ" (0x83 0x7D): its trail byte is '}'. "ボ" (0x83 0x7B): trail '{'.
const std::string kMa = "\x83\x7D";
const std::string kBo = "\x83\x7B";
// "　" the double-byte space.
const std::string kWideSpace = "\x81\x40";

class PreprocessTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_scripts::ClearScriptState(); }
  void TearDown() override { testing_scripts::ClearScriptState(); }
  // Preprocesses a text in slot 0 (or another slot) of a context of its own.
  bool Parse(const std::string& text, int slot = 0) {
    context_ = std::make_unique<ScriptContext>();
    context_->inUse = 1;
    ScriptFileSlot& s = context_->slots[slot];
    s.used = true;
    s.path = "data\\t" + std::to_string(counter_++) + ".txt";
    s.text = text;
    slot_ = slot;
    return ParseBlockHeaders(*context_, slot);
  }
  std::string_view Text() const { return context_->slots[slot_].text; }
  std::string Body(const ScriptBlock& b) const {
    return std::string(Text().substr(b.bodyStart, b.bodyEnd + 1 - b.bodyStart));
  }
  std::unique_ptr<ScriptContext> context_;
  int slot_ = 0;
  int counter_ = 0;
};

TEST(ScriptScan, SkipCommentsAndLineEnds) {
  struct Case {
    std::string text;
    bool moved;
    size_t end;
  };
  const Case cases[] = {
      {"//x\r\nA", true, 5},
      {"//x\nA", true, 4},
      {"/* a /* b */ c */\r\nA", true, 19},  // nested, then one CR LF
      {"/* a */\n\nA", true, 8},             // only one line feed after the comment
      {"\r\nA", true, 2},
      {"\n\nA", true, 2},                    // two line feeds are one step
      {"\n\n\nA", true, 2},
      {"\n.dot line\nA", true, 10},          // a "." line is skipped up to its line end
      {"//x\n.dot\nA", true, 8},             // also right after a comment's line end
      {"/* c */\r\n.d\nA", true, 11},
      {"/* c */.d", true, 7},                // but not without a line end between
      {"\nx.y", true, 1},                    // a "." elsewhere is text
      {"//" + kHyou + "\nA", true, 5},
      {"/* " + kHyou + "*/", true, 7},
      {"/* open", true, 7},                  // stops at the end of the text
      {"x", false, 0},
      {"/", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    size_t cursor = 0;
    EXPECT_EQ(SkipCommentsAndLineEnds(c.text, cursor), c.moved) << c.text;
    EXPECT_EQ(cursor, c.end) << c.text;
  }
}

TEST(ScriptScan, FindBlockEnd) {
  struct Case {
    std::string text;
    size_t end;
  };
  const Case cases[] = {
      {"{a}", 2},
      {"x {a{b}c} d", 8},
      {"{ \"}\" }", 6},              // a brace inside quotes does not count
      {"{ /* } */ }", 10},           // nor inside a comment
      {"{ // }\n}", 7},
      {"{\n.}\n}", 5},               // nor in a "." line
      {"{ \"a\\\"}\" }", 9},         // an escaped quote does not end the string
      {"{ \"" + kHyou + "\" }", 7},  // a trail byte '\' escapes nothing
      {"{ " + kMa + " }", 5},        // a trail byte '}' closes nothing
      {"{ " + kBo + " }", 5},        // a trail byte '{' opens nothing
      {"{ <PRE>[a]\"}</PRE> }", 19},  // a text block's prose counts for nothing
      {"{ <pre t>[a]x{ \"</PRE>\" }y</PRE> }", 33},  // but a brace group in it is script
      {"{ <PRE>[a]<PRE>}</PRE>}</PRE> }", 30},     // one nested pair of tags is prose
      {"{ <PRE>[a] no end }", 18},                  // no closing tag: no text block
      {"}", kNoPos},
      {"{ {", kNoPos},
      {"", kNoPos},
  };
  for (const Case& c : cases) EXPECT_EQ(FindBlockEnd(c.text, 0), c.end) << c.text;
}

TEST_F(PreprocessTest, HeadersOnlyAfterABlankAndOutsideQuotesAndComments) {
  const std::string text =
      "scene atzero {}\n"
      "scene one {a}\n"
      "x = \" scene quoted {}\";\n"
      "// scene inline {}\n"
      "/* scene blocked {} */\n"
      "//c\n"
      "cut aftercomment {b}\n"
      ". scene dotted {c}\n"
      "xscene glued {}\n"
      "scene" + kWideSpace + "wide {d}\n"
      "\tfunction tabbed {e}\n";
  ASSERT_TRUE(Parse(text));
  EXPECT_EQ(BlockNamed(*context_, "atzero"), nullptr);
  EXPECT_EQ(BlockNamed(*context_, "quoted"), nullptr);
  EXPECT_EQ(BlockNamed(*context_, "inline"), nullptr);
  EXPECT_EQ(BlockNamed(*context_, "blocked"), nullptr);
  EXPECT_EQ(BlockNamed(*context_, "glued"), nullptr);
  ASSERT_NE(BlockNamed(*context_, "one"), nullptr);
  EXPECT_EQ(BlockNamed(*context_, "one")->kind, BlockKind::kScene);
  EXPECT_EQ(Body(*BlockNamed(*context_, "one")), "a");
  ASSERT_NE(BlockNamed(*context_, "aftercomment"), nullptr);
  EXPECT_EQ(BlockNamed(*context_, "aftercomment")->kind, BlockKind::kCut);
  ASSERT_NE(BlockNamed(*context_, "dotted"), nullptr);  // header scans do not skip "." lines
  ASSERT_NE(BlockNamed(*context_, "wide"), nullptr);
  ASSERT_NE(BlockNamed(*context_, "tabbed"), nullptr);
  EXPECT_EQ(BlockNamed(*context_, "tabbed")->kind, BlockKind::kFunction);
  EXPECT_EQ(CountBlocks(*context_), 5);
}

TEST_F(PreprocessTest, ChapterOnlyInTheFirstSlot) {
  const std::string text = "\nchapter c {x}\nscene s {y}\n";
  ASSERT_TRUE(Parse(text, 0));
  ASSERT_NE(BlockNamed(*context_, "c"), nullptr);
  EXPECT_EQ(BlockNamed(*context_, "c")->kind, BlockKind::kChapter);
  ASSERT_TRUE(Parse(text, 3));
  EXPECT_EQ(BlockNamed(*context_, "c"), nullptr);
  ASSERT_NE(BlockNamed(*context_, "s"), nullptr);
  EXPECT_EQ(BlockNamed(*context_, "s")->fileSlot, 3);
}

TEST_F(PreprocessTest, NamesStepWholeCharactersAndAreCut) {
  const std::string longName(300, 'n');
  ASSERT_TRUE(Parse("\nscene " + kHyou + "{a}\nscene " + longName + " {b}\nscene " + kBo + "x {c}\n"));
  EXPECT_NE(BlockNamed(*context_, kHyou), nullptr);
  ASSERT_NE(BlockNamed(*context_, kBo + "x"), nullptr);  // a trail byte '{' does not end the name
  EXPECT_EQ(Body(*BlockNamed(*context_, kBo + "x")), "c");
  EXPECT_NE(BlockNamed(*context_, longName.substr(0, 255)), nullptr);
}

TEST_F(PreprocessTest, FunctionParameters) {
  ASSERT_TRUE(Parse(
      "\nfunction two(\"text\", bare) {a}\n"
      "function none() {b}\n"
      "function one(x){c}\n"
      "function spaced (a /* note */ , // line\n \"" + kHyou + "\") {d}\n"
      "function noparens {e}\n"));
  const ScriptBlock* two = BlockNamed(*context_, "two");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->parameterKinds[0], 1);
  EXPECT_EQ(two->parameterKinds[1], 2);
  EXPECT_EQ(two->parameterKinds[2], 0);
  EXPECT_EQ(two->parameterNames[0], "text");
  EXPECT_EQ(two->parameterNames[1], "bare");
  EXPECT_EQ(two->lastParameterIndex, 1);
  const ScriptBlock* none = BlockNamed(*context_, "none");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->lastParameterIndex, 0);
  EXPECT_EQ(none->parameterKinds[0], 0);
  const ScriptBlock* one = BlockNamed(*context_, "one");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->lastParameterIndex, 0);
  EXPECT_EQ(one->parameterKinds[0], 2);
  EXPECT_EQ(Body(*one), "c");
  const ScriptBlock* spaced = BlockNamed(*context_, "spaced");
  ASSERT_NE(spaced, nullptr);
  EXPECT_EQ(spaced->parameterNames[0], "a");
  EXPECT_EQ(spaced->parameterNames[1], kHyou);
  EXPECT_EQ(spaced->parameterKinds[1], 1);
  EXPECT_EQ(spaced->lastParameterIndex, 1);
  EXPECT_NE(BlockNamed(*context_, "noparens"), nullptr);
}

TEST_F(PreprocessTest, ManyParametersKeepTheFirstSixteen) {
  std::string list;
  for (int i = 0; i < 20; ++i) list += (i ? ",p" : "p") + std::to_string(i);
  ASSERT_TRUE(Parse("\nfunction f(" + list + ") {x}\n"));
  const ScriptBlock* f = BlockNamed(*context_, "f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->lastParameterIndex, 15);
  EXPECT_EQ(f->parameterNames[15], "p15");
  EXPECT_EQ(Body(*f), "x");
}

TEST_F(PreprocessTest, BodyPositionsAndRestartPoint) {
  ASSERT_TRUE(Parse("\nscene s {\n a();\nbegin:\n b();\n}\nscene t {begin:}\nscene u {}\n"));
  const ScriptBlock* s = BlockNamed(*context_, "s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Text()[s->bodyStart - 1], '{');
  EXPECT_EQ(Text()[s->bodyEnd + 1], '}');
  EXPECT_EQ(s->cursor, s->bodyStart);
  EXPECT_EQ(s->resumeAt, s->bodyStart);
  EXPECT_EQ(Text().substr(s->restart - 6, 6), "begin:");
  EXPECT_EQ(Text()[s->restart], '\n');
  // "begin:" must be followed by a blank inside the body.
  const ScriptBlock* t = BlockNamed(*context_, "t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->restart, t->bodyStart);
  // An empty body: bodyEnd is the opening brace, before bodyStart.
  const ScriptBlock* u = BlockNamed(*context_, "u");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->bodyEnd + 1, u->bodyStart);
}

TEST_F(PreprocessTest, NestedBlocksGetRegionsAndBlocksOfTheirOwn) {
  const std::string text =
      "\nscene outer {\n"
      "  a();\n"
      "  cut inner {\n"
      "    function deep(x) { y(); }\n"
      "    b();\n"
      "  }\n"
      "  x = \" cut quoted {}\";\n"
      "  chapter nestedchapter { z(); }\n"
      "  c();\n"
      "}\n";
  ASSERT_TRUE(Parse(text, 2));
  ScriptBlock* outer = BlockNamed(*context_, "outer");
  ScriptBlock* inner = BlockNamed(*context_, "inner");
  ScriptBlock* deep = BlockNamed(*context_, "deep");
  ASSERT_TRUE(outer && inner && deep);
  EXPECT_EQ(BlockNamed(*context_, "quoted"), nullptr);
  // A nested chapter outside slot 0 is skipped over but yields no block.
  EXPECT_EQ(BlockNamed(*context_, "nestedchapter"), nullptr);
  EXPECT_EQ(CountBlocks(*context_), 3);
  ASSERT_EQ(outer->regions.size(), 2u);
  EXPECT_EQ(outer->regions[0].start, text.find("cut inner"));
  EXPECT_EQ(outer->regions[0].end, inner->bodyEnd + 1);
  EXPECT_EQ(outer->regions[1].start, text.find("chapter nestedchapter"));
  EXPECT_EQ(Text()[outer->regions[1].end], '}');
  EXPECT_EQ(outer->regions[1].end, text.find("}", text.find("chapter nestedchapter")));
  ASSERT_EQ(inner->regions.size(), 1u);
  EXPECT_EQ(inner->regions[0].start, text.find("function deep"));
  EXPECT_EQ(Body(*deep), " y(); ");
  EXPECT_EQ(deep->parameterNames[0], "x");
  EXPECT_EQ(FindRegionAt(*outer, text.find("cut inner")), 0);
  EXPECT_EQ(FindRegionAt(*outer, 3), -1);
}

TEST_F(PreprocessTest, TextBlocksAndTheirHeads) {
  const std::string text =
      "\nscene s {\n"
      "  cut skipped { <PRE hidden>[h] no</PRE> }\n"
      "  <pre  story>  \r\n"
      "[a]  first line\r\n"
      "[b]\tsecond <PRE>[x] quoted</PRE> end\r\n"
      "</Pre>\n"
      "  after();\n"
      "  \"<PRE notatext>\"\n"
      "}\n";
  ASSERT_TRUE(Parse(text));
  const ScriptBlock* s = BlockNamed(*context_, "s");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->regions.size(), 2u);  // the nested cut, then the text block
  ASSERT_EQ(s->textBlocks.size(), 2u);
  const TextBlock& a = s->textBlocks[0];
  const TextBlock& b = s->textBlocks[1];
  EXPECT_EQ(a.regionIndex, 1u);
  EXPECT_EQ(b.regionIndex, 1u);
  EXPECT_EQ(a.name, "story");
  EXPECT_EQ(a.head, "a");
  EXPECT_EQ(b.head, "b");
  EXPECT_EQ(Text().substr(a.textStart, a.textEnd + 1 - a.textStart), "first line\r\n");
  EXPECT_EQ(Text().substr(b.textStart, b.textEnd + 1 - b.textStart), "second <PRE>[x] quoted</PRE> end\r\n");
  const size_t open = text.find("<pre");
  EXPECT_EQ(s->regions[1].start, open);
  EXPECT_EQ(s->regions[1].end, text.find("</Pre>") + 6);
  // The blanks after "<pre story>" and after each "]" now read as line feeds.
  const size_t afterTag = text.find('>', open) + 1;
  EXPECT_EQ(Text().substr(afterTag, 4), "\n\n\n\n");
  EXPECT_EQ(Text().substr(text.find("[a]") + 3, 2), "\n\n");
  EXPECT_EQ(Text()[text.find("[b]") + 3], '\n');
  // The nested cut's own text block belongs to the cut.
  const ScriptBlock* skipped = BlockNamed(*context_, "skipped");
  ASSERT_NE(skipped, nullptr);
  ASSERT_EQ(skipped->textBlocks.size(), 1u);
  EXPECT_EQ(skipped->textBlocks[0].name, "hidden");
  EXPECT_EQ(skipped->textBlocks[0].head, "h");
}

TEST_F(PreprocessTest, BraceGroupsInATextEntryFormOneBareBlock) {
  const std::string text =
      "\nscene s {\n<PRE t>\n[a] one {x();}\r\n{y();} two {z();} three\n</PRE>\n}\n";
  ASSERT_TRUE(Parse(text));
  const ScriptBlock* s = BlockNamed(*context_, "s");
  ASSERT_NE(s, nullptr);
  std::vector<const ScriptBlock*> bare;
  for (ScriptBlock* b = &context_->firstBlock; b; b = b->next) {
    if (b->inUse && b->kind == BlockKind::kBare) bare.push_back(b);
  }
  ASSERT_EQ(bare.size(), 2u);
  EXPECT_EQ(Body(*bare[0]), "x();}\n\n{y();");  // the line end between them reads as read line feeds
  EXPECT_EQ(Body(*bare[1]), "z();");
  EXPECT_NE(bare[0]->name, bare[1]->name);
  EXPECT_NE(bare[0]->name, "s");
  EXPECT_EQ(bare[0]->name.find_first_not_of("0123456789"), std::string::npos);
  ASSERT_EQ(s->textBlocks.size(), 1u);
  EXPECT_EQ(Text().substr(s->textBlocks[0].textStart, 3), "one");
}

TEST_F(PreprocessTest, TrailBytesNeverActAsQuotesOrBraces) {
  // The quoted string ends in "表" whose trail byte is '\'; the closing quote
  // still closes it, so the brace after it ends the body.
  ASSERT_TRUE(Parse("\nscene s {x = \"" + kHyou + "\"; " + kMa + "}\nscene t {" + kBo + "}\n"));
  const ScriptBlock* s = BlockNamed(*context_, "s");
  const ScriptBlock* t = BlockNamed(*context_, "t");
  ASSERT_TRUE(s && t);
  EXPECT_EQ(Body(*s), "x = \"" + kHyou + "\"; " + kMa);
  EXPECT_EQ(Body(*t), kBo);
}

TEST_F(PreprocessTest, MalformedTextsFailCleanly) {
  std::string manyRegions = "\nscene s {\n";
  for (int i = 0; i < 513; ++i) manyRegions += " cut c" + std::to_string(i) + " {}\n";
  manyRegions += "}\n";
  std::string enoughRegions = "\nscene s {\n";
  for (int i = 0; i < 512; ++i) enoughRegions += " cut c" + std::to_string(i) + " {}\n";
  enoughRegions += "}\n";
  const std::string failing[] = {
      "\nscene ",                          // text ends after the keyword
      "\nscene s",                         // no body
      "\nscene s { a();",                  // no closing brace
      "\nscene s { <PRE t>[a] text }",     // no "</PRE>"
      "\nscene s { <PRE t>[a] {x(); </PRE> }",  // bare block without its brace
      "\nscene s { cut c { }",             // nested block without its brace
      manyRegions,                         // more than 512 regions
  };
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "\n cut c {";
  deep += std::string(10000, '}');
  for (const std::string& text : failing) EXPECT_FALSE(Parse(text)) << text.substr(0, 40);
  EXPECT_FALSE(Parse(deep));  // nesting this deep fails instead of exhausting the stack
  EXPECT_TRUE(Parse(enoughRegions));
  EXPECT_EQ(BlockNamed(*context_, "s")->regions.size(), 512u);
  // Short bodies hold no scan past their braces.
  for (const char* text : {"\nscene s {}", "\nscene s {<}", "\nscene s {<PRE}", "\nfunction f(){}"}) {
    EXPECT_TRUE(Parse(text)) << text;
  }
}

}  // namespace
}  // namespace orv
