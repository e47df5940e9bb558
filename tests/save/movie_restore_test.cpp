// A saved movie node: its frame picture is stored with the slot, and after the
// load the movie plays on from its saved position.
#include <gtest/gtest.h>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "media/movie_texture.h"
#include "platform/clock.h"
#include "scene/movie_node.h"
#include "snapshot_fixture.h"
#include "support/movie_fixtures.h"
#include "support/temp_dir.h"

namespace orv::testing_scripts {
namespace {

class MovieRestoreTest : public SnapshotTest {
 protected:
  void SetUp() override {
    SnapshotTest::SetUp();
    GetVerbHooks().mediaVerb = MovieMediaVerb;
    test::MovieRecipe recipe;
    recipe.frames = 40;
    ASSERT_TRUE(test::WriteMovie(dir_ + "/a.mkv", recipe));
  }
  void TearDown() override {
    SnapshotTest::TearDown();
    GetVerbHooks().mediaVerb = nullptr;
    SetSaveFolder("");
  }
  MovieTexture* Movie(const std::string& path) {
    SceneNode* node = At(path);
    return node ? node->movie.get() : nullptr;
  }
};

TEST_F(MovieRestoreTest, APlayingMovieGoesOnFromItsSavedPosition) {
  RunStatements("  CreateMovie(\"mv\", 1, 10, 20, TRUE, FALSE, \"" + dir_ + "/a.mkv\");\n");
  MovieTexture* movie = Movie("mv");
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->state.load(), kMoviePlaying);
  {
    SceneLockGuard lock;
    movie->ops->seek(*movie, 1'500'0000);  // 1.5 s in 100-ns units
    movie->position.store(1'500'0000);
  }
  std::vector<GeneratedImage> images;
  const std::vector<uint8_t> frames = Snapshot(1, &images);
  ASSERT_EQ(images.size(), 1u) << "the frame picture exists in no file";
  test::TempDir save;
  save.Write("images/0001_0000.kvf", std::string(images[0].bytes.begin(), images[0].bytes.end()));
  SetSaveFolder(save.path());
  std::string why;
  ASSERT_TRUE(Restore(frames, &why)) << why;
  movie = Movie("mv");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->state.load(), kMovieRestorePaused);
  EXPECT_EQ(movie->position.load(), 1'500'0000);
  RestoreSceneAfterLoad();
  SetEngineState(kStateRunning);
  EXPECT_EQ(movie->state.load(), kMoviePlaying);
  // Within a frame (100 ms at 10 frames a second) of the saved place, not from the start.
  EXPECT_GE(movie->ops->position(*movie), 1400);  // ms
}

}  // namespace
}  // namespace orv::testing_scripts
