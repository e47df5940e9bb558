// Saved scenes rebuilt: each row makes a scene, snapshots it, tears it down,
// restores it and snapshots it again; the two frames blocks must be equal (every
// field of every record, the nodes numbered as before). Actions saved part-way
// go on from the saved step with the saved tables.
#include <gtest/gtest.h>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "platform/clock.h"
#include "scene/action_state.h"
#include "scene/cube_node.h"
#include "scene/slider.h"
#include "scene/text_reveal.h"
#include "scene/slot_codes.h"
#include "snapshot_fixture.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv::testing_scripts {
namespace {

// Each test builds a scene with script statements, in places sets node fields directly under the
// scene lock, and then has it saved and rebuilt. Comparing the two blocks cannot show a field that
// neither of them holds, so the tests also read the rebuilt nodes. They look these up again by
// path, because the scene was torn down in between and earlier node pointers no longer count.
// SceneRowsTest adds a picture file and a helper that brings a text to its click wait before the
// save.
TEST_F(SnapshotTest, WindowCameraAndMovedNodesRoundTrip) {
  RunStatements(
      "  CreateWindow(\"win\", 3, 100, 50, 200, 100, TRUE);\n"
      "  CreateColor(\"win/in\", 1, 5, 6, 10, 10, #FF00FF);\n"
      "  CreateCamera(\"cam\", 10, 20, 300);\n"
      "  CreateColor(\"cam/under\", 2, 30, 40, 8, 8, #00FFFF);\n"
      "  CreateColor(\"moved\", 4, 0, 0, 8, 8, #FFFF00);\n"
      "  Move(\"moved\", 0, 300, 200);\n"
      "  Zoom(\"moved\", 0, 2000, 500);\n"
      "  Rotate(\"moved\", 0, 0, 0, 90);\n"
      "  Fade(\"moved\", 0, 400);\n");
  ASSERT_NE(At("moved"), nullptr);
  // Confirms that the move has landed before the save; a node still at 0 would round-trip too and
  // prove nothing about moved ones.
  ASSERT_EQ(At("moved")->x, 300);
  ExpectRoundTrip();
  SceneLockGuard lock;
  ASSERT_NE(At("moved"), nullptr);
  EXPECT_EQ(At("moved")->x, 300);
  EXPECT_EQ(At("moved")->sprite->geometry->scaleX, 2000);
  EXPECT_EQ(At("moved")->sprite->geometry->rotZ, 90);
}

// CreateChoice makes the event nodes by itself, so replaying the command alone would bring
// MouseOver back. The saved scene lacked it, and the rebuilt one must lack it too, while
// MouseLeave, which was not deleted, has to be there.
TEST_F(SnapshotTest, ChoiceKeepsOnlyTheEventNodesItHadAndItsFocusLinks) {
  RunStatements(
      "  CreateChoice(\"a\");\n"
      "  CreateChoice(\"b\");\n"
      "  CreateColor(\"a/MouseUsual/img\", 1, 100, 50, 40, 20, #FF0000);\n"
      "  Delete(\"a/MouseOver\");\n"
      "  SetNextFocus(\"a\", \"b\", down);\n"
      "  SetNextFocus(\"b\", \"a\", up);\n");
  ASSERT_EQ(At("a/MouseOver"), nullptr);
  ExpectRoundTrip();
  SceneLockGuard lock;
  EXPECT_EQ(At("a/MouseOver"), nullptr);
  ASSERT_NE(At("a/MouseLeave"), nullptr);
  // The links must lead to the rebuilt nodes. As a and b point at each other, one of the two links
  // names a node whose record comes later in the block, whichever is saved first.
  EXPECT_EQ(At("a")->focusDown, At("b"));
  EXPECT_EQ(At("b")->focusUp, At("a"));
}

// The state an action's frames are computed from.
struct ActionCopy {
  // Kept beside the state because the slot is a field of the node, not of ActionState.
  uint32_t slot;
  ActionState state;
};

TEST_F(SnapshotTest, ActionsSavedPartWayGoOnFromTheSavedStep) {
  // Only component 1 varies, from 0 to 63 * 2 + 63 = 189, so each value fits a byte and changes
  // along both rows and columns.
  Write("rule.png", test::MakePng(64, 64, 2, 8, false, [](int x, int y, int c) -> unsigned { return c == 1 ? x * 2 + y : 0; }));
  RunStatements(
      "  CreateColor(\"f\", 1, 0, 0, 8, 8, #FF0000);\n"
      "  CreateColor(\"z\", 1, 0, 0, 8, 8, #FF0000);\n"
      "  CreateColor(\"m\", 1, 0, 0, 8, 8, #FF0000);\n"
      "  CreateColor(\"bz\", 1, 0, 0, 8, 8, #FF0000);\n"
      "  CreateColor(\"r\", 1, 0, 0, 8, 8, #FF0000);\n"
      "  CreateColor(\"s\", 1, 0, 0, 8, 8, #FF0000);\n"
      "  CreateColor(\"t\", 1, 0, 0, 8, 8, #FF0000);\n"
      "  Fade(\"f\", 1000, 300);\n"
      "  Zoom(\"z\", 1000, 2000, 500, \"EaseIn\");\n"
      "  Move(\"m\", 1000, 300, 200);\n"
      "  BezierMove(\"bz\", 1000, (100,100){300,-100}{600,400}(800,100));\n"
      "  Rotate(\"r\", 1000, 0, 0, 180);\n"
      "  Shake(\"s\", 1000, 10, 12, 0, 2, 20);\n"
      "  DrawTransition(\"t\", 1000, 0, 1000, 64, null, \"file:" + dir_ + "/rule.png\");\n");
  // The member pointer lets one loop read a different slot field for each node. The rows m and bz
  // share the move action and its slot, one with a plain target and one with a curve of points.
  struct Case {
    const char* path;
    ActionIndex action;
    uint32_t SceneNode::*slot;
  } cases[] = {
      {"f", kFadeAction, &SceneNode::fadeSlot},     {"z", kZoomAction, &SceneNode::zoomSlot},
      {"m", kMoveAction, &SceneNode::moveSlot},     {"bz", kMoveAction, &SceneNode::moveSlot},
      {"r", kRotateAction, &SceneNode::rotateSlot}, {"s", kShakeAction, &SceneNode::shakeSlot},
      {"t", kTransitionAction, &SceneNode::transitionSlot},
  };
  std::vector<ActionCopy> before;
  {
    SceneLockGuard lock;
    for (const Case& c : cases) {
      SceneNode* node = At(c.path);
      ASSERT_NE(node, nullptr) << c.path;
      // An action that never started would compare equal after the load as well, so the row is
      // refused here.
      ASSERT_NE(node->*c.slot, kIdleSlot) << c.path << " did not start";
      ActionState& a = node->actions[c.action];
      // The whole step lies above bit 16 and the fraction in the low 16 bits. With 60 steps this
      // gives step 24 and progress 0x181234. The odd fraction would expose a restore that keeps
      // only whole steps.
      a.progress = static_cast<uint64_t>(a.stepCount * 2 / 5) << 16 | 0x1234;  // 40%
      a.rate = 3;
      // Stored by value, since the node does not outlive the round trip. The order matches cases,
      // so before[i] belongs to cases[i].
      before.push_back({node->*c.slot, a});
    }
  }
  ExpectRoundTrip();
  SceneLockGuard lock;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path);
    SceneNode* node = At(c.path);
    ASSERT_NE(node, nullptr);
    const ActionState& a = node->actions[c.action];
    const ActionState& b = before[i].state;
    EXPECT_EQ(node->*c.slot, before[i].slot);
    EXPECT_EQ(a.progress, b.progress);
    EXPECT_EQ(a.rate, b.rate);
    EXPECT_EQ(a.stepCount, b.stepCount);
    EXPECT_EQ(a.tempo, b.tempo);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.stepTables[k], b.stepTables[k]) << "table " << k;
    EXPECT_EQ(a.move.points.size(), b.move.points.size());
    // A wrong size is reported above without ending the test, so the loop stops at the shorter
    // list rather than reading past it.
    for (size_t p = 0; p < std::min(a.move.points.size(), b.move.points.size()); ++p) {
      EXPECT_EQ(a.move.points[p].x, b.move.points[p].x) << p;
      EXPECT_EQ(a.move.points[p].y, b.move.points[p].y) << p;
    }
    EXPECT_EQ(a.transition.alphaMap, b.transition.alphaMap);
    EXPECT_EQ(a.transition.ruleValues, b.transition.ruleValues);
    // Compared with a constant and not with the copy: the mark tells of the restore, not of the
    // saved action.
    EXPECT_EQ(a.restored, 1) << "the next start of the action only clears the mark";
  }
}

// A record that finds no node at its saved path does not fail the load: Restore still succeeds,
// and the node made by the command stays under its own name.
TEST_F(SnapshotTest, ARecordWhoseReplayMadeNoNodeThereIsFinishedWithoutItsState) {
  RunStatements("  CreateColor(\"a\", 3, 10, 20, 4, 4, #FF0000);\n");
  std::vector<uint8_t> frames = Snapshot();
  // The saved name no longer matches what the command makes.
  const std::vector<BlockRecord> records = SplitBlock(frames);
  ASSERT_EQ(records.size(), 1u);
  // The search starts past the 16-byte head of the block. The end is moved back by one to drop the
  // literal's own terminator, which leaves 'a' and five zeros. That fits a zero-padded name but
  // not the "a" in the command text, where a quote follows. The command therefore still makes "a"
  // while the record now asks for "q".
  auto at = std::search(frames.begin() + 20, frames.end(), std::begin("a\0\0\0\0\0"), std::end("a\0\0\0\0\0") - 1);
  ASSERT_NE(at, frames.end());
  *at = 'q';
  std::string why;
  ASSERT_TRUE(Restore(frames, &why)) << why;
  SceneLockGuard lock;
  ASSERT_NE(At("a"), nullptr) << "the command ran";
  EXPECT_EQ(At("q"), nullptr);
}

}  // namespace
}  // namespace orv::testing_scripts

namespace orv::testing_scripts {
namespace {

class SceneRowsTest : public SnapshotTest {
 protected:
  void SetUp() override {
    SnapshotTest::SetUp();
    // 31 * 8 = 248 still fits a byte; the product does not (31 * 31 = 961), so it is masked, here
    // to 193.
    Write("pic.png", test::MakePng(32, 32, 2, 8, false, [](int x, int y, int c) -> unsigned {
            return c == 0 ? x * 8u : c == 1 ? y * 8u : (x * y) & 255u;
          }));
  }

  // Reveals the text at path up to its first click wait, then saves and
  // restores the scene: the text comes back at its path, revealed as far and
  // waiting again.
  void ExpectClickWaitComesBack(const std::string& path) {
    // Stays 0 if the loop runs out, which the check after it reports as a text that never waited.
    int32_t index = 0;
    // At most 200 turns of 5 ms, about a second of sleep, so a text that never waits fails the
    // test instead of hanging it.
    for (int turn = 0; turn < 200; ++turn) {
      {
        // Held for one turn only and released before the sleep.
        SceneLockGuard lock;
        SceneNode* t = At(path);
        // A fatal check here leaves only this helper; the calling test goes on with its next line.
        ASSERT_NE(t, nullptr);
        // Drives the reveal from the test itself, one update per turn.
        UpdateTextDisplay(*t);
        const TextObject& text = *t->textObject.get();
        // waitState is read at the reveal position; 2 there means that the text stands at a click
        // wait.
        if (text.waitState[text.index] == 2) {
          index = text.index;
          break;
        }
      }
      SleepMs(5);
    }
    ASSERT_GT(index, 0) << "the text never waited";
    ExpectRoundTrip();
    SceneLockGuard lock;
    ASSERT_NE(At(path), nullptr) << "made again at its saved path";
    const TextObject& text = *At(path)->textObject.get();
    EXPECT_EQ(text.index, index);
    EXPECT_EQ(text.waitState[index], 2);
    EXPECT_TRUE(TextWaitingForClick());
    for (int32_t i = 0; i < index; ++i) EXPECT_NE(text.glyphs[i].image, nullptr) << "glyph " << i << " shown again";
  }
};

TEST_F(SceneRowsTest, MaskTrailEffectsAndScrollbarRoundTrip) {
  RunStatements(
      "  CreateTexture(\"tex\", 1, 0, 0, \"pic.png\");\n"
      "  DrawEffect(\"tex\", 1000, \"Mosaic\", 1000, 0, InQuad);\n"
      "  CreateEffect(\"plain\", 6, 0, 0, 8, 8, Plain);\n"
      "  CreateColor(\"trail\", 1, 40, 40, 8, 8, #00FF00);\n"
      "  SetBlur(\"trail\", TRUE, 4, 500, 10);\n"
      "  CreateMask(\"mk\", 2, 0, 0, \"pic.png\", );\n"
      "  CreateColor(\"mk/in\", 1, 2, 2, 8, 8, #0000FF);\n"
      "  CreateScrollbar(\"bar\", 20, 100, 400, 500, 400, 0, HORIZONTAL, \"pic.png\");\n");
  {
    SceneLockGuard lock;
    for (const char* path : {"tex", "plain", "trail", "mk", "mk/in", "bar"}) ASSERT_NE(At(path), nullptr) << path;
    ASSERT_TRUE(At("tex")->effectState);
    ASSERT_EQ(At("trail")->trail.active, 1);
    ASSERT_TRUE(At("bar")->slider);
    // The value is set past the script, so the thumb is moved by hand to agree with it before the
    // save. The replayed command knows nothing of the 5, which must come from the record.
    At("bar")->slider->value = 5;
    MoveSliderThumb(*At("bar")->slider);
  }
  ExpectRoundTrip();
  SceneLockGuard lock;
  EXPECT_EQ(At("tex")->effectName, "Mosaic");
  EXPECT_TRUE(At("tex")->effectState);
  // The 4 is the count given to SetBlur above.
  EXPECT_EQ(At("trail")->trail.copyCount, 4);
  EXPECT_EQ(At("bar")->slider->value, 5u);
}

// One row per layer effect that saves a state of its own: waves, ripple,
// splits, rain and drops (Mosaic and Plain are rows above).
TEST_F(SceneRowsTest, EveryLayerEffectWithAStateRoundTrips) {
  struct Row {
    const char* node;
    const char* effect;
  } rows[] = {{"wave", "LowWave"}, {"super", "SuperWave"}, {"ripple", "Ripple"}, {"soft", "SoftSplit"},
              {"hard", "HardSplit"}, {"rain", "Rain"},      {"drop", "Drop"}};
  // The first five rows put the effect on a texture with DrawEffect; rain and drop are nodes of
  // their own made by CreateEffect.
  RunStatements(
      "  CreateTexture(\"wave\", 1, 0, 0, \"pic.png\");\n"
      "  DrawEffect(\"wave\", 1000, \"LowWave\", 100, 0, );\n"
      "  CreateTexture(\"super\", 1, 40, 0, \"pic.png\");\n"
      "  DrawEffect(\"super\", 1000, \"SuperWave\", 1000, 500, InQuad);\n"
      "  CreateTexture(\"ripple\", 1, 80, 0, \"pic.png\");\n"
      "  DrawEffect(\"ripple\", 1000, \"Ripple\", 1000, 1000, );\n"
      "  CreateTexture(\"soft\", 1, 120, 0, \"pic.png\");\n"
      "  DrawEffect(\"soft\", 1000, \"SoftSplit\", 0, 1000, );\n"
      "  CreateTexture(\"hard\", 1, 160, 0, \"pic.png\");\n"
      "  DrawEffect(\"hard\", 0, \"HardSplit\", 0, 1000, );\n"
      "  CreateEffect(\"rain\", 5, 0, 100, 100, 50, \"Rain\");\n"
      "  CreateEffect(\"drop\", 5, 200, 100, 200, 100, \"Drop\");\n");
  {
    SceneLockGuard lock;
    for (const Row& row : rows) {
      SceneNode* node = At(row.node);
      ASSERT_NE(node, nullptr) << row.node;
      ASSERT_EQ(node->effectName, row.effect) << row.node;
      // Without a state before the save, the row would pass without testing how one is stored.
      ASSERT_TRUE(node->effectState) << row.node;
    }
  }
  ExpectRoundTrip();
  SceneLockGuard lock;
  for (const Row& row : rows) {
    EXPECT_EQ(At(row.node)->effectName, row.effect);
    EXPECT_TRUE(At(row.node)->effectState) << row.node;
  }
}

TEST_F(SceneRowsTest, ASpriteShowingAnotherNodesImageShowsItAgain) {
  RunStatements(
      "  LoadImage(\"img\", \"pic.png\");\n"
      "  CreateTexture(\"t\", 1, 10, 10, \"img\");\n"
      "  CreateClipTexture(\"clip\", 1, 50, 10, 0, 0, 8, 8, \"pic.png\");\n");
  {
    SceneLockGuard lock;
    ASSERT_NE(At("t"), nullptr);
    // t shows the picture held by img and names that node as its owner; clip reads the file
    // directly.
    ASSERT_EQ(At("t")->spriteImageOwner, At("img"));
  }
  ExpectRoundTrip();
  SceneLockGuard lock;
  EXPECT_EQ(At("t")->spriteImageOwner, At("img"));
  // Compares addresses: both nodes must share one image after the load, so a second copy with the
  // same pixels would fail.
  EXPECT_EQ(At("t")->sprite->image, At("img")->heldImage.get()->image);
}

TEST_F(SceneRowsTest, TurnedCubeAndProcessNodeRoundTrip) {
  Write("sq.png", test::MakePng(64, 64, 2, 8, false, [](int x, int, int c) -> unsigned { return c == 0 ? x : 40; }));
  // A whole script is run because the process needs a cut of its own beside the chapter.
  Run("\nchapter main {\n"
      "  CreateCube(\"cube\", 3, \"sq.png\", \"sq.png\", \"sq.png\", \"sq.png\", \"sq.png\", \"sq.png\");\n"
      "  Rotate(\"cube\", 0, 30, 45, 60);\n"
      "  Move(\"cube\", 0, 100, 50);\n"
      "  CreateProcess(\"p\", 3, 0, 0, \"proc\");\n"
      "  $done = 1;\n"
      "}\n"
      "cut proc {\n"
      "  $pro = $pro + 1;\n"
      "begin:\n"
      "  $body = 1;\n"
      "}\n");
  // The script sets $done after its last create command, so both nodes exist once the wait ends.
  ASSERT_TRUE(WaitForNumber("$done", 1));
  CubeTransform before{};
  {
    SceneLockGuard lock;
    ASSERT_NE(At("cube"), nullptr);
    ASSERT_NE(At("cube")->cube, nullptr);
    ASSERT_NE(At("p"), nullptr);
    // Turned and placed as a saved game may find it.
    CubeTransform& t = At("cube")->cube->transform;
    // The transform is written directly. No statement above sets the depth of 7 or the field of
    // view of 50, so a replay of the commands alone could not bring them back.
    t.angleX = 30, t.angleY = 45, t.angleZ = 60;
    t.x = 100, t.y = 50, t.z = 7;
    t.fov = 50;
    before = t;
  }
  ExpectRoundTrip();
  SceneLockGuard lock;
  const CubeTransform& after = At("cube")->cube->transform;
  EXPECT_EQ(after.angleZ, before.angleZ);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.z, before.z);
  EXPECT_EQ(after.fov, before.fov);
  EXPECT_NE(At("p"), nullptr);
}

TEST_F(SceneRowsTest, CapturedImagesAreReadBackFromTheSaveFolder) {
  RunStatements("  CreateColor(\"cap\", 0, 0, 0, 6, 3, #102030);\n");
  {
    SceneLockGuard lock;
    // The picture is 6 by 3, so row 2, column 5 is its very last pixel, the first to go missing if
    // the stored bytes were cut short.
    Image* image = At("cap")->sprite->image;
    image->format = ImageFormatCapture;
    image->rowTable[2][5] = 0xFFABCDEFu;  // a pixel no replay could make
  }
  std::vector<GeneratedImage> images;
  const std::vector<uint8_t> frames = Snapshot(1, &images);
  ASSERT_EQ(images.size(), 1u);
  test::TempDir save;
  // The test writes the picture to disk itself, as Snapshot only hands back its bytes. 0001 is the
  // slot given to Snapshot and 0000 the first picture of that slot.
  save.Write("images/0001_0000.kvf", std::string(images[0].bytes.begin(), images[0].bytes.end()));
  SetSaveFolder(save.path());
  std::string why;
  const bool restored = Restore(frames, &why);
  // Reset before the result is checked, so that a failed restore does not leave the setting on
  // this test's temporary folder.
  SetSaveFolder("");
  ASSERT_TRUE(restored) << why;
  SceneLockGuard lock;
  ASSERT_NE(At("cap"), nullptr);
  const Image* image = At("cap")->sprite->image;
  EXPECT_EQ(image->format, ImageFormatCapture);
  EXPECT_EQ(image->rowTable[2][5], 0xFFABCDEFu);
  // The owner must be the rebuilt node, not the one that was torn down.
  EXPECT_EQ(image->owner, At("cap"));
}

TEST_F(SceneRowsTest, AMissingGeneratedImageFailsTheRecord) {
  RunStatements("  CreateColor(\"cap\", 0, 0, 0, 6, 3, #102030);\n");
  {
    SceneLockGuard lock;
    At("cap")->sprite->image->format = ImageFormatCapture;
  }
  // The pictures are not asked for and none is written, so the record names a file that the empty
  // save folder lacks.
  const std::vector<uint8_t> frames = Snapshot(1);
  test::TempDir save;
  SetSaveFolder(save.path());
  // CheckSceneSnapshot is called directly here, so the test first clears the scene, gives the
  // saved owner and puts the engine into its loading state.
  ClearScene();
  MainContext().savedOwnerId = Owner();
  SetEngineState(kStateLoading);
  std::string why;
  EXPECT_FALSE(CheckSceneSnapshot(frames, &why));
  SetSaveFolder("");
  // The reason has to name the part of the record that failed; the rest of the wording is left
  // open.
  EXPECT_NE(why.find("sprite"), std::string::npos) << why;
}

TEST_F(SceneRowsTest, TextWaitingForAClickIsRevealedAgainAndWaits) {
  // There are two waits, so a restore that ran past the first would stop at another index and be
  // noticed.
  RunStatements("  CreateText(\"t\", 5, 10, 20, 400, 100, \"AB<K>CD<K>EF\");\n");
  ExpectClickWaitComesBack("t");
}

// The replay of LoadText makes the text under the name node again, where it
// was saved, not right under the script block's scope.
TEST_F(SceneRowsTest, ALoadedTextUnderANameNodeComesBackAtItsPathWithItsState) {
  Run("\nchapter main {\n"
      "  CreateName(\"msg\");\n"
      "  LoadText(\"main\", \"msg\", \"line\");\n"
      "  $done = 1;\n"
      "<PRE msg>\n[line]\nAB<K>CD<K>EF\n</PRE>\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  ExpectClickWaitComesBack("msg/line");
  // A node here would mean that the replay had made the text without its parent.
  EXPECT_EQ(At("line"), nullptr);
}

}  // namespace
}  // namespace orv::testing_scripts
