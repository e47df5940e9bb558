// The backlog node in frame turns: the page drawn from the history with the
// fake glyphs, scrolling through a slider record bound to it, the voice icons'
// hover, press and replay, and the thumb's place along the track.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compositor/image_object.h"
#include "core/cursor_state.h"
#include "core/input.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "frame_fixture.h"
#include "scene/backlog_node.h"
#include "scene/node_request.h"
#include "scene/slider.h"
#include "support/fake_glyph_source.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"
#include "text/backlog_steps.h"
#include "text/backlog_store.h"
#include "text/backlog_view.h"

namespace orv {
namespace {

// "[バックログ]"
std::string Ini() { return "[" + std::string(kSectionBacklog) + "]\r\nicon_voice=icon\\voice%d.png#3\r\n"; }

// Icon frames 16 x 16: normal red, hover green, pressed blue.
std::string IconPng(int look) {
  return test::MakePng(16, 16, 6, 8, false, [look](int, int, int c) { return c == 3 ? 255u : c == look ? 255u : 0u; });
}

std::vector<std::string> gReplays;
void RecordReplay(std::string_view path) { gReplays.emplace_back(path); }
void NoRelease() {}

class BacklogViewTest : public test::FrameTest {
 protected:
  void SetUp() override {
    test::FrameTest::SetUp();
    for (int look = 0; look < 3; ++look) game_.Write("icon/voice" + std::to_string(look) + ".png", IconPng(look));
    ASSERT_EQ(InitBacklogFromSettings(Ini()), 1);
    ASSERT_EQ(BacklogVoiceIconFrameCount(), 3);
    RegisterBacklogSlots();
    GetNodeReleaseHooks().resetBacklogView = ResetBacklogView;
    GetBacklogVoiceHooks() = {RecordReplay, NoRelease};
    gReplays.clear();
    SetBacklogVoiceIgnoreList("");
    inputPressFlag.store(0);
    SetGameCursorPos(0, 0);
  }
  void TearDown() override {
    {
      SceneLockGuard lock;
      slider_.reset();
    }
    DeleteNodesByPath(test::kFrameOwner, "backlog");
    FreeBacklog();
    GetBacklogVoiceHooks() = {};
    GetNodeReleaseHooks().resetBacklogView = nullptr;
    SetBacklogVoiceIgnoreList("");
    inputPressFlag.store(0);
    test::FrameTest::TearDown();
  }
  void Rows(int count, const char* speaker = nullptr) {
    for (int i = 0; i < count; ++i) {
      const std::string path = "voice/v" + std::to_string(i);
      BacklogVoice voice{speaker ? speaker : "", path};
      AppendBacklogChar('a', speaker ? &voice : nullptr);
      AppendBacklogChar(kBacklogLineEnd);
    }
  }
  // A frame turn with the screen dirty: an idle turn would wait for the fake
  // clock.
  void Turn() {
    MarkWholeScreenDirty();
    test::FrameTest::Turn();
  }
  void Open() {
    ASSERT_EQ(CreateBacklogNode("CreateBacklog(\"backlog\", 10);", test::kFrameOwner, "", "backlog", 10), 1);
  }
  // A vertical scrollbar from (900, 100) to (900, 500) with a 16 x 20 thumb,
  // bound to the backlog.
  SliderRecord& Bind() {
    slider_ = std::make_unique<SliderRecord>();
    BuildSliderTrack(*slider_, 900, 100, 900, 500);
    slider_->thumb = std::shared_ptr<ImageObject>(CreateImageObject(16, 20, 0xFFFFFF, 255),
                                                  [](ImageObject* o) { FreeImageObject(&o); });
    slider_->thumb->x = 900;
    slider_->active = 1;
    BindBacklogView(*slider_);
    return *slider_;
  }
  int Run(SliderRecord& s, SliderOp op) {
    SceneLockGuard lock;
    return s.steps[op](s);
  }
  // Text colour (white) at the top-left of the glyph in the row's first cell
  // drawn with drawTop at top: the fake's box starts 1 right and 2 down.
  bool GlyphAt(int row, int top) { return Pixel(121, top + row * 24 + 2) == 0xFEFEFE; }
  // The icon look at a pixel: 0 red (normal), 1 green (hover), 2 blue
  // (pressed), -1 none.
  int Look(int x, int y) {
    const uint32_t p = Pixel(x, y);
    if (p == 0) return -1;
    if ((p >> 16 & 0xFF) > 200) return 0;
    if ((p >> 8 & 0xFF) > 200) return 1;
    return (p & 0xFF) > 200 ? 2 : -1;
  }

  test::ScopedFakeGlyphs glyphs_;
  test::TempGameDir game_;
  std::unique_ptr<SliderRecord> slider_;
};

TEST_F(BacklogViewTest, APageShowsTheNewestRowsInTheTextColourWithinTheRowWidth) {
  Rows(20);
  Open();
  Turn();
  for (int row = 0; row < 17; ++row) EXPECT_TRUE(GlyphAt(row, 100)) << row;
  EXPECT_FALSE(GlyphAt(17, 100));
  EXPECT_EQ(Pixel(127, 102), 0u) << "the fake's 'a' is 6 pixels wide";
  EXPECT_EQ(Pixel(82, 100), 0u) << "no voice, no icon";
  EXPECT_EQ(BacklogChanged(), 0) << "a settled page";
  EXPECT_EQ(CreateBacklogNode("", test::kFrameOwner, "", "again", 10), 0) << "refused while shown";
  EXPECT_EQ(BacklogShown(), 1);
}

TEST_F(BacklogViewTest, TenRowsLineUpDoesNothingAndLineDownCloses) {
  Rows(10);
  Open();
  SliderRecord& s = Bind();
  Turn();
  EXPECT_EQ(Run(s, kSliderDecrement), 0);
  EXPECT_EQ(BacklogScrollOffset(), 0);
  EXPECT_EQ(s.value, 0u);
  EXPECT_EQ(Run(s, kSliderIncrement), 0);
  EXPECT_EQ(BacklogShown(), 0);
  ASSERT_TRUE(FindVariable("$SYSTEM_backlog_enable"));
  EXPECT_EQ(FindVariable("$SYSTEM_backlog_enable")->value, 0);
  EXPECT_EQ(Run(s, kSliderDecrement), 0) << "nothing scrolls once closed";
}

TEST_F(BacklogViewTest, FortyRowsPageUpGoesSeventeenBackThenStopsAtTheOldest) {
  Rows(40);
  Open();
  SliderRecord& s = Bind();
  EXPECT_EQ(Run(s, kSliderPrevPage), 1);
  EXPECT_EQ(BacklogScrollOffset(), -17);
  EXPECT_EQ(s.value, 400u * 17 / 23);
  EXPECT_EQ(Run(s, kSliderPrevPage), 1);
  EXPECT_EQ(BacklogScrollOffset(), -23);
  EXPECT_EQ(s.value, 400u);
  EXPECT_EQ(Run(s, kSliderDecrement), 0) << "line up at the oldest";
  Turn();
  EXPECT_TRUE(GlyphAt(0, 100));
  EXPECT_EQ(Run(s, kSliderNextPage), 1);
  EXPECT_EQ(BacklogScrollOffset(), -6);
  EXPECT_EQ(Run(s, kSliderToStart), 1);
  EXPECT_EQ(BacklogScrollOffset(), 0);
  EXPECT_EQ(s.value, 0u);
  EXPECT_EQ(Run(s, kSliderToEnd), 1);
  EXPECT_EQ(BacklogScrollOffset(), -23);
  EXPECT_EQ(Run(s, kSliderToStart), 1);
  EXPECT_EQ(Run(s, kSliderToStart), 0) << "to the newest from the newest closes";
  EXPECT_EQ(BacklogShown(), 0);
}

// A text without a line end (CreateText's) leaves the newest row open: the
// page shows it, so the scrolling counts it, and the oldest row (here the one
// with a voice icon) can still be reached.
TEST_F(BacklogViewTest, AnOpenNewestRowCountsSoThatTheOldestRowStaysReachable) {
  Rows(1, "spk");
  Rows(16);
  AppendBacklogChar('a');
  ASSERT_EQ(BacklogRowCount(), 17);
  Open();
  SliderRecord& s = Bind();
  Turn();
  EXPECT_TRUE(GlyphAt(16, 100)) << "the open row is the newest on the page";
  EXPECT_EQ(Look(90, 108), -1) << "the first row is above the page";
  EXPECT_EQ(Run(s, kSliderToEnd), 1);
  EXPECT_EQ(BacklogScrollOffset(), -1);
  EXPECT_EQ(s.value, 400u);
  Turn();
  EXPECT_EQ(Look(90, 108), 0) << "the oldest row with its icon";
  EXPECT_EQ(Run(s, kSliderDecrement), 0) << "line up at the oldest";
}

TEST_F(BacklogViewTest, ALineScrollDrawsHalfARowOffForOneFrameThenSettles) {
  Rows(40);
  Open();
  SliderRecord& s = Bind();
  Turn();
  ASSERT_EQ(Run(s, kSliderDecrement), 1);
  EXPECT_EQ(BacklogScrollOffset(), -1);
  Turn();
  EXPECT_TRUE(GlyphAt(0, 88)) << "half a row up";
  EXPECT_FALSE(GlyphAt(0, 100));
  EXPECT_EQ(BacklogDrawTop(), 100);
  Turn();
  EXPECT_TRUE(GlyphAt(0, 100));
  EXPECT_FALSE(GlyphAt(0, 88));
  EXPECT_EQ(BacklogChanged(), 0);
  ASSERT_EQ(Run(s, kSliderIncrement), 1);
  Turn();
  EXPECT_TRUE(GlyphAt(0, 112)) << "half a row down";
}

TEST_F(BacklogViewTest, ScrollingRedrawsThePageWithoutReadingItsGlyphsAgain) {
  Rows(40);
  Open();
  SliderRecord& s = Bind();
  Turn();
  const int read = glyphs_->GlyphsRead();
  for (SliderOp op : {kSliderDecrement, kSliderDecrement, kSliderIncrement}) {
    ASSERT_EQ(Run(s, op), 1);
    Turn();
    Turn();
    EXPECT_TRUE(GlyphAt(0, 100));
  }
  EXPECT_EQ(BacklogScrollOffset(), -1);
  EXPECT_EQ(glyphs_->GlyphsRead(), read);
}

TEST_F(BacklogViewTest, ReleasingOverAPressedIconReplaysItsVoiceOncePerPress) {
  Rows(3, "spk");
  Open();
  Turn();
  // Row 0 shows the oldest of the three rows; its icon is at (82, 100).
  EXPECT_EQ(Look(90, 108), 0) << "the normal look";
  SetGameCursorPos(90, 108);
  Turn();
  EXPECT_EQ(BacklogRowPointerState(0), kBacklogIconHover);
  EXPECT_EQ(Look(90, 108), 1) << "the hover look";
  for (int press = 1; press <= 2; ++press) {
    inputPressFlag.store(1);
    Turn();
    EXPECT_EQ(BacklogRowPointerState(0), kBacklogIconPressed);
    EXPECT_EQ(Look(90, 108), 2) << "the pressed look";
    inputPressFlag.store(0);
    {
      // The scrollbar's tracking updates the icons as well, before the page
      // is drawn: the release still asks for its replay.
      SceneLockGuard lock;
      RedrawBacklog();
      RedrawBacklog();
    }
    Turn();
    Turn();
    Turn();
    EXPECT_EQ(gReplays, std::vector<std::string>(press, "voice/v0")) << "press " << press;
  }
  SetGameCursorPos(500, 400);
  Turn();
  EXPECT_EQ(BacklogRowPointerState(0), 0);
  EXPECT_EQ(Look(90, 108), 0);
}

TEST_F(BacklogViewTest, AnIgnoredSpeakerShowsNoIconAndCannotBeReplayed) {
  SetBacklogVoiceIgnoreList("other,spk");
  Rows(3, "spk");
  Open();
  Turn();
  EXPECT_EQ(Pixel(90, 108), 0u);
  EXPECT_FALSE(BacklogRowHasVoice(0));
  SetGameCursorPos(90, 108);
  inputPressFlag.store(1);
  Turn();
  inputPressFlag.store(0);
  Turn();
  Turn();
  EXPECT_TRUE(gReplays.empty());
  EXPECT_TRUE(GlyphAt(0, 100)) << "the text is shown";
}

TEST_F(BacklogViewTest, DragsPastEitherEndStopAtTheOldestAndTheNewestRow) {
  Rows(40);
  Open();
  SliderRecord& s = Bind();
  SceneLockGuard lock;
  ASSERT_EQ(s.thumb->y, 100);
  EXPECT_EQ(TrackBacklogScroll(s, 905, 105, 1), 1) << "the press on the thumb starts the drag";
  EXPECT_EQ(s.dragging, 1);
  EXPECT_EQ(TrackBacklogScroll(s, 905, 900, 1), 1);
  EXPECT_EQ(BacklogScrollOffset(), -23);
  EXPECT_EQ(s.value, 400u);
  EXPECT_EQ(TrackBacklogScroll(s, 905, -50, 1), 1);
  EXPECT_EQ(BacklogScrollOffset(), 0);
  EXPECT_EQ(s.value, 0u);
  // Halfway along the track and the thumb: trunc(-23 x 210 / 420).
  EXPECT_EQ(TrackBacklogScroll(s, 905, 310, 1), 1);
  EXPECT_EQ(BacklogScrollOffset(), -11);
  EXPECT_EQ(TrackBacklogScroll(s, 905, 310, 0), 0);
  EXPECT_EQ(s.dragging, 0);
  // A press beyond the thumb pages toward older rows, one before it newer.
  s.anchorX = s.anchorY = kUnsetAnchor;
  EXPECT_EQ(TrackBacklogScroll(s, 905, 495, 1), 1);
  EXPECT_EQ(BacklogScrollOffset(), -23);
  EXPECT_EQ(TrackBacklogScroll(s, 905, 495, 0), 0);
  EXPECT_EQ(TrackBacklogScroll(s, 905, 102, 1), 1);
  EXPECT_EQ(BacklogScrollOffset(), -6);
}

TEST_F(BacklogViewTest, AHistoryOfOnePageKeepsTheThumbAtTheNewestRow) {
  Rows(17);
  Open();
  SliderRecord& s = Bind();
  EXPECT_EQ(Run(s, kSliderPrevPage), 1);
  EXPECT_EQ(BacklogScrollOffset(), 0);
  EXPECT_EQ(Run(s, kSliderToEnd), 1);
  EXPECT_EQ(BacklogScrollOffset(), 0);
  EXPECT_EQ(s.value, 0u);
  SceneLockGuard lock;
  TrackBacklogScroll(s, 905, 105, 1);
  TrackBacklogScroll(s, 905, 105, 1);
  EXPECT_EQ(TrackBacklogScroll(s, 905, 900, 1), 1);
  EXPECT_EQ(BacklogScrollOffset(), 0);
  EXPECT_EQ(s.value, 0u);
  EXPECT_EQ(BacklogThumbPosition(400), 0);
}

TEST_F(BacklogViewTest, ReleasingTheNodeClosesTheViewAndAnEmptyHistoryDrawsNothing) {
  Open();
  Turn();
  EXPECT_EQ(DrawBacklogPage(), 0);
  DeleteNodesByPath(test::kFrameOwner, "backlog");
  EXPECT_EQ(BacklogShown(), 0);
  Open();
  EXPECT_EQ(BacklogShown(), 1);
}

}  // namespace
}  // namespace orv
