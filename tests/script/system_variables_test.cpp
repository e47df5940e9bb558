// Assigning every system variable through the evaluator, as scripts do, and
// checking the setting it controls and the side effects.
#include <functional>
#include <thread>

#include "core/engine_state.h"
#include "script/script_context.h"
#include "script/system_variables.h"
#include "system_variable_fixture.h"

namespace orv {
namespace {

using test::Recorded;

// Looks for a recorded hook call by its whole text, arguments included, as in "textInterval 30".
// Neither the order nor the number of calls is checked.
bool Called(const std::string& call) {
  for (const std::string& c : Recorded().calls)
    if (c == call) return true;
  return false;
}

// One table entry: before prepares the engine after the reset, statement is evaluated as script
// text, and check looks at the result. A check receives the fixture but can also call Number and
// Text without it, since they are static.
struct Row {
  const char* statement;
  std::function<void()> before;  // may be empty
  std::function<void(test::SystemVariableTest&)> check;
};

// Adds a table runner to the fixture, so that many assignments can share one test and still each
// start from a clean engine.
class SystemVariableTable : public test::SystemVariableTest {
 protected:
  // Resets the engine for each row. gtest has already called SetUp once, so every round tears down
  // first; the last round is left set up for gtest's own TearDown. The boxes list is not emptied
  // between rows.
  void Play(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.statement);
      TearDown();
      SetUp();
      // Runs after SetUp, which would otherwise wipe out what it prepares.
      if (row.before) row.before();
      Eval(row.statement);
      row.check(*this);
    }
  }
  std::vector<Message> Posts() { return Posted(); }
};

EngineTunings& T() { return Tunings(); }

// Each row assigns one variable and checks where the value lands. Out-of-range input is corrected,
// not refused: play speed 20 becomes 12 and 0 becomes 3, a negative minimum time becomes 0, a
// thumbnail width of 0 becomes 100. Some switches reduce their input: keep_skip=5 is stored as 1,
// while low_thread_priority=7 is stored as 0. Text speed is given in thousandths, so 250 gives a
// factor of 0.25.
TEST_F(SystemVariableTable, SoundPlaySpeedAndText) {
  Play({
      {"$SYSTEM_play_speed=20", {}, [](auto&) { EXPECT_EQ(Engine().playSpeedIndex.load(), 12); }},
      {"$SYSTEM_play_speed=0", {}, [](auto&) { EXPECT_EQ(Engine().playSpeedIndex.load(), 3); }},
      {"$SYSTEM_sound_bgm=0", {},
       [](auto&) {
         // The setting alone is not enough: the refresh hook must also run, or sounds that are
         // already playing would not be told of the change.
         EXPECT_EQ(GetSoundSettings().bgmOn, 0);
         EXPECT_TRUE(Called("refreshSound"));
       }},
      {"$SYSTEM_sound_se=0", {}, [](auto&) { EXPECT_EQ(GetSoundSettings().seOn, 0); }},
      {"$SYSTEM_sound_voice=0", {}, [](auto&) { EXPECT_EQ(GetSoundSettings().voiceOn, 0); }},
      {"$SYSTEM_sound_volume_bgm=1500", {},
       [](auto&) {
         // Volumes are held between 0 and 1000, so 1500 becomes 1000, and the -5 in the next row
         // becomes 0.
         EXPECT_EQ(GetSoundSettings().bgmVolume, 1000);
         EXPECT_TRUE(Called("refreshSound"));
       }},
      {"$SYSTEM_sound_volume_se=-5", {}, [](auto&) { EXPECT_EQ(GetSoundSettings().seVolume, 0); }},
      {"$SYSTEM_sound_volume_voice=300", {}, [](auto&) { EXPECT_EQ(GetSoundSettings().voiceVolume, 300); }},
      {"$SYSTEM_text_speed=250", {}, [](auto&) { EXPECT_FLOAT_EQ(T().textSpeedFactor.load(), 0.25f); }},
      {"$SYSTEM_keep_skip=5", {}, [](auto&) { EXPECT_EQ(T().keepSkip.load(), 1); }},
      {"$SYSTEM_skip_absolute=1", {}, [](auto&) { EXPECT_EQ(T().skipAbsolute.load(), 1); }},
      {"$SYSTEM_voice_enable_list=\"ab\"", {}, [](auto&) { EXPECT_EQ(GetSettings().voiceEnableList, "ab"); }},
      {"$SYSTEM_voice_enable_another=0", {}, [](auto&) { EXPECT_EQ(GetSettings().voiceEnableAnother, 0); }},
      {"$SYSTEM_text_interval=30", {},
       [](auto&) {
         // The value goes to two places: the tuning that is read later and the hook that passes it
         // on at once.
         EXPECT_EQ(T().textInterval.load(), 30);
         EXPECT_TRUE(Called("textInterval 30"));
       }},
      {"$SYSTEM_auto_wait_per_character=40", {}, [](auto&) { EXPECT_EQ(T().autoWaitPerCharacter.load(), 40); }},
      {"$SYSTEM_auto_text_break_voice=1", {}, [](auto&) { EXPECT_EQ(T().autoTextBreakVoice.load(), 1); }},
      {"$SYSTEM_click_break_voice=1", {}, [](auto&) { EXPECT_EQ(T().clickBreakVoice.load(), 1); }},
      {"$SYSTEM_save_last_select=3", {}, [](auto&) { EXPECT_EQ(T().saveLastSelect.load(), 3); }},
      {"$SYSTEM_break_play_movie=1", {}, [](auto&) { EXPECT_EQ(T().breakPlayMovie.load(), 1); }},
      {"$SYSTEM_low_thread_priority=7", {}, [](auto&) { EXPECT_EQ(T().lowThreadPriority.load(), 0); }},
      {"$SYSTEM_low_thread_priority=1", {}, [](auto&) { EXPECT_EQ(T().lowThreadPriority.load(), 1); }},
      {"$SYSTEM_save_lock=1", {}, [](auto&) { EXPECT_EQ(T().saveLock.load(), 1); }},
      {"$SYSTEM_load_lock=1", {}, [](auto&) { EXPECT_EQ(T().loadLock.load(), 1); }},
      {"$SYSTEM_position_x_text_icon=12", {}, [](auto&) { EXPECT_EQ(T().textIconX.load(), 12); }},
      {"$SYSTEM_position_y_text_icon=34", {}, [](auto&) { EXPECT_EQ(T().textIconY.load(), 34); }},
      {"$SYSTEM_window_full_lock=1", {}, [](auto&) { EXPECT_EQ(T().windowFullLock.load(), 1); }},
      {"$SYSTEM_save_thumbnail_width=0", {}, [](auto&) { EXPECT_EQ(T().saveThumbnailWidth.load(), 100); }},
      {"$SYSTEM_save_thumbnail_width=160", {}, [](auto&) { EXPECT_EQ(T().saveThumbnailWidth.load(), 160); }},
      {"$SYSTEM_save_thumbnail_height=90", {}, [](auto&) { EXPECT_EQ(T().saveThumbnailHeight.load(), 90); }},
      {"$SYSTEM_skip_express=1", {}, [](auto&) { EXPECT_EQ(T().skipExpress.load(), 1); }},
      {"$SYSTEM_skip_express_minimum_time=500", {}, [](auto&) { EXPECT_EQ(T().skipExpressMinTime.load(), 500); }},
      {"$SYSTEM_skip_express_minimum_time=-1", {}, [](auto&) { EXPECT_EQ(T().skipExpressMinTime.load(), 0); }},
      {"$SYSTEM_text_icon_page=\"pg%02d.png#3\"", {}, [](auto&) { EXPECT_TRUE(Called("textIcon 1 pg%02d.png#3")); }},
      {"$SYSTEM_text_icon_line=\"ln.png\"", {}, [](auto&) { EXPECT_TRUE(Called("textIcon 2 ln.png")); }},
      {"$SYSTEM_text_icon_auto=\"au.png\"", {}, [](auto&) { EXPECT_TRUE(Called("textIcon 3 au.png")); }},
      {"$SYSTEM_auto_ignore_key_cancel=1", {}, [](auto&) { EXPECT_EQ(T().autoIgnoreKeyCancel.load(), 1); }},
      {"$SYSTEM_interrupt_play_speed=5", {}, [](auto&) { EXPECT_EQ(T().interruptPlaySpeed.load(), 5); }},
      {"$SYSTEM_interrupt_play_speed=0", {}, [](auto&) { EXPECT_EQ(T().interruptPlaySpeed.load(), 3); }},
      {"$SYSTEM_backlog_ignore_character_voice=\"x\"", {},
       [](auto&) { EXPECT_EQ(GetSettings().backlogVoiceIgnoreList, "x"); }},
      {"$SYSTEM_text_margin_column=2", {}, [](auto&) { EXPECT_EQ(T().textMarginColumn.load(), 2); }},
      {"$SYSTEM_text_margin_row=3", {}, [](auto&) { EXPECT_EQ(T().textMarginRow.load(), 3); }},
      {"$SYSTEM_text_waitkey=0", {}, [](auto&) { EXPECT_EQ(T().textWaitKey.load(), 0); }},
      {"$SYSTEM_text_icon_disable=1", {}, [](auto&) { EXPECT_EQ(T().textIconDisable.load(), 1); }},
      {"$SYSTEM_express_skip_animation_fps=30", {},
       [](auto&) { EXPECT_EQ(T().expressSkipAnimationFrameRate.load(), 30); }},
      {"$SYSTEM_sync_voice_and_text=1", {}, [](auto&) { EXPECT_EQ(T().syncVoiceAndText.load(), 1); }},
      {"$SYSTEM_movie_audio_volume=400", {}, [](auto&) { EXPECT_EQ(T().movieAudioVolume.load(), 400); }},
      {"$SYSTEM_backlog_voice_icon_shift_y=6", {}, [](auto&) { EXPECT_EQ(T().backlogVoiceIconShiftY.load(), 6); }},
      {"$SYSTEM_read_text_color_change=1", {}, [](auto&) { EXPECT_EQ(T().readTextColorChange.load(), 1); }},
      {"$SYSTEM_ignore_voice_sync_text=1", {}, [](auto&) { EXPECT_EQ(T().ignoreVoiceSyncText.load(), 1); }},
      {"$SYSTEM_ignore_text_speed=1", {}, [](auto&) { EXPECT_EQ(T().ignoreTextSpeed.load(), 1); }},
      {"$SYSTEM_full_scene_update=1", {}, [](auto&) { EXPECT_TRUE(FullSceneUpdate()); }},
  });
}

// Covers the variables that hold text. Note that $SYSTEM_script_return fills backScript, the one
// script setting here whose name differs from its variable.
TEST_F(SystemVariableTable, ScriptNamesAndPaths) {
  Play({
      {"$SYSTEM_script_close=\"c.txt\"", {}, [](auto&) { EXPECT_EQ(GetSettings().closeScript, "c.txt"); }},
      {"$SYSTEM_script_menu=\"m.txt\"", {}, [](auto&) { EXPECT_EQ(GetSettings().menuScript, "m.txt"); }},
      {"$SYSTEM_script_save=\"s.txt\"", {}, [](auto&) { EXPECT_EQ(GetSettings().saveScript, "s.txt"); }},
      {"$SYSTEM_script_load=\"l.txt\"", {}, [](auto&) { EXPECT_EQ(GetSettings().loadScript, "l.txt"); }},
      {"$SYSTEM_script_config=\"g.txt\"", {}, [](auto&) { EXPECT_EQ(GetSettings().configScript, "g.txt"); }},
      {"$SYSTEM_script_return=\"r.txt\"", {}, [](auto&) { EXPECT_EQ(GetSettings().backScript, "r.txt"); }},
      {"$SYSTEM_script_reset=\"z.txt\"", {}, [](auto&) { EXPECT_EQ(GetSettings().resetScript, "z.txt"); }},
      {"$SYSTEM_current_path=\"story/\"", {},
       [](auto&) {
         // One assignment sets two folders, the general base path and the folder for scripts.
         EXPECT_EQ(GetBasePath(), "story/");
         EXPECT_EQ(ScriptBaseFolder(), "story/");
         // SetUp and TearDown do not reset these two paths, so the check does it itself; the
         // refusal test below relies on the script folder being empty.
         SetBasePath("");
         SetScriptBaseFolder("");
       }},
  });
  // A path of 260 bytes or more is refused.
  SetVariableText("$SYSTEM_current_path", std::string(260, 'p'));
  // The result is 1 although the path is refused: it says that the key was recognised, not that
  // the value was taken. The folder stays as it was, with no shortened path stored.
  EXPECT_EQ(ApplySystemVariable("$SYSTEM_current_path"), 1);
  EXPECT_EQ(ScriptBaseFolder(), "");
  // A list is cut on a character boundary: 510 bytes and a double-byte character.
  SetVariableText("$SYSTEM_voice_enable_list", std::string(510, 'v') + "\x82\xA0");
  ApplySystemVariable("$SYSTEM_voice_enable_list");
  // The 512 bytes are too many, and both bytes of the last character are dropped. Keeping 511
  // would leave the lead byte \x82 alone, which would swallow the byte after it when read.
  EXPECT_EQ(GetSettings().voiceEnableList, std::string(510, 'v'));
}

// Covers switches that start or end a mode and locks that forbid one. Setting a lock also ends the
// mode if it is running; the rows with an empty check need no more than that the assignment
// returns.
TEST_F(SystemVariableTable, ModesAndLocks) {
  // Sets the flag and the script variable together, as they stand while skipping is on, so a check
  // can tell whether both were cleared.
  auto skipping = [] {
    Engine().skipFlag = 1;
    SetVariableNumber("$SYSTEM_skip", 1);
  };
  auto hidden = [] { SetSceneHideFlag(true); };
  Play({
      {"$SYSTEM_menu_lock=1", [&] { skipping(); hidden(); },
       [](auto&) {
         // Locking the menu ends skipping and shows the scene again. The script variable is
         // written back to 0 as well, so that scripts do not read a mode that has ended.
         EXPECT_EQ(Engine().skipFlag.load(), 0);
         EXPECT_EQ(Number("$SYSTEM_skip"), 0);
         EXPECT_FALSE(SceneHideFlag());
       }},
      {"$SYSTEM_menu_lock=0", [&] { skipping(); hidden(); },
       [](auto&) {
         // Unlocking has no such side effects: skipping and the hidden scene stay as they were.
         EXPECT_EQ(Engine().skipFlag.load(), 1);
         EXPECT_TRUE(SceneHideFlag());
       }},
      {"$SYSTEM_backlog_lock=1", {}, [](auto&) {}},
      {"$SYSTEM_spt_name=\"x\"", {}, [](auto&) {}},
      {"$SYSTEM_script_debug=1", {}, [](auto&) {}},
      {"$SYSTEM_text_auto=1", {},
       [](auto&) {
         // Turning auto mode on sends 255 to the auto icon hook; turning it off, in the next row,
         // sends 0 to the wait icon hook instead.
         EXPECT_EQ(Engine().autoModeFlag.load(), 1);
         EXPECT_TRUE(Called("autoIcon 255"));
       }},
      {"$SYSTEM_text_auto=0", [] { Engine().autoModeFlag = 1; },
       [](auto&) {
         EXPECT_EQ(Engine().autoModeFlag.load(), 0);
         EXPECT_TRUE(Called("waitIcon 0"));
       }},
      {"$SYSTEM_text_auto_lock=1", [] { SetVariableNumber("$SYSTEM_text_auto", 1); Engine().autoModeFlag = 1; },
       [](auto&) {
         // The lock does three things: it is stored, it stops the running auto mode, and it sets
         // the script variable to 0.
         EXPECT_EQ(T().autoModeLock.load(), 1);
         EXPECT_EQ(Engine().autoModeFlag.load(), 0);
         EXPECT_EQ(Number("$SYSTEM_text_auto"), 0);
       }},
      {"$SYSTEM_text_erase=1", [] { SetVariableNumber("$SYSTEM_text_erase", 0); },
       [](auto&) {
         // Erasing the text hides the scene and leaves the variable at 1. In the next row
         // textEraseLock is set beforehand, and the same assignment hides nothing.
         EXPECT_TRUE(SceneHideFlag());
         EXPECT_EQ(Number("$SYSTEM_text_erase"), 1);
       }},
      {"$SYSTEM_text_erase=1", [] { T().textEraseLock = 1; }, [](auto&) { EXPECT_FALSE(SceneHideFlag()); }},
      {"$SYSTEM_text_erase_lock=1", hidden,
       [](auto&) {
         // A scene hidden before the lock is shown again; otherwise it would stay hidden with the
         // switch locked.
         EXPECT_EQ(T().textEraseLock.load(), 1);
         EXPECT_FALSE(SceneHideFlag());
       }},
      {"$SYSTEM_skip=1", {},
       [](auto&) {
         // The event is set along with the flag, so a thread waiting on skipOnEvent learns of the
         // change without polling.
         EXPECT_EQ(Engine().skipFlag.load(), 1);
         EXPECT_TRUE(Engine().skipOnEvent.IsSet());
       }},
      {"$SYSTEM_skip_lock=1", skipping,
       [](auto&) {
         // Setting the lock also stops skipping that is already under way.
         EXPECT_EQ(T().skipLock.load(), 1);
         EXPECT_EQ(Engine().skipFlag.load(), 0);
       }},
      {"$SYSTEM_last_text=\"abc\"", {}, [](auto&) { EXPECT_EQ(LastText(), "abc"); }},
  });
}

// Recursion: the engine's own writes inside an effect are not applied again,
// so a row that writes its own variable ends.
TEST_F(SystemVariableTable, EffectsDoNotApplyTheirOwnWritesAgain) {
  // Starting auto at 1 and erase at 0 makes both writes of the effect visible: the first must end
  // at 0 and the second at 1.
  SetVariableNumber("$SYSTEM_text_auto", 1);
  SetVariableNumber("$SYSTEM_text_erase", 0);
  Engine().skipFlag = 1;
  Eval("$SYSTEM_text_erase=1");  // SetTextErase writes $SYSTEM_text_erase and $SYSTEM_text_auto
  EXPECT_EQ(Number("$SYSTEM_text_auto"), 0);
  EXPECT_EQ(Engine().autoModeFlag.load(), 0);
  SetVariableNumber("$SYSTEM_skip", 0);
  // Here the effect belongs to the very variable being assigned. If its own write were applied
  // again, the effect would start itself over; the value must simply stay 1.
  Eval("$SYSTEM_skip=1");
  EXPECT_EQ(Number("$SYSTEM_skip"), 1);
}

TEST_F(SystemVariableTable, LastTextKeepsWholeCharactersUpTo504Bytes) {
  // 600 letters go in and 504 come back. The shortened text is also written to the variable, so
  // script and engine see the same string.
  Eval("$SYSTEM_last_text=\"" + std::string(600, 'a') + "\"");
  // The evaluator keeps texts to 1023 bytes; the buffer takes 504.
  EXPECT_EQ(Text("$SYSTEM_last_text"), std::string(504, 'a'));
  // 503 letters are followed by a two-byte character that starts at byte 504. It is kept whole, so
  // the result is 505 bytes long, and the cc after it is dropped. The voice list handles its limit
  // differently and drops such a character.
  SetVariableText("$SYSTEM_last_text", std::string(503, 'b') + "\x82\xA0" + "cc");
  ApplySystemVariable("$SYSTEM_last_text");
  EXPECT_EQ(Text("$SYSTEM_last_text"), std::string(503, 'b') + "\x82\xA0");
  // Appending code 0 empties the text and still reports success.
  EXPECT_EQ(AppendLastText(0), 1);
  EXPECT_EQ(Text("$SYSTEM_last_text"), "");
  // A code above 16 bits holds two characters, one in each half: 0x0021 and 0x0021 are both an
  // exclamation mark.
  AppendLastText(0x210021);  // the pair "!!"
  // A 16-bit code is written high byte first, giving \x82 and then \xA0.
  AppendLastText(0x82A0);
  AppendLastText('z');
  EXPECT_EQ(LastText(), "!!\x82\xA0z");
  Engine().state = kStateSubScreen;
  // In the sub-screen state the append is refused with 0, and the text collected so far is left
  // untouched.
  EXPECT_EQ(AppendLastText('q'), 0);
  EXPECT_EQ(LastText(), "!!\x82\xA0z");
}

TEST_F(SystemVariableTable, WindowFullPostsTheWantedMode) {
  // The assignment posts a message and does not switch by itself; fullScreen stays 0 here because
  // nothing serves the queue. Posted empties the queue, so each later check sees only what came
  // after the one before.
  Eval("$SYSTEM_window_full=1");
  auto posts = Posted();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].code, kMsgSetWindowMode);
  // The message names the mode that is wanted rather than asking for a toggle, so a late or
  // repeated request cannot turn the window the wrong way.
  EXPECT_EQ(posts[0].wParam, kWindowModeWantFullScreen);
  // Already full screen: 1 posts nothing, 0 asks for the window.
  GetGameWindow().fullScreen = 1;
  Eval("$SYSTEM_window_full=1");
  EXPECT_TRUE(Posted().empty());
  Eval("$SYSTEM_window_full=0");
  posts = Posted();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].wParam, kWindowModeWantWindow);
  // Locked: 1 is refused and stored as 0.
  GetGameWindow().fullScreen = 0;
  // With the lock on, the variable is put back to 0, so a script that reads it sees that the
  // request had no effect.
  T().windowFullLock = 1;
  Eval("$SYSTEM_window_full=1");
  EXPECT_EQ(Number("$SYSTEM_window_full"), 0);
  EXPECT_TRUE(Posted().empty());
  // Nothing at all in engine state 1.
  T().windowFullLock = 0;
  // The lock is off again at this point, so it is the engine state alone that stops the message.
  Engine().state = kStateStart;
  Eval("$SYSTEM_window_full=1");
  EXPECT_TRUE(Posted().empty());
}

// Two quick requests for full screen switch once: the window thread checks the
// mode it is in when it serves each.
TEST_F(SystemVariableTable, TwoRequestsForFullScreenSwitchOnce) {
  // Both assignments run while the window still reports windowed mode, so neither is filtered out
  // when it is made. The repeat has to be caught when the messages are served.
  Eval("$SYSTEM_window_full=1");
  Eval("$SYSTEM_window_full=1");
  // The counter belongs to the game window and is not reset by SetUp, so the test measures a
  // difference.
  int before = GetGameWindow().windowModeSwitches.load();
  while (source->Pending() > 0) PumpOneMessage();
  EXPECT_EQ(GetGameWindow().fullScreen.load(), 1);
  EXPECT_EQ(GetGameWindow().windowModeSwitches.load() - before, 1);
}

TEST_F(SystemVariableTable, VideoAspectFixedNeedsHardwareInterpolationForMode1) {
  // The hardwareInterpolation hook has not been installed yet, and without it mode 1 is refused
  // with a warning. The fixture's handler answers the box, so the assignment returns.
  Eval("$SYSTEM_video_aspect_fixed=1");
  ASSERT_EQ(boxes.size(), 1u);
  // "現在のマシン環境では、..." begins with "\x8C\xBB\x8D\xDD".
  EXPECT_EQ(boxes[0].text.substr(0, 4), "\x8C\xBB\x8D\xDD");
  // The style also holds other bits, such as the buttons, so the mask picks out the icon before
  // comparing.
  EXPECT_EQ(boxes[0].style & kMbIconMask, kMbIconWarning);
  // A refused mode is written back as 0 and the tuning stays off, so variable and engine agree.
  EXPECT_EQ(Number("$SYSTEM_video_aspect_fixed"), 0);
  EXPECT_EQ(T().aspectFixed.load(), 0);
  // Another value than 1..3 turns the flag off and keeps the mode.
  Eval("$SYSTEM_video_aspect_fixed=2");
  // Mode 2 is accepted without the hook. The on/off tuning and the full-screen mode both take the
  // number itself.
  EXPECT_EQ(T().aspectFixed.load(), 2);
  EXPECT_EQ(T().fullScreenAspectMode.load(), 2);
  Eval("$SYSTEM_video_aspect_fixed=9");
  EXPECT_EQ(Number("$SYSTEM_video_aspect_fixed"), 0);
  EXPECT_EQ(T().aspectFixed.load(), 0);
  // The mode outlives being switched off: aspectFixed goes to 0 while fullScreenAspectMode still
  // says 2.
  EXPECT_EQ(T().fullScreenAspectMode.load(), 2);
  // In full screen the window is told (this thread serves it at once).
  GetGameWindow().fullScreen = 1;
  int before = GetGameWindow().windowModeSwitches.load();
  Eval("$SYSTEM_video_aspect_fixed=3");  // off -> on: 1039
  Eval("$SYSTEM_video_aspect_fixed=2");  // mode change: 1042 (1, 0)
  Eval("$SYSTEM_video_aspect_fixed=2");  // nothing changed
  Eval("$SYSTEM_video_aspect_fixed=0");  // on -> off: 1040
  // Three of the four assignments reach the window. The repeated 2 changes nothing and must not
  // cost a mode switch.
  EXPECT_EQ(GetGameWindow().windowModeSwitches.load() - before, 3);
  GetSystemHooks().hardwareInterpolation = [] { return int32_t{1}; };
  // The warning from the start of the test is still in the list and would make the next check
  // fail.
  boxes.clear();
  Eval("$SYSTEM_video_aspect_fixed=1");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(T().aspectFixed.load(), 1);
}

TEST_F(SystemVariableTable, ShowCursorPostsAMoveAndAllowsBreakingMovies) {
  Eval("$SYSTEM_show_cursor=1");
  auto posts = Posted();
  ASSERT_EQ(posts.size(), 1u);
  // The posted mouse move goes through the window's queue like a real one, so the test finds it
  // there.
  EXPECT_EQ(posts[0].code, WM_MOUSEMOVE);
  EXPECT_EQ(T().showCursor.load(), 1);
  // The script never assigns this tuning; showing the cursor turns it on as well.
  EXPECT_EQ(T().breakPlayMovie.load(), 1);
}

TEST_F(SystemVariableTable, UnknownKeysOnlySignalAndKnownKeysPulse) {
  SetVariableNumber("$SYSTEM_no_such_key", 1);
  EXPECT_EQ(ApplySystemVariable("$SYSTEM_no_such_key"), 0);
  // An unknown key returns 0 but still leaves the event set, so waiters hear that some variable
  // has changed.
  EXPECT_TRUE(Engine().variablesChangedEvent.IsSet());
  EXPECT_TRUE(Posted().empty());
  EXPECT_EQ(ApplySystemVariable("$SYSTEM_missing_variable"), 0);  // must exist
  SetVariableNumber("$OTHER_text_speed", 1);
  // The ending text_speed is a known key, yet the name must begin with SYSTEM after its sign for
  // it to count.
  EXPECT_EQ(ApplySystemVariable("$OTHER_text_speed"), 0);
  // A known key pulses the event: a waiter wakes, the event is left reset.
  Engine().variablesChangedEvent.Reset();
  SetVariableNumber("#SYSTEM_text_speed", 100);
  std::atomic<bool> woke{false};
  // The limit of ten seconds keeps a missing pulse from hanging the test: Wait would then give
  // false and the check on woke would fail.
  std::thread waiter([&] { woke = Engine().variablesChangedEvent.Wait(10000); });
  while (!Engine().variablesChangedEvent.HasWaiters()) std::this_thread::yield();
  // Must not run before the waiter is inside Wait, which is why the loop above watches HasWaiters.
  // A pulse wakes those already waiting and leaves nothing behind for a thread that arrives late.
  // The # form of the name is accepted like the $ form.
  EXPECT_EQ(ApplySystemVariable("#SYSTEM_text_speed"), 1);
  waiter.join();
  EXPECT_TRUE(woke.load());
  EXPECT_FALSE(Engine().variablesChangedEvent.IsSet());
  EXPECT_FLOAT_EQ(T().textSpeedFactor.load(), 0.1f);
}

// Preferences stored before the start are placed by hand, then InitSystemVariables is run once. It
// has to correct bad values, carry good ones into the engine and create those that are absent.
TEST_F(SystemVariableTable, GameStartReadsPreferencesBackAndPublishesInformation) {
  SetVariableNumber("#SYSTEM_save_thumbnail_width", 0);
  // Stored on purpose as text, to show that the start turns a preference of the wrong type into a
  // number.
  SetVariableText("#SYSTEM_save_thumbnail_height", "120");
  SetVariableNumber("#SYSTEM_text_speed", 250);
  SetVariableNumber("#SYSTEM_play_speed", 5);
  SetVariableNumber("#SYSTEM_skip_absolute", 1);
  ASSERT_EQ(InitSystemVariables(), 1);
  // The unusable width 0 is replaced by 100 in the variable as well as in the tuning; fixing just
  // one would leave them apart.
  EXPECT_EQ(Number("#SYSTEM_save_thumbnail_width"), 100);
  EXPECT_EQ(T().saveThumbnailWidth.load(), 100);
  EXPECT_EQ(FindVariableExact("#SYSTEM_save_thumbnail_height")->type, kVarNumber);
  EXPECT_FLOAT_EQ(T().textSpeedFactor.load(), 0.25f);
  EXPECT_EQ(Engine().playSpeedIndex.load(), 5);
  EXPECT_EQ(T().skipAbsolute.load(), 1);
  // Missing preferences are created from the engine's settings.
  EXPECT_EQ(Number("#SYSTEM_auto_wait_per_character"), 100);
  EXPECT_EQ(Number("#SYSTEM_keep_skip"), 0);
  EXPECT_EQ(Text("#SYSTEM_version"), "1.00");
  EXPECT_EQ(Number("#SYSTEM_max_texture_size"), 2048);  // no renderer: the largest
  // The contents depend on the machine that runs the test, so it is enough that the variables
  // exist.
  for (const char* info : {"#SYSTEM_information_os", "#SYSTEM_information_cpu", "#SYSTEM_information_memory",
                           "#SYSTEM_information_video", "#SYSTEM_information_directx"})
    EXPECT_TRUE(FindVariableExact(info).has_value()) << info;
  EXPECT_TRUE(FindVariableExact("#SYSTEM_save_path").has_value());
}

// The size follows the width up to 2048 and drops by one step when memory is short. A size of 512
// needs more than 6 MB, 1024 more than 24 MB and 2048 more than 96 MB. It drops one step at most:
// 1024 with 4 MB gives 512, although a width of 512 would need more than that. Memory counts in
// whole megabytes, so 24 MB and 100 bytes is still not above 24. Unknown memory causes no drop,
// and width 0 gives 2048.
TEST(MaxTextureSize, FollowsWidthAndVideoMemory) {
  constexpr uint64_t MB = 1048576;
  struct {
    int32_t width;
    uint64_t memory;
    int32_t size;
  } cases[] = {{256, 1 * MB, 256},         {512, 7 * MB, 512},     {512, 6 * MB, 256},
               {1024, 4 * MB, 512},        {1024, 25 * MB, 1024},  {1024, 24 * MB + 100, 512},
               {4096, 97 * MB, 2048},      {4096, 96 * MB, 1024},  {0, kUnknownVideoMemory, 2048},
               {16384, kUnknownVideoMemory, 2048}};
  for (const auto& c : cases) EXPECT_EQ(MaxTextureSizeFor(c.width, c.memory), c.size) << c.width << " " << c.memory;
}

}  // namespace
}  // namespace orv
