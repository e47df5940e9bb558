// The script-state block KVSS: the writer's bytes against a hand-written
// block, the build step's checks, and a saved game that runs on after a
// build and an install into a fresh chain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/byte_reader.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "core/save_block_header.h"
#include "core/thread_table.h"
#include "script/script_state_block.h"
#include "script/script_state_format.h"
#include "script_fixture.h"
#include "support/child_run.h"
#include "support/temp_dir.h"
#include "script_run_fixture.h"
#include "script_state_fixture.h"

namespace orv::testing_scripts {
namespace {

// The block as the layout describes it, written field by field.
class Expected {
 public:
  void Word(uint32_t v) { w_.U32(v); }
  // A string is closed by a whole zero word, not by one zero byte: the 8 bytes of "g\s0.txt" take
  // 12. An empty string is just the zero word.
  void Field(std::string_view s) {
    w_.Bytes(s);
    w_.U32(0);
  }
  // The load time comes first and doubles as the mark of a used slot; a free slot is a single word
  // 0. The text has its size in front and therefore no terminator.
  void Slot(std::string_view path, std::string_view text, uint32_t time) {
    Word(time);
    Field(path);
    Word(static_cast<uint32_t>(text.size()));
    w_.Bytes(text);
  }
  // Holds the values in which the hand-made blocks differ. The defaults describe an idle block
  // without thread, open loop or links.
  struct BlockWords {
    uint32_t state = 0, thread = 0xFFFFFFFFu, resume = 0, whileStart0 = 0, whileEnd0 = 0;
    std::string param0, param1, scratch0;
    uint32_t callee = 0, caller = 0;
  };
  // Writes one block record in the order of the layout. Positions such as the resume point and the
  // loop bounds are relative to the start of the body, not to the file text.
  void Block(const ScriptBlock& b, std::string_view scope, const BlockWords& w) {
    Field(scope);
    Word(b.id);
    Word(1);
    Word(w.state);
    Word(1);  // autoDelete
    Word(0);  // spare
    Word(static_cast<uint32_t>(b.kind));
    Word(1);  // threadMode
    Word(w.thread);
    for (int i = 0; i < 16; ++i) {
      const std::string& v = i == 0 ? w.param0 : i == 1 ? w.param1 : std::string();
      // An empty parameter is a lone 0 without a string, so a parameter set to "" and one that was
      // not set look alike in the block.
      if (v.empty()) {
        Word(0);
      } else {
        Word(1);
        Field(v);
      }
    }
    Word(w.resume);
    // Four stacks of eight levels follow one another, stack by stack. The first level of the while
    // starts is word 0 of the 32, and the first level of the while ends is word 8.
    for (int stack = 0; stack < 4; ++stack) {
      for (int i = 0; i < 8; ++i) Word(stack == 0 && i == 0 ? w.whileStart0 : stack == 1 && i == 0 ? w.whileEnd0 : 0);
    }
    for (int i = 0; i < 10; ++i) Word(0);  // depths and select flags
    for (int i = 0; i < 16; ++i) {
      if (i == 0 && !w.scratch0.empty()) {
        // The size includes the closing zero byte: "xy" is written as 3, 'x', 'y', 0. An empty
        // scratch string is a size of 0 with nothing behind it.
        Word(static_cast<uint32_t>(w.scratch0.size() + 1));
        w_.Bytes(w.scratch0);
        w_.U8(0);
      } else {
        Word(0);
      }
    }
    // Links are stored as block ids, with 0 for no link, since pointers would mean nothing after a
    // load.
    Word(w.callee);
    Word(w.caller);
  }
  std::vector<uint8_t> Finish() {
    // The total size sits at offset 8 and is known only once the last record is written; until
    // then the header holds 0 there.
    w_.PatchU32(8, static_cast<uint32_t>(w_.size()));
    return w_.bytes();
  }
  ByteWriter& writer() { return w_; }

 private:
  ByteWriter w_;
};

// Lays out the whole block by hand: a header of 16 bytes, then for both contexts 512 slots, seven
// context words and the block records. Nothing here calls the writer under test, so an error in
// the writer cannot cancel itself out in the comparison.
std::vector<uint8_t> HandBlock(const HandState& s) {
  Expected e;
  e.writer().Bytes("KVSS");
  e.Word(kSaveBlockMarker);
  e.Word(0);
  // The number of contexts, at offset 12.
  e.Word(2);
  // Free slots are written too, so a used slot keeps its index: slot 2 is a single 0 between slots
  // 1 and 3.
  for (int i = 0; i < 512; ++i) {
    if (i == 0) {
      e.Slot("g\\s0.txt", kSlot0Text, 100);
    } else if (i == 1) {
      e.Slot("g\\s1.txt", kSlot1Text, 300);
    } else if (i == 3) {
      e.Slot("g\\s3.txt", kSlot3Text, 200);
    } else {
      e.Word(0);
    }
  }
  // The words begin with the context's id and its owner id, followed by two flag words; the last
  // three are the ids of the current block, the callee context and the caller context. The 0 at
  // the end says that nobody called the first context.
  for (uint32_t w : {s.first->id, 77u, 1u, 0u, s.f->id, s.second->id, 0u}) e.Word(w);
  Expected::BlockWords main;
  main.state = 2;
  main.resume = 40;
  main.whileStart0 = 0;  // the level starts at the body's first byte
  main.whileEnd0 = 30;
  main.callee = s.f->id;
  e.Block(*s.main, "top", main);
  Expected::BlockWords f;
  f.state = 1;
  f.thread = 1;
  f.resume = 3;
  f.param0 = "ab";  // and the second parameter empty
  f.scratch0 = "xy";
  f.caller = s.main->id;
  e.Block(*s.f, "", f);
  // "three" comes before "one" because slot 3 has the earlier load time, 200 against 300. The
  // reader takes the texts up in that order, and the records must meet the blocks it then creates.
  e.Block(*s.three, "", {});
  e.Block(*s.one, "", {});
  for (int i = 0; i < 512; ++i) {
    if (i == 0) {
      e.Slot("g\\other.txt", kOtherText, 400);
    } else {
      e.Word(0);
    }
  }
  for (uint32_t w : {s.second->id, 78u, 1u, 1u, s.other->id, 0u, s.first->id}) e.Word(w);
  Expected::BlockWords other;
  other.state = 1;
  e.Block(*s.other, "", other);
  return e.Finish();
}

// A failure is reported with the writer's own reason. EXPECT is used because gtest's ASSERT macros
// cannot return from a function that yields a value.
std::vector<uint8_t> Serialize() {
  std::vector<uint8_t> bytes;
  std::string why;
  EXPECT_TRUE(SerializeScriptState(bytes, &why)) << why;
  return bytes;
}

class ScriptStateBlockTest : public ScriptFilesTest {};

TEST_F(ScriptStateBlockTest, WriterMatchesTheHandWrittenBlock) {
  HandState s = MakeHandState();
  ASSERT_NE(s.one, nullptr);
  ASSERT_NE(s.other, nullptr);
  const std::vector<uint8_t> expected = HandBlock(s);
  EXPECT_EQ(Serialize(), expected);
  // A load time of 0 would read back as a free slot.
  s.first->loadTimes[0] = 0;
  const std::vector<uint8_t> bytes = Serialize();
  ByteReader in(bytes);
  // Behind the 16 header bytes comes the load time of the first slot, which the writer has raised
  // from 0 to 1.
  in.Skip(16);
  EXPECT_EQ(in.U32(), 1u);
}

TEST_F(ScriptStateBlockTest, BuildAdoptsTheTextsInLoadOrderOutsideTheChain) {
  HandState s = MakeHandState();
  const std::vector<uint8_t> bytes = Serialize();
  const size_t flagsBefore = SnapshotReadFlags().size();
  std::string why;
  std::unique_ptr<ScriptStateBuild> build = BuildScriptState(bytes, &why);
  ASSERT_NE(build, nullptr) << why;
  ASSERT_EQ(build->contexts.size(), 2u);
  EXPECT_EQ(SavedOwnerKeys(*build), (std::vector<uint32_t>{77, 78}));
  // Nothing global changed: the chain is the one that was saved, no read flags were made.
  EXPECT_EQ(GetScriptRuntime().normalChain.next, s.second);
  EXPECT_EQ(s.second->next, nullptr);
  EXPECT_EQ(SnapshotReadFlags().size(), flagsBefore);

  ScriptContext& c = *build->contexts[0];
  EXPECT_EQ(c.next, nullptr);
  // A built context has no owner id of its own yet; the old one is kept apart in savedOwnerId
  // until the state is installed.
  EXPECT_EQ(c.ownerId.load(), -1);
  EXPECT_EQ(c.savedOwnerId, 77);
  EXPECT_EQ(c.savedId, s.first->id);
  // Links stay plain ids at this stage; the pointers of the blocks are still null, as checked for
  // f below.
  EXPECT_EQ(c.savedCurrentBlockId, s.f->id);
  EXPECT_EQ(c.savedCalleeId, s.second->id);
  // Adopted in the order 0, 3, 1: the slots fill in that order.
  EXPECT_EQ(c.slots[0].path, "g\\s0.txt");
  EXPECT_EQ(c.slots[1].path, "g\\s3.txt");
  EXPECT_EQ(c.slots[2].path, "g\\s1.txt");
  EXPECT_EQ(c.slots[1].text, kSlot3Text);
  std::vector<std::string> names;
  for (ScriptBlock* b = &c.firstBlock; b; b = b->next) names.push_back(b->name);
  EXPECT_EQ(names, (std::vector<std::string>{"main", "f", "three", "one"}));

  ScriptBlock* main = NamedBlock(c, "main");
  ScriptBlock* f = NamedBlock(c, "f");
  EXPECT_EQ(main->blockId, s.main->id);
  EXPECT_EQ(main->scope, "top");
  EXPECT_EQ(main->state.load(), BlockState::kWaitingForCallee);
  // The stored 40 counts from the body's first byte, so the reader adds bodyStart to get a
  // position in the text.
  EXPECT_EQ(main->resumeAt, main->bodyStart + 40);
  EXPECT_EQ(main->savedCalleeId, s.f->id);
  // The while level at the body's first byte stays open.
  EXPECT_EQ(main->whileStart[0], main->bodyStart);
  EXPECT_EQ(main->whileEnd[0], main->bodyStart + 30);
  EXPECT_EQ(f->parameterValues[0], "ab");
  EXPECT_EQ(f->parameterValues[1], "");
  EXPECT_EQ(f->scratch[0], "xy");
  EXPECT_EQ(f->thread, kNoThread);  // a thread word is never taken back
  EXPECT_EQ(f->savedCallerId, s.main->id);
  EXPECT_EQ(f->callee, nullptr);
  EXPECT_EQ(build->contexts[1]->savedCallerId, s.first->id);
  EXPECT_EQ(build->contexts[1]->running.load(), 1);
}

// Offsets of fields in the hand state's block.
size_t FirstTextSizeOffset() { return 16 + 4 + std::string("g\\s0.txt").size() + 4; }

// Each row spoils either the live records before they are written or the bytes afterwards. Build
// and restore must both refuse the result, and the chain and the read flags must stay empty.
TEST_F(ScriptStateBlockTest, MalformedBlocksAreRefusedWithNothingAdopted) {
  using Bytes = std::vector<uint8_t>;
  // Rewrites the size field, low byte first, after a row has changed the length. Without it such a
  // row would fail on the size check and not on the fault it is named after.
  auto patchTotal = [](Bytes& b) {
    for (int k = 0; k < 4; ++k) b[8 + k] = static_cast<uint8_t>(b.size() >> (8 * k));
  };
  struct Row {
    const char* name;
    std::function<void(HandState&)> state;  // changes the live state before it is written
    std::function<void(Bytes&)> bytes;      // changes the written bytes
  };
  // The first text's size field is at 16 + 4 + 8 + 4 = 32: header, load time, path, terminator.
  // Setting byte 35, its highest, to 0x40 asks for over a thousand million bytes. Filling bytes 20
  // to 31 with 'a' removes the path's terminator as well. In the resume row, bodyEnd is the last
  // body byte, so bodyEnd + 1 is directly behind the body and bodyEnd + 2 lies beyond that.
  const std::vector<Row> rows = {
      {"bad magic", nullptr, [](Bytes& b) { b[0] = 'X'; }},
      {"bad marker", nullptr, [](Bytes& b) { b[4] ^= 1; }},
      {"shorter than the header", nullptr, [](Bytes& b) { b.resize(10); }},
      {"size field larger than the block", nullptr, [](Bytes& b) { b.pop_back(); }},
      {"cut in the first slots", nullptr, [&](Bytes& b) { b.resize(100); patchTotal(b); }},
      {"cut in a text", nullptr, [&](Bytes& b) { b.resize(FirstTextSizeOffset() + 10); patchTotal(b); }},
      {"cut in the last record", nullptr, [&](Bytes& b) { b.resize(b.size() - 3); patchTotal(b); }},
      {"text size past the end", nullptr,
       [](Bytes& b) { b[FirstTextSizeOffset() + 3] = 0x40; }},
      {"path field overwritten", nullptr,
       [](Bytes& b) { std::fill(b.begin() + 20, b.begin() + FirstTextSizeOffset(), 'a'); }},
      {"bytes after the last record", nullptr, [&](Bytes& b) { b.push_back(1); patchTotal(b); }},
      {"no contexts", nullptr, [](Bytes& b) { b[12] = 0; }},
      {"one context more", nullptr, [](Bytes& b) { b[12] = 3; }},
      {"resume point past the body", [](HandState& s) { s.main->resumeAt = s.main->bodyEnd + 2; }, nullptr},
      {"loop end past the body", [](HandState& s) { s.main->whileEnd[1] = s.main->bodyEnd + 5; }, nullptr},
      {"while depth 8", [](HandState& s) { s.main->whileDepth = 8; }, nullptr},
      {"select depth 9", [](HandState& s) { s.f->selectDepth = 9; }, nullptr},
      {"kind mismatch", [](HandState& s) { s.three->kind = BlockKind::kCut; }, nullptr},
      {"block state unknown", [](HandState& s) { s.f->state = static_cast<BlockState>(5); }, nullptr},
      {"one block record too many",
       [](HandState& s) {
         // No text of the second context defines this block, so the records outnumber the blocks
         // that parsing the texts gives.
         ScriptBlock* extra = AllocBlock(*s.second);
         extra->kind = BlockKind::kScene;
       },
       nullptr},
      {"one block record too few", [](HandState& s) { s.other->inUse = 0; }, nullptr},
      {"one record too few in the first context", [](HandState& s) { s.one->inUse = 0; }, nullptr},
      {"no running context", [](HandState& s) { s.second->running = 0; }, nullptr},
      {"running context without its block", [](HandState& s) { s.second->currentBlock = nullptr; }, nullptr},
      {"two blocks with one id", [](HandState& s) { s.one->id = s.three->id; }, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows damage live records, so each one starts from a newly made state.
    ClearScriptState();
    HandState s = MakeHandState();
    if (row.state) row.state(s);
    Bytes bytes = Serialize();
    if (row.bytes) row.bytes(bytes);
    // The saved chain and its read flags go first; whatever is found after the refused load would
    // have come from that load.
    FreeContextChain(GetScriptRuntime().normalChain);
    FreeReadFlags();
    std::string why;
    EXPECT_EQ(BuildScriptState(bytes, &why), nullptr);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(RestoreScriptState(bytes), 0);
    EXPECT_FALSE(GetScriptRuntime().normalChain.inUse.load());
    EXPECT_EQ(GetScriptRuntime().normalChain.next, nullptr);
    EXPECT_TRUE(SnapshotReadFlags().empty());
  }
  // The unchanged block builds, also with zero bytes up to a larger size
  // field: the rows above fail for their own fault.
  ClearScriptState();
  MakeHandState();
  Bytes bytes = Serialize();
  EXPECT_NE(BuildScriptState(bytes), nullptr);
  // Zero padding inside the stated size is accepted, unlike the row above that appends a byte of
  // 1.
  bytes.resize(bytes.size() + 100, 0);
  patchTotal(bytes);
  EXPECT_NE(BuildScriptState(bytes), nullptr);

  // More contexts than a chain may hold (the records' bytes are there) is
  // refused before anything is read.
  const uint32_t count = kMaxChainLinks + 2;
  // A chain holds its head and kMaxChainLinks more, so this count, written at offset 12, is the
  // smallest one over the limit.
  for (int k = 0; k < 4; ++k) bytes[12 + k] = static_cast<uint8_t>(count >> (8 * k));
  // The block grows by the least size of that many contexts, so that it cannot be refused for
  // being too short.
  bytes.resize(bytes.size() + count * script_state::kMinContextBytes, 0);
  patchTotal(bytes);
  std::string why;
  EXPECT_EQ(BuildScriptState(bytes, &why), nullptr);
  // The exact reason is compared to make sure that the count check refused the block and not a
  // later one.
  EXPECT_EQ(why, "the context count is too large");
}

TEST_F(ScriptStateBlockTest, FullScratchStringsAndLongPathsReadBack) {
  ScriptContext* c = AllocContext(&GetScriptRuntime().normalChain);
  for (int i = 0; i < kScriptSlots; ++i) {
    std::string path = "long\\" + std::to_string(i) + "_";
    // The number in front keeps the paths distinct; the rest is filled with 'p' up to the longest
    // path a slot takes.
    path.resize(kMaxScriptPathBytes, 'p');
    // Load times rise with the index, so reading back in load order returns each text to the slot
    // it came from, as the path comparison below expects.
    ASSERT_TRUE(FillSlot(*c, i, path, "\nscene s" + std::to_string(i) + " {\n}\n", 1000 + i));
  }
  ScriptBlock* b = &c->firstBlock;
  // One byte less than the capacity, because the stored form ends in a zero byte.
  for (int i = 0; i < kScratchStrings; ++i) b->scratch[i] = std::string(kScratchStringBytes - 1, static_cast<char>('a' + i));
  // A state without a running context, or whose running context has no current block, is refused,
  // so both are set by hand.
  c->currentBlock = b;
  c->running = 1;
  const std::vector<uint8_t> bytes = Serialize();
  // More than the fixed reserve of 33296 bytes plus 512 per block and each slot's text size.
  size_t reserve = 33296 + 512 * kScriptSlots;
  for (const ScriptFileSlot& slot : c->slots) reserve += slot.text.size();
  EXPECT_GT(bytes.size(), reserve);

  std::string why;
  std::unique_ptr<ScriptStateBuild> build = BuildScriptState(bytes, &why);
  ASSERT_NE(build, nullptr) << why;
  ScriptContext& r = *build->contexts[0];
  for (int i = 0; i < kScriptSlots; ++i) EXPECT_EQ(r.slots[i].path, c->slots[i].path);
  EXPECT_EQ(r.firstBlock.scratch, b->scratch);
}

// Runs a scenario up to a loop inside a function called from a scene of a
// second file, saves it, tears the chain down as a load does, builds and
// installs the block and lets the installed thread run on.
class ScriptStateRunTest : public ScriptRunTest {};

// The parts of a block that must survive a save and a load. Links are kept as names because the
// blocks are new objects afterwards and their addresses differ.
struct BlockPicture {
  std::string name, scope;
  BlockState state;
  size_t resumeAt, whileStart, whileEnd;
  int whileDepth;
  std::string param0, param1, callee, caller;
};

// Reads live records, so the caller holds the records mutex while script threads exist.
std::vector<BlockPicture> Picture(ScriptContext& c) {
  std::vector<BlockPicture> out;
  for (ScriptBlock* b = &c.firstBlock; b; b = b->next) {
    if (!b->inUse) continue;
    out.push_back({b->name, b->scope, b->state.load(), b->resumeAt, b->whileStart[0], b->whileEnd[0], b->whileDepth,
                   b->parameterValues[0], b->parameterValues[1], b->callee ? b->callee->name : "",
                   b->caller ? b->caller->name : ""});
  }
  return out;
}

bool operator==(const BlockPicture& a, const BlockPicture& b) {
  return a.name == b.name && a.scope == b.scope && a.state == b.state && a.resumeAt == b.resumeAt &&
         a.whileStart == b.whileStart && a.whileEnd == b.whileEnd && a.whileDepth == b.whileDepth &&
         a.param0 == b.param0 && a.param1 == b.param1 && a.callee == b.callee && a.caller == b.caller;
}

// The loop in f runs until the test sets $stop, so the save falls inside it, with two calls open
// above: main waits for s1 and s1 waits for f.
TEST_F(ScriptStateRunTest, InstalledStateRunsOnWhereItWasSaved) {
  Write("other.txt",
        "\nscene s1 {\n  f(\"ab\");\n  $fdone = 1;\n}\n"
        "function f(\"p\", \"q\") {\n  while ($stop == 0) { $count = $count + 1; }\n  $fx = $count;\n}\n");
  Run("\nchapter main {\n  call_scene other.txt->s1;\n  $after = 1;\n}\n");
  // A count above 0 shows that the script has got through both calls and into the loop.
  ASSERT_TRUE(WaitUntil([] { return Number("$count") > 0; }));
  // Hold the scenario (a system screen would), then save where it stands
  // once the script's thread waits for its state again: its records are read
  // under the records mutex, as a save from the system screen reads them.
  SetEngineState(kStateSubScreen);
  ScriptContext& head = MainContext();
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard guard(ScriptRecordsMutex());
    return head.waitingForItsState;
  }));
  // Copies are taken here because stopping the threads below also frees the contexts they come
  // from.
  std::vector<BlockPicture> before;
  std::string mainText, otherText;
  {
    std::lock_guard guard(ScriptRecordsMutex());
    before = Picture(head);
    mainText = head.slots[0].text;
    otherText = head.slots[1].text;
    ScriptBlock* current = head.currentBlock.load();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->name, "f");
    // A while start other than 0 shows that the loop's level is open at the moment of the save.
    EXPECT_NE(current->whileStart[0], 0u);
  }
  const std::vector<uint8_t> bytes = Serialize();

  // The load: threads stopped and contexts freed, then build and install.
  SetEngineState(kStateLoading);
  StopScriptThreads();
  ASSERT_FALSE(head.inUse.load());
  std::string why;
  std::unique_ptr<ScriptStateBuild> build = BuildScriptState(bytes, &why);
  ASSERT_NE(build, nullptr) << why;
  // The build is moved in, so the install takes over its contexts and the pointer must not be used
  // afterwards.
  ASSERT_TRUE(InstallScriptState(std::move(build), &why)) << why;

  EXPECT_TRUE(head.inUse.load());
  EXPECT_NE(head.ownerId.load(), -1);
  EXPECT_EQ(head.slots[0].text, mainText);
  EXPECT_EQ(head.slots[1].text, otherText);
  EXPECT_EQ(Picture(head), before);
  ASSERT_NE(head.currentBlock.load(), nullptr);
  EXPECT_EQ(head.currentBlock.load()->name, "f");
  // The thread is created suspended, which lets the test compare the records before the script can
  // change them.
  EXPECT_EQ(GetThreadState(head.thread), kThreadSuspended);

  SetEngineState(kStateRunning);
  ASSERT_EQ(ResumeEngineThread(head.thread), 1);
  // Read after the resume; growth beyond this value can only come from the installed thread.
  const double counted = Number("$count");
  ASSERT_TRUE(WaitUntil([&] { return Number("$count") > counted; }));  // the loop goes on
  // Ending the loop lets f return to s1, which sets $fdone, and s1 return to main, which sets
  // $after. Waiting for $after therefore proves that both restored caller links work.
  SetVariableNumber("$stop", 1);
  ASSERT_TRUE(WaitForNumber("$after", 1));
  EXPECT_EQ(Number("$fdone"), 1);
  EXPECT_GT(Number("$fx"), counted);
}

TEST_F(ScriptStateRunTest, InstallRefusesAChainThatStillRuns) {
  Write("main.txt", "\nchapter main {\n  $done = 1;\n}\n");
  ASSERT_NE(LoadScriptFile("main.txt", "main", nullptr), nullptr);
  ScriptContext& head = MainContext();
  // Nothing executes here; the flag and the current block make the state valid enough to build, so
  // that the refusal comes from the install.
  head.running = 1;
  head.currentBlock = &head.firstBlock;
  const std::vector<uint8_t> bytes = Serialize();
  std::unique_ptr<ScriptStateBuild> build = BuildScriptState(bytes);
  ASSERT_NE(build, nullptr);
  std::string why;
  EXPECT_FALSE(InstallScriptState(std::move(build), &why));
  EXPECT_FALSE(why.empty());
  // The refused install has not hung its contexts behind the ones in use.
  EXPECT_EQ(head.next, nullptr);
}

// Two processes that build one state from the same files under a fake clock
// and a seeded generator write the same bytes.
constexpr const char* kDumpFolderVariable = "ORV_KVSS_DUMP_FOLDER";
constexpr const char* kDumpFileVariable = "ORV_KVSS_DUMP_FILE";

// Runs alone on files it writes itself, or as the child of the next test, which names a folder and
// a dump file through the environment.
TEST(ScriptStateDump, WritesTheStateOfAFixedScenario) {
  const char* folder = std::getenv(kDumpFolderVariable);
  test::TempDir own;
  const std::string base = folder ? folder : own.path();
  if (!folder) {
    own.Write("d/main.txt", "\nchapter main {\n  call_chapter d/next.txt->main;\n}\n");
    own.Write("d/next.txt", "#include \"d/inc.txt\"\n\nchapter main {\n  $x = 1;\n}\n");
    own.Write("d/inc.txt", "\nscene inc {\n}\n");
  }
  // Clock and generator are fixed before the first load, so values taken from them come out the
  // same in another process.
  FakeClock clock(5000);
  SetClockForTesting(&clock);
  SeedRandom(1234);
  ClearScriptState();
  SetScriptBaseFolder(base + "/");
  ScriptContext* first = LoadScriptFile("d/main.txt", "main", nullptr);
  ASSERT_NE(first, nullptr);
  clock.Advance(10);
  ScriptContext* second = LoadScriptFile("d/next.txt", "main", first);
  ASSERT_NE(second, nullptr);
  // Sets the links that a running call_chapter would leave: the first context waits for its callee
  // and the second one runs.
  first->calleeContext = second;
  second->running = 1;
  const std::vector<uint8_t> bytes = Serialize();
  // Cleared before the assertions, since a failed ASSERT leaves the test at once and the fake
  // clock is a local object.
  ClearScriptState();
  SetClockForTesting(nullptr);
  ASSERT_FALSE(bytes.empty());
  EXPECT_NE(BuildScriptState(bytes), nullptr);
  if (const char* out = std::getenv(kDumpFileVariable)) {
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

std::string RunDumpChild(const std::string& folder, const std::string& out) {
  return test::RunTestInChild("ScriptStateDump.WritesTheStateOfAFixedScenario",
                              {std::string(kDumpFolderVariable) + "=" + folder,
                               std::string(kDumpFileVariable) + "=" + out},
                              out);
}

TEST(ScriptStateDump, TwoProcessesWriteTheSameBytes) {
  test::TempDir dir;
  dir.Write("d/main.txt", "\nchapter main {\n  call_chapter d/next.txt->main;\n}\n");
  dir.Write("d/next.txt", "#include \"d/inc.txt\"\n\nchapter main {\n  $x = 1;\n}\n");
  dir.Write("d/inc.txt", "\nscene inc {\n}\n");
  // Both children get the same folder because slot paths contain it; two folders would give
  // different bytes for the same state.
  const std::string a = RunDumpChild(dir.path(), dir.Path("a.bin"));
  const std::string b = RunDumpChild(dir.path(), dir.Path("b.bin"));
  // More than the 16 header bytes are required, so two empty dumps cannot pass as equal.
  ASSERT_GT(a.size(), 16u);
  EXPECT_EQ(a, b);
  // Three files in two contexts: the include came as a slot of its own.
  EXPECT_NE(a.find("inc.txt"), std::string::npos);
}

}  // namespace
}  // namespace orv::testing_scripts
