// Movie nodes drawn by the frame passes on the fake clock: the pump slot, the
// end of a movie, movie masks, the scene-media pause and the waits.
#include <thread>

#include "frame_fixture.h"
#include "media/movie_texture.h"
#include "scene/mask_node.h"
#include "scene/movie_node.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/scene_wait.h"
#include "scene/sound_cores.h"
#include "support/clocked_call.h"
#include "support/engine_fixture.h"
#include "support/movie_fixtures.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

class MovieNodeTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(WriteMovie(dir_.path() + "/a.mkv", {}));
    SuspendFrames(0);
  }
  SceneNode* Node(const char* path) {
    SceneLockGuard lock;
    return FindNodeByPath(FindFirstTopNode(kFrameOwner), path);
  }
  // One frame turn once the decode thread has caught up. A corner is marked
  // dirty so that a turn without a new frame presents instead of waiting a
  // frame interval on the stopped clock.
  void TurnWhenDecoded(MovieTexture& movie) {
    ASSERT_TRUE(WaitUntilTrue([&] { return MovieDecoderIdle(movie); }));
    AddDirtyRect(1000, 560, 1, 1);
    Turn();
  }
  // A movie node "m" at x, y playing the fixture; its movie, or null.
  MovieTexture* MovieNodeAt(const char* x, const char* y) {
    std::shared_ptr<MovieTexture> movie = OpenMovieTexture("a.mkv", 0, 0, 1000);
    MovieTexture* m = movie.get();
    if (!movie || CreateMovieNode(kFrameOwner, "", "m", "", 0, x, y, std::move(movie)) != 1) return nullptr;
    return m;
  }

  TempGameDir dir_;
};

uint32_t Frame(int n) { return FixtureColour(n); }

TEST_F(MovieNodeTest, PumpSlotDrawsTheFrameDueUntilTheMovieStops) {
  MovieTexture* m = MovieNodeAt("200", "100");
  ASSERT_NE(m, nullptr);
  SceneNode* node = Node("m");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->moviePumpSlot, kMovieFramePumpSlot);
  EXPECT_EQ(node->sprite, m->image);
  clock_->Advance(FrameIntervalMs());
  SuspendFrames(1);
  // Turns of 16 ms: at each the picture shows the frame due at the movie's time.
  for (int turn = 0; turn < 70; ++turn) {
    TurnWhenDecoded(*m);
    const int64_t t = m->ops->position(*m);
    if (m->state.load() == kMovieStopped) break;
    EXPECT_EQ(Pixel(200, 100), Frame(static_cast<int>(t / 100))) << "at " << t;
    EXPECT_EQ(Pixel(263, 147), Frame(static_cast<int>(t / 100))) << "at " << t;
    EXPECT_EQ(Pixel(264, 147), 0u);
  }
  EXPECT_EQ(m->state.load(), kMovieStopped);
  EXPECT_EQ(node->moviePumpSlot, kIdleSlot);
  EXPECT_EQ(Pixel(230, 120), Frame(9));
  // "Play" starts it again and installs the pump slot.
  NodeRequest request;
  request.verb = "Play";
  EXPECT_EQ(MovieMediaVerb(*node, request), 1);
  EXPECT_EQ(node->moviePumpSlot, kMovieFramePumpSlot);
  TurnWhenDecoded(*m);
  EXPECT_EQ(Pixel(230, 120), Frame(0));
}

TEST_F(MovieNodeTest, MovieMaskComposesItsCanvasFromTheFrames) {
  std::shared_ptr<MovieTexture> movie = OpenMovieTexture("a.mkv", 1, 0, 1000);
  ASSERT_TRUE(movie);
  MovieTexture* m = movie.get();
  ASSERT_EQ(CreateMovieMaskNode("", kFrameOwner, "", "mask", 0, "300", "200", std::move(movie), "", 0), 1);
  SceneNode* node = Node("mask");
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->childCanvas.OwnedBy(node));
  EXPECT_EQ(node->moviePumpSlot, kMovieFramePumpSlot);
  const MaskCanvas* canvas = node->childCanvas.get()->mask;
  EXPECT_EQ(canvas->rowTable[210][310] & 0xFFFFFF, Frame(0));
  clock_->Advance(FrameIntervalMs());
  SuspendFrames(1);
  while (m->ops->position(*m) < 350) TurnWhenDecoded(*m);
  const int due = static_cast<int>(m->ops->position(*m) / 100);
  EXPECT_EQ(canvas->rowTable[210][310] & 0xFFFFFF, Frame(due));
  EXPECT_EQ(canvas->rowTable[247][363] & 0xFFFFFF, Frame(due));
  EXPECT_EQ(canvas->rowTable[248][363], 0u);
}

TEST_F(MovieNodeTest, SceneMediaPauseHoldsAPlayingMovieAndResumeLetsItGo) {
  MovieTexture* m = MovieNodeAt("0", "0");
  ASSERT_NE(m, nullptr);
  SceneNode* node = Node("m");
  PauseNodeMovie(*node);
  EXPECT_EQ(m->state.load(), kMovieRestorePaused);
  ResumeNodeMovie(*node, 1);
  EXPECT_EQ(m->state.load(), kMovieRestorePaused);
  ResumeNodeMovie(*node, 0);
  EXPECT_EQ(m->state.load(), kMoviePlaying);
  // A movie paused by its verb is not the scene's to resume.
  EXPECT_EQ(m->ops->pause(*m), 1);
  PauseNodeMovie(*node);
  ResumeNodeMovie(*node, 0);
  EXPECT_EQ(m->state.load(), kMoviePaused);
  // Loop and stream, through the cores SetLoop and SetStream call; the times.
  EXPECT_EQ(SetSoundLoop("m", kFrameOwner, "true"), 1);
  EXPECT_EQ(m->loop.load(), 1);
  EXPECT_EQ(SetSoundLoop("m", kFrameOwner, "TRUE "), 1);
  EXPECT_EQ(m->loop.load(), 0);
  EXPECT_EQ(SetNodesStream("m", kFrameOwner, 700), 1);
  EXPECT_EQ(m->ops->position(*m), 700);
  EXPECT_TRUE(SeekNodeMovie(*node, 1000));  // not before the end: no seek
  EXPECT_EQ(m->ops->position(*m), 700);
  EXPECT_EQ(MovieRemainMs(*node), 300);
  EXPECT_EQ(MovieDurationMs(*node), 1000);
}

TEST_F(MovieNodeTest, AWaitForAnyActivityLastsWhileTheMovieIsPumped) {
  MovieTexture* m = MovieNodeAt("0", "0");
  ASSERT_NE(m, nullptr);
  clock_->Advance(FrameIntervalMs());
  SuspendFrames(1);
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    WaitForSceneActions("m", nullptr, kFrameOwner, -1, 0);
    done = true;
  });
  while (m->state.load() != kMovieStopped) {
    EXPECT_FALSE(done.load());
    TurnWhenDecoded(*m);
  }
  AddDirtyRect(1000, 560, 1, 1);
  Turn();
  ASSERT_TRUE(WaitUntilTrue([&] {
    clock_->Advance(FrameIntervalMs());
    return done.load();
  }));
  waiter.join();
}

}  // namespace
}  // namespace orv::test
