/*
 * Runs the script loader on small files written to a private temp folder and checks the records it
 * leaves behind: file slots, blocks, chain links and owner ids. A case loads a file with
 * LoadScriptFile, or adds a further one to a context through OpenScriptSlot or AdoptScriptSlot,
 * then finds blocks by name and compares counts and links. No script thread runs here, so running
 * flags and block states are set by hand. The engine state picks the chain that loads and lookups
 * use. The fixture empties both chains around a test, so its first load lands in the head record
 * of the normal chain.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/engine_state.h"
#include "platform/cp932.h"
#include "platform/random.h"
#include "scene/scene_root.h"
#include "script/script_context.h"
#include "script/script_fixture.h"

namespace orv {
namespace {

using testing_scripts::BlockNamed;
using testing_scripts::CountBlocks;
using testing_scripts::ScriptFilesTest;

using ScriptLoaderTest = ScriptFilesTest;

TEST_F(ScriptLoaderTest, LoadsAFileWithItsIncludesIntoANewContext) {
  // main includes itself (loaded once), sub.txt twice (once) and a missing file.
  Write("main.txt",
        "#include \"main.txt\"\n"
        "#include \"sub.txt\"\n"
        "// #include \"commented.txt\"\n"
        "x = \"#include \\\"quoted.txt\\\"\";\n"
        "#include \"missing.txt\"\n"
        "\nchapter main {\n call_scene(\"s\");\n}\n");
  // Both includes here name files that already have a slot, the file itself and the one that
  // includes it, so the cycle must end without a further load. The extra spaces after "#include"
  // must not hide the second line.
  Write("sub.txt", "#include \"sub.txt\"\n#include   \"main.txt\"\n\nchapter subchapter {}\nscene s {a}\n");
  Write("commented.txt", "\nscene commented {}\n");
  Write("quoted.txt", "\nscene quoted {}\n");
  ScriptContext* c = LoadScriptFile("main.txt", "main", nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, &GetScriptRuntime().normalChain);
  EXPECT_TRUE(c->slots[0].used);
  EXPECT_TRUE(c->slots[1].used);
  // Slot 2 staying free covers several rules at once: repeated includes share one slot, a missing
  // file keeps none, and include text inside a comment or a string literal is not followed.
  EXPECT_FALSE(c->slots[2].used);
  EXPECT_NE(c->slots[1].path.find("sub.txt"), std::string::npos);
  // The flag is 1 for a slot filled by an include line and 0 for one filled by OpenScriptSlot;
  // UnloadFileIfUnused refuses the included kind.
  EXPECT_EQ(c->includedFlags[1], 1);
  ScriptBlock* main = BlockNamed(*c, "main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(c->currentBlock.load(), main);
  EXPECT_EQ(main->kind, BlockKind::kChapter);
  ASSERT_NE(BlockNamed(*c, "s"), nullptr);
  EXPECT_EQ(BlockNamed(*c, "s")->fileSlot, 1);
  EXPECT_EQ(BlockNamed(*c, "subchapter"), nullptr);  // "chapter" counts only in the first file
  EXPECT_EQ(BlockNamed(*c, "commented"), nullptr);
  EXPECT_EQ(BlockNamed(*c, "quoted"), nullptr);
  // The two blocks are "main" from slot 0 and "s" from slot 1.
  EXPECT_EQ(CountBlocks(*c), 2);
  // An owner id of -1 marks a context that is not in use, so a loaded one has to be 0 or more.
  EXPECT_GE(c->ownerId.load(), 0);
  EXPECT_LE(c->ownerId.load(), 32767);
  // The owner id is also the key of a scene root that the load creates, which ties the context to
  // its nodes.
  EXPECT_NE(FindRootNode(c->ownerId), nullptr);
  EXPECT_EQ(FindContextById(c->ownerId), c);
}

TEST_F(ScriptLoaderTest, JapaneseFileAndBlockNames) {
  // "テスト.txt" (0x83 0x65 0x83 0x58 0x83 0x67) is stored on disk under its UTF-8 name.
  const std::string cp932Name = "\x83\x65\x83\x58\x83\x67.txt";
  // The first character of the block name is 0x95 0x5C, and its second byte equals an ASCII
  // backslash. A parser that looked at single bytes would see an escape there, in the name as well
  // as in the body.
  Write(Cp932ToUtf8(cp932Name), "\nscene \x95\x5C\x8E\xA6 {\x95\x5C}\n");  // scene "表示" { "表" }
  Write("main.txt", "#include \"" + cp932Name + "\"\n\nchapter main {}\n");
  ScriptContext* c = LoadScriptFile("main.txt", "main", nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(PathNamePart(c->slots[1].path), cp932Name);
  ScriptBlock* shown = BlockNamed(*c, "\x95\x5C\x8E\xA6");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(BlockText(*c, *shown).substr(shown->bodyStart, 2), "\x95\x5C");
  // bodyEnd is the index of the last body byte, not one past it: a body of two bytes ends at
  // bodyStart + 1.
  EXPECT_EQ(shown->bodyEnd, shown->bodyStart + 1);
}

TEST_F(ScriptLoaderTest, ScriptNamesUseTheBaseFolderUnlessGivenAsFile) {
  Write("a.txt", "\nscene main {}\n");
  SetScriptBaseFolder("");
  // With no base folder the bare name does not reach the temp folder, so the load fails although
  // the file exists.
  EXPECT_EQ(LoadScriptFile("a.txt", "main", nullptr), nullptr);
  ScriptContext* c = LoadScriptFile("file:" + dir_ + "/a.txt", "main", nullptr);
  ASSERT_NE(c, nullptr);
  std::string expected = dir_ + "\\a.txt";
  // Slots store their path with backslashes, whichever separator the caller used, so the expected
  // path is converted as a whole.
  for (char& ch : expected) ch = ch == '/' ? '\\' : ch;
  EXPECT_EQ(c->slots[0].path, expected);
  SetScriptBaseFolder(dir_ + "/");
  // "a.txt" has 5 characters; cutting them off leaves the folder with its trailing backslash, to
  // which the converted "x\y.txt" is added.
  EXPECT_EQ(BuildScriptPath("x/y.txt"), expected.substr(0, expected.size() - 5) + "x\\y.txt");
  EXPECT_EQ(BuildScriptPath(""), "");
  EXPECT_EQ(BuildScriptPath("file:"), "");
  // A name that is too long gives an empty path, not a shortened one that could name another file.
  EXPECT_EQ(BuildScriptPath("file:" + std::string(300, 'a')), "");
  EXPECT_EQ(PathNamePart("a\\b/c.txt"), "c.txt");
  EXPECT_EQ(PathNamePart("dir\\"), "");
}

TEST_F(ScriptLoaderTest, FailedLoadsLeaveNothingBehind) {
  Write("a.txt", "\nscene main {}\nfunction f() {}\n");
  Write("broken.txt", "\nscene main { no end\n");
  EXPECT_EQ(LoadScriptFile("", "main", nullptr), nullptr);
  EXPECT_EQ(LoadScriptFile("missing.txt", "main", nullptr), nullptr);
  EXPECT_EQ(LoadScriptFile("broken.txt", "main", nullptr), nullptr);
  // A label naming no chapter or scene (here: a function) fails and frees the context.
  EXPECT_EQ(LoadScriptFile("a.txt", "f", nullptr), nullptr);
  EXPECT_EQ(LoadScriptFile("a.txt", "nothing", nullptr), nullptr);
  // The head is part of the runtime and outlives its use as a context, so a failed load has to
  // reset its fields in place.
  ScriptContext& head = GetScriptRuntime().normalChain;
  EXPECT_EQ(head.inUse.load(), 0);
  EXPECT_EQ(head.next, nullptr);
  EXPECT_EQ(head.ownerId.load(), -1);
  EXPECT_EQ(CountBlocks(head), 0);
  EXPECT_FALSE(head.slots[0].used);
  // The chain still works afterwards.
  ASSERT_EQ(LoadScriptFile("a.txt", "main", nullptr), &head);
}

TEST_F(ScriptLoaderTest, ContextsChainAndLookupsFollowTheScreen) {
  Write("a.txt", "\nscene main {}\n");
  ScriptContext* first = LoadScriptFile("a.txt", "main", nullptr);
  ScriptContext* second = LoadScriptFile("a.txt", "main", first);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->prev, first);
  EXPECT_EQ(second->callerContext.load(), first);
  EXPECT_EQ(LastContext(), second);
  EXPECT_NE(first->ownerId.load(), second->ownerId.load());
  EXPECT_NE(first->id, second->id);
  EXPECT_EQ(FindContextOfBlock(BlockNamed(*second, "main")), second);
  // FindContextByOwnerId follows a non-running context to its running callee.
  first->calleeContext = second;
  // The flag stands in for a script thread that is executing the callee.
  second->running = 1;
  EXPECT_EQ(FindContextByOwnerId(first->ownerId), second);
  second->running = 0;
  EXPECT_EQ(FindContextByOwnerId(first->ownerId), second);  // none runs: the last one
  first->running = 1;
  EXPECT_EQ(FindContextByOwnerId(first->ownerId), first);
  BlockNamed(*second, "main")->blockId = 4242;
  EXPECT_EQ(FindBlockById(4242), BlockNamed(*second, "main"));
  EXPECT_EQ(FindBlockById(0), nullptr);
  // The saved id is a key of its own beside ownerId: a context built from a saved state holds the
  // old owner's number here while its ownerId is still -1.
  second->savedOwnerId = 77;
  EXPECT_EQ(FindContextBySavedId(77), second);

  // In engine state 400 the lookups and loads use the system screen's chain.
  Engine().state = kStateSubScreen;
  // The first context and block 4242 still exist, but they belong to the normal chain, which is
  // not searched in this state.
  EXPECT_EQ(FindContextById(first->ownerId), nullptr);
  EXPECT_EQ(FindBlockById(4242), nullptr);
  ScriptContext* menu = LoadScriptFile("a.txt", "main", nullptr);
  EXPECT_EQ(menu, &GetScriptRuntime().systemChain);
  EXPECT_EQ(LastContext(), menu);
  Engine().state = kStateRunning;
  EXPECT_EQ(LastContext(), second);

  // The id is copied first because the record must not be read once FreeContext has released it.
  const int32_t secondOwner = second->ownerId;
  FreeContext(second);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(first->calleeContext.load(), nullptr);  // no link to a freed context remains
  EXPECT_EQ(FindContextById(secondOwner), nullptr);
  EXPECT_EQ(FindRootNode(secondOwner), nullptr);
}

TEST_F(ScriptLoaderTest, ChainsAndBlockListsAreBounded) {
  Write("a.txt", "\nscene main {}\n");
  ScriptContext& head = GetScriptRuntime().normalChain;
  ScriptContext* last = LoadScriptFile("a.txt", "main", nullptr);
  ASSERT_EQ(last, &head);
  // The limit counts the links behind the head, so a full chain holds kMaxChainLinks + 1 contexts.
  for (int i = 0; i < kMaxChainLinks; ++i) {
    ScriptContext* c = LoadScriptFile("a.txt", "main", last);
    ASSERT_NE(c, nullptr) << i;
    ASSERT_EQ(c->prev, last);
    last = c;
  }
  EXPECT_TRUE(ChainIsFull(head));
  EXPECT_EQ(LoadScriptFile("a.txt", "main", last), nullptr);
  EXPECT_EQ(last->next, nullptr);
  EXPECT_EQ(LastContext(), last);
  // A freed last link makes room; the next one goes behind the new last.
  ScriptContext* before = last->prev;
  FreeContext(last);
  EXPECT_FALSE(ChainIsFull(head));
  ScriptContext* again = LoadScriptFile("a.txt", "main", before);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->prev, before);
  EXPECT_EQ(LastContext(), again);
  FreeContextChain(head);
  EXPECT_EQ(head.next, nullptr);
  EXPECT_EQ(head.inUse.load(), 0);
  ASSERT_EQ(LoadScriptFile("a.txt", "main", nullptr), &head);
  ASSERT_NE(LoadScriptFile("a.txt", "main", &head), nullptr);

  // A context holds kMaxContextBlocks blocks at most: a file of one block
  // more does not load.
  for (int extra : {0, 1}) {
    std::string cuts = "\nscene main {}\n";
    // Counting starts at 1 because the scene "main" is the first block. With extra 0 the file has
    // exactly kMaxContextBlocks blocks, with extra 1 it has one more.
    for (int i = 1; i < kMaxContextBlocks + extra; ++i) cuts += "cut c" + std::to_string(i) + " {}\n";
    Write("many.txt", cuts);
    // Both passes start from an empty chain, so a refusal can only come from the number of blocks.
    FreeContextChain(head);
    ScriptContext* c = LoadScriptFile("many.txt", "main", nullptr);
    EXPECT_EQ(c != nullptr, extra == 0) << extra;
    if (c) {
      EXPECT_EQ(CountBlocks(*c), kMaxContextBlocks);
      EXPECT_TRUE(BlocksAreFull(*c));
    }
  }
}

TEST_F(ScriptLoaderTest, LookupsFromAnotherThreadNeverWalkFreedRecords) {
  Write("a.txt", "\nscene main {}\nscene s {}\ncut c {}\n");
  ScriptContext* first = LoadScriptFile("a.txt", "main", nullptr);
  ASSERT_NE(first, nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> lookups{0};
  std::thread reader([&] {
    while (!done) {
      int32_t owner;
      {
        // A record a lookup returned stays valid only while the records lock is held.
        std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
        // The id is copied out as a plain number, so the lookups below need no lock held by this
        // thread.
        owner = LastContext()->ownerId;
      }
      // The results are dropped on purpose: without the lock, a returned record could be freed by
      // the loop below before it is read.
      FindContextById(owner);
      FindContextByOwnerId(owner);
      FindBlockById(12345);
      // This block's address stays valid throughout, because the first context is not freed before
      // the reader has been joined.
      FindContextOfBlock(&first->firstBlock);
      ++lookups;
    }
  });
  // Each pass links a context behind the first and frees it again, so the chain changes while the
  // reader walks it.
  for (int i = 0; i < 30; ++i) {
    ScriptContext* c = LoadScriptFile("a.txt", "s", first);
    ASSERT_NE(c, nullptr);
    FreeContext(c);
  }
  while (lookups.load() == 0) std::this_thread::yield();
  // Set after at least one round of lookups, so the test cannot pass with a reader that did
  // nothing.
  done = true;
  reader.join();
  EXPECT_EQ(first->next, nullptr);
}

TEST_F(ScriptLoaderTest, OwnerIdsAreUniqueAmongSceneRoots) {
  Write("a.txt", "\nscene main {}\n");
  // The generator repeats itself and draws a key a scene root already has:
  // the draw is retried from the same generator until a free id comes.
  const std::vector<uint32_t> draws = {9, 9, 5, 9, 5, 9, 11};
  size_t next = 0;
  SetRandomSourceForTesting([&] {
    const size_t i = next++;
    return i < draws.size() ? draws[i] : static_cast<uint32_t>(100 + i);
  });
  // Key 5 is taken before the first load. The first context then draws 9. The second draws 9, 5,
  // 9, 5, 9, all taken, and gets 11. The list is used up after seven draws, so the third gets 100
  // + 7 = 107, the eighth draw.
  ASSERT_TRUE(AddSceneRoot(5));
  ScriptContext* a = LoadScriptFile("a.txt", "main", nullptr);
  ScriptContext* b = LoadScriptFile("a.txt", "main", nullptr);
  ScriptContext* c = LoadScriptFile("a.txt", "main", nullptr);
  // The source refers to local variables of this test, so it is removed before they go out of
  // scope.
  SetRandomSourceForTesting(nullptr);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->ownerId.load(), 9);
  EXPECT_EQ(b->ownerId.load(), 11);
  EXPECT_EQ(c->ownerId.load(), 107);
  EXPECT_EQ(next, 8u);
  // This root belongs to no context, so freeing the chains in the fixture is not relied on to
  // remove it.
  RemoveSceneOwner(5);
}

TEST_F(ScriptLoaderTest, OpenScriptSlotReusesTheSlotOfTheSamePath) {
  Write("a.txt", "\nscene main {}\n");
  std::filesystem::create_directory(dir_ + "/sub");
  Write("sub/b.txt", "\nscene b {}\n");
  Write("empty.txt", "");
  Write("bad.txt", "\nscene bad {");
  ScriptContext* c = LoadScriptFile("a.txt", "main", nullptr);
  ASSERT_NE(c, nullptr);
  const int slot = OpenScriptSlot("sub/b.txt", *c);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(OpenScriptSlot("sub\\b.txt", *c), slot);
  EXPECT_EQ(OpenScriptSlot("a.txt", *c), 0);
  EXPECT_EQ(FindScriptSlotByPath(*c, c->slots[slot].path), slot);
  EXPECT_EQ(c->includedFlags[slot], 0);
  EXPECT_EQ(OpenScriptSlot("empty.txt", *c), -1);  // an empty file fails here
  EXPECT_EQ(OpenScriptSlot("missing.txt", *c), -1);
  // A file that fails to parse gives its slot back and leaves no block.
  EXPECT_EQ(OpenScriptSlot("bad.txt", *c), -1);
  // The second try matters: had the first left its path in a slot, this call would find that slot
  // and return its number.
  EXPECT_EQ(OpenScriptSlot("bad.txt", *c), -1);
  EXPECT_EQ(BlockNamed(*c, "bad"), nullptr);
  EXPECT_EQ(FindFreeScriptSlot(*c), 2);
  EXPECT_EQ(CountBlocks(*c), 2);
}

TEST_F(ScriptLoaderTest, AdoptScriptSlotTakesACarriedText) {
  Write("a.txt", "\nscene main {}\n");
  ScriptContext* c = LoadScriptFile("a.txt", "main", nullptr);
  ASSERT_NE(c, nullptr);
  // Include lines of an adopted text are not followed: its files come as slots of their own.
  const int slot = AdoptScriptSlot("saved/x.txt", "#include \"a.txt\"\n\nscene carried {c}\n", *c);
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(c->slots[slot].path, "saved\\x.txt");
  // The path matches the slot after its separators are converted, so the existing slot is
  // returned. That "carried" is still found below shows that the new text did not replace the old
  // one.
  EXPECT_EQ(AdoptScriptSlot("saved\\x.txt", "other", *c), slot);
  ASSERT_NE(BlockNamed(*c, "carried"), nullptr);
  EXPECT_EQ(FindFreeScriptSlot(*c), 2);
  EXPECT_EQ(AdoptScriptSlot("saved/y.txt", "\nscene broken {", *c), -1);
  EXPECT_EQ(FindFreeScriptSlot(*c), 2);
}

TEST_F(ScriptLoaderTest, UnloadRules) {
  Write("a.txt", "#include \"inc.txt\"\n\nchapter main {}\nscene other {}\n");
  Write("inc.txt", "\nscene included {}\n");
  Write("s.txt", "\nscene one {}\ncut two {}\nfunction f() {}\n");
  ScriptContext* c = LoadScriptFile("a.txt", "main", nullptr);
  ASSERT_NE(c, nullptr);
  const int slot = OpenScriptSlot("s.txt", *c);
  // The first file has slot 0 and its include slot 1, so the opened file gets slot 2.
  ASSERT_EQ(slot, 2);
  ScriptBlock* one = BlockNamed(*c, "one");
  ScriptBlock* two = BlockNamed(*c, "two");
  ScriptBlock* f = BlockNamed(*c, "f");
  ASSERT_TRUE(one && two && f);
  // Not for a function, nor while a block of the file is active.
  EXPECT_FALSE(UnloadFileIfUnused(f, c));
  // The request names "one", but unloading removes the whole file, so an active sibling such as
  // "two" has to block it.
  two->state = BlockState::kWaitingForCallee;
  EXPECT_FALSE(UnloadFileIfUnused(one, c));
  EXPECT_TRUE(c->slots[slot].used);
  two->state = BlockState::kEnded;
  // Not for an included file, nor for the first block's file.
  EXPECT_FALSE(UnloadFileIfUnused(BlockNamed(*c, "included"), c));
  ScriptBlock* main = BlockNamed(*c, "main");
  EXPECT_FALSE(UnloadFileIfUnused(BlockNamed(*c, "other"), c));
  // The link is set so that the unload has a pointer to clear; left in place, it would refer to a
  // freed block.
  main->callee = one;
  EXPECT_TRUE(UnloadFileIfUnused(one, c));
  EXPECT_FALSE(c->slots[slot].used);
  EXPECT_EQ(BlockNamed(*c, "one"), nullptr);
  EXPECT_EQ(BlockNamed(*c, "two"), nullptr);
  EXPECT_EQ(main->callee, nullptr);
  // "main", "other" and "included" remain.
  EXPECT_EQ(CountBlocks(*c), 3);
  // The file loads again into the freed slot.
  EXPECT_EQ(OpenScriptSlot("s.txt", *c), slot);
  EXPECT_NE(BlockNamed(*c, "one"), nullptr);
}

}  // namespace
}  // namespace orv
