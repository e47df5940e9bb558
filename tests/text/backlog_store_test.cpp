// The message history's cells: the row rules of appending, voice entries, the
// reserve at the end of the cells, appends from two threads, and the KVSB
// block written and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "core/settings.h"
#include "support/temp_dir.h"
#include "text/backlog_steps.h"
#include "text/backlog_store.h"
#include "text/font_key.h"
#include "text/text_settings.h"

namespace orv {
namespace {

using Cells = std::vector<uint16_t>;

constexpr uint16_t kMaru = 0x8142;     // "。" may not begin a row
constexpr uint16_t kBracket = 0x8175;  // "「" may not end a row

// A settings file whose bad_start and bad_end lists hold the CP932 bytes of kMaru and kBracket,
// one character each. The backlog lines given must end in CR LF, since the text section's header
// follows them directly.
std::string Ini(const std::string& backlog) {
  return "[" + std::string(kSectionBacklog) + "]\r\n" + backlog + "[" + std::string(kSectionText) +
         "]\r\nbad_start=\x81\x42\r\nbad_end=\x81\x75\r\n";
}

// Each test starts with an empty history in rows of five. The game folder is a member, so it is
// already the working folder when SetUp writes the settings, and it is removed only after TearDown
// has freed the history.
class BacklogStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine().state.store(kStateRunning);
    ResetTextSettings();
    Start("word_in_row=5\r\n");
  }
  void TearDown() override {
    FreeBacklog();
    ResetTextSettings();
    Engine().state.store(kStateNone);
  }
  // Replaces the settings file and builds the history again from it; tests call it a second time
  // to change the row length. A failed ASSERT here leaves only this helper, not the test that
  // called it.
  void Start(const std::string& backlog) {
    game.Write("system/System.ini", Ini(backlog));
    ResetTextSettings();
    ASSERT_EQ(LoadTextSettings(), 1);
    ASSERT_EQ(InitBacklog(), 1);
  }
  test::TempGameDir game;
};

// One call of AppendBacklogChar. The path decides whether a voice entry goes along: with a null
// path none is passed, whatever the speaker says.
struct Append {
  uint32_t code;
  const char* speaker = nullptr;  // with a voice entry before the code
  const char* path = nullptr;
};

Cells Text(std::string_view s) { return Cells(s.begin(), s.end()); }
Cells Join(std::initializer_list<Cells> parts) {
  Cells all;
  for (const Cells& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(BacklogStoreTest, AppendingFollowsTheRowRules) {
  struct Case {
    const char* what;
    std::vector<Append> appends;
    Cells cells;
    int32_t column, rows;
  };
  auto chars = [](std::string_view s) {
    std::vector<Append> a;
    for (char c : s) a.push_back({static_cast<uint8_t>(c)});
    return a;
  };
  auto plus = [](std::vector<Append> a, std::initializer_list<Append> more) {
    a.insert(a.end(), more);
    return a;
  };
  // Break cells are 13 for a wrap, 10 for a line end and 9 for a break moved by the bad_start and
  // bad_end rules. With "abcde" the fifth character adds a 13 at once; a following kMaru takes
  // that cell and puts a 9 after it, so the row count stays 1 and the column 0. A bad_end
  // character in the fifth place gets the 9 before it instead. Voice entries are stored as 16 17
  // speaker 17 path 16 and leave the column alone: "abcd" with a voiced 'x' still wraps at five.
  const Case cases[] = {
      {"six characters in rows of five", chars("abcdef"), Join({Text("abcde"), {13}, Text("f")}), 1, 1},
      {"a bad_start character after a wrap ends the previous row", plus(chars("abcde"), {{kMaru}}),
       Join({Text("abcde"), {kMaru, 9}}), 0, 1},
      {"a bad_start character after a line end", plus(chars("ab"), {{10}, {kMaru}}), Join({Text("ab"), {kMaru, 9}}),
       0, 1},
      {"a line end after a wrap replaces it", plus(chars("abcde"), {{10}}), Join({Text("abcde"), {10}}), 0, 1},
      {"a line end after a moved bad_start character", plus(chars("abcde"), {{kMaru}, {10}}),
       Join({Text("abcde"), {kMaru, 10}}), 0, 1},
      {"a bad_end character at a row end moves on", plus(chars("abcd"), {{kBracket}}),
       Join({Text("abcd"), {9, kBracket}}), 0, 1},
      {"a pair code is two characters", {{kPairQueryBang}, {kPairBangBang}}, Text("?!!!"), 4, 0},
      {"a voice entry does not count as characters", plus(chars("abcd"), {{'x', "spk", "v/1"}}),
       Join({Text("abcd"), {16, 17}, Text("spk"), {17}, Text("v/1"), {16}, Text("x"), {13}}), 0, 1},
      {"a voice entry without a character", {{0, "", "v"}}, {16, 17, 17, 'v', 16}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets column and rows as well as cells; otherwise a case would begin in the middle of the
    // last one's row.
    ClearBacklogBuffer();
    for (const Append& a : c.appends) {
      BacklogVoice voice{a.speaker ? a.speaker : "", a.path ? a.path : ""};
      EXPECT_EQ(AppendBacklogChar(a.code, a.path ? &voice : nullptr), 1);
    }
    EXPECT_EQ(BacklogCells(), c.cells);
    EXPECT_EQ(BacklogColumn(), c.column);
    EXPECT_EQ(BacklogRowCount(), c.rows);
  }
}

TEST_F(BacklogStoreTest, NothingIsAppendedWhileASystemScreenRuns) {
  Engine().state.store(kStateSubScreen);
  BacklogVoice voice{"spk", "v"};
  // The voice entry is refused together with its character, so the count stays 0 and no entry is
  // left without its glyph.
  EXPECT_EQ(AppendBacklogChar('a', &voice), 0);
  EXPECT_EQ(BacklogCellCount(), 0u);
  Engine().state.store(kStateRunning);
  EXPECT_EQ(AppendBacklogChar('a'), 1);
  EXPECT_EQ(BacklogCellCount(), 1u);
}

TEST_F(BacklogStoreTest, TheLargestAppendFitsAtTheReserveLimitAndTheNextIsRefused) {
  // A class and a path longer than an entry may hold, of double-byte
  // characters: cut to 62 and 258 bytes, never inside a character.
  std::string speakerChars, pathChars;
  for (int i = 0; i < 40; ++i) speakerChars += "\x82\xA0";
  for (int i = 0; i < 200; ++i) pathChars += "\x88\x9F";
  // With one character to a row, both halves of the pair code bring a wrap of their own, which
  // makes this the longest possible append.
  Start("word_in_row=1\r\n");
  FillBacklogForTest(kBacklogAppendLimit);
  BacklogVoice voice{speakerChars, pathChars};
  ASSERT_EQ(AppendBacklogChar(kPairBangQuery, &voice), 1);
  const Cells cells = BacklogCells();
  // 16 and 17, 62 speaker bytes, 17, 258 path bytes and 16 make 324 cells. The speaker's 80 bytes
  // are cut to 31 characters and the path's 400 to 129. The pair adds '!' 13 '?' 13, so the
  // history ends 328 cells past the limit.
  const size_t entry = 2 + 62 + 1 + 258 + 1;
  ASSERT_EQ(cells.size(), kBacklogAppendLimit + entry + 4);
  EXPECT_EQ(cells[kBacklogAppendLimit + 2 + 61], 0xA0) << "the class ends on a whole character";
  EXPECT_EQ(cells[kBacklogAppendLimit + 2 + 62], 17);
  EXPECT_EQ(Cells(cells.end() - 4, cells.end()), Cells({'!', 13, '?', 13}));
  // The limit is tested before an append, not after: a history standing exactly at it still takes
  // one more of any size, and the reserve behind it must hold that. One past it takes nothing, not
  // even a single cell.
  EXPECT_EQ(AppendBacklogChar('a'), 0);
  EXPECT_EQ(BacklogCellCount(), cells.size());
  ClearBacklogBuffer();
  EXPECT_EQ(AppendBacklogChar('a'), 1) << "a cleared history grows again";
}

TEST_F(BacklogStoreTest, EntriesOfTwoThreadsStayWhole) {
  Start("word_in_row=7\r\n");
  // Each writer sends 3000 characters, a voice entry with every third and a line end after every
  // fifth. The line end is a call of its own, so the other thread may get in before it; an entry
  // and its character are one call and may not be parted.
  auto writer = [](char who) {
    const std::string speaker(1, who), path = std::string("voice/") + who;
    for (int i = 0; i < 3000; ++i) {
      BacklogVoice voice{speaker, path};
      AppendBacklogChar(static_cast<uint8_t>(who), i % 3 == 0 ? &voice : nullptr);
      if (i % 5 == 4) AppendBacklogChar(10);
    }
  };
  std::thread a(writer, 'A'), b(writer, 'B');
  a.join();
  b.join();
  const Cells cells = BacklogCells();
  int entries = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] != 16) continue;
    // 16 17 who 17 v o i c e / who 16, then the same thread's character.
    ASSERT_LT(i + 13, cells.size());
    // The speaker cell names the thread. The same letter must come back at the end of the path and
    // as the character behind the entry, which fails if the two threads' cells mix.
    const uint16_t who = cells[i + 2];
    const Cells expected = Join({{16, 17, who, 17}, Text("voice/"), {who, 16, who}});
    ASSERT_EQ(Cells(cells.begin() + i, cells.begin() + i + 13), expected) << "at cell " << i;
    // The entry is 12 cells long and ends in another 16. With the loop's own step this lands on
    // the character after it, so the closing 16 isn't taken for the start of a new entry.
    i += 11;
    ++entries;
  }
  // The writers ignore the result of their appends, so this count also shows an entry that was
  // refused.
  EXPECT_EQ(entries, 2 * 1000);
  // The row count is kept up by both threads while the cells grow. Counting the breaks afresh
  // shows an update that one of them lost.
  int32_t breaks = 0;
  for (uint16_t c : cells) breaks += IsBacklogBreak(c);
  EXPECT_EQ(BacklogRowCount(), breaks) << "no voice entry holds a break here";
}

// The reveal's voice entry waits for the reveal's next glyph or break, so that
// a SetBacklog of a script thread in between cannot split them.
TEST_F(BacklogStoreTest, AHeldVoiceEntryGoesInWithTheRevealsNextAppend) {
  const auto entry = [](std::string_view speaker, std::string_view path) {
    return Join({{16, 17}, Text(speaker), {17}, Text(path), {16}});
  };
  ASSERT_EQ(HoldBacklogVoice({"spk", "v/1"}), 1);
  EXPECT_EQ(BacklogCellCount(), 0u) << "held back";
  AppendBacklogChar('s');  // SetBacklog's text and line end
  AppendBacklogChar(10);
  // The held entry lands directly before 'a', behind the text that came in between, and is used up
  // by it: 'b' follows without another.
  ASSERT_EQ(AppendWithHeldBacklogVoice('a'), 1);
  AppendWithHeldBacklogVoice('b');
  EXPECT_EQ(BacklogCells(), Join({Text("s"), {10}, entry("spk", "v/1"), Text("ab")}));

  // A second entry before the reveal's next append lets the first go alone.
  ClearBacklogBuffer();
  HoldBacklogVoice({"x", "1"});
  HoldBacklogVoice({"y", "2"});
  AppendWithHeldBacklogVoice(10);
  EXPECT_EQ(BacklogCells(), Join({entry("x", "1"), entry("y", "2"), {10}}));

  // Refused during a system screen, the entry stays held for the next append.
  ClearBacklogBuffer();
  HoldBacklogVoice({"z", "3"});
  Engine().state.store(kStateSubScreen);
  // A refusal must not use up the held entry, or the voice would be missing from the history once
  // the system screen closes.
  EXPECT_EQ(AppendWithHeldBacklogVoice('b'), 0);
  Engine().state.store(kStateRunning);
  AppendWithHeldBacklogVoice('c');
  EXPECT_EQ(BacklogCells(), Join({entry("z", "3"), Text("c")}));

  // A cleared history drops it.
  HoldBacklogVoice({"w", "4"});
  ClearBacklogBuffer();
  AppendWithHeldBacklogVoice('d');
  EXPECT_EQ(BacklogCells(), Text("d"));
}

// The KVSB block.

std::vector<uint8_t> Block(uint32_t total, int32_t column, int32_t rows, const Cells& cells, size_t size = 0) {
  // Builds the expected layout by hand, independent of SaveBacklog: a head of 20 bytes with the
  // total at 8, the column at 12 and the rows at 16, then two bytes per cell. The head values are
  // written as given, so a test can make them disagree with the cells.
  std::vector<uint8_t> b(20 + 2 * cells.size());
  std::memcpy(b.data(), "KVSB", 4);
  auto put = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(4, 0xF1F122C4);
  put(8, total);
  put(12, static_cast<uint32_t>(column));
  put(16, static_cast<uint32_t>(rows));
  for (size_t i = 0; i < cells.size(); ++i) {
    b[20 + 2 * i] = static_cast<uint8_t>(cells[i]);
    b[21 + 2 * i] = static_cast<uint8_t>(cells[i] >> 8);
  }
  // Cuts the block short or pads it with zero bytes while the total in its head stays as it was.
  // Size 0 means the natural length, so an empty block can't be asked for this way.
  if (size) b.resize(size);
  return b;
}

TEST_F(BacklogStoreTest, ASavedBlockRestoresTheSameHistory) {
  BacklogVoice voice{"spk", "v/1"};
  for (char c : std::string("abcdefgh")) AppendBacklogChar(static_cast<uint8_t>(c), c == 'c' ? &voice : nullptr);
  AppendBacklogChar(10);
  AppendBacklogChar(0x82A0);
  const Cells cells = BacklogCells();
  const int32_t column = BacklogColumn(), rows = BacklogRowCount();
  const std::vector<uint8_t> block = SaveBacklog();
  EXPECT_EQ(block, Block(static_cast<uint32_t>(20 + 2 * cells.size()), column, rows, cells));

  ClearBacklogBuffer();
  // Something to be replaced: a restore that added to the history instead would leave this 'z' in
  // front.
  AppendBacklogChar('z');
  ASSERT_EQ(RestoreBacklog(block.data(), block.size()), 1);
  EXPECT_EQ(BacklogCells(), cells);
  EXPECT_EQ(BacklogColumn(), column);
  EXPECT_EQ(BacklogRowCount(), rows);
  // Two breaks stand in these cells, the 13 after 'e' and the 10 after 'h', but only the line end
  // counts as a line.
  EXPECT_EQ(BacklogLineCount(), 1);
}

TEST_F(BacklogStoreTest, BadBlocksAreRefusedOrBoundedAndLoseNothing) {
  for (char c : std::string("keep")) AppendBacklogChar(static_cast<uint8_t>(c));
  const Cells kept = BacklogCells();
  // Five cells, one of them a line end (10), so a whole block is 20 + 10 = 30 bytes. The totals in
  // the cases below lie just around that.
  const Cells some = Text("ab\ncd");
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  };
  const Case refused[] = {
      {"empty", {}},
      {"first byte 0", [&] { auto b = Block(30, 0, 1, some); b[0] = 0; return b; }()},
      {"shorter than its head", Block(30, 0, 1, some, 19)},
      {"total below the head", Block(19, 0, 1, some)},
      {"total beyond the bytes present", Block(31, 0, 1, some)},
      {"a huge total", Block(0xFFFFFFFF, 0, 1, some)},
      {"truncated", Block(30, 0, 1, some, 25)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RestoreBacklog(c.block.data(), c.block.size()), 0);
    // The same history must survive every refusal in turn, so a block has to be checked in full
    // before the old cells are given up.
    EXPECT_EQ(BacklogCells(), kept);
  }
  EXPECT_EQ(RestoreBacklog(nullptr, 100), 0);

  // Whatever the header says of column and rows, what is kept is bounded by
  // the cells present: an odd total drops its half cell, the column stays in
  // a row, and the rows are counted from the cells.
  const std::vector<uint8_t> odd = Block(31, 99, -7, some, 31);
  // 11 bytes follow the head, which is five cells and a half. Column 99 becomes 4, the last in a
  // row of five, and the rows come from the single break, not from -7.
  ASSERT_EQ(RestoreBacklog(odd.data(), odd.size()), 1);
  EXPECT_EQ(BacklogCells(), some);
  EXPECT_EQ(BacklogColumn(), 4);
  EXPECT_EQ(BacklogRowCount(), 1);
  const std::vector<uint8_t> shorter = Block(24, -3, 5, some);
  // A total below the bytes present is obeyed: 24 leaves two cells and the rest of the block is
  // ignored. Column -3 is raised to 0, and without a break there are no rows, though the head says
  // 5.
  ASSERT_EQ(RestoreBacklog(shorter.data(), shorter.size()), 1);
  EXPECT_EQ(BacklogCells(), Text("ab"));
  EXPECT_EQ(BacklogColumn(), 0);
  EXPECT_EQ(BacklogRowCount(), 0);

  // Flipped bits anywhere: refused or restored within the bytes present.
  const std::vector<uint8_t> good = Block(30, 2, 1, some);
  // A fixed seed, so that a failing round comes back on the next run.
  std::mt19937 random(23);
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> b = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) b[random() % b.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    // About a third of the rounds also cut the block at a random length, down to nothing.
    b.resize(random() % 3 == 0 ? random() % (b.size() + 1) : b.size());
    if (RestoreBacklog(b.data(), b.size()) == 1) {
      ASSERT_LE(20 + 2 * BacklogCellCount(), b.size());
      ASSERT_GE(BacklogColumn(), 0);
      // Five is the row length set in SetUp.
      ASSERT_LT(BacklogColumn(), 5);
    }
  }
}

TEST_F(BacklogStoreTest, WordInRowComesFromTheSettings) {
  struct Case {
    const char* ini;
    int32_t words;
  };
  // Values outside the range give 32, the same as a missing key. A number is read up to the first
  // character that isn't a digit, so "7x" is 7.
  const Case cases[] = {{"word_in_row=12\r\n", 12}, {"", 32}, {"word_in_row=40\r\n", 32},
                        {"word_in_row=0\r\n", 32},  {"word_in_row=-3\r\n", 32}, {"word_in_row=7x\r\n", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    Start(c.ini);
    EXPECT_EQ(BacklogWordInRow(), c.words);
  }
  Start("script=system\\backlog.txt\r\n");
  EXPECT_EQ(BacklogScript(), "system\\backlog.txt");
  game.Write("system/System.ini", "");
  // The history of the last Start has to go first, so that the refused append below shows the
  // failed InitBacklog and not cells left from before.
  FreeBacklog();
  EXPECT_EQ(InitBacklog(), 0) << "an unreadable settings file";
  EXPECT_EQ(AppendBacklogChar('a'), 0);
}

TEST_F(BacklogStoreTest, AGameWithoutABacklogSavesAndTakesAnEmptyBlock) {
  FreeBacklog();
  const std::vector<uint8_t> block = SaveBacklog();
  // The head alone, with a total of 20. Restoring it succeeds because there are no cells to place,
  // so saves pass between games with and without a history; a single cell is enough for a refusal.
  EXPECT_EQ(block, Block(20, 0, 0, {}));
  EXPECT_EQ(RestoreBacklog(block.data(), block.size()), 1);
  const std::vector<uint8_t> some = Block(24, 0, 0, Text("ab"));
  EXPECT_EQ(RestoreBacklog(some.data(), some.size()), 0) << "cells for a backlog that does not exist";
  EXPECT_EQ(RestoreBacklog(block.data(), 19), 0);
}

}  // namespace
}  // namespace orv
