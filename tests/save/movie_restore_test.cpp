// A saved movie node: its frame picture is stored with the slot, and after the
// load the movie plays on from its saved position, unheard until then. The
// pass after the load waits a bounded time for the frame of that position.
#include <gtest/gtest.h>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "media/direct_sound.h"
#include "media/movie_player.h"
#include "media/movie_texture.h"
#include "media/sound_channel.h"
#include "media/sound_mixer.h"
#include "platform/clock.h"
#include "scene/movie_node.h"
#include "snapshot_fixture.h"
#include "support/clocked_call.h"
#include "support/movie_fixtures.h"
#include "support/temp_dir.h"

namespace orv::testing_scripts {
namespace {

class MovieRestoreTest : public SnapshotTest {
 protected:
  void SetUp() override {
    SnapshotTest::SetUp();
    GetVerbHooks().mediaVerb = MovieMediaVerb;
    SetSoundSink(SoundSink::kMemory);
    ASSERT_EQ(InitDirectSound(), 1);
    test::MovieRecipe recipe;
    recipe.frames = 40;
    recipe.tone = true;
    ASSERT_TRUE(test::WriteMovie(dir_ + "/a.mkv", recipe));
  }
  void TearDown() override {
    SnapshotTest::TearDown();
    GetVerbHooks().mediaVerb = nullptr;
    SetSaveFolder("");
    ReleaseDirectSound();
    SetSoundSink(SoundSink::kDevice);
  }
  MovieTexture* Movie(const std::string& path) {
    SceneNode* node = At(path);
    return node ? node->movie.get() : nullptr;
  }
  // A movie node playing at 1.5 s at the volume given, saved and restored with
  // its frame picture from the save folder.
  void SaveAndRestorePlayingMovie(int32_t volume) {
    RunStatements("  CreateMovie(\"mv\", 1, 10, 20, TRUE, FALSE, \"" + dir_ + "/a.mkv\");\n");
    MovieTexture* movie = Movie("mv");
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->state.load(), kMoviePlaying);
    {
      SceneLockGuard lock;
      movie->ops->seek(*movie, 1'500'0000);  // 1.5 s in 100-ns units
      movie->position.store(1'500'0000);
      movie->volume = volume;
    }
    std::vector<GeneratedImage> images;
    const std::vector<uint8_t> frames = Snapshot(1, &images);
    ASSERT_EQ(images.size(), 1u) << "the frame picture exists in no file";
    save_.Write("images/0001_0000.kvf", std::string(images[0].bytes.begin(), images[0].bytes.end()));
    SetSaveFolder(save_.path());
    std::string why;
    ASSERT_TRUE(Restore(frames, &why)) << why;
  }
  test::TempDir save_;
};

TEST_F(MovieRestoreTest, APlayingMovieGoesOnFromItsSavedPositionHeardAtItsSavedVolume) {
  SaveAndRestorePlayingMovie(500);
  MovieTexture* movie = Movie("mv");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->state.load(), kMovieRestorePaused);
  EXPECT_EQ(movie->position.load(), 1'500'0000);
  EXPECT_EQ(MovieAudioAttenuation(*movie), kSilentAttenuation) << "unheard until the scene is back";
  const uint32_t start = NowMs();
  RestoreSceneAfterLoad();
  const uint32_t took = ElapsedSince(start);
  SetEngineState(kStateRunning);
  EXPECT_EQ(movie->state.load(), kMoviePlaying);
  EXPECT_EQ(MovieAudioAttenuation(*movie), SoundAttenuation(1.0f, 500));
  // The picture of the saved place is there when the pass ends (frame 15 at
  // 10 frames a second, or the one the clock reached while the pass ran), and
  // the movie goes on from there.
  const uint32_t pixel = movie->image->image->rowTable[0][0] & 0xFFFFFFu;
  int shown = -1;
  for (int n = 0; n < 40; ++n)
    if (test::FixtureColour(n) == pixel) shown = n;
  EXPECT_GE(shown, 15);
  EXPECT_LE(shown, 16 + static_cast<int>(took / 100)) << "the pass took " << took << " ms";
  EXPECT_GE(movie->ops->position(*movie), 1400);  // ms
}

// A movie a verb paused stays paused, and is heard again when a verb plays it.
TEST_F(MovieRestoreTest, AMoviePausedByAVerbStaysPausedAndKeepsItsVolume) {
  RunStatements("  CreateMovie(\"mv\", 1, 10, 20, TRUE, FALSE, \"" + dir_ + "/a.mkv\");\n"
                "  Request(\"mv\", \"Pause\");\n");
  MovieTexture* movie = Movie("mv");
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->state.load(), kMoviePaused);
  {
    SceneLockGuard lock;
    movie->volume = 300;
  }
  std::vector<GeneratedImage> images;
  const std::vector<uint8_t> frames = Snapshot(1, &images);
  ASSERT_EQ(images.size(), 1u);
  save_.Write("images/0001_0000.kvf", std::string(images[0].bytes.begin(), images[0].bytes.end()));
  SetSaveFolder(save_.path());
  std::string why;
  ASSERT_TRUE(Restore(frames, &why)) << why;
  RestoreSceneAfterLoad();
  SetEngineState(kStateRunning);
  movie = Movie("mv");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->state.load(), kMoviePaused);
  EXPECT_EQ(MovieAudioAttenuation(*movie), SoundAttenuation(1.0f, 300));
}

TEST_F(MovieRestoreTest, ThePassWaitsAtMostFiveSecondsForTheResumedMoviesFrame) {
  SaveAndRestorePlayingMovie(1000);
  MovieTexture* movie = Movie("mv");
  ASSERT_NE(movie, nullptr);
  // A decoder that delivers nothing more.
  MoviePlayer& player = *movie->player;
  player.StopThread();
  player.RequestSeek(1500);
  FakeClock clock(1000);
  ScopedClock installed(&clock);
  test::ClockedCall pass(clock, [] { RestoreSceneAfterLoad(); });
  ASSERT_TRUE(pass.StepUntilDone(50, 20000));
  EXPECT_GE(pass.Elapsed(), 5000u);
  EXPECT_LE(pass.Elapsed(), 5050u);
  EXPECT_EQ(movie->state.load(), kMoviePlaying) << "it plays on without its frame";
  EXPECT_EQ(MovieAudioAttenuation(*movie), 0);
}

}  // namespace
}  // namespace orv::testing_scripts
