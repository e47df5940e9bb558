#include "script/read_flags.h"

#include <gtest/gtest.h>

#include "script/preprocess.h"
#include "script/script_fixture.h"

namespace orv {
namespace {

using testing_scripts::ScriptFilesTest;

using ReadFlagsTest = ScriptFilesTest;

std::string FlagString(const ScriptFileSlot& slot) {
  std::string out;
  for (size_t i = 0; i < slot.text.size(); ++i) out += static_cast<char>('0' + GetReadFlag(slot, i));
  return out;
}

TEST_F(ReadFlagsTest, NewFileReadsAllButLineEndsOutsideComments) {
  const std::string text =
      "a\r\n"                  // 0..2: the line end is unread
      "// c\r\n"               // 3..8: the line end after "//" is read
      "b /* x\r\ny */\r\n"     // 9..22: inside "/* */" and the one after it are read
      "\"//q\"\r\n"            // 23..29: no comment inside quotes
      "z\n";                   // 30..31
  Write("flags.txt", text);
  ScriptContext* c = LoadScriptFile("flags.txt", "", nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(FlagString(c->slots[0]), "10011111111111111111111111110010");
  EXPECT_EQ(GetReadFlag(c->slots[0], text.size()), 0);  // outside the text
}

TEST_F(ReadFlagsTest, PreprocessedBlanksBecomeReadLineFeeds) {
  const std::string text = "\nscene s {\n<PRE t>\r\n[a] x {y();}\r\nz\n</PRE>\n}\n";
  Write("pre.txt", text);
  ScriptContext* c = LoadScriptFile("pre.txt", "s", nullptr);
  ASSERT_NE(c, nullptr);
  const ScriptFileSlot& slot = c->slots[0];
  const size_t tagEnd = text.find('>') + 1;
  EXPECT_EQ(slot.text.substr(tagEnd, 2), "\n\n");
  EXPECT_EQ(GetReadFlag(slot, tagEnd), 1);
  EXPECT_EQ(GetReadFlag(slot, tagEnd + 1), 1);
  const size_t afterBare = text.find("}\r\nz") + 1;
  EXPECT_EQ(slot.text.substr(afterBare, 2), "\n\n");
  EXPECT_EQ(GetReadFlag(slot, afterBare), 1);
  EXPECT_EQ(GetReadFlag(slot, text.find("z\n") + 1), 0);  // an ordinary line end
  EXPECT_EQ(slot.text.find('\x10'), std::string::npos);
}

TEST_F(ReadFlagsTest, SameLengthKeepsTheFlagsAndAnyChangeResetsThem) {
  std::string text = "a\nb\n";
  ASSERT_TRUE(RegisterReadFlags("dir1\\f.txt", text));
  EXPECT_EQ(GetReadFlag("x/f.txt", 4, 1), 0);
  EXPECT_TRUE(SetReadFlag("dir2/f.txt", 4, 1));  // entries belong to the name without folders
  EXPECT_EQ(GetReadFlag("f.txt", 4, 1), 1);
  // A size that is not the entry's length reads as unread and sets nothing.
  EXPECT_FALSE(SetReadFlag("f.txt", 5, 3));
  EXPECT_EQ(GetReadFlag("f.txt", 5, 1), 0);
  EXPECT_TRUE(SetReadFlag("f.txt", 4, 99));  // outside the text: ignored
  std::string same = "c\nd\n";
  ASSERT_TRUE(RegisterReadFlags("f.txt", same));
  EXPECT_EQ(GetReadFlag("f.txt", 4, 1), 1);
  EXPECT_EQ(GetReadFlag("f.txt", 4, 3), 0);
  std::string longer = "a\nb\n ";
  ASSERT_TRUE(RegisterReadFlags("f.txt", longer));
  EXPECT_EQ(GetReadFlag("f.txt", 5, 1), 0);
  EXPECT_EQ(GetReadFlag("f.txt", 5, 4), 1);
  EXPECT_EQ(GetReadFlag("f.txt", 4, 0), 0);
  EXPECT_EQ(SnapshotReadFlags().size(), 1u);
  // Paths without a name part have no entry.
  std::string any = "x";
  EXPECT_FALSE(RegisterReadFlags("dir/", any));
  EXPECT_FALSE(MarkRangeRead("dir\\", 0, 0));
  EXPECT_TRUE(FreeReadFlags());
  EXPECT_FALSE(FreeReadFlags());
}

TEST_F(ReadFlagsTest, FlagsFromTheSharedFileSurviveALoadOfTheSameSize) {
  const std::string text = "\nscene main {\nx();\n}\n";
  Write("kept.txt", text);
  AddReadFlagsEntry({"kept.txt", static_cast<uint32_t>(text.size()), std::vector<uint8_t>(text.size(), 1)});
  ScriptContext* c = LoadScriptFile("kept.txt", "main", nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(FlagString(c->slots[0]), std::string(text.size(), '1'));
  EXPECT_TRUE(CheckBlockRead("kept.txt", "main", std::nullopt));
}

TEST_F(ReadFlagsTest, OnlyUnreadLinesReachTheSkipHook) {
  std::string text = "a\nb\n";
  ASSERT_TRUE(RegisterReadFlags("h.txt", text));
  int calls = 0;
  SetUnreadLinePassedHook([&] { ++calls; });
  Engine().skipFlag = 1;
  EXPECT_TRUE(SetReadFlag("h.txt", 4, 1));
  EXPECT_TRUE(SetReadFlag("h.txt", 4, 1));
  EXPECT_TRUE(SetReadFlag("h.txt", 4, 0));  // already read
  EXPECT_EQ(calls, 1);
  Engine().state = kStateSubScreen;  // only while the scenario runs
  EXPECT_TRUE(SetReadFlag("h.txt", 4, 3));
  Engine().state = kStateRunning;
  EXPECT_EQ(GetReadFlag("h.txt", 4, 3), 1);
  text = "c\nd\n ";
  ASSERT_TRUE(RegisterReadFlags("h.txt", text));
  Engine().skipFlag = 0;  // nor without skip mode
  EXPECT_TRUE(SetReadFlag("h.txt", 5, 1));
  EXPECT_EQ(calls, 1);
  Engine().skipFlag = 1;
  EXPECT_TRUE(SetReadFlag("h.txt", 5, 3));
  Engine().skipFlag = 0;
  EXPECT_EQ(calls, 2);
}

TEST_F(ReadFlagsTest, CheckBlockReadOfALoadedFile) {
  const std::string text = "\nscene s {\nx();\n}\nscene e {}\n";
  Write("c.txt", text);
  ScriptContext* c = LoadScriptFile("c.txt", "s", nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(CheckBlockRead("c.txt", "s", std::nullopt));
  EXPECT_FALSE(CheckBlockRead("c.txt", "e", std::nullopt));  // an empty body is never read
  EXPECT_FALSE(CheckBlockRead("c.txt", "nothing", std::nullopt));
  // "NULL" is 1 as soon as the file is loaded, whatever its flags say.
  EXPECT_TRUE(CheckBlockRead("some\\folder\\c.txt", "null", std::nullopt));
  const ScriptBlock& s = *testing_scripts::BlockNamed(*c, "s");
  ASSERT_TRUE(MarkRangeRead(c->slots[0].path, s.bodyStart, s.bodyEnd));
  EXPECT_TRUE(CheckBlockRead("c.txt", "s", std::nullopt));
  // A flag text sets the range afterwards; the result is the state before.
  EXPECT_TRUE(CheckBlockRead("c.txt", "s", "no"));
  EXPECT_FALSE(CheckBlockRead("c.txt", "s", std::nullopt));
  EXPECT_FALSE(CheckBlockRead("c.txt", "s", "True"));
  EXPECT_TRUE(CheckBlockRead("c.txt", "s", std::nullopt));
  // "NULL" with a flag text sets the whole file.
  EXPECT_TRUE(CheckBlockRead("c.txt", "NULL", "false"));
  EXPECT_EQ(GetReadFlag(c->slots[0], 1), 0);
  EXPECT_FALSE(CheckBlockRead("c.txt", "s", std::nullopt));
  EXPECT_TRUE(CheckBlockRead("c.txt", "NULL", "TRUE"));
  EXPECT_TRUE(CheckBlockRead("c.txt", "s", std::nullopt));
}

TEST_F(ReadFlagsTest, CheckBlockReadOfAFileNotLoadedInAnyContext) {
  const std::string text = "\nscene u {\nx();\n}\n";
  Write("other.txt", text);
  EXPECT_FALSE(CheckBlockRead("other.txt", "NULL", std::nullopt));
  EXPECT_FALSE(CheckBlockRead("other.txt", "u", std::nullopt));  // read for the check: its line ends are unread
  EXPECT_FALSE(GetScriptRuntime().normalChain.inUse.load());
  ASSERT_TRUE(MarkRangeRead("other.txt", 0, text.size()));
  EXPECT_TRUE(CheckBlockRead("other.txt", "u", std::nullopt));
  EXPECT_TRUE(CheckBlockRead("file:" + dir_ + "/other.txt", "u", std::nullopt));
  EXPECT_FALSE(CheckBlockRead("missing.txt", "u", std::nullopt));
  EXPECT_FALSE(CheckBlockRead("other.txt", "v", std::nullopt));
}

}  // namespace
}  // namespace orv
