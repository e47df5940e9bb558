/*
 * Runs frame turns one at a time against a fake clock and checks what each drew, cleared,
 * presented and left pending. A typical test builds nodes, marks them for redraw under the scene
 * lock, dirties part of the screen and calls Turn(), then reads the captured shots, the frame
 * picture or the log kept by RecordingRoutine. The draw log and the clear counter are globals
 * shared by the tests, so a test empties them just before the turn it measures.
 */
#include <future>

#include "frame_fixture.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"

namespace orv::test {
namespace {

// Records every draw of the nodes that use it, with the dirty rectangle then.
struct DrawRecord {
  std::string name;
  DirtyRect dirty;
};
std::vector<DrawRecord> draws;
int RecordingRoutine(SceneNode& node) {
  // The rectangle is copied at the moment of the draw, because a turn can narrow it for some nodes
  // and widen it again for others.
  draws.push_back({node.name, GetDirtyRect()});
  return 0;
}

int clears = 0;
void CountingClear() {
  // The clear still happens, so pixel checks in the same test stay meaningful.
  ++clears;
  ClearFrameBufferCopy();
}

std::vector<std::string> DrawnNames() {
  std::vector<std::string> out;
  for (auto& d : draws) out.push_back(d.name);
  return out;
}

TEST_F(FrameTest, ABatchBuiltWhileSuspendedAppearsInOnePresent) {
  SuspendFrames(0);
  MakeImageNode("a", 0, 0, 100, 100, 0xFF0000);
  MakeImageNode("b", 200, 0, 100, 100, 0x00FF00);
  Turn();  // suspended: nothing runs
  MakeImageNode("c", 400, 0, 100, 100, 0x0000FF);
  EXPECT_EQ(capture_.ShotCount(), 0u);
  // A frame's time passes first, so that pacing does not hold back the picture that resuming shows
  // at once.
  clock_->Advance(FrameIntervalMs());
  SuspendFrames(1);
  // No Turn() was called since the resume: SuspendFrames(1) itself ran the frame, and all three
  // nodes are in that single shot.
  ASSERT_EQ(capture_.ShotCount(), 1u);
  EXPECT_EQ(Pixel(50, 50), 0xFF0000u);
  EXPECT_EQ(Pixel(250, 50), 0x00FF00u);
  EXPECT_EQ(Pixel(450, 50), 0x0000FFu);
  EXPECT_TRUE(FrameRunEvent().IsSet());

  // A node created while frames run is not drawn until it is shown.
  MakeImageNode("d", 600, 0, 100, 100, 0xFFFFFF);
  // The whole screen is dirty, so "d" at x 600 to 700 is missing below because it is not shown
  // yet, not because it lies outside the rectangle.
  AddDirtyRect(0, 0, 1024, 576);
  Turn();
  EXPECT_EQ(Pixel(650, 50), 0u);
  EXPECT_EQ(Pixel(50, 50), 0xFF0000u);
  {
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  }
  Turn();
  EXPECT_EQ(Pixel(650, 50), 0xFFFFFFu);
}

TEST_F(FrameTest, AnOpaqueFullScreenNodeHidesEverythingBelow) {
  PresenterOps ops = WindowPresenterOps();
  // Only the clear is replaced; the other operations stay those of the window.
  ops.clear = CountingClear;
  SetPresenterOps(ops);
  draws.clear();
  for (const char* name : {"low1", "low2"}) MakeImageNode(name, 0, 0, 50, 50, 0x123456)->pixelRoutine = RecordingRoutine;
  // The last argument orders the nodes: 5 lies over the two made with the default, and 6 lies over
  // this one.
  MakeImageNode("top", 0, 0, 1024, 576, 0x808080, 5);
  SceneNode* above = MakeImageNode("above", 10, 10, 20, 20, 0x111111, 6);
  above->pixelRoutine = RecordingRoutine;
  {
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  }
  MarkWholeScreenDirty();
  clears = 0;
  Turn();
  // The covered nodes are skipped altogether, not drawn and then painted over.
  EXPECT_EQ(DrawnNames(), std::vector<std::string>{"above"});
  EXPECT_EQ(clears, 0) << "a covered frame is not cleared";
  EXPECT_EQ(Pixel(500, 300), 0x808080u);

  // Without the cover (an alpha image cannot cover) everything is drawn after a clear.
  SceneNode* top = nullptr;
  {
    SceneLockGuard lock;
    top = FindNodeByPath(FindFirstTopNode(kFrameOwner), "top");
  }
  // Only the format changes. Size, place and pixels stay the same, so the format alone decides
  // whether the node counts as a cover.
  top->sprite->image->format = ImageFormatAlpha;
  draws.clear();
  MarkWholeScreenDirty();
  Turn();
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"low1", "low2", "above"}));
  // The counter was still 0 after the first turn, so this one clear belongs to the second.
  EXPECT_EQ(clears, 1);
}

TEST_F(FrameTest, AFrameClearsOnlyItsDirtyRectangle) {
  MakeImageNode("n", 100, 100, 50, 50, 0x00FF00);
  {
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  }
  Turn();
  uint32_t* picture = FramePicture();
  picture[10 * kFrameWidth + 10] = 0x123456;  // outside the next dirty rectangle
  picture[95 * kFrameWidth + 95] = 0x123456;  // inside it, beside the node
  // Covers 90 to 160 on both axes, the node's 100 to 150 with a margin of ten pixels. The stray
  // pixel at 95 lies in that margin, the one at 10 outside.
  AddDirtyRect(90, 90, 70, 70);
  Turn();
  EXPECT_EQ(picture[10 * kFrameWidth + 10], 0x123456u);
  EXPECT_EQ(picture[95 * kFrameWidth + 95], 0u);
  EXPECT_EQ(Pixel(120, 120), 0x00FF00u);
}

TEST_F(FrameTest, AnOpaqueNodeOverHalfTheRectangleLimitsTheNodesBelow) {
  PresenterOps ops = WindowPresenterOps();
  ops.clear = CountingClear;
  SetPresenterOps(ops);
  draws.clear();
  MakeImageNode("low", 0, 0, 50, 50, 0x123456)->pixelRoutine = RecordingRoutine;
  // Full width and 288 of 576 rows: the node covers the upper half, which leaves a plain rectangle
  // below it for the nodes underneath.
  SceneNode* half = MakeImageNode("half", 0, 0, 1024, 288, 0x808080, 5);
  MakeImageNode("above", 0, 0, 10, 10, 0x111111, 6)->pixelRoutine = RecordingRoutine;
  {
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  }
  MarkWholeScreenDirty();
  clears = 0;
  Turn();
  // The split is read from the node's lower corners instead of being fixed at 288, so the check
  // follows wherever the geometry puts that edge.
  int halfBottom = std::max(half->sprite->geometry->screenY[2], half->sprite->geometry->screenY[3]);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].name, "low");
  EXPECT_EQ(draws[0].dirty, (DirtyRect{0, halfBottom, 1024, 576})) << "the lower half only";
  EXPECT_EQ(draws[1].name, "above");
  EXPECT_EQ(draws[1].dirty, (DirtyRect{0, 0, 1024, 576})) << "the whole rectangle again";
  // The lower half has no cover, so the frame still needs its clear.
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(Pixel(500, 100), 0x808080u) << "the covering node draws its whole part";
}

TEST_F(FrameTest, FullSceneUpdatePresentsTheWholeScreen) {
  SceneNode* n = MakeImageNode("n", 100, 100, 10, 10, 0xABCDEF);
  {
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  }
  Turn();
  // Forgets the first picture, so that a count of one means the next turn alone.
  capture_.Reset();
  {
    SceneLockGuard lock;
    MarkNodeDirty(*n);
  }
  Turn();
  ASSERT_EQ(capture_.ShotCount(), 1u);
  DirtyRect small = capture_.Shots()[0].rect;
  EXPECT_LT(small.x1 - small.x0, 100);

  SetFullSceneUpdate(true);
  capture_.Reset();
  Turn();  // nothing marked: the whole screen all the same
  ASSERT_EQ(capture_.ShotCount(), 1u);
  EXPECT_EQ(capture_.Shots()[0].rect, (DirtyRect{0, 0, 1024, 576}));
}

// A display that records whether the scene lock was held while presenting.
class LockProbe : public CaptureDisplay {
public:
  void Show(const uint32_t* picture, const DirtyRect& rect) override {
    // The depth is that of the calling thread, so it has to be read here, on the thread that
    // presents and while it does.
    depth = SlotDepthHeldByMe(kSlotScene);
    CaptureDisplay::Show(picture, rect);
  }
  // Stays -1 until Show runs, so a present that never came cannot pass for one made without the
  // lock.
  int depth = -1;
};

TEST_F(FrameTest, SkipModePresentsOutsideTheLockWithoutPacing) {
  ASSERT_FALSE(Quitting());
  LockProbe probe;
  SetDisplayBackend(&probe);
  MakeImageNode("n", 0, 0, 10, 10, 0x010203);
  {
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  }
  Turn();
  EXPECT_GT(probe.depth, 0) << "outside skip mode the whole turn holds the lock";

  Engine().skipFlag = 1;
  AddDirtyRect(0, 0, 4, 4);
  // In skip mode the small 4 by 4 area already reads back as the whole screen.
  EXPECT_EQ(GetDirtyRect(), (DirtyRect{0, 0, 1024, 576}));
  probe.depth = -1;
  // Neither presenting nor an idle turn waits on the (stopped) clock.
  auto turns = std::async(std::launch::async, [] {
    RunFrameTurn();
    RunFrameTurn();
  });
  bool finished = turns.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Reached only when a turn is stuck: moving the clock lets it end, so that the wait below
  // returns.
  if (!finished) clock_->Advance(1000);
  turns.wait();
  EXPECT_TRUE(finished) << "a skip-mode turn waited for the clock";
  EXPECT_EQ(probe.depth, 0);
  // The probe is a local object, so the fixture's display must be back in place before it goes out
  // of scope.
  SetDisplayBackend(&capture_);
}

TEST_F(FrameTest, AnEmptySceneShowsTheClearedPictureAndIdles) {
  MakeImageNode("a", 0, 0, 100, 100, 0xFF0000);
  {
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  }
  Turn();
  ASSERT_EQ(Pixel(50, 50), 0xFF0000u);
  {
    SceneLockGuard lock;
    ASSERT_EQ(DeleteNodesByPath(kFrameOwner, "*"), 1);
  }
  // Deleting the nodes leaves their area dirty, and that is what makes the next turn clear and
  // present although nothing is left to draw.
  ASSERT_FALSE(IsDirtyRectEmpty());
  const size_t shots = capture_.ShotCount();
  Turn();
  EXPECT_EQ(Pixel(50, 50), 0u) << "the last picture stays after everything was deleted";
  EXPECT_GT(capture_.ShotCount(), shots);
  EXPECT_TRUE(IsDirtyRectEmpty());
  // The next turn has nothing to do: it waits a frame on the clock.
  SetFramePacing(true);
  auto turn = std::async(std::launch::async, [] { RunFrameTurn(); });
  // The fake clock stands still during these 300 ms of real time, so a turn that waits for it
  // cannot be ready yet.
  const bool returnedAtOnce = turn.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
  clock_->Advance(FrameIntervalMs());
  turn.wait();
  EXPECT_FALSE(returnedAtOnce) << "an empty scene turned without waiting";
}

TEST_F(FrameTest, UpdatePassRunsSlotsAndRetiresFinishedText) {
  SceneNode* n = MakeImageNode("t", 0, 0, 10, 10, 0x010101);
  static int textCalls = 0;
  // Returns 1 on the first call and 0 on the second. The first turn therefore keeps the text slot,
  // and the second moves it to kTextDoneSlot.
  RegisterSlotRoutine(kTextProcessSlot, [](SceneNode&) { return ++textCalls < 2 ? 1 : 0; });
  n->textSlot = kTextProcessSlot;
  n->effectUpdateSlot = [](SceneNode&) { return 0; };
  MarkWholeScreenDirty();  // an idle turn would wait a frame on the clock
  Turn();
  EXPECT_EQ(n->textSlot, kTextProcessSlot);
  MarkWholeScreenDirty();
  Turn();
  EXPECT_EQ(n->textSlot, kTextDoneSlot);
  EXPECT_EQ(n->effectUpdateSlot, nullptr);
  EXPECT_EQ(n->lastUpdateMs, NowMs());
  // The routine is registered for the slot and not for this node, so it is taken out again by
  // hand.
  RegisterSlotRoutine(kTextProcessSlot, nullptr);

  // A disused idle node is deleted by the update pass.
  n->disused = 1;
  MarkWholeScreenDirty();
  Turn();
  // The node was the only one in the scene; n must not be used after this turn.
  EXPECT_TRUE(GetDrawList(kNormalScreen).entries.empty());
}

TEST_F(FrameTest, ClipAreasFollowTheirNodeAndParent) {
  SceneNode* win = nullptr;
  SceneNode* inner = nullptr;
  {
    SceneLockGuard lock;
    win = CreateNodeByPath(kFrameOwner, "win");
    auto area = std::make_shared<ClipArea>();
    SetClipAreaBox(*area, 0, 0, 200, 100);
    win->clipArea = {area, win};
    inner = CreateNodeByPath(kFrameOwner, "win/inner");
    auto innerArea = std::make_shared<ClipArea>();
    SetClipAreaBox(*innerArea, 0, 0, 150, 80);
    inner->clipArea = {innerArea, inner};
    win->x = 950;
    win->y = 520;
    inner->x = 1000;
    inner->y = 530;
    // One call on the parent is enough: the inner area is checked below without an update of its
    // own.
    UpdateClipRect(*win);
  }
  const ClipArea& a = *win->clipArea.get();
  EXPECT_EQ(a.clipX, 950);
  EXPECT_EQ(a.boxW, 200);
  // The box asks for 200 from x 950, but the screen ends at 1024, which leaves 74. In the same way
  // 576 - 520 leaves 56 of its 100 rows.
  EXPECT_EQ(a.clipW, 74) << "limited by the screen's clip area";
  EXPECT_EQ(a.screenW, 74);
  EXPECT_EQ(a.screenH, 56);
  // The boxes count bytes along a row, four or three to a pixel: 950 * 4 = 3800 and 74 * 3 = 222.
  EXPECT_EQ(a.box32.x, 950 * 4);
  EXPECT_EQ(a.box24.width, 74 * 3);
  const ClipArea& b = *inner->clipArea.get();
  // The inner node's position is used as it stands, not added to the parent's 950. From there 1024
  // - 1000 = 24 columns and 576 - 530 = 46 rows remain.
  EXPECT_EQ(b.clipX, 1000);
  EXPECT_EQ(b.clipW, 24) << "limited by the parent's clipped box";
  EXPECT_EQ(b.clipH, 46);
  EXPECT_EQ(b.screenW, 24);
  EXPECT_EQ(b.screenH, 46);
}

}  // namespace
}  // namespace orv::test
