// Markup tags as the layout applies them: fonts, styles, intervals, values,
// voices and ruby.
#include <gtest/gtest.h>

#include <atomic>

#include "core/variable_store.h"
#include "text_fixture.h"

namespace orv {
namespace {

using test::Placed;

// Stand-in voice channels: records the files asked for and counts releases.
std::vector<std::string> voiceFiles;
std::atomic<int> voicesReleased{0};

std::shared_ptr<SoundChannel> FakeVoice(std::string_view file) {
  voiceFiles.emplace_back(file);
  return std::shared_ptr<SoundChannel>(reinterpret_cast<SoundChannel*>(new int(0)), [](SoundChannel* c) {
    delete reinterpret_cast<int*>(c);
    ++voicesReleased;
  });
}

class TextTagsTest : public test::TextBench {
 protected:
  void SetUp() override {
    TextBench::SetUp();
    voiceFiles.clear();
    voicesReleased = 0;
    saved = GetTextHooks();
    GetTextHooks().makeVoiceChannel = FakeVoice;
  }
  void TearDown() override {
    GetTextHooks() = saved;
    TextBench::TearDown();
  }
  TextHooks saved;
};

TEST_F(TextTagsTest, ClosingFontRestoresSizeAndColourForLaterGlyphsOnly) {
  test::TextPtr t = Layout("<FONT SIZE=24 INCOLOR=#FF0000>A</FONT>B", 200, 100);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->glyphs[0].height, 24);
  EXPECT_EQ(t->textColourAt[0], 0xFF0000u);
  EXPECT_EQ(t->glyphs[1].height, 16);
  EXPECT_EQ(t->textColourAt[1], 0xFFFFFFu);
  // A size that is no number leaves the font as it was.
  t = Layout("<FONT SIZE=big>A", 200, 100);
  EXPECT_EQ(t->glyphs[0].height, 16);
}

// A font that cannot be made leaves the text in its own font, never in the
// font some earlier text left selected.
TEST_F(TextTagsTest, AFontThatCannotBeMadeKeepsTheTextsOwnFont) {
  for (const char* tag : {"<FONT SIZE=100000>", "<FONT SIZE=-5000>", "<FONT FACE=\"\" SIZE=100000>"}) {
    SCOPED_TRACE(tag);
    test::TextPtr earlier = Layout("<FONT SIZE=40>X", 200, 100);
    ASSERT_TRUE(earlier);
    ASSERT_EQ(earlier->glyphs[0].height, 40);
    test::TextPtr t = Layout(std::string("A") + tag + "B<FONT SIZE=20>C" + tag + "D", 400, 100);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->glyphs[0].height, 16);
    EXPECT_EQ(t->glyphs[1].height, 16) << "the text's own font";
    EXPECT_EQ(t->glyphs[2].height, 20);
    EXPECT_EQ(t->glyphs[3].height, 20) << "the font the text had made";
  }
}

TEST_F(TextTagsTest, StylesAndFacesRecreateTheFont) {
  test::TextPtr t = Layout("<S>A</S><I>B<FONT FACE=\"Other Face\">C", 200, 100);
  ASSERT_TRUE(t);
  bool strike = false, italic = false, other = false;
  for (const FontKey& k : fake->KeysOpened()) {
    strike |= k.strikeOut == 1;
    italic |= k.italic == 1;
    other |= k.face == "Other Face" && k.italic == 1;
  }
  EXPECT_TRUE(strike);
  EXPECT_TRUE(italic);
  EXPECT_TRUE(other);
  EXPECT_EQ(t->span, 0);  // "<S>" is no SPAN
}

TEST_F(TextTagsTest, IntervalsClickWaitsAndCentring) {
  test::TextPtr t = Layout("A<INTERVAL=50>B</INTERVAL>C<K>D", 200, 100);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->intervalAt[0], -1);
  EXPECT_EQ(t->intervalAt[1], 50);
  EXPECT_EQ(t->intervalAt[2], 0);
  EXPECT_EQ(t->waitState[3], 1);
  EXPECT_EQ(t->waitIconKind[3], WaitKindLine);
  EXPECT_EQ(t->waitState[2], 0);
}

TEST_F(TextTagsTest, ValueInsertsTheVariableAsText) {
  SetVariableText("$name", "Bob");
  SetVariableNumber("#count", 42.7);
  test::TextPtr t = Layout("<VALUE NAME=$missing>|<VALUE NAME=$name>|<VALUE NAME=#count>", 400, 100);
  ASSERT_TRUE(t);
  std::string shown;
  for (const Placed& p : Glyphs(*t)) shown += static_cast<char>(p.code);
  EXPECT_EQ(shown, "0|Bob|42");
}

TEST_F(TextTagsTest, VoiceCuesTakeTheNextFreeIndex) {
  test::TextPtr t = Layout(
      "<VOICE NAME=\"first one\", CLASS=hero, SRC=\"v/NAME=01.ogg\">\r\n<VOICE NAME=second, SRC=v02, MODE=off>A", 200,
      100);
  ASSERT_TRUE(t);
  EXPECT_EQ(voiceFiles, (std::vector<std::string>{"v/NAME=01.ogg", "v02"}));
  ASSERT_TRUE(t->voiceCue[0] && t->voiceCue[1]);
  EXPECT_EQ(t->voiceCue[0]->name, "first one");
  EXPECT_EQ(t->voiceCue[0]->speakerClass, "hero");
  EXPECT_EQ(t->voiceCue[0]->mode, 1);
  EXPECT_EQ(t->voiceCue[1]->name, "second");
  EXPECT_EQ(t->voiceCue[1]->mode, 0);
  EXPECT_EQ(t->hasVoice, 1);
  // The line end after the tag was taken with it; the glyph moved on.
  EXPECT_EQ(Glyphs(*t), (std::vector<Placed>{{'A', 1, 12}}));
  EXPECT_FALSE(t->glyphs[0].image);
  EXPECT_TRUE(t->glyphs[1].image);
  t.reset();
  EXPECT_EQ(voicesReleased, 2);
}

TEST_F(TextTagsTest, VoiceWithoutChannelOrRoomKeepsNoCue) {
  test::TextPtr t = Layout("<VOICE NAME=x>A", 200, 100);
  EXPECT_FALSE(t->voiceCue[0]);
  EXPECT_EQ(t->hasVoice, 0);
  // Long names are cut to their fields on a character boundary.
  std::string name(30, 'n');
  name += "\x82\xA0";
  t = Layout("<VOICE NAME=" + name + ", CLASS=" + std::string(40, 'c') + ", SRC=a>", 200, 100);
  ASSERT_TRUE(t->voiceCue[0]);
  EXPECT_EQ(t->voiceCue[0]->name, std::string(30, 'n'));
  EXPECT_EQ(t->voiceCue[0]->speakerClass, std::string(32, 'c'));
  // Past the last index the channel is let go at once.
  std::string text;
  for (int i = 0; i < kTextSlots + 1; ++i) text += "<VOICE SRC=a>";
  t.reset();
  voicesReleased = 0;
  t = Layout(text, 200, 100);
  EXPECT_EQ(voicesReleased, 2);
}

TEST_F(TextTagsTest, RubyMakesGlyphsAndCountsItsBase) {
  // "<RUBY TEXT='あい'>" over two double-byte characters, then one more.
  test::TextPtr t = Layout("<RUBY TEXT='\x82\xA0\x82\xA2'>\x8A\xBF\x8E\x9A</RUBY>\x82\xA4", 200, 100);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rubyFirst[0], 0);
  EXPECT_EQ(t->rubyCount[0], 2);
  EXPECT_EQ(t->rubyBaseCount[0], 2);
  EXPECT_EQ(t->rubyGlyphs[0].code, 0x82A0u);
  EXPECT_EQ(t->rubyGlyphs[1].code, 0x82A2u);
  EXPECT_EQ(t->rubyGlyphs[0].height, 10);  // no ruby rate: 10 pixels
  EXPECT_EQ(t->glyphs[0].height, 16);      // the text font came back
  EXPECT_EQ(t->rubyFirst[1], -1);
  // A second ruby takes the next free ruby slots; one without its closing tag
  // counts to the end.
  t = Layout("<RUBY=x>A</RUBY><RUBY=yz>BC", 200, 100);
  EXPECT_EQ(t->rubyFirst[1], 1);
  EXPECT_EQ(t->rubyBaseCount[1], 2);
}

TEST_F(TextTagsTest, VerticalFacesJoinBangsAndQueriesIntoPairGlyphs) {
  SetFontSettings("@Face", 16, 0xFFFFFF, 0, 400, 0);
  test::TextPtr t = Layout("A!?B!", 200, 100);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->vertical, 1);
  std::vector<uint32_t> codes;
  for (const Placed& p : Glyphs(*t)) codes.push_back(p.code);
  EXPECT_EQ(codes, (std::vector<uint32_t>{'A', kPairBangQuery, 'B', '!'}));
  // Upright faces keep them apart.
  SetFontSettings("Face", 16, 0xFFFFFF, 0, 400, 0);
  EXPECT_EQ(CountGlyphs(*Layout("!?", 200, 100)), 2);
}

}  // namespace
}  // namespace orv
