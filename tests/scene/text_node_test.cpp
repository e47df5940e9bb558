// Text nodes: creation, the outlined draw with its shifted geometries, the
// text verbs and the text slot that shows the whole text.
#include <gtest/gtest.h>

#include <vector>

#include "compositor/image_object.h"
#include "core/settings.h"
#include "scene/motion_trail.h"
#include "scene/node_request.h"
#include "scene/request_verbs.h"
#include "scene/scene_fixture.h"
#include "scene/text_node.h"
#include "support/fake_glyph_source.h"
#include "text/text_layout.h"
#include "text/text_object.h"
#include "text/text_settings.h"

namespace orv {
namespace {

// Checks text nodes by recording what their draw does instead of looking at pixels. MakeText lays
// out a text and creates the node, and a test then puts RecordPass in as the node's pixel routine.
// DrawTextNodeOutlined calls that routine once per pass, and the passes collected are compared, in
// order, with an expected list. The remaining tests look at the slots, flags and revealed glyphs
// of the node directly.
struct Pass {
  bool outline;
  int32_t x, y;
  bool operator==(const Pass&) const = default;
};

// The pixel routine is a plain function without a context argument, so it shares its results with
// the tests through these two variables.
std::vector<Pass> passes;
const Image* outlineSeen = nullptr;

// Image and geometry are read during the call because the sprite carries different ones from pass
// to pass; afterwards they could not be told apart.
int RecordPass(SceneNode& node) {
  const ImageObject* sprite = node.sprite.get();
  passes.push_back({sprite->image == outlineSeen, static_cast<int32_t>(sprite->geometry->posX),
                    static_cast<int32_t>(sprite->geometry->posY)});
  return 0;
}

class TextNodeTest : public test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ClearSettings();
    ResetTextSettings();
    passes.clear();
  }
  void TearDown() override {
    SceneTest::TearDown();
    ClearSettings();
  }
  // A text node at (100, 50) made as CreateText makes it.
  SceneNode* MakeText(const char* path, const char* text, int32_t priority, int32_t outline) {
    SetFontSettings("Face", 16, 0xFFFFFF, 0xFF0000, 400, outline);
    ImageObject* image = CreateImageObject(60, 60, 0, 0);
    TextObject* laid = LayoutText(image, text, 0, 16, false);
    EXPECT_TRUE(laid);
    // Image and text object are handed over as raw pointers, and the tests free neither of them.
    EXPECT_EQ(CreateTextNode("", kOwner, "CreateText(x)", path, priority, "100", "50", image, laid), 1);
    SceneNode* node = Node(path);
    // Has to be set before a draw: RecordPass recognises an outline pass by comparing image
    // pointers with this one.
    outlineSeen = node && node->textObject ? node->textObject.get()->outlineImage : nullptr;
    return node;
  }
  // Supplies the glyphs for as long as the fixture lives, so sizes do not depend on installed
  // fonts.
  test::ScopedFakeGlyphs fake;
};

TEST_F(TextNodeTest, OutlinedTextDrawsEightShiftsOneCentredOutlineAndTheTextTwice) {
  SceneNode* node = MakeText("t", "AB", 5, 0x1111);
  ASSERT_TRUE(node);
  node->pixelRoutine = RecordPass;
  {
    SceneLockGuard lock;
    EXPECT_EQ(DrawTextNodeOutlined(*node), 1);
  }
  // Left, right, below, above, then the four diagonals, each 2 pixels off (100, 50). The centred
  // outline follows, and the text comes last so that it lies on top.
  const std::vector<Pass> expected = {
      {true, 98, 50},  {true, 102, 50}, {true, 100, 52}, {true, 100, 48}, {true, 98, 52},  {true, 98, 48},
      {true, 102, 52}, {true, 102, 48}, {true, 100, 50}, {false, 100, 50}, {false, 100, 50},
  };
  EXPECT_EQ(passes, expected);
  EXPECT_EQ(node->needsRedraw, 0);
}

TEST_F(TextNodeTest, TextWithoutOutlineIsDrawnOnce) {
  SceneNode* node = MakeText("t", "AB", 5, 0);
  ASSERT_TRUE(node);
  node->pixelRoutine = RecordPass;
  SceneLockGuard lock;
  DrawTextNodeOutlined(*node);
  // The second text pass belongs to outlined text only.
  EXPECT_EQ(passes, (std::vector<Pass>{{false, 100, 50}}));
}

TEST_F(TextNodeTest, APendingTrailIsDrawnAfterTheTextFarthestCopyFirst) {
  InstallTrailHooks();
  SceneNode* node = MakeText("t", "AB", 5, 0x11);
  ASSERT_TRUE(node);
  node->pixelRoutine = RecordPass;
  SceneLockGuard lock;
  ASSERT_EQ(SetupTrail(*node, 2, 500, 50, 0), 1);
  TrailCopies& copies = *node->trail.copies;
  // Copy 1 is placed 20 pixels from the text and copy 2 40 pixels, so the recorded x tells which
  // copy was drawn.
  UpdateSpriteTransform(&copies.geometries[1], nullptr, kScreenRows, 80, 50);
  UpdateSpriteTransform(&copies.geometries[2], nullptr, kScreenRows, 60, 50);
  DrawTextNodeOutlined(*node);
  // Left, right and centred outline, then the text twice.
  EXPECT_EQ(passes.size(), 5u) << "no copies while nothing is pending";

  node->trail.pending[kTrailMove] = 1;
  passes.clear();
  DrawTextNodeOutlined(*node);
  // The copy at 60 comes before the one at 80, so nearer copies cover farther ones.
  EXPECT_EQ(passes, (std::vector<Pass>{{true, 98, 50}, {true, 102, 50}, {true, 100, 50}, {false, 100, 50},
                                       {false, 100, 50}, {false, 60, 50}, {false, 80, 50}}));
  StopTrail(*node);
}

TEST_F(TextNodeTest, ShiftedGeometriesAreKeptUntilTheNodeMoves) {
  SceneNode* node = MakeText("t", "A", 5, 0x11);  // left and right
  ASSERT_TRUE(node);
  node->pixelRoutine = RecordPass;
  SceneLockGuard lock;
  DrawTextNodeOutlined(*node);
  // This reference is used again after the rebuild, so the geometries have to be refilled in
  // place, not replaced.
  auto& shifted = *node->textObject.get()->outlineGeometries;
  shifted[0].spanLength[0] = 12345;  // a mark that a rebuild would overwrite
  passes.clear();
  DrawTextNodeOutlined(*node);
  EXPECT_EQ(shifted[0].spanLength[0], 12345);
  SpriteGeometry* main = node->sprite->geometry;
  // Moves only the main geometry; the next draw has to notice that the shifted ones no longer
  // match it.
  UpdateSpriteTransform(main, nullptr, kScreenRows, 300, 200);
  passes.clear();
  DrawTextNodeOutlined(*node);
  EXPECT_NE(shifted[0].spanLength[0], 12345);
  EXPECT_EQ(passes, (std::vector<Pass>{{true, 298, 200}, {true, 302, 200}, {true, 300, 200}, {false, 300, 200},
                                       {false, 300, 200}}));
}

TEST_F(TextNodeTest, PriorityMinusOneCreatesTheTextErased) {
  Make({"win"});
  // Neither text asks for 7, so finding it on win/b shows that -2 takes the priority of the
  // parent.
  Node("win")->priority = 7;
  SceneNode* erased = MakeText("win/a", "A", -1, 0);
  SceneNode* shown = MakeText("win/b", "A", -2, 0);
  ASSERT_TRUE(erased && shown);
  EXPECT_EQ(erased->drawSlot, kErasedSlot);
  EXPECT_EQ(erased->textSlot, kErasedSlot);
  EXPECT_EQ(shown->drawSlot, kDrawImageSlot);
  EXPECT_EQ(shown->textSlot, kTextProcessSlot);
  EXPECT_EQ(shown->priority, 7);
  EXPECT_EQ(shown->verbHandler, HandleTextVerb);
}

TEST_F(TextNodeTest, TextVerbsSetTheTextsFlags) {
  SceneNode* node = MakeText("t", "A", 5, 0);
  ASSERT_TRUE(node);
  TextObject* text = node->textObject.get();
  for (const char* verb : {"NoLog", "NoIcon", "PushText"}) {
    NodeRequest request;
    request.verb = verb;
    EXPECT_EQ(TextNodeVerb(*node, request), 1) << verb;
  }
  EXPECT_EQ(text->logToBacklog, 0);
  EXPECT_EQ(text->showWaitIcons, 0);
  EXPECT_EQ(text->pushText, 1);
  NodeRequest other;
  other.verb = "Lock";
  // -1 marks a verb that is not one of the text's own, as against 1 for a handled one.
  EXPECT_EQ(TextNodeVerb(*node, other), -1);
}

TEST_F(TextNodeTest, TheWholeTextSlotDrawsEveryGlyphAtItsFirstRun) {
  SceneNode* node = MakeText("t", "AB", 5, 0);
  ASSERT_TRUE(node);
  const Image* image = node->sprite->image;
  // Counts pixels with a nonzero top byte, which is the alpha, going through the row table rather
  // than assuming a row order in memory.
  auto inked = [image] {
    int n = 0;
    for (int32_t y = 0; y < image->height; ++y)
      for (int32_t x = 0; x < image->width; ++x) n += (image->rowTable[y][x] >> 24) != 0;
    return n;
  };
  // Layout alone leaves the image empty; glyphs reach it when they are revealed.
  EXPECT_EQ(inked(), 0);
  SceneLockGuard lock;
  EXPECT_EQ(RevealWholeTextSlot(*node), 0);
  // 120 pixels exactly, so both boxes are complete and do not overlap.
  EXPECT_EQ(inked(), 2 * 6 * 10);  // two 6 x 10 boxes
  // The index stands one past the last glyph, as after a reveal that has run to its end.
  EXPECT_EQ(node->textObject.get()->index, 2);
}

}  // namespace
}  // namespace orv
