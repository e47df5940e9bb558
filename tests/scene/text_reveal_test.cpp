// The text reveal step by step on a fake clock (16 ms frames): timing,
// pauses, clicks through the real input handler, auto mode, skip, loading,
// the system screen, script blocks and voices behind a fake channel.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <map>

#include "core/cursor_state.h"
#include "core/input.h"
#include "core/thread_table.h"
#include "core/tunings.h"
#include "core/wait_events.h"
#include "frame_fixture.h"
#include "media/sound_channel.h"
#include "scene/text_advance.h"
#include "scene/text_reveal.h"
#include "scene/text_voices.h"
#include "scene/wait_icon.h"
#include "text/text_object.h"
#include "text/text_settings.h"

namespace orv::test {
namespace {

constexpr uint32_t kFrameMs = 16;

// A fake voice: playing from play until stop, with a fixed length.
struct FakeVoices {
  std::map<const SoundChannel*, bool> playing;
  uint32_t lengthMs = 1200;
  int plays = 0;
};
FakeVoices& Voices() {
  static FakeVoices v;
  return v;
}

// What the reveal logged.
struct Logged {
  std::vector<uint32_t> backlog;
  std::string lastText;
  int voiceEntries = 0;
};
Logged& Log() {
  static Logged l;
  return l;
}

std::atomic<bool> g_blockMayEnd{false};

CursorState& Cursor() {
  static CursorState record;
  return record;
}
// Real sleeps: the fake clock only moves when a test step moves it.
void BlockRoutine(void*) {
  while (!g_blockMayEnd.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class TextRevealTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(CreateWaitEvents());
    FrameRunEvent().Set();
    ResetWaitIcons();
    ResetTunings();
    SetTextInterval(30);
    Voices() = FakeVoices{};
    Log() = Logged{};
    g_blockMayEnd = false;
    savedTextHooks_ = GetTextHooks();
    GetTextHooks().appendBacklogChar = [](uint32_t code) { Log().backlog.push_back(code); };
    GetTextHooks().setWaitIconPosition = [](int32_t x, int32_t y) { SetWaitIconPosition(x, y); };
    TextRevealHooks& h = GetTextRevealHooks();
    h.appendLastText = [](uint32_t code) {
      if (code == 0) Log().lastText.clear();
      else Log().lastText.push_back(static_cast<char>(code));
      return 1;
    };
    h.appendBacklogVoice = [](std::string_view, std::string_view) { ++Log().voiceEntries; };
    h.startTextBlock = [](int32_t, size_t, bool* found, void** block) {
      *found = true;
      *block = nullptr;
      return StartThread(1, BlockRoutine, nullptr);
    };
    TextVoiceOps& v = GetTextVoiceOps();
    v.play = [](SoundChannel* c) {
      Voices().playing[c] = true;
      ++Voices().plays;
      return 1;
    };
    v.stop = [](SoundChannel* c) {
      Voices().playing[c] = false;
      return 1;
    };
    v.playing = [](const SoundChannel* c) { return Voices().playing[c] ? 1 : 0; };
    v.lengthMs = [](const SoundChannel*) { return Voices().lengthMs; };
    InputServices input;
    input.framesRunning = [] { return true; };
    input.canOpenSystemMenu = [] { return true; };
    input.advanceTextNodes = [] { return AdvanceTextNodes() != 0; };
    SetInputServices(input);
    ResetInputState();
    CreateCursorState(&Cursor());
  }
  void TearDown() override {
    g_blockMayEnd = true;
    SetInputServices({});
    ResetTextVoiceOps();
    GetTextRevealHooks() = {};
    GetTextHooks() = savedTextHooks_;
    ResetTunings();
    SetTextInterval(30);
    Engine().autoModeFlag = 0;
    ReleaseCursorState();
    SetEngineState(256);
    CloseWaitEvents();
    FrameTest::TearDown();
  }

  // A text node at 100, 100 from a small notation: a letter is a glyph 8 wide;
  // "|" a click wait before the next glyph, "." a 100 ms pause before it, "~"
  // an interval of 50 ms from it on, "v" a voice cue at it ("o" one of
  // MODE=OFF), "{" a script block in a slot of its own.
  TextObject& MakeText(const std::string& markup) {
    SceneLockGuard lock;
    node_ = CreateNodeByPath(kFrameOwner, "text");
    ImageObject* image = CreateImageObject(400, 40, 0, 0);
    node_->sprite = std::shared_ptr<ImageObject>(image, [](ImageObject* o) { FreeImageObject(&o); });
    node_->x = image->x = 100;
    node_->y = image->y = 100;
    image->clip = &node_->clipArea.get()->box32;
    UpdateSpriteTransform(image->geometry, nullptr, kScreenRows, 100, 100);
    auto* t = new TextObject();
    t->textImage = image;
    int32_t i = 0;
    for (char c : markup) {
      switch (c) {
        case '|':
          t->waitState[i] = 1;
          t->waitIconKind[i] = 2;
          break;
        case '.':
          t->pauseAt[i] += 100;
          break;
        case '~':
          t->intervalAt[i] = 50;
          break;
        case 'v':
        case 'o': {
          auto cue = std::make_unique<TextVoiceCue>();
          cue->name = "hero_v01";
          cue->mode = c == 'v' ? 1 : 0;
          cue->speakerClass = "hero";
          cue->sound = std::make_shared<SoundChannel>();
          cue->sound->kind = kSoundTypeVoice;
          t->voiceCue[i] = std::move(cue);
          break;
        }
        case '{':
          t->scriptAt[i++] = 1;
          break;
        default: {
          GlyphSlot& g = t->glyphs[i];
          g.code = static_cast<uint8_t>(c);
          g.image = CreateImageObject(8, 16, 0xFFFFFF, 255);
          g.image->x = 10 * i;
          g.image->y = 10;
          g.advance = 10;
          ++i;
        }
      }
    }
    t->lastStepTime = NowMs();
    node_->textObject.ptr = std::shared_ptr<TextObject>(t, [](TextObject* o) { FreeTextObject(&o); });
    node_->textObject.owner = node_;
    node_->textSlot = kTextProcessSlot;
    return *t;
  }
  int Step(uint32_t ms = kFrameMs) {
    clock_->Advance(ms);
    SceneLockGuard lock;
    return UpdateTextDisplay(*node_);
  }
  // Steps until the text waits for a click (state 2 at its index), at most n.
  void StepToClickWait(TextObject& t, int n = 200) {
    for (int k = 0; k < n && t.waitState[t.index] != 2; ++k) Step();
    ASSERT_EQ(t.waitState[t.index], 2);
  }
  // A left-button press through the real handler (the release handler sleeps
  // on the clock, and the reveal reacts to the press).
  static void Click() {
    Message m;
    m.code = WM_LBUTTONDOWN;
    OnLeftButtonDown(m);
    inputPressFlag = 0;
  }

  SceneNode* node_ = nullptr;
  TextHooks savedTextHooks_;
};

// The index after each 16 ms frame.
TEST_F(TextRevealTest, GlyphsAppearWhenTheirTimeHasCome) {
  struct Case {
    const char* name;
    const char* text;
    float speedFactor;
    uint32_t firstFrameMs;  // a late first frame
    std::vector<int32_t> indexes;
  } cases[] = {
      {"30 ms x 0.5: one glyph a frame", "abcdef", 0.5f, kFrameMs, {1, 2, 3, 4, 5, 6}},
      {"30 ms x 1.0: one glyph in two frames", "abcdef", 1.0f, kFrameMs, {0, 1, 1, 2, 2, 3}},
      {"an interval of 50 ms", "~abc", 0.5f, kFrameMs, {0, 0, 0, 1, 1, 1, 1, 2}},
      {"a full stop pauses 100 ms", "ab.cd", 0.5f, kFrameMs, {1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 4}},
      {"a late frame reveals what its time allows", "abcdefghijklmnopqrst", 0.5f, 200, {13, 14, 15}},
      {"factor 0: the segment in one step", "abc|def", 0.0f, kFrameMs, {3, 3}},
  };
  for (const Case& c : cases) {
    Tunings().textSpeedFactor = c.speedFactor;
    TextObject& t = MakeText(c.text);
    std::vector<int32_t> seen;
    for (size_t k = 0; k < c.indexes.size(); ++k) {
      Step(k == 0 ? c.firstFrameMs : kFrameMs);
      seen.push_back(t.index);
    }
    EXPECT_EQ(seen, c.indexes) << c.name;
    RemoveSceneOwner(kFrameOwner);
    ASSERT_TRUE(AddSceneRoot(kFrameOwner));
  }
}

TEST_F(TextRevealTest, AClickShowsTheRestAndTheNextClickPassesTheWait) {
  Tunings().textSpeedFactor = 1.0f;
  TextObject& t = MakeText("abcdef|gh|");
  Step();
  Step();
  ASSERT_EQ(t.index, 1);
  // The click on a revealing text advances it: no click event is left behind.
  Click();
  EXPECT_FALSE(GetWaitEvent(kInputLeftDown)->IsSet());
  EXPECT_EQ(t.revealAll, 1);
  Step();
  EXPECT_EQ(t.index, 6) << "the rest of the segment at once";
  EXPECT_EQ(Step(), kTextWaitResult);
  EXPECT_EQ(t.waitState[6], 2);
  const uint64_t begun = TextClickWaitsBegun();
  EXPECT_TRUE(TextWaitingForClick());
  WaitIconState icon = GetWaitIconState(kNormalScreen);
  EXPECT_EQ(icon.type, 2);
  EXPECT_EQ(icon.x, 100 + 50 + 8) << "right after the last glyph";
  EXPECT_EQ(icon.y, 110);
  EXPECT_EQ(Step(), kTextWaitResult);
  EXPECT_EQ(t.waitState[6], 2) << "no input, no advance";

  // The next click reaches the wait as its event.
  Click();
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(t.waitState[6], 0);
  EXPECT_EQ(t.revealAll, 0);
  EXPECT_FALSE(TextWaitingForClick());
  EXPECT_EQ(GetWaitIconState(kNormalScreen).type, 0) << "hidden after the advance";
  StepToClickWait(t);
  EXPECT_EQ(t.index, 8);
  EXPECT_EQ(TextClickWaitsBegun(), begun + 1);
}

TEST_F(TextRevealTest, TheHandCursorTheWaitKeySwitchAndAHiddenWindowHoldTheWait) {
  struct Case {
    const char* name;
    void (*block)();
  } cases[] = {
      {"hand cursor", [] { Cursor().cursorId = IDC_HAND; }},
      {"text_waitkey 0", [] { Tunings().textWaitKey = 0; }},
      {"hidden window", [] { Tunings().textWindowHidden = 1; }},
  };
  for (const Case& c : cases) {
    TextObject& t = MakeText("ab|c");
    StepToClickWait(t);
    c.block();
    GetWaitEvent(kInputLeftDown)->Set();
    for (int k = 0; k < 5; ++k) EXPECT_EQ(Step(), kTextWaitResult) << c.name;
    EXPECT_EQ(t.waitState[2], 2) << c.name;
    ResetTunings();
    Cursor().cursorId = IDC_ARROW;
    EXPECT_EQ(Step(), 1) << c.name << ": released, the set event passes the wait";
    RemoveSceneOwner(kFrameOwner);
    ASSERT_TRUE(AddSceneRoot(kFrameOwner));
  }
}

// A press and its release through the real handlers, both between two steps
// (a quick click, or frames held up on a busy machine): the release resets the
// event before the step looks, and the wait passes all the same. A press that
// the wait could not take, or one from before the wait began, does not.
TEST_F(TextRevealTest, APressReleasedBetweenTwoStepsPassesTheWait) {
  auto edge = [](uint32_t code, uint32_t key) {
    Message m;
    m.code = code;
    m.wParam = key;
    m.lParam = 1;
    return m;
  };
  // The release handler sleeps on the clock: its reset of the event stands in.
  auto left = [&](bool down) {
    down ? OnLeftButtonDown(edge(WM_LBUTTONDOWN, 0)) : SignalWaitEvent(0, kInputLeftDown);
  };
  auto enter = [&](bool down) { down ? OnKeyDown(edge(WM_KEYDOWN, VK_RETURN)) : OnKeyUp(edge(WM_KEYUP, VK_RETURN)); };
  auto downKey = [&](bool down) { down ? OnKeyDown(edge(WM_KEYDOWN, VK_DOWN)) : OnKeyUp(edge(WM_KEYUP, VK_DOWN)); };
  struct Case {
    const char* name;
    std::function<void(bool)> press;
    bool beforeTheWait;
    bool overAButton;
    bool passes;
  } cases[] = {
      {"left button", left, false, false, true},
      {"Enter", enter, false, false, true},
      {"Down key", downKey, false, false, true},
      {"left button over a button", left, false, true, false},
      {"Down key pressed before the wait began", downKey, true, false, false},
  };
  for (const Case& c : cases) {
    ResetInputState();
    TextObject& t = MakeText("ab|c");
    if (c.beforeTheWait) c.press(true);
    StepToClickWait(t);
    if (c.overAButton) Cursor().cursorId = IDC_HAND;
    if (!c.beforeTheWait) c.press(true);
    c.press(false);
    if (c.overAButton) {
      EXPECT_EQ(Step(), kTextWaitResult) << c.name;
      Cursor().cursorId = IDC_ARROW;
    }
    EXPECT_EQ(Step(), c.passes ? 1 : kTextWaitResult) << c.name;
    EXPECT_EQ(t.waitState[2], c.passes ? 0 : 2) << c.name;
    RemoveSceneOwner(kFrameOwner);
    ASSERT_TRUE(AddSceneRoot(kFrameOwner));
  }
}

// Frames from the step that began the auto wait until the text goes on.
int FramesUntilIndexMoves(TextObject& t, int32_t from, int limit, const std::function<int()>& step) {
  for (int k = 1; k <= limit; ++k) {
    step();
    if (t.index != from) return k;
  }
  return -1;
}

TEST_F(TextRevealTest, AutoModeWaitsTheRevealedGlyphsTimesTheWaitPerCharacter) {
  Tunings().textSpeedFactor = 0.0f;
  Tunings().autoWaitPerCharacter = 100;
  Engine().autoModeFlag = 1;
  // 。 (0x8142) does not count: 3 glyphs x 100 ms.
  TextObject& t = MakeText("abxc|de");
  t.glyphs[2].code = 0x8142;
  Step();
  ASSERT_EQ(t.index, 4);
  EXPECT_EQ(Step(), kTextWaitResult);
  EXPECT_EQ(t.waitState[4], 3);
  EXPECT_EQ(t.pauseAt[4], 300);
  EXPECT_EQ(GetWaitIconState(kNormalScreen).type, WaitKindAuto);
  // 300 ms are 19 frames of 16 ms.
  EXPECT_EQ(FramesUntilIndexMoves(t, 4, 40, [&] { return Step(); }), 19);
}

TEST_F(TextRevealTest, AutoModeWaitsForAPlayingVoiceUnlessItMayBreakIt) {
  for (int breakVoice : {0, 1}) {
    Voices() = FakeVoices{};
    Tunings().textSpeedFactor = 0.0f;
    Tunings().autoWaitPerCharacter = 10;
    Tunings().autoTextBreakVoice = breakVoice;
    Engine().autoModeFlag = 1;
    TextObject& t = MakeText("vab|c");
    Step();
    ASSERT_EQ(Voices().plays, 1);
    ASSERT_EQ(t.index, 2);
    Step();  // the auto wait: 20 ms
    const int frames = FramesUntilIndexMoves(t, 2, 30, [&] { return Step(); });
    if (breakVoice) {
      EXPECT_EQ(frames, 2) << "the voice is stopped when the wait is over";
    } else {
      EXPECT_EQ(frames, -1) << "the wait lasts while the voice plays";
      Voices().playing.clear();
      EXPECT_EQ(FramesUntilIndexMoves(t, 2, 3, [&] { return Step(); }), 1);
    }
    RemoveSceneOwner(kFrameOwner);
    ASSERT_TRUE(AddSceneRoot(kFrameOwner));
  }
}

TEST_F(TextRevealTest, ChangingTheWaitPerCharacterEndsARunningAutoWait) {
  Tunings().textSpeedFactor = 0.0f;
  Tunings().autoWaitPerCharacter = 1000;
  Engine().autoModeFlag = 1;
  TextObject& t = MakeText("abc|de");
  Step();
  Step();
  ASSERT_EQ(t.pauseAt[3], 3000);
  Step();
  EXPECT_EQ(t.index, 3);
  Tunings().autoWaitPerCharacter = 50;
  Step();
  EXPECT_EQ(t.index, 5) << "the wait ended at once and the segment was shown";
}

TEST_F(TextRevealTest, SkipShowsEverythingAndPassesWaitsInOneStep) {
  Engine().skipFlag = 1;
  TextObject& t = MakeText("abc|def|gh");
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(t.index, 8);
  EXPECT_EQ(t.waitState[3], 0);
  EXPECT_EQ(t.waitState[6], 0);
  EXPECT_EQ(Log().lastText, "abc");
}

TEST_F(TextRevealTest, LoadingRevealsOneGlyphPerCallPassesWaitsAndLogsNoBacklog) {
  Tunings().textSpeedFactor = 0.0f;
  TextObject& t = MakeText("ab|cd");
  SetEngineState(514);
  std::vector<int32_t> indexes;
  for (int k = 0; k < 4; ++k) {
    Step();
    indexes.push_back(t.index);
  }
  EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(t.waitState[2], 0);
  EXPECT_TRUE(Log().backlog.empty());
}

TEST_F(TextRevealTest, TheSystemScreenLogsNothing) {
  Tunings().textSpeedFactor = 0.0f;
  SetEngineState(400);
  TextObject& t = MakeText("abc");
  Step();
  EXPECT_EQ(t.index, 3);
  EXPECT_TRUE(Log().lastText.empty());
  SetEngineState(256);
  RemoveSceneOwner(kFrameOwner);
  ASSERT_TRUE(AddSceneRoot(kFrameOwner));
  TextObject& u = MakeText("de");
  Step();
  EXPECT_EQ(u.index, 2);
  EXPECT_EQ(Log().lastText, "de");
}

TEST_F(TextRevealTest, AScriptBlockRunsOnItsOwnThreadAndTheTextGoesOnAfterIt) {
  Tunings().textSpeedFactor = 0.0f;
  TextObject& t = MakeText("ab{cd");
  Step();
  ASSERT_EQ(t.index, 2);
  Step();
  ASSERT_NE(t.scriptThread, kNoThread);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Step(), kTextWaitResult) << "while the block runs";
  EXPECT_LE(t.index, 3);
  g_blockMayEnd = true;
  for (int k = 0; k < 2000 && t.scriptThread != kNoThread; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Step();
  }
  EXPECT_EQ(t.scriptThread, kNoThread);
  EXPECT_EQ(t.scriptAt[2], 0u);
  for (int k = 0; k < 5 && t.index < 5; ++k) Step();
  EXPECT_EQ(t.index, 5);
}

TEST_F(TextRevealTest, TheVoiceSyncIntervalFollowsTheVoiceLength) {
  Tunings().textSpeedFactor = 0.5f;
  Tunings().syncVoiceAndText = 1;
  for (uint32_t length : {1200u, 2200u}) {
    Voices().lengthMs = length;
    TextObject& t = MakeText("vabcdefghij");
    Step();
    EXPECT_EQ(t.voiceSyncInterval, static_cast<int32_t>((length - 200) / 10)) << length;
    EXPECT_EQ(Log().voiceEntries, 1) << "logged once";
    // The glyphs now come one per interval, counted from the text's start
    // (one frame has passed).
    const int32_t at = t.index;
    int frames = FramesUntilIndexMoves(t, at, 400, [&] { return Step(); });
    EXPECT_EQ(frames, static_cast<int>((t.voiceSyncInterval + kFrameMs - 1) / kFrameMs) - 1) << length;
    Log().voiceEntries = 0;
    RemoveSceneOwner(kFrameOwner);
    ASSERT_TRUE(AddSceneRoot(kFrameOwner));
  }
}

// SoundAmplitude asked to match a voice: the node's level counts while its
// text plays a voice whose name holds the text asked for, and not before the
// cue or after the voice has ended.
TEST_F(TextRevealTest, TheVoiceOfARevealingTextIsFoundByItsName) {
  Tunings().textSpeedFactor = 0.5f;
  TextObject& t = MakeText("avbc");
  EXPECT_EQ(TextVoiceLevelAt("text", kFrameOwner, "v01"), 0);
  for (int k = 0; k < 100 && Voices().plays == 0; ++k) Step();
  ASSERT_EQ(Voices().plays, 1);
  SoundChannel* voice = t.voiceChannel.get();
  ASSERT_NE(voice, nullptr);
  voice->level = 4321;
  const struct {
    const char* asked;
    int32_t level;
  } cases[] = {{"v01", 4321}, {"hero_v01", 4321}, {"hero", 4321}, {"v02", 0}, {"hero_v01x", 0}};
  for (const auto& c : cases) EXPECT_EQ(TextVoiceLevelAt("text", kFrameOwner, c.asked), c.level) << c.asked;
  EXPECT_EQ(TextVoiceLevelAt("other", kFrameOwner, "v01"), 0);
  Voices().playing[voice] = false;
  EXPECT_EQ(TextVoiceLevelAt("text", kFrameOwner, "v01"), 0) << "the voice has ended";
}

// A cue of MODE=OFF stays silent, yet reaches the backlog like any other,
// once, whether the text is revealed or skipped.
TEST_F(TextRevealTest, AnOffVoiceCueDoesNotPlayButIsLoggedOnce) {
  for (int skip : {0, 1}) {
    Voices() = FakeVoices{};
    Log().voiceEntries = 0;
    Engine().skipFlag = skip;
    TextObject& t = MakeText("aob");
    for (int k = 0; k < 20 && t.index < 2; ++k) Step();
    Step();
    EXPECT_EQ(t.index, 2) << skip;
    EXPECT_EQ(Voices().plays, 0) << skip;
    EXPECT_EQ(Log().voiceEntries, 1) << skip;
    Engine().skipFlag = 0;
    RemoveSceneOwner(kFrameOwner);
    ASSERT_TRUE(AddSceneRoot(kFrameOwner));
  }
}

}  // namespace
}  // namespace orv::test
