/*
 * Checks nodes that hold an image without drawing it, and the search for an image by path, alias,
 * scope and owner. LoadImageNode makes or replaces the node and takes over the image object when
 * it succeeds; when it fails, the object stays with the caller. FindImageByPath looks only at held
 * images inside one owner's tree, but with owner -1 it goes through all trees and accepts sprites
 * too.
 */
#include "compositor/image_object.h"
#include "scene/find_image.h"
#include "scene/held_image_node.h"
#include "scene/node_path.h"
#include "scene_fixture.h"

namespace orv::test {

namespace {

// An opaque 2 by 2 image. The caller owns it until a node takes it over.
ImageObject* SolidObject(uint32_t colour) { return CreateImageObject(2, 2, colour, 255); }

}  // namespace

TEST_F(SceneTest, LoadImageNodeHoldsTheImageAndDrawsNothing) {
  ImageObject* object = SolidObject(0x112233);
  ASSERT_EQ(LoadImageNode("pic", kOwner, "scope", "LoadImage(pic,\"a.png\");", object), 1);
  SceneNode* node = Node("pic");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->heldImage.get(), object);
  // Ownership is recorded in three places that must agree: the holder in the node, the image
  // object and the image inside it.
  EXPECT_TRUE(node->heldImage.OwnedBy(node));
  EXPECT_EQ(object->owner, node);
  EXPECT_EQ(object->image->owner, node);
  EXPECT_EQ(node->scope, "scope");
  EXPECT_EQ(node->commandText, "LoadImage(pic,\"a.png\");");
  EXPECT_EQ(node->sprite, nullptr);
  // With these slots idle the node has no routine of its own to run in a frame.
  for (uint32_t slot : {node->drawSlot, node->enterHook, node->textSlot, node->fadeSlot, node->moviePumpSlot})
    EXPECT_EQ(slot, kIdleSlot);
  EXPECT_EQ(node->needsRedraw, 1);

  // Loading again at the same path replaces the node (and frees the old image: ASan checks).
  ASSERT_EQ(LoadImageNode("pic", kOwner, "", "", SolidObject(0x445566)), 1);
  // The node is looked up again, because the pointers from the first load refer to what was
  // replaced.
  EXPECT_NE(Node("pic")->heldImage.get(), nullptr);
  EXPECT_EQ(Node("pic")->heldImage.get()->image->pixels[0] & 0xFFFFFF, 0x445566u);
}

TEST_F(SceneTest, LoadImageNodeFailureLeavesTheObjectToTheCaller) {
  ImageObject* object = SolidObject(1);
  EXPECT_EQ(LoadImageNode("", kOwner, "", "", object), 0);
  EXPECT_EQ(LoadImageNode("missing/child", kOwner, "", "", object), 0);  // no parent
  EXPECT_EQ(LoadImageNode("x", kOwner, "", "", nullptr), 0);
  // Still without an owner after three calls, of which two were given this object, so the test has
  // to free it itself.
  EXPECT_EQ(object->owner, nullptr);
  FreeImageObject(&object);
}

TEST_F(SceneTest, FindImageByPathJoinsTheScopeAndReturnsOnlyHeldImages) {
  Make({"s"});
  ImageObject* held = SolidObject(1);
  ASSERT_EQ(LoadImageNode("s/pic", kOwner, "", "", held), 1);
  Node("s/pic")->alias = "nick";
  // A node with a sprite only.
  Make({"s/spr"});
  Node("s/spr")->sprite = ShareImageObject(SolidObject(2));
  Image* sprite = Node("s/spr")->sprite->image;

  struct Case {
    const char* name;
    std::string scope;
    int32_t owner;
    // Null where the search must find nothing.
    Image* expected;
  };
  const Case cases[] = {
      {"pic", "s", kOwner, held->image},
      {"s/pic", "", kOwner, held->image},
      {"pic", std::string("\x01s"), kOwner, held->image},  // the 0x01 mark is dropped
      {"pic", "", kOwner, nullptr},
      {"pic", "t", kOwner, nullptr},
      {"@nick", "anything", kOwner, held->image},  // by alias, scope ignored
      {"@nobody", "", kOwner, nullptr},
      {"spr", "s", kOwner, nullptr},  // a sprite is not a held image
      {"s/spr", "ignored", -1, sprite},  // any tree: sprites count
      {"s/pic", "", -1, held->image},
      {"pic", "s", 12345, nullptr},  // unknown owner
      {"", "s", kOwner, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(FindImageByPath(c.name, c.scope, c.owner), c.expected) << c.name;
}

TEST_F(SceneTest, FindImageByPathWithoutOwnerSearchesEveryTreeSpriteFirst) {
  constexpr int32_t kOther = 78;
  ASSERT_TRUE(AddSceneRoot(kOther));
  {
    SceneLockGuard lock;
    ASSERT_NE(CreateNodeByPath(kOther, "both"), nullptr);
  }
  SceneNode* both;
  {
    SceneLockGuard lock;
    both = FindNodeByPath(FindFirstTopNode(kOther), "both");
  }
  // The node gets both kinds of image, so the result tells which one the search prefers.
  both->sprite = ShareImageObject(SolidObject(3));
  // LoadImageNode leaves a node without a sprite, so the held image is put in by hand, together
  // with its owner.
  both->heldImage.ptr = ShareImageObject(SolidObject(4));
  both->heldImage.owner = both;
  EXPECT_EQ(FindImageByPath("both", "", -1), both->sprite->image);
  // The node exists only in the other tree, and a search with an owner does not leave that owner's
  // tree.
  EXPECT_EQ(FindImageByPath("both", "", kOwner), nullptr);
  EXPECT_EQ(FindImageByPath("both", "", kOther), both->heldImage.get()->image);
  // This second tree was added by the test itself, so the test removes it.
  RemoveSceneOwner(kOther);
}

}  // namespace orv::test
