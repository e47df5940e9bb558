// A "{...}" block of a text that ran on its own thread when the game was saved
// runs on after the load, from where the restored script state left it, and
// the text waits for it again.
#include <gtest/gtest.h>

#include "core/thread_table.h"
#include "scene/text_reveal.h"
#include "script/script_block.h"
#include "script/text_blocks.h"
#include "snapshot_fixture.h"

namespace orv::testing_scripts {
namespace {

class TextBlockRestoreTest : public SnapshotTest {
 protected:
  void SetUp() override {
    SnapshotTest::SetUp();
    savedReveal_ = GetTextRevealHooks();
    TextRevealHooks& reveal = GetTextRevealHooks();
    reveal.startTextBlock = StartTextBlock;
    reveal.restartTextBlock = RestartTextBlock;
  }
  void TearDown() override {
    SetEngineState(kStateRunning);
    WaitUntil([this] { return !block_ || block_->threadEnded.load() == 1; });
    for (ThreadHandle thread : threads_) CloseThread(thread);
    SnapshotTest::TearDown();
    GetTextRevealHooks() = savedReveal_;
  }
  TextRevealHooks savedReveal_;
  ScriptBlock* block_ = nullptr;
  std::vector<ThreadHandle> threads_;  // the block threads the test saw
};

TEST_F(TextBlockRestoreTest, ABlockThatRanWhenSavedRunsOnAfterTheLoad) {
  Run("\nchapter main {\n"
      "  LoadText(\"main\", \"\", \"line\");\n"
      "  $done = 1;\n"
      "<PRE>\n"
      "[line]\n"
      "AB{ $ran = $ran + 1; }CD\n"
      "</PRE>\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  // The reveal reaches the block and starts it.
  for (int step = 0; step < 400 && !block_; ++step) {
    {
      SceneLockGuard lock;
      SceneNode* node = At("line");
      ASSERT_NE(node, nullptr);
      UpdateTextDisplay(*node);
      block_ = static_cast<ScriptBlock*>(node->textObject.get()->scriptBlock);
      if (block_) threads_.push_back(node->textObject.get()->scriptThread);
    }
    SleepMs(5);
  }
  ASSERT_NE(block_, nullptr) << "the block never started";
  ASSERT_TRUE(WaitForNumber("$ran", 1));
  ASSERT_TRUE(WaitUntil([this] { return block_->threadEnded.load() == 1; }));
  const std::vector<uint8_t> frames = Snapshot();

  // What installing the saved script state does to the block: it carries its
  // saved identity and stands where it stood when saved (here: at its start).
  block_->blockId = block_->id;
  block_->state.store(BlockState::kStarted);
  block_->cursor = block_->resumeAt = block_->bodyStart;
  block_->thread = kNoThread;
  std::string why;
  ASSERT_TRUE(Restore(frames, &why)) << why;
  RestoreSceneAfterLoad();
  {
    SceneLockGuard lock;
    const TextObject& text = *At("line")->textObject.get();
    EXPECT_NE(text.scriptThread, kNoThread) << "the block has its thread again";
    threads_.push_back(text.scriptThread);
    EXPECT_EQ(text.scriptBlock, block_);
    EXPECT_EQ(Number("$ran"), 1) << "nothing runs while the load is under way";
  }
  SetEngineState(kStateRunning);
  EXPECT_TRUE(WaitForNumber("$ran", 2)) << "the block ran on once the load was over";
}

}  // namespace
}  // namespace orv::testing_scripts
