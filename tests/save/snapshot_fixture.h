// Saved scenes on the real script threads and a real scene tree: scripts make
// the nodes, the snapshot is taken, the scene is torn down, and the frames
// block is restored in the load's engine state. Nodes are numbered again from
// the saved first identity, so that a faithful restore gives back the very
// same frames block.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/scene_lock.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "platform/byte_reader.h"
#include "save/scene_restore.h"
#include "save/scene_snapshot.h"
#include "scene/node_tree.h"
#include "scene/request_verbs.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "scene/text_node.h"
#include "script/command_dispatch.h"
#include "script/commands_text.h"
#include "script/script_block.h"
#include "script/preprocess.h"
#include "script/scene_script_fixture.h"
#include "support/fake_glyph_source.h"
#include "text/text_object.h"
#include "text/text_settings.h"

namespace orv::testing_scripts {

// One record of a frames block: its declared size and its bytes.
struct BlockRecord {
  uint32_t size = 0;
  std::vector<uint8_t> bytes;
};

inline std::vector<BlockRecord> SplitBlock(const std::vector<uint8_t>& block) {
  std::vector<BlockRecord> out;
  ByteReader in(block);
  in.Skip(12);
  const uint32_t count = in.U32();
  for (uint32_t i = 0; i < count && in.ok(); ++i) {
    BlockRecord r;
    r.size = in.U32();
    const uint8_t* at = in.cursor();
    if (!in.Skip(r.size)) break;
    r.bytes.assign(at, at + r.size);
    out.push_back(std::move(r));
  }
  return out;
}

class SnapshotTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    ClearSettings();
    ResetTextSettings();
    SetFontSettings("Face", 16, 0xFFFFFF, 0, 400, 0);
    SetBasePath(dir_ + "/");  // cleared with the settings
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
    ClearSceneRestore();
    SetEngineState(kStateRunning);
    SceneScriptTest::TearDown();
    GetTextHooks() = savedText_;
    GetVerbHooks() = savedVerbs_;
    SetRestoringNodeName("");
    ClearSettings();
  }

  int32_t Owner() { return MainContext().ownerId.load(); }

  // Runs each statement (one built-in command) on the test's own thread in the
  // main script's context, once the script that made the context has ended:
  // nothing else runs meanwhile, so a fake clock installed now moves only as
  // the test moves it.
  void RunHere(const std::vector<std::string>& statements) {
    if (MainContext().thread == kNoThread) RunStatements("");
    ASSERT_TRUE(WaitUntil([this] { return !IsThreadRunning(MainContext().thread); })) << "the script still runs";
    for (const std::string& statement : statements) {
      ScriptBlock block;
      size_t cursor = 0;
      ASSERT_EQ(DispatchBuiltinCommand(MainContext(), block, statement, cursor), 1) << statement;
      ASSERT_NE(cursor, 0u) << statement << " did not run";
    }
  }

  std::vector<uint8_t> Snapshot(int slot = 1, std::vector<GeneratedImage>* images = nullptr) {
    std::vector<uint8_t> frames;
    std::vector<GeneratedImage> generated;
    std::string why;
    EXPECT_TRUE(BuildSceneSnapshot(slot, frames, generated, &why)) << why;
    if (images) *images = std::move(generated);
    return frames;
  }

  // Deletes every node of the main script's tree (its root stays).
  void ClearScene() {
    SceneLockGuard lock;
    for (SceneNode* n = FindFirstTopNode(Owner()); n;) {
      SceneNode* next = n->nextSibling;
      n->locked = 0;
      DeleteNodeTree(n, Owner());
      n = next;
    }
  }

  // Validates and restores the block into an emptied scene, as a load does.
  bool Restore(const std::vector<uint8_t>& frames, std::string* why = nullptr) {
    const std::vector<BlockRecord> records = SplitBlock(frames);
    ClearScene();
    if (!records.empty()) {
      ByteReader head(records[0].bytes);
      head.I32();
      SetNextNodeId(head.U32());
    }
    MainContext().savedOwnerId = Owner();
    const uint32_t keys[] = {static_cast<uint32_t>(Owner())};
    SnapshotCheck check;
    check.slot = 1;
    check.ownerKeys = keys;
    std::string fault;
    if (!ValidateSceneSnapshot(frames, check, &fault)) {
      if (why) *why = fault;
      return false;
    }
    SetEngineState(kStateLoading);
    const bool ok = CheckSceneSnapshot(frames, &fault);
    if (why) *why = fault;
    return ok;
  }

  // Snapshot, tear down, restore, snapshot again: the two blocks are equal.
  void ExpectRoundTrip(int slot = 1) {
    const std::vector<uint8_t> before = Snapshot(slot);
    std::string why;
    ASSERT_TRUE(Restore(before, &why)) << why;
    RestoreSceneAfterLoad();
    // Still loading: the streaming and ramp threads wait, so the sounds hold still.
    const std::vector<uint8_t> after = Snapshot(slot);
    SetEngineState(kStateRunning);
    ASSERT_EQ(after.size(), before.size());
    const std::vector<BlockRecord> a = SplitBlock(before), b = SplitBlock(after);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].size, b[i].size) << "record " << i;
      size_t at = 0;
      while (at < a[i].bytes.size() && a[i].bytes[at] == b[i].bytes[at]) ++at;
      EXPECT_EQ(at, a[i].bytes.size()) << "record " << i << " differs first at byte " << at;
    }
  }

  test::ScopedFakeGlyphs fake;
  TextHooks savedText_;
  VerbHooks savedVerbs_;
};

}  // namespace orv::testing_scripts
