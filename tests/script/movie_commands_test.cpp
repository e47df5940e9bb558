// CreateMovie, the movie source of CreateMask and the movie verbs, run by
// scripts on the real script threads against a real scene tree.
#include <gtest/gtest.h>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "media/movie_texture.h"
#include "platform/clock.h"
#include "scene/movie_node.h"
#include "scene/request_verbs.h"
#include "script/scene_script_fixture.h"
#include "support/movie_fixtures.h"

namespace orv::testing_scripts {
namespace {

// Supplies two movie files, a.mkv with 48 rows and tall.mkv with 96, and connects the request
// verbs to the movie code for the length of each test.
class MovieCommandTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    // The hook is global state: it must be in place before a script sends a request, and TearDown
    // clears it so that it does not reach into other tests.
    GetVerbHooks().mediaVerb = MovieMediaVerb;
    ASSERT_TRUE(test::WriteMovie(File("a.mkv"), {}));
    test::MovieRecipe tall;
    tall.height = 96;
    ASSERT_TRUE(test::WriteMovie(File("tall.mkv"), tall));
  }
  void TearDown() override {
    SceneScriptTest::TearDown();  // frees the nodes and their movies
    GetVerbHooks().mediaVerb = nullptr;
  }
  std::string File(const char* name) { return dir_ + "/" + name; }
  // Null when the path names no node or the node has no movie.
  MovieTexture* Movie(const std::string& path) {
    SceneNode* node = At(path);
    return node ? node->movie.get() : nullptr;
  }

  // The movies' clock stands at 0: an open shows the frame due at its start,
  // frame 0, however long the decoding took, and a replay shows it again.
  FakeClock clock_{0};
  // Declared after clock_ so that it is destroyed first, while the clock it points at still
  // exists.
  ScopedClock scopedClock_{&clock_};
};

TEST_F(MovieCommandTest, CreateMovieReadsItsFlagsAndVolume) {
  // "maybe" is neither true nor false and counts as false for both flags. A volume left out and
  // the negative -3 both end as 1000.
  RunStatements("  CreateMovie(\"plain\", 1, 10, 20, FALSE, FALSE, \"" + File("a.mkv") + "\");\n" +
                "  CreateMovie(\"loud\", 1, 0, 0, true, false, \"" + File("a.mkv") + "\", 300);\n" +
                "  CreateMovie(\"maybe\", 1, 0, 0, maybe, maybe, \"" + File("tall.mkv") + "\", 500);\n" +
                "  CreateMovie(\"masked\", 1, 0, 0, FALSE, TRUE, \"" + File("tall.mkv") + "\", -3);\n" +
                "  CreateMovie(\"none\", 1, 0, 0, FALSE, FALSE, \"" + File("missing.mkv") + "\");\n");
  struct Case {
    const char* path;
    int32_t loop, volume, rows;
    uint16_t format;
  } cases[] = {
      {"plain", 0, 1000, 48, kMovieImageFormat},
      {"loud", 1, 300, 48, kMovieImageFormat},
      {"maybe", 0, 500, 96, kMovieImageFormat},  // plays once, unmasked
      {"masked", 0, 1000, 48, kMovieAlphaImageFormat},
  };
  for (const Case& c : cases) {
    MovieTexture* m = Movie(c.path);
    ASSERT_NE(m, nullptr) << c.path;
    EXPECT_EQ(m->loop.load(), c.loop) << c.path;
    EXPECT_EQ(m->volume, c.volume) << c.path;
    EXPECT_EQ(m->image->image->rows, c.rows) << c.path;
    EXPECT_EQ(m->image->image->format, c.format) << c.path;
    // The movie points back at its node, and the node's pump slot is set so that frames can be
    // advanced.
    EXPECT_EQ(m->ownerNode, At(c.path)) << c.path;
    EXPECT_EQ(At(c.path)->moviePumpSlot, kMovieFramePumpSlot) << c.path;
  }
  EXPECT_EQ(At("none"), nullptr);
  EXPECT_EQ(At("plain")->x, 10);
  EXPECT_EQ(At("plain")->y, 20);
  // One text without a volume and one with it, so both forms of the command are replayed.
  ExpectReplayMakesTheSame(Store("plain"));
  ExpectReplayMakesTheSame(Store("loud"));
}

TEST_F(MovieCommandTest, RequestVerbsDriveTheMovie) {
  // Pauses are not counted: one Resume undoes two. Resume has no effect on a stopped movie, which
  // only Play starts again.
  struct Case {
    const char* verbs;
    int32_t state;
  } cases[] = {
      {"Pause", kMoviePaused},
      {"Pause Pause Resume", kMoviePlaying},
      {"Stop", kMovieStopped},
      {"Stop Resume", kMovieStopped},
      {"Stop Play", kMoviePlaying},
      {"Pause Stop Play Pause", kMoviePaused},
  };
  std::string body;
  int n = 0;
  for (const Case& c : cases) {
    // Each case has a movie of its own, so no state carries over from one verb list to the next.
    const std::string name = "m" + std::to_string(n++);
    body += "  CreateMovie(\"" + name + "\", 0, 0, 0, FALSE, FALSE, \"" + File("a.mkv") + "\");\n" +
            RequestLines(name, c.verbs);
  }
  RunStatements(body);
  // Counts from 0 again so that m0, m1 and so on meet the same cases as when the script was built.
  n = 0;
  for (const Case& c : cases) {
    MovieTexture* m = Movie("m" + std::to_string(n++));
    ASSERT_NE(m, nullptr) << c.verbs;
    EXPECT_EQ(m->state.load(), c.state) << c.verbs;
  }
}

TEST_F(MovieCommandTest, CreateMaskTakesAMovieWhenTheSourceIsNoImage) {
  // The command gives neither flags nor volume, so the movie must play once at volume 1000.
  RunStatements("  CreateMask(\"mk\", 0, 100, 50, \"" + File("a.mkv") + "\");\n");
  SceneNode* node = At("mk");
  ASSERT_NE(node, nullptr);
  MovieTexture* m = node->movie.get();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->loop.load(), 0);
  EXPECT_EQ(m->volume, 1000);
  EXPECT_EQ(node->moviePumpSlot, kMovieFramePumpSlot);
  // The node draws the movie's own image object, not a copy, so newly decoded frames need no
  // hand-over.
  EXPECT_EQ(node->sprite, m->image);
  ASSERT_TRUE(node->childCanvas.OwnedBy(node));
  // Composed at once from the movie's first frame (the frames do not run here,
  // and the clock stands still).
  const MaskCanvas* canvas = node->childCanvas.get()->mask;
  // The canvas is indexed by row, then column. The movie sits at (100, 50), so its first pixel is
  // [50][100] and its last row is 50 + 47 = 97. Row 98 lies just below it and must stay empty. The
  // movie's colour carries no alpha, so the expected value adds 0xFF.
  EXPECT_EQ(canvas->rowTable[50][100], 0xFF000000u | test::FixtureColour(0));
  EXPECT_EQ(canvas->rowTable[97][163], 0xFF000000u | test::FixtureColour(0));
  EXPECT_EQ(canvas->rowTable[98][163], 0u);
  ExpectReplayMakesTheSame(Store("mk"));
}

}  // namespace
}  // namespace orv::testing_scripts
