// The text-wait icon and the frame layer, run through the real update and
// render passes with a fake clock.
#include <array>

#include "core/tunings.h"
#include "core/variable_store.h"
#include "frame_fixture.h"
#include "media/movie_texture.h"
#include "scene/frame_layer.h"
#include "scene/wait_icon.h"
#include "support/engine_fixture.h"
#include "support/image_fixtures.h"
#include "support/movie_fixtures.h"
#include "support/temp_dir.h"
#include "text/text_icons.h"

namespace orv::test {
namespace {

constexpr uint32_t kBackground = 0x202020;
constexpr std::array<uint32_t, 3> kIconColours = {0xFF0000, 0x00FF00, 0x0000FF};

// Runs the real icon and layer functions by plugging them into the scene hooks, then reads pixels
// and state after whole frame turns. The base fixture supplies the clock, the nodes and the
// captured picture.
class WaitIconTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // A copy of the hooks as they stood, which TearDown puts back so that later tests do not run
    // with the ones installed here.
    saved_ = GetSceneFrameHooks();
    SceneFrameHooks& h = GetSceneFrameHooks();
    h.advanceFrameLayer = AdvanceFrameLayer;
    h.frameLayerActive = FrameLayerActive;
    h.drawFrameLayer = DrawFrameLayer;
    h.pullFrameLayerMovie = PullFrameLayerMovie;
    h.advanceWaitIcon = [](int screen) { AdvanceWaitIcon(screen); };
    h.drawWaitIcon = [](int screen) { DrawWaitIcon(screen); };
    ResetWaitIcons();
    ClearLocalVariables();
    // Three 8x8 frames of the line icon and one of the page icon.
    for (size_t i = 0; i < kIconColours.size(); ++i) WriteFrame("data/line" + std::to_string(i) + ".png", kIconColours[i]);
    WriteFrame("data/page0.png", 0xFFFFFF);
    // The number after # is the frame count and %d counts from 0, so this list needs line0 to
    // line2. The files are written first because SetIconList loads the icon at once and asserts
    // that it worked.
    SetIconList(WaitKindLine, "$SYSTEM_text_icon_line", "data\\line%d.png#3");
    SetIconList(WaitKindPage, "$SYSTEM_text_icon_page", "data\\page%d.png#1");
    MakeImageNode("bg", 0, 0, 1024, 576, kBackground);
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  }
  // Some tests end with an icon or a layer still showing, so both are dropped here. For the two
  // position settings -32768 means not set.
  void TearDown() override {
    ResetWaitIcons();
    ReleaseFrameLayer();
    ReleaseTextIcons();
    Tunings().textIconX = -32768;
    Tunings().textIconY = -32768;
    Tunings().textIconDisable = 0;
    Tunings().expressSkipAnimationFrameRate = 0;
    GetSceneFrameHooks() = saved_;
    FrameTest::TearDown();
  }
  void WriteFrame(const std::string& name, uint32_t rgb) {
    // Channel 0 takes the top byte of the colour, so 0x00FF00 gives 0, 255, 0.
    game_.Write(name, MakePng(8, 8, 2, 8, false, [rgb](int, int, int c) { return (rgb >> (16 - 8 * c)) & 0xFFu; }));
  }
  static void SetIconList(int32_t kind, const char* variable, const char* pattern) {
    // The reload is given only the kind, so the variable has to hold the new pattern before the
    // call.
    SetVariableText(variable, pattern);
    ASSERT_EQ(ReloadTextIcon(kind), 1);
  }
  // A turn that always has something to draw: with nothing dirty the render
  // pass would wait out the frame on the fake clock.
  void Pass() {
    // One pixel in a corner that no test samples. Changes elsewhere must be marked dirty by the
    // code under test, which a whole-screen mark would hide.
    AddDirtyRect(1020, 570, 1, 1);
    Turn();
  }
  static std::vector<ImageObject*> LayerImages(size_t count) {
    std::vector<ImageObject*> images;
    // The greys start at 0x101010, so a black pixel always means that no layer image was drawn
    // there.
    for (size_t i = 0; i < count; ++i) images.push_back(CreateImageObject(16, 16, 0x101010 * (i + 1), 255));
    return images;
  }

  TempGameDir game_;
  SceneFrameHooks saved_;
};

TEST_F(WaitIconTest, TheIconShowsItsFramesAQuarterFramePerPassAtThePositionGiven) {
  SetWaitIconPosition(100, 50);
  {
    SceneLockGuard lock;
    SetWaitIcon(WaitKindLine);
  }
  // Set during an update pass, the icon has no frame to draw until the next one.
  EXPECT_EQ(GetWaitIconState(kNormalScreen).lastIndex, -1);
  EXPECT_EQ(DrawWaitIcon(kNormalScreen), 0);
  EXPECT_EQ(GetWaitIconState(kNormalScreen).frameCount, 3);
  for (int pass = 0; pass < 14; ++pass) {
    Pass();
    // Each frame stays for four passes: 0 to 3 are red, 4 to 7 green, 8 to 11 blue, and 12 starts
    // again with red.
    const uint32_t expected = kIconColours[(pass / 4) % 3];
    EXPECT_EQ(Pixel(103, 53), expected) << "pass " << pass;
    // The icon is 8 pixels wide and covers x 100 to 107, so 99 and 108 are the first pixels
    // outside it on either side.
    EXPECT_EQ(Pixel(99, 53), kBackground) << "pass " << pass;
    EXPECT_EQ(Pixel(108, 53), kBackground) << "pass " << pass;
  }
  // Hidden: the area it covered is drawn again without it.
  {
    SceneLockGuard lock;
    SetWaitIcon(0);
  }
  Pass();
  EXPECT_EQ(Pixel(103, 53), kBackground);
  EXPECT_EQ(GetWaitIconState(kNormalScreen).type, 0);
}

TEST_F(WaitIconTest, ThePositionVariablesWinOnlyWhenBothAreSet) {
  struct Case {
    int32_t fixedX, fixedY;
    int32_t x, y;  // where the icon goes for a text that gives 300, 200
  } cases[] = {{-32768, -32768, 300, 200}, {40, -32768, 300, 200}, {-32768, 40, 300, 200}, {40, 60, 40, 60}};
  for (const Case& c : cases) {
    Tunings().textIconX = c.fixedX;
    Tunings().textIconY = c.fixedY;
    // The settings are looked at when a position is given, so they must be set before this call.
    // With only one of them set, as in 40 and -32768, the text's own 300, 200 is kept.
    SetWaitIconPosition(300, 200);
    const WaitIconState s = GetWaitIconState(kNormalScreen);
    EXPECT_EQ(s.x, c.x) << c.fixedX << "," << c.fixedY;
    EXPECT_EQ(s.y, c.y) << c.fixedX << "," << c.fixedY;
  }
}

TEST_F(WaitIconTest, AOneFrameIconIsMarkedDirtyOnlyWhenFirstShown) {
  SetWaitIconPosition(10, 10);
  SetWaitIcon(WaitKindPage);
  std::vector<int> results;
  // Nine passes span two full four-pass frame periods, so an icon that wrapped from its only frame
  // back to itself and reported a change would be caught.
  for (int pass = 0; pass < 9; ++pass) results.push_back(AdvanceWaitIcon(kNormalScreen));
  EXPECT_EQ(results, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Marks left by the setup and the first showing are cleared, so whatever is found afterwards
  // comes from this one advance.
  ClearDirtyRect();
  AdvanceWaitIcon(kNormalScreen);
  EXPECT_TRUE(IsDirtyRectEmpty());
}

TEST_F(WaitIconTest, HiddenWindowDisabledIconsAndUnknownTypesShowNothing) {
  SetWaitIconPosition(100, 50);
  SetWaitIcon(WaitKindLine);
  SetSceneHideFlag(true);
  EXPECT_EQ(AdvanceWaitIcon(kNormalScreen), 0);
  EXPECT_EQ(GetWaitIconState(kNormalScreen).lastIndex, -1) << "no advance while the window is hidden";
  SetSceneHideFlag(false);
  EXPECT_EQ(AdvanceWaitIcon(kNormalScreen), 1);
  MarkWholeScreenDirty();
  // The switch acts when drawing and leaves the icon's state alone: once it is off again, the icon
  // draws without another advance.
  Tunings().textIconDisable = 1;
  EXPECT_EQ(DrawWaitIcon(kNormalScreen), 0);
  Tunings().textIconDisable = 0;
  EXPECT_EQ(DrawWaitIcon(kNormalScreen), 1);

  // A type outside the three lists hides the icon instead of reading past them.
  for (int32_t type : {4, 7, -1, 256}) {
    // A valid icon is set first each time, so the bad type has to clear a type and a frame count
    // that are really there.
    SetWaitIcon(WaitKindLine);
    SetWaitIcon(type);
    EXPECT_EQ(GetWaitIconState(kNormalScreen).type, 0) << type;
    EXPECT_EQ(GetWaitIconState(kNormalScreen).frameCount, 0) << type;
  }
}

TEST_F(WaitIconTest, TheAutoModeIconAndTheSystemScreenKeepTheirOwnIcons) {
  SetVariableText("$SYSTEM_text_icon_auto", "data\\line%d.png#2");
  ASSERT_EQ(ReloadTextIcon(WaitKindAuto), 1);
  // 255 installs the auto icon with alpha 0. A later call naming the type on show raises alpha to
  // 255, while one naming another type changes nothing.
  SetAutoModeIcon(255);
  WaitIconState s = GetWaitIconState(kNormalScreen);
  EXPECT_EQ(s.type, WaitKindAuto);
  EXPECT_EQ(s.alpha, 0);
  EXPECT_EQ(s.frameCount, 2);
  // Only the type the icon shows (or 255) changes it.
  SetAutoModeIcon(WaitKindLine);
  EXPECT_EQ(GetWaitIconState(kNormalScreen).type, WaitKindAuto);
  SetAutoModeIcon(WaitKindAuto);
  EXPECT_EQ(GetWaitIconState(kNormalScreen).alpha, 255);

  // In state 400 the position and type calls go to the system screen's icon, so the normal
  // screen's icon must come through them unchanged.
  SetEngineState(400);
  SetWaitIconPosition(5, 6);
  SetWaitIcon(WaitKindPage);
  SetAutoModeIcon(255);  // the normal screen's icon, whatever the state
  EXPECT_EQ(GetWaitIconState(kSystemScreen).type, WaitKindPage);
  EXPECT_EQ(GetWaitIconState(kSystemScreen).x, 5);
  EXPECT_EQ(GetWaitIconState(kNormalScreen).type, WaitKindAuto);
  EXPECT_NE(GetWaitIconState(kNormalScreen).x, 5);
  // This class's TearDown does not touch the engine state, so the test puts it back itself.
  SetEngineState(256);
}

TEST_F(WaitIconTest, TenLayerImagesAtRateZeroShowTwoPassesEachAndLoop) {
  SetWaitIconPosition(0, 0);
  SetWaitIcon(WaitKindLine);
  {
    SceneLockGuard lock;
    ASSERT_EQ(SetFrameLayer(LayerImages(10)), 1);
  }
  EXPECT_EQ(FrameLayerSize(), 10);
  for (int pass = 1; pass <= 42; ++pass) {
    Pass();
    // The index moves on every even pass: pass 1 shows image 0, passes 2 and 3 image 1, and pass
    // 20 is back at image 0. The 42 passes go round the loop twice.
    const uint32_t index = static_cast<uint32_t>((pass / 2) % 10);
    EXPECT_EQ(FrameLayerIndex(), static_cast<int32_t>(index)) << "pass " << pass;
    EXPECT_EQ(Pixel(4, 4), 0x101010u * (index + 1)) << "pass " << pass;
    EXPECT_EQ(Pixel(500, 300), 0u) << "only the layer is drawn";
  }
  EXPECT_EQ(GetWaitIconState(kNormalScreen).lastIndex, -1) << "the icon waits while the layer shows";
}

TEST_F(WaitIconTest, APositiveLayerRateIsMillisecondsPerFrame) {
  Tunings().expressSkipAnimationFrameRate = 50;
  ASSERT_EQ(SetFrameLayer(LayerImages(3)), 1);
  std::vector<int32_t> indexes;
  for (int pass = 0; pass < 9; ++pass) {
    Pass();  // 16 ms apart: a frame every fourth pass
    indexes.push_back(FrameLayerIndex());
  }
  // The first pass already moves to image 1. After that three passes make 48 ms, short of 50, so
  // the fourth moves on at 64 ms. The extra 14 ms are not carried over, or the next change would
  // come after three passes.
  EXPECT_EQ(indexes, (std::vector<int32_t>{1, 1, 1, 1, 2, 2, 2, 2, 0}));
}

TEST_F(WaitIconTest, ClearingTheLayerPresentsOnlyWhenItHeldSomething) {
  ClearDirtyRect();
  size_t shots = capture_.ShotCount();
  EXPECT_EQ(SetFrameLayer({}), 0);
  EXPECT_EQ(capture_.ShotCount(), shots) << "an empty layer presents nothing";
  // Clearing an empty layer still marks the whole screen dirty, although it presents nothing.
  DirtyRect whole = GetDirtyRect();
  EXPECT_EQ(whole.x0, 0);
  EXPECT_EQ(whole.y0, 0);
  EXPECT_GE(whole.x1, 1024);
  EXPECT_GE(whole.y1, 576);

  ASSERT_EQ(SetFrameLayer(LayerImages(2)), 1);
  Pass();
  EXPECT_NE(Pixel(4, 4), 0u);
  shots = capture_.ShotCount();
  // A frame interval has to pass first, so that the picture presented by the clear is not held
  // back by the frame pacing.
  clock_->Advance(FrameIntervalMs());
  EXPECT_EQ(SetFrameLayer({}), 0);
  EXPECT_EQ(capture_.ShotCount(), shots + 1);
  EXPECT_EQ(Pixel(4, 4), 0u) << "the cleared frame buffer is shown";
  EXPECT_FALSE(FrameLayerActive());
  Pass();
  EXPECT_EQ(Pixel(4, 4), kBackground) << "the scene comes back";
}

// A movie layer: its image is the one sprite, each new frame of the movie
// redraws the whole screen (the passes mark only a corner themselves), and the
// clear lets the movie go.
TEST_F(WaitIconTest, ALayerMovieShowsEachNewFrameOverTheWholeScreenUntilCleared) {
  ASSERT_TRUE(WriteMovie(game_.path() + "/express.mkv", {}));
  std::shared_ptr<MovieTexture> movie = OpenMovieTexture("express.mkv", 1, 0, 1000);
  ASSERT_TRUE(movie);
  // The shared pointer is moved into the layer below, so the test keeps a plain pointer for
  // reading the position, valid only while the layer holds the movie, and a weak one that shows
  // when it is released.
  MovieTexture* m = movie.get();
  std::weak_ptr<MovieTexture> held = movie;
  {
    SceneLockGuard lock;
    ASSERT_EQ(SetFrameLayer(LayerImages(3), std::move(movie)), 1);
  }
  EXPECT_EQ(FrameLayerSize(), 1) << "the movie is the whole layer";
  EXPECT_TRUE(FrameLayerActive());
  int shown = 0;
  // At 16 ms a turn, 650 ms take about 41 turns, so the limit of 100 only matters if playback
  // stalls.
  for (int turn = 0; turn < 100 && m->ops->position(*m) < 650; ++turn) {
    // Decoding takes real time while the clock is fake, so each turn waits for the decoder to
    // settle; otherwise the frame due might not be ready.
    ASSERT_TRUE(WaitUntilTrue([&] { return MovieDecoderIdle(*m); }));
    Pass();
    // Read after the pass, because the position moves during it. A movie frame lasts 100 ms, so
    // position 250 is frame 2.
    const int due = static_cast<int>(m->ops->position(*m) / 100);
    ASSERT_EQ(Pixel(4, 4), FixtureColour(due)) << "at " << m->ops->position(*m);
    ASSERT_EQ(Pixel(63, 47), FixtureColour(due));
    ASSERT_EQ(Pixel(64, 47), 0u) << "only the layer is drawn";
    ASSERT_EQ(Pixel(500, 300), 0u);
    EXPECT_EQ(FrameLayerIndex(), 0);
    shown = due;
  }
  EXPECT_GE(shown, 6);
  clock_->Advance(FrameIntervalMs());  // the clear presents and paces the frame
  {
    SceneLockGuard lock;
    EXPECT_EQ(SetFrameLayer({}), 0);
  }
  EXPECT_TRUE(held.expired()) << "the cleared layer released its movie";
  EXPECT_FALSE(FrameLayerActive());
  Pass();
  EXPECT_EQ(Pixel(4, 4), kBackground);
}

}  // namespace
}  // namespace orv::test
