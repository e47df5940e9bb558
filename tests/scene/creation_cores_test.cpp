/*
 * Checks the cores that make image, window, camera and process nodes, by reading the node tree
 * straight after each call, without running frames. An image core takes an ImageObject made by the
 * caller: a result of 1 hands it to the new node, while 0 leaves it with the caller, who must free
 * it. Positions are given as text, either numbers or keywords, and are resolved against the screen
 * or the clip area inherited from the parent. Children also take over the parent's clip area and
 * camera record by pointer, which is why several tests compare addresses rather than values.
 */
#include "scene/creation_cores.h"

#include <gtest/gtest.h>

#include <atomic>

#include "compositor/image_object.h"
#include "scene/camera_record.h"
#include "scene/clip_area.h"
#include "scene/node_path.h"
#include "scene/scene_fixture.h"
#include "scene/node_request.h"
#include "scene/scene_root.h"
#include "support/engine_fixture.h"

namespace orv::test {
namespace {

class CreationCoreTest : public SceneTest {
 protected:
  SceneNode* At(const char* path) {
    SceneLockGuard lock;
    return FindNodeByPath(FindFirstTopNode(kOwner), path);
  }
  // A w x h opaque image object made for a core.
  static ImageObject* Object(int w, int h, uint32_t colour = 0x102030) { return CreateImageObject(w, h, colour, 255); }
  // Returns the core's result unchanged. On 0 the object is still the test's, so tests that expect
  // a failure keep a pointer to it and free it.
  int Image(const char* path, ImageObject* object, const char* x = "0", const char* y = "0", int priority = 0) {
    return CreateImageNode(object, kOwner, "scope", "CreateColor(x)", path, priority, x, y);
  }
};

TEST_F(CreationCoreTest, ImageNodeKeepsItsSpriteScopeAndCommandText) {
  ImageObject* object = Object(40, 20);
  ASSERT_EQ(Image("bg", object, "CENTER", "@10", 3), 1);
  SceneNode* node = At("bg");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->sprite.get(), object);
  EXPECT_EQ(object->owner, node);
  EXPECT_EQ(object->image->owner, node);
  EXPECT_EQ(node->scope, "scope");
  EXPECT_EQ(node->commandText, "CreateColor(x)");
  EXPECT_EQ(node->priority, 3);
  // CENTER puts the middle of the 40 pixel wide image on the middle of the 1024 pixel screen: 512
  // - 20 = 492.
  EXPECT_EQ(node->x, 512 - 20);
  EXPECT_EQ(node->y, 10);
  EXPECT_EQ(object->x, node->x);
  EXPECT_EQ(object->y, 10);
  EXPECT_EQ(object->clip, &node->clipArea.get()->box32);
  EXPECT_EQ(object->geometry->screenX[0], 492);
  EXPECT_EQ(node->enterHook, kChooseDrawSlot);
  EXPECT_EQ(node->drawSlot, kDrawImageSlot);
  EXPECT_EQ(node->shown, 0) << "drawn only once shown";
}

TEST_F(CreationCoreTest, FailuresLeaveNoNodeAndTheObjectToTheCaller) {
  ImageObject* object = Object(8, 8);
  // The same object goes through three refusals in a row: an unknown position word, an empty path
  // and a missing parent. Reusing it works because none of them takes or frees it.
  EXPECT_EQ(Image("bad", object, "NOWHERE"), 0);
  EXPECT_EQ(At("bad"), nullptr);
  EXPECT_EQ(Image("", object), 0);
  EXPECT_EQ(Image("missing/child", object), 0);
  EXPECT_EQ(CreateImageNode(nullptr, kOwner, "", "", "none", 0, "0", "0"), 0);
  EXPECT_EQ(At("none"), nullptr);
  // Still the caller's and intact (ASan reports a double free otherwise).
  EXPECT_EQ(object->image->width, 8);
  FreeImageObject(&object);
}

TEST_F(CreationCoreTest, FailedReplacementDeletesTheOldNodeButNotItsNeighbours) {
  ASSERT_EQ(Image("a1", Object(4, 4)), 1);
  ASSERT_EQ(Image("a2", Object(4, 4)), 1);
  ImageObject* object = Object(4, 4);
  // A path with a pattern character replaces its first match (a1); when the
  // core then fails, the node it made goes, and no other node the pattern
  // matches.
  EXPECT_EQ(Image("a*", object, "BAD"), 0);
  EXPECT_EQ(DrawOrder(), "a2");
  FreeImageObject(&object);
}

TEST_F(CreationCoreTest, FrameImagesSitEightPixelsUpAndLeft) {
  ImageObject* object = Object(16, 16);
  // The format must be set before the core runs, since it decides the placing: 100 - 8 = 92 and 50
  // - 8 = 42.
  object->image->format = ImageFormatFrame;
  ASSERT_EQ(Image("frame", object, "100", "50"), 1);
  EXPECT_EQ(At("frame")->x, 92);
  EXPECT_EQ(At("frame")->y, 42);
  EXPECT_EQ(object->geometry->screenX[0], 92);
}

TEST_F(CreationCoreTest, SpriteOverAnotherNodesImageIsDroppedWithThatNode) {
  ImageObject* held = Object(8, 8);
  ASSERT_EQ(Image("holder", held), 1);
  ImageObject* view = CreateImageObjectFromImage(held->image);
  ASSERT_EQ(Image("user", view), 1);
  EXPECT_EQ(At("user")->spriteImageOwner, At("holder"));
  EXPECT_EQ(view->image->owner, At("holder")) << "the image stays its holder's";
  ASSERT_EQ(DeleteNodesByPath(kOwner, "holder"), 1);
  // The user node itself stays in the tree. It loses its sprite because the pixels belonged to the
  // deleted holder.
  EXPECT_EQ(At("user")->sprite, nullptr);
}

TEST_F(CreationCoreTest, WindowIsPlacedByTheAreaItInheritsAndOwnsOneOfItsOwnSize) {
  ASSERT_EQ(CreateWindowNode("CreateWindow(w)", kOwner, "", "win", 2, "100", "50", "400", "300", "TRUE"), 1);
  SceneNode* win = At("win");
  ASSERT_NE(win, nullptr);
  ASSERT_TRUE(win->clipArea.OwnedBy(win));
  const ClipArea& area = *win->clipArea.get();
  EXPECT_EQ(area.screenX, 100);
  EXPECT_EQ(area.screenW, 400);
  EXPECT_EQ(area.screenH, 300);
  EXPECT_EQ(win->priority, 2);
  // Keywords measure a window by the area it inherits (here the outer
  // window's 400 x 300), before its own area is made.
  ASSERT_EQ(CreateWindowNode("", kOwner, "", "win/inner", 0, "CENTER", "INBOTTOM", "100", "50", "TRUE"), 1);
  // Centred by the inherited width of 400, x is 312; by the window's own width of 100 it would be
  // 462. The bottom rule works alike: y is 50 + 300 - 300 = 50, not 300.
  EXPECT_EQ(At("win/inner")->x, 512 - 400 / 2);
  EXPECT_EQ(At("win/inner")->y, 50 + 300 - 300);
  EXPECT_EQ(At("win/inner")->clipArea.get()->screenW, 100);
  // A child is clipped by the window and placed against its box by its own size.
  ImageObject* child = Object(20, 10);
  ASSERT_EQ(Image("win/child", child, "INRIGHT", "INBOTTOM"), 1);
  EXPECT_EQ(child->clip, &area.box32);
  // An image is measured by its own size instead: x is 480 and y is 340, so it touches the
  // window's right and bottom edges from inside.
  EXPECT_EQ(At("win/child")->x, 100 + 400 - 20);
  EXPECT_EQ(At("win/child")->y, 50 + 300 - 10);
}

TEST_F(CreationCoreTest, WindowChecksSizesAndKeepOffsetWord) {
  // A size has to be a number to its end: trailing letters and empty text are both refused, and no
  // node is left behind.
  EXPECT_EQ(CreateWindowNode("", kOwner, "", "w", 0, "0", "0", "10x", "10", ""), 0);
  EXPECT_EQ(CreateWindowNode("", kOwner, "", "w", 0, "0", "0", "10", "", ""), 0);
  EXPECT_EQ(At("w"), nullptr);
  const struct {
    const char* word;
    int32_t inherit;
  } cases[] = {{"TRUE", 1}, {"true", 1}, {"TRUE ", 0}, {"", 0}, {"FALSE", 0}};
  // The word is compared without regard to case but in full, so a trailing space makes it false.
  // Each round reuses the path w, which replaces the node of the round before.
  for (const auto& c : cases) {
    ASSERT_EQ(CreateWindowNode("", kOwner, "", "w", 0, "5", "5", "10", "10", c.word), 1) << c.word;
    EXPECT_EQ(At("w")->inheritPosition, c.inherit) << c.word;
  }
}

TEST_F(CreationCoreTest, CameraIsInheritedAndAddsItsDepth) {
  EXPECT_EQ(CreateCameraNode("", kOwner, "", "cam", "0", "0", "far"), 0);
  EXPECT_EQ(At("cam"), nullptr);
  ASSERT_EQ(CreateCameraNode("CreateCamera(cam)", kOwner, "", "cam", "@30", "@40", "500"), 1);
  SceneNode* cam = At("cam");
  ASSERT_TRUE(cam->offsetRecord.OwnedBy(cam));
  const CameraRecord& record = *cam->offsetRecord.get();
  EXPECT_EQ(record.x, 30);
  EXPECT_EQ(record.view.baseY, 40);
  EXPECT_EQ(record.z, 500);
  EXPECT_EQ(cam->priority, -1);
  EXPECT_EQ(cam->inheritPosition, 0);
  ImageObject* child = Object(8, 8);
  ASSERT_EQ(Image("cam/child", child, "0", "0", 7), 1);
  EXPECT_EQ(At("cam/child")->offsetRecord.get(), &record);
  // The camera's depth goes into the drawing priority, 7 + 500 = 507, while the sprite's own posZ
  // keeps the 7 it was given.
  EXPECT_EQ(At("cam/child")->priority, 507);
  EXPECT_EQ(child->geometry->posZ, 7.0);
}

// Atomic because the process thread writes it while the test polls it. Both counters are globals,
// so that the captureless callbacks can reach them, and the test resets them first.
std::atomic<int> processRan{0};
std::atomic<int> processDestroyed{0};

TEST_F(CreationCoreTest, ProcessThreadRunsOnlyOnceTheNodeIsMade) {
  processRan = 0;
  processDestroyed = 0;
  auto process = std::make_unique<ProcessObject>();
  process->thread = StartThread(0, [](void*) { processRan = 1; }, nullptr);
  ASSERT_NE(process->thread, kNoThread);
  // The handle is copied out now because process is empty once it has been moved into the core;
  // the test needs it at the end to close the thread.
  const ThreadHandle thread = process->thread;
  process->destroy = [](ProcessObject&, int32_t) { processDestroyed.fetch_add(1); };
  ASSERT_EQ(CreateProcessNode("CreateProcess(p)", kOwner, "", "p", 4, "0", "0", std::move(process)), 1);
  SceneNode* node = At("p");
  ASSERT_TRUE(node->process.OwnedBy(node));
  EXPECT_EQ(node->process.get()->owner, node);
  EXPECT_EQ(node->priority, 4);
  EXPECT_TRUE(WaitUntilTrue([] { return processRan.load() == 1; }, 10000));
  ASSERT_EQ(DeleteNodesByPath(kOwner, "p"), 1);
  EXPECT_EQ(processDestroyed.load(), 1);
  CloseThread(thread);

  // A refused position makes no node and never runs the destroy operation.
  auto refused = std::make_unique<ProcessObject>();
  // The counter stands at 1 from the first process, so a destroy call for this one would raise it
  // to 2.
  refused->destroy = [](ProcessObject&, int32_t) { processDestroyed.fetch_add(1); };
  EXPECT_EQ(CreateProcessNode("", kOwner, "", "q", 0, "BAD", "0", std::move(refused)), 0);
  EXPECT_EQ(At("q"), nullptr);
  EXPECT_EQ(processDestroyed.load(), 1);
}

}  // namespace
}  // namespace orv::test
