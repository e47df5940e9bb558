// The change cores and queries on a scene run frame by frame: pivots,
// replaced images, surfaces, copy-on-write and the remaining time of actions.
#include "scene/change_cores.h"

#include <gtest/gtest.h>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "scene/creation_cores.h"
#include "scene/frame_fixture.h"
#include "scene/held_image_node.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/node_queries.h"
#include "scene/timed_actions.h"

namespace orv::test {
namespace {

class ChangeCoreTest : public FrameTest {
 protected:
  SceneNode* At(const std::string& path) {
    SceneLockGuard lock;
    return FindNodeByPath(FindFirstTopNode(kFrameOwner), path);
  }
  // Makes an opaque image node at priority 0. The core leaves a new node with shown at 0, so it is
  // set here; otherwise the frames would not draw it.
  SceneNode* ImageNode(const std::string& path, int x, int y, int w, int h, uint32_t colour) {
    ImageObject* object = CreateImageObject(w, h, colour, 255);
    if (!CreateImageNode(object, kFrameOwner, "", "", path, 0, std::to_string(x), std::to_string(y))) {
      // A failed creation leaves the object with the caller, so it has to be freed here; after a
      // success it belongs to the node.
      FreeImageObject(&object);
      return nullptr;
    }
    SceneNode* node = At(path);
    node->shown = 1;
    return node;
  }
};

// Return values shared by the cores: an empty pattern or path gives 0, while a pattern without a
// match, or an owner without a tree, gives 1 and changes nothing. A result of 1 is therefore no
// proof that a node was changed.
TEST_F(ChangeCoreTest, CommonRulesOfTheCores) {
  ImageNode("a", 0, 0, 4, 4, 0x0000FF);
  Image* image = CreateBlankImage(4, 4, 0, 255);
  struct Case {
    const char* what;
    int result;
  } cases[] = {
      {"alias", SetNodeAlias("x", kFrameOwner, "")},
      {"vertex", SetNodesVertex("", kFrameOwner, "left", "top")},
      {"surface", SetNodesSurface("", kFrameOwner, "a")},
      {"composite", SetNodesComposite("", kFrameOwner, 0, 0, image)},
      {"image", SetNodesImage("", kFrameOwner, image)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.what << ": empty pattern";
  EXPECT_EQ(SetNodesVertex("none", kFrameOwner, "left", "top"), 1) << "no match is success";
  EXPECT_EQ(SetNodesImage("a", -1, image), 1) << "no tree: nothing applied";
  EXPECT_EQ(image->owner, nullptr);
  EXPECT_EQ(SetNodeAlias("al", -1, "a"), 1);
  EXPECT_EQ(At("a")->alias, "");
  // No call above took the image, as its null owner shows, so the test still has to release it.
  ReleaseImage(&image);
}

TEST_F(ChangeCoreTest, RotationTurnsAboutTheNewPivot) {
  SceneNode* node = ImageNode("n", 100, 100, 40, 20, 0x00FF00);
  ASSERT_EQ(SetNodesVertex("n", kFrameOwner, "left", "top"), 1);
  // A duration of 0 puts the node at its final angle without steps in between.
  ASSERT_EQ(StartRotateAction("", kFrameOwner, nullptr, "n", 0, "0", "0", "90", ""), 1);
  WholeTurn();
  WholeTurn();
  const SpriteGeometry& g = *node->sprite->geometry;
  EXPECT_EQ(g.rotZ, 90);
  // The top-left corner stays where it was; the image swings about it.
  EXPECT_EQ(g.screenX[0], 100);
  EXPECT_EQ(g.screenY[0], 100);
  // Corner 2 is the one opposite the pivot, at offset (40, 20). A turn of 90 degrees maps (x, y)
  // to (-y, x), giving (-20, 40) and so the screen point (80, 140). The tolerance of 1 allows for
  // rounding.
  EXPECT_NEAR(g.screenX[2], 80, 1);
  EXPECT_NEAR(g.screenY[2], 140, 1);
  // A node with neither sprite nor own clip area is skipped.
  {
    SceneLockGuard lock;
    CreateNodeByPath(kFrameOwner, "bare");
  }
  EXPECT_EQ(SetNodesVertex("bare", kFrameOwner, "left", "top"), 1);
}

TEST_F(ChangeCoreTest, NewImageKeepsPositionRotationAndScale) {
  SceneNode* node = ImageNode("n", 100, 120, 40, 40, 0x00FF00);
  {
    // The geometry is written directly instead of through actions, so the scene lock is held
    // meanwhile. The three values differ from those of a new sprite, so a geometry that was
    // rebuilt rather than kept would show.
    SceneLockGuard lock;
    SpriteGeometry& g = *node->sprite->geometry;
    g.rotZ = 30;
    g.scaleX = 2000;
    g.scaleY = 500;
  }
  Image* image = CreateBlankImage(20, 20, 0xFF0000, 255);
  ASSERT_EQ(SetNodesImage("n", kFrameOwner, image), 1);
  const ImageObject& sprite = *node->sprite;
  EXPECT_EQ(sprite.image, image);
  EXPECT_EQ(image->owner, node);
  EXPECT_TRUE(image->format & 0x10);
  EXPECT_EQ(sprite.x, 100);
  EXPECT_EQ(sprite.y, 120);
  EXPECT_EQ(sprite.geometry->rotZ, 30);
  EXPECT_EQ(sprite.geometry->scaleX, 2000);
  EXPECT_EQ(sprite.geometry->scaleY, 500);
  EXPECT_EQ(sprite.clip, &node->clipArea.get()->box32);
  // The image that now belongs to n is copied for the next node.
  SceneNode* other = ImageNode("m", 0, 0, 4, 4, 0);
  // The image already has n as its owner, and an image has one owner. So m gets a copy with the
  // same pixels, and n's pointer stays valid.
  ASSERT_EQ(SetNodesImage("m", kFrameOwner, image), 1);
  EXPECT_NE(other->sprite->image, image);
  EXPECT_EQ(other->sprite->image->owner, other);
  EXPECT_EQ(other->sprite->image->rowTable[5][5], image->rowTable[5][5]);
  WholeTurn();
  // m began as a black 4x4 image at (0, 0), so red at (2, 2) shows that the copy is what gets
  // drawn.
  EXPECT_EQ(Pixel(2, 2), 0xFF0000u);
}

TEST_F(ChangeCoreTest, SurfaceWeightsTheDrawing) {
  // The surface: white on the left half of the screen, black on the right.
  SceneNode* surface = ImageNode("surface", 0, 0, 1024, 576, 0);
  {
    SceneLockGuard lock;
    Image& pixels = *surface->sprite->image;
    // Columns 0 to 511 become white; the rest keep the black the image was made with. The node n
    // spans columns 500 to 523, so it straddles the edge: 505 is drawn in full and 515 is weighted
    // down to nothing.
    for (int y = 0; y < 576; ++y)
      for (int x = 0; x < 512; ++x) pixels.rowTable[y][x] = 0xFFFFFFFF;
    surface->drawSlot = kIdleSlot;  // not drawn itself
  }
  ImageNode("n", 500, 0, 24, 10, 0x00FF00);
  ASSERT_EQ(SetNodesSurface("n", kFrameOwner, "surface"), 1);
  WholeTurn();
  EXPECT_EQ(Pixel(505, 5), 0x00FF00u);
  EXPECT_EQ(Pixel(515, 5), 0u);
  // Naming a surface that does not exist still returns 1 and takes the earlier weighting off,
  // which makes it a way to clear a surface.
  ASSERT_EQ(SetNodesSurface("n", kFrameOwner, "missing"), 1);
  WholeTurn();
  EXPECT_EQ(Pixel(515, 5), 0x00FF00u) << "no surface node: no weighting";

  // The weighting node deleted: the node is drawn whole at the next frame.
  ASSERT_EQ(SetNodesSurface("n", kFrameOwner, "surface"), 1);
  WholeTurn();
  ASSERT_EQ(Pixel(515, 5), 0u);
  // Nothing more is called on n after this, so the deletion itself has to end the weighting.
  ASSERT_EQ(DeleteNodesByPath(kFrameOwner, "surface"), 1);
  DrawnTurn();
  EXPECT_EQ(Pixel(515, 5), 0x00FF00u) << "drawn again without the weighting";
}

TEST_F(ChangeCoreTest, OwnImageCopiesWhatOthersHold) {
  ImageObject* held = CreateImageObject(8, 8, 0x112233, 255);
  ASSERT_EQ(LoadImageNode("load", kFrameOwner, "", "", held), 1);
  Image* loaded = held->image;
  // The second object wraps the same Image as the loaded node's object, so t borrows its pixels
  // and spriteImageOwner records from whom.
  ImageObject* borrowed = CreateImageObjectFromImage(loaded);
  ASSERT_EQ(CreateImageNode(borrowed, kFrameOwner, "", "", "t", 0, "0", "0"), 1);
  SceneNode* t = At("t");
  EXPECT_EQ(t->spriteImageOwner, At("load"));
  Image* own;
  {
    SceneLockGuard lock;
    // The first call gives t a copy and clears its borrowing record, so the second finds t on its
    // own image and returns the same pointer. Without that, repeated drawing into a node would
    // lose the earlier changes.
    own = MakeNodeImageOwn(*t);
    EXPECT_EQ(MakeNodeImageOwn(*t), own) << "copied once";
    EXPECT_EQ(MakeNodeImageOwn(*At("load")), loaded) << "a loaded node works on its own image";
  }
  EXPECT_NE(own, loaded);
  EXPECT_EQ(own->rowTable[7][7], loaded->rowTable[7][7]);
  EXPECT_EQ(t->spriteImageOwner, nullptr);
  // The copy outlives the node it was taken from.
  DeleteNodesByPath(kFrameOwner, "load");
  EXPECT_EQ(t->sprite->image, own);
  // A picture the preload table shares is copied too, without its mark.
  Image* shared = CreateBlankImage(4, 4, 0x445566, 255);
  shared->format |= ImageShared;
  ImageObject* sharedObject = CreateImageObjectFromImage(shared);
  ASSERT_EQ(CreateImageNode(sharedObject, kFrameOwner, "", "", "s", 0, "0", "0"), 1);
  // Compositing writes into the target's pixels, so s must get its own copy first. The shared
  // picture still reads 0xFF445566 afterwards.
  ASSERT_EQ(SetNodesComposite("s", kFrameOwner, 0, 0, own), 1);
  EXPECT_EQ(shared->rowTable[0][0], 0xFF445566u);
  EXPECT_NE(At("s")->sprite->image, shared);
  EXPECT_FALSE(At("s")->sprite->image->format & ImageShared);
  DeleteNodesByPath(kFrameOwner, "s");
  shared->format &= ~ImageShared;  // as the preload table lets it go
  ReleaseImage(&shared);
}

TEST_F(ChangeCoreTest, RemainingAndDurationTimeOfAFade) {
  ImageNode("n", 0, 0, 4, 4, 0xFFFFFF);
  // 0 is returned both for a node without a running action and for a missing node. NodeExists or
  // FindNodePosition tells the two apart.
  EXPECT_EQ(GetRemainTime("n"), 0);
  ASSERT_EQ(StartFadeAction("", kFrameOwner, nullptr, "n", 1000, "0", ""), 1);
  // Read before any frame has turned, the remaining time is already 40 ms below the duration of
  // 1000.
  EXPECT_EQ(GetRemainTime("n"), 960);
  EXPECT_EQ(GetDurationTime("n"), 1000);
  EXPECT_EQ(GetRemainTime("missing"), 0);
  NodePosition at;
  EXPECT_TRUE(FindNodePosition("n", at));
  EXPECT_FALSE(FindNodePosition("missing", at));
  EXPECT_EQ(NodeExists("n", "", kFrameOwner), 1);
  EXPECT_EQ(NodeExists("x", "", kFrameOwner), 0);
  EXPECT_EQ(NodeExists("n", "", -1), 0);
}

}  // namespace
}  // namespace orv::test
