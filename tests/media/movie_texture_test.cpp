// Movie textures on the injected clock: which frame the node image shows at
// each time, the operations and their state rules, the end of the stream, the
// movie audio in the in-memory mixer sink, and hostile files. Every movie is
// written by the test itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "core/engine_state.h"
#include "media/direct_sound.h"
#include "media/movie_texture.h"
#include "platform/clock.h"
#include "support/engine_fixture.h"
#include "support/movie_fixtures.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t Frame(int n) { return kOpaque | FixtureColour(n); }

class MovieTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Engine().state.store(kStateRunning);
  }
  void TearDown() override {
    movie_.reset();
    EngineTest::TearDown();
  }
  std::string Fixture(const std::string& name, const MovieRecipe& recipe) {
    EXPECT_TRUE(WriteMovie(dir_.path() + "/" + name, recipe)) << name;
    return name;
  }
  const Image& Picture() const { return *movie_->image->image; }
  uint32_t At(int x, int y) const { return Picture().rowTable[y][x]; }
  // Fetches until the picture shows frame want of the ten (the decode thread
  // may still be at work after a jump of the clock), failing on any frame that
  // does not lie on the way from frame from to want (counting on from 9 to 0).
  void FetchUntil(int want, int from) {
    ASSERT_TRUE(WaitUntilTrue([&] {
      FetchMovieFrame(*movie_);
      const uint32_t seen = At(0, 0);
      bool onTheWay = false;
      for (int n = from;; n = (n + 1) % 10) {
        onTheWay = onTheWay || seen == Frame(n);
        if (n == want) break;
      }
      EXPECT_TRUE(onTheWay) << std::hex << seen << " on the way from frame " << std::dec << from << " to " << want;
      return seen == Frame(want);
    })) << std::hex << "never showed frame " << std::dec << want << ", shows " << std::hex << At(0, 0);
  }
  // Every pixel of every row is colour.
  void ExpectWhole(uint32_t colour) {
    for (int y = 0; y < Picture().rows; ++y)
      for (int x = 0; x < Picture().width; ++x)
        ASSERT_EQ(At(x, y), colour) << std::hex << "at " << std::dec << x << "," << y;
  }
  void AdvanceTo(uint32_t ms) { clock_.Advance(ms - clock_.Now()); }

  TempGameDir dir_;
  FakeClock clock_{0};
  ScopedClock scoped_{&clock_};
  std::shared_ptr<MovieTexture> movie_;
};

TEST_F(MovieTest, LosslessMovieShowsTheFrameDueAtEachTime) {
  movie_ = OpenMovieTexture(Fixture("a.mkv", {}), 0, 0, 1000);
  ASSERT_NE(movie_, nullptr);
  EXPECT_EQ(Picture().width, 64);
  EXPECT_EQ(Picture().rows, 48);
  EXPECT_EQ(Picture().format, kMovieImageFormat);
  EXPECT_EQ(movie_->durationMs, 1000);
  EXPECT_EQ(movie_->state.load(), kMoviePlaying);
  ExpectWhole(Frame(0));  // the open waited for the first frame
  int shown = 0;
  for (uint32_t t : {50u, 99u, 100u, 250u, 499u, 500u, 730u, 901u, 999u}) {
    AdvanceTo(t);
    const int due = static_cast<int>(t * 10 / 1000);
    FetchUntil(due, shown);
    ExpectWhole(Frame(due));
    shown = due;
  }
}

TEST_F(MovieTest, AlphaMaskModeTakesTheAlphaFromTheLowerHalfsGreen) {
  MovieRecipe recipe;
  recipe.height = 96;
  recipe.pixel = [](int n, int x, int y) -> uint32_t {
    if (y < 48) return FixtureColour(n);
    return uint32_t((x * 4 + y) & 0xFF) << 8 | 0x110011u;  // only the green counts
  };
  const std::string name = Fixture("mask.mkv", recipe);
  movie_ = OpenMovieTexture(name, 0, 1, 1000);
  ASSERT_NE(movie_, nullptr);
  EXPECT_EQ(Picture().width, 64);
  EXPECT_EQ(Picture().rows, 48);
  EXPECT_EQ(Picture().format, kMovieAlphaImageFormat);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(At(x, y), uint32_t((x * 4 + y + 48) & 0xFF) << 24 | FixtureColour(0)) << x << "," << y;

  // Only the flag 1 turns the mode on: -1 (a word other than TRUE or FALSE) is off.
  movie_ = OpenMovieTexture(name, 0, -1, 1000);
  ASSERT_NE(movie_, nullptr);
  EXPECT_EQ(Picture().rows, 96);
  EXPECT_EQ(Picture().format, kMovieImageFormat);
  EXPECT_EQ(At(5, 0), Frame(0));
}

TEST_F(MovieTest, LossyMovieMatchesWithinTolerance) {
  MovieRecipe recipe;
  recipe.codec = MovieRecipe::kMpeg4;
  movie_ = OpenMovieTexture(Fixture("lossy.mkv", recipe), 0, 0, 1000);
  ASSERT_NE(movie_, nullptr);
  AdvanceTo(300);
  // YUV 4:2:0 at a high rate: every channel within 12 of the colour written.
  const uint32_t want = FixtureColour(3);
  auto near = [want](uint32_t p) {
    for (int shift : {0, 8, 16})
      if (std::abs(int(p >> shift & 0xFF) - int(want >> shift & 0xFF)) >= 12) return false;
    return (p >> 24) == 0xFFu;
  };
  ASSERT_TRUE(WaitUntilTrue([&] {
    FetchMovieFrame(*movie_);
    return near(At(32, 24));
  }));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_TRUE(near(At(x, y))) << std::hex << At(x, y) << std::dec << " at " << x << "," << y;
}

TEST_F(MovieTest, OperationsFollowTheirStateRules) {
  movie_ = OpenMovieTexture(Fixture("a.mkv", {}), 0, 0, 1000);
  ASSERT_NE(movie_, nullptr);
  MovieTexture& m = *movie_;
  // Seek: the position says it at once, the picture follows.
  EXPECT_EQ(m.ops->seek(m, 500 * 10000), 1);
  EXPECT_EQ(m.ops->position(m), 500);
  FetchUntil(5, 0);
  ExpectWhole(Frame(5));
  // Pause freezes the clock; a second pause fails.
  EXPECT_EQ(m.ops->pause(m), 1);
  EXPECT_EQ(m.state.load(), kMoviePaused);
  EXPECT_EQ(m.ops->pause(m), 0);
  AdvanceTo(400);
  FetchMovieFrame(m);
  EXPECT_EQ(At(0, 0), Frame(5));
  EXPECT_EQ(m.ops->position(m), 500);
  EXPECT_EQ(m.ops->resume(m), 1);
  AdvanceTo(550);
  FetchUntil(6, 5);
  EXPECT_EQ(m.ops->position(m), 650);
  // Start plays again from the beginning.
  EXPECT_EQ(m.ops->start(m), 1);
  FetchUntil(0, 6);
  // Stop: state 0, position 0; resuming a stopped movie fails; stopping again succeeds.
  EXPECT_EQ(m.ops->stop(m), 1);
  EXPECT_EQ(m.state.load(), kMovieStopped);
  EXPECT_EQ(m.ops->position(m), 0);
  EXPECT_EQ(m.ops->resume(m), 0);
  EXPECT_EQ(m.ops->stop(m), 1);
  EXPECT_EQ(m.ops->pause(m), 0);
}

TEST_F(MovieTest, NonLoopingEndStopsAndKeepsTheLastFrame) {
  movie_ = OpenMovieTexture(Fixture("a.mkv", {}), 0, 0, 1000);
  ASSERT_NE(movie_, nullptr);
  AdvanceTo(950);
  FetchUntil(9, 0);
  AdvanceTo(1200);
  ASSERT_TRUE(WaitUntilTrue([&] {
    FetchMovieFrame(*movie_);
    return movie_->state.load() == kMovieStopped;
  }));
  ExpectWhole(Frame(9));
  AdvanceTo(3000);
  EXPECT_EQ(FetchMovieFrame(*movie_), 0);
  ExpectWhole(Frame(9));
}

TEST_F(MovieTest, LoopingEndRestartsWithoutABlankFrame) {
  movie_ = OpenMovieTexture(Fixture("a.mkv", {}), 1, 0, 1000);
  ASSERT_NE(movie_, nullptr);
  int shown = 0;
  // Two and a half passes in steps of 50 ms: every step shows the frame due,
  // frame 9 is followed by frame 0, never by anything else.
  for (uint32_t t = 50; t <= 2500; t += 50) {
    AdvanceTo(t);
    const int due = static_cast<int>(t / 100 % 10);
    FetchUntil(due, shown);
    shown = due;
    EXPECT_EQ(movie_->state.load(), kMoviePlaying);
  }
  EXPECT_EQ(movie_->ops->position(*movie_), 500);
}

// The tone of the fixture reaches the mixer at the movie's volume.
class MovieAudioTest : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    SetSoundSink(SoundSink::kMemory);
    ASSERT_EQ(InitDirectSound(), 1);
    MovieRecipe recipe;
    recipe.tone = true;
    recipe.frames = 20;
    name_ = Fixture("tone.mkv", recipe);
  }
  void TearDown() override {
    movie_.reset();
    ReleaseDirectSound();
    SetSoundSink(SoundSink::kDevice);
    MovieTest::TearDown();
  }
  // The peak of 100 ms of output once 200 ms are queued.
  int Peak(int32_t volume) {
    movie_ = OpenMovieTexture(name_, 0, 0, volume);
    EXPECT_NE(movie_, nullptr);
    if (!movie_) return -1;
    EXPECT_TRUE(WaitUntilTrue([&] { return MovieAudioQueuedBytes(*movie_) >= 44100 * 4 / 5; }));
    std::vector<int16_t> out(4410 * 2);
    SoundMixer().Render(out.data(), 4410);
    int peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
    movie_.reset();
    return peak;
  }
  std::string name_;
};

TEST_F(MovieAudioTest, ToneReachesTheMixerAtTheMoviesVolume) {
  const int full = Peak(1000);
  EXPECT_NEAR(full, 8000, 400);  // the mono tone on both channels, resampled to 44100 Hz
  // 500 is -10 dB: the gain 10^(-1000/2000).
  EXPECT_NEAR(Peak(500), full * std::pow(10.0, -0.5), 300);
  EXPECT_EQ(Peak(0), 0);
  // A negative volume, compared as unsigned, is limited to 1000.
  EXPECT_NEAR(Peak(-5), full, 200);
}

// Files that must not get further than a clean failure, or play what they can.
class HostileMovieTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Engine().state.store(kStateRunning);
    ASSERT_TRUE(WriteMovie(dir_.path() + "/a.mkv", {}));
    good_ = ReadFileBytes(dir_.path() + "/a.mkv");
    ASSERT_FALSE(good_.empty());
  }
  TempGameDir dir_;
  std::string good_;
};

TEST_F(HostileMovieTest, FilesThatMustNotOpen) {
  MovieRecipe audioOnly;
  audioOnly.withVideo = false;
  audioOnly.tone = true;
  ASSERT_TRUE(WriteMovie(dir_.path() + "/audio.mkv", audioOnly));
  MovieRecipe wide;
  wide.width = 4098;
  wide.height = 2;
  wide.frames = 1;
  ASSERT_TRUE(WriteMovie(dir_.path() + "/wide.mkv", wide));
  MovieRecipe flat;
  flat.height = 1;
  flat.frames = 1;
  ASSERT_TRUE(WriteMovie(dir_.path() + "/flat.mkv", flat));
  // A playlist naming a playable movie, by relative and absolute name.
  dir_.Write("list.ffconcat", "ffconcat version 1.0\nfile a.mkv\nfile " + dir_.path() + "/a.mkv\n");
  dir_.Write("text.txt", "not a movie at all\n");
  struct Case {
    const char* name;
    int32_t alphaMask;
  } cases[] = {{"list.ffconcat", 0}, {"audio.mkv", 0}, {"wide.mkv", 0}, {"flat.mkv", 1},
               {"text.txt", 0},      {"missing.mkv", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(OpenMovieTexture(c.name, 0, c.alphaMask, 1000), nullptr) << c.name;
  // The one-row movie plays when no mask half is asked for.
  EXPECT_NE(OpenMovieTexture("flat.mkv", 0, 0, 1000), nullptr);
}

TEST_F(HostileMovieTest, DamagedCopiesFailOrPlayWhatTheyCan) {
  std::vector<std::string> copies;
  for (size_t cut : {size_t(40), good_.size() / 3, good_.size() / 2, good_.size() - 7})
    copies.push_back(good_.substr(0, cut));
  std::srand(7);
  for (int n = 0; n < 6; ++n) {
    std::string flipped = good_;
    for (int i = 0; i < 12; ++i) flipped[size_t(std::rand()) % flipped.size()] ^= char(1 << (std::rand() % 8));
    copies.push_back(flipped);
  }
  for (size_t i = 0; i < copies.size(); ++i) {
    const std::string name = "bad" + std::to_string(i) + ".mkv";
    dir_.Write(name, copies[i]);
    std::shared_ptr<MovieTexture> movie = OpenMovieTexture(name, int32_t(i % 2), 0, 1000);
    if (!movie) continue;
    // Play it through (the real clock): whatever decodes is shown, nothing more.
    const uint32_t start = NowMs();
    while (ElapsedSince(start) < 300 && movie->state.load() != kMovieStopped) {
      FetchMovieFrame(*movie);
      SleepMs(5);
    }
    EXPECT_EQ(movie->image->image->width, 64) << name;
  }
}

TEST_F(HostileMovieTest, ReleaseWhileDecodingIsClean) {
  for (int i = 0; i < 25; ++i) {
    std::shared_ptr<MovieTexture> movie = OpenMovieTexture("a.mkv", i % 2, 0, 1000);
    ASSERT_NE(movie, nullptr);
    if (i % 3 == 0) movie->ops->seek(*movie, 300 * 10000);
    if (i % 3 == 1) FetchMovieFrame(*movie);
    movie->ops->release(movie);
    EXPECT_EQ(movie, nullptr);
  }
}

}  // namespace
}  // namespace orv::test
