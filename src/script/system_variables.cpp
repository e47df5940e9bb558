// ApplySystemVariable: the table of "#SYSTEM_" / "$SYSTEM_" keys and what a
// change of each does to the engine. Effects that write a system variable
// themselves store it without applying it again.
#include <algorithm>
#include <array>
#include <string_view>

#include "compositor/presenter.h"
#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/game_window.h"
#include "platform/message.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "core/tunings.h"
#include "platform/cp932.h"
#include "platform/message_box.h"
#include "platform/string_table.h"
#include "scene/scene_engine.h"
#include "core/scene_lock.h"
#include "script/engine_modes.h"
#include "script/script_context.h"
#include "script/system_hooks.h"
#include "script/system_variables.h"
#include "core/value_conversions.h"
#include "core/variable_store.h"

namespace orv {
namespace {

using Effect = void (*)(const ScriptVariable& v);

// One row: the part of the name after its first 8 characters, and the function that receives the
// variable found under the full name.
struct SystemKey {
  std::string_view key;
  Effect effect;
};

int32_t Int(const ScriptVariable& v) { return ScriptIntegerPart(v.value); }
// Tests the converted integer, so 5 and -1 both become 1.
int32_t Flag(const ScriptVariable& v) { return Int(v) != 0 ? 1 : 0; }

void RefreshSound() {
  if (auto refresh = GetSystemHooks().refreshSoundClassVolumes) refresh();
}

// Rows 1 to 6: one field of the sound settings, then the class volumes.
template <int32_t SoundSettings::*Field, bool IsVolume>
void SoundEffect(const ScriptVariable& v) {
  // The settings are copied, one field is replaced and the whole is written back, so the other
  // fields keep their values. A volume is clamped to 0..1000 (1500 is stored as 1000, -5 as 0), a
  // switch becomes 0 or 1. The refresh comes after the store, so the hook finds the new settings.
  SoundSettings sound = GetSoundSettings();
  sound.*Field = IsVolume ? std::clamp(Int(v), 0, 1000) : Flag(v);
  SetSoundSettings(sound);
  RefreshSound();
}

template <std::atomic<int32_t> EngineTunings::*Field>
void StoreInt(const ScriptVariable& v) {
  (Tunings().*Field).store(Int(v));
}

template <std::atomic<int32_t> EngineTunings::*Field>
void StoreFlag(const ScriptVariable& v) {
  (Tunings().*Field).store(Flag(v));
}

template <std::atomic<int32_t> EngineTunings::*Field>
void StorePositive(const ScriptVariable& v) {
  // 0 or less leaves the old setting in force; the variable itself is not corrected and keeps the
  // refused number.
  if (Int(v) > 0) (Tunings().*Field).store(Int(v));
}

void MarkScreenDirtyLocked() {
  // The guard lives to the end of the function, so the marking happens under the scene lock.
  SceneLockGuard lock;
  MarkWholeScreenDirty();
}

void SkipOffWhenOn() {
  // Asks first, so SetSkipMode is not called when there is no skip to end.
  if (Engine().skipFlag.load() != 0) SetSkipMode(0);
}

void PlaySpeed(const ScriptVariable& v) {
  // 0 and negative numbers are ignored rather than raised to 1; above that the upper bound
  // matters, so 20 sets speed 12.
  if (Int(v) > 0) SetPlaySpeed(std::clamp(Int(v), 1, 12));
}

// The window switch is posted as the wanted mode; the window thread switches
// only when its mode still differs.
void WindowFull(const ScriptVariable& v) {
  // In the start state the change has no effect on the window; nothing is posted for later.
  if (Engine().state.load() == kStateStart) return;
  int32_t value = Int(v);
  bool locked = Tunings().windowFullLock.load() != 0;
  // With the lock on, a wish for full screen is written back as 0 and handled as 0 from here on:
  // in a window nothing is posted, in full screen the switch to a window is. Numbers other than 0
  // and 1 match neither branch below.
  if (locked && value == 1) {
    SetVariableNumber(v.name, 0);
    value = 0;
  }
  bool full = GetGameWindow().fullScreen.load() != 0;
  if (value == 1 && !full && !locked)
    PostGameMessage(kMsgSetWindowMode, kWindowModeWantFullScreen);
  else if (value == 0 && full)
    PostGameMessage(kMsgSetWindowMode, kWindowModeWantWindow);
}

void MenuLock(const ScriptVariable& v) {
  // Only setting the lock acts: it ends a running skip and turns text erase off. Clearing it
  // brings neither back.
  if (Int(v) == 0) return;
  SkipOffWhenOn();
  SetTextErase(0);
}

void TextAuto(const ScriptVariable&) { ApplyAutoMode(); }

// The variable counts in thousandths, so 1500 gives the factor 1.5. The raw value is divided, not
// its integer part, which keeps fractions.
void TextSpeed(const ScriptVariable& v) { Tunings().textSpeedFactor.store(static_cast<float>(v.value / 1000.0)); }

void TextErase(const ScriptVariable& v) {
  SetTextErase(Flag(v));
  MarkScreenDirtyLocked();
}

void Skip(const ScriptVariable& v) { SetSkipMode(Int(v)); }

void VoiceEnableList(const ScriptVariable& v) { SetVoiceEnableList(v.text); }
void VoiceEnableAnother(const ScriptVariable& v) { SetVoiceEnableAnother(Int(v)); }

void TextInterval(const ScriptVariable& v) {
  // The tuning is stored even when the hook is empty, so the setting is not lost without a font
  // owner.
  Tunings().textInterval.store(Int(v));
  if (auto set = GetSystemHooks().setTextInterval) set(Int(v));
}

void CurrentPath(const ScriptVariable& v) {
  // A path of 260 bytes or more is dropped whole; the base path and the script folder both keep
  // their old value, so they stay in step.
  if (v.text.size() >= 260) return;
  SetBasePath(v.text);
  SetScriptBaseFolder(v.text);
}

void LastTextRow(const ScriptVariable& v) {
  // The loop walks its own copy, so it does not depend on the variable's text while AppendLastText
  // runs. It steps by character, not by byte, so a character of several bytes is appended as one
  // code.
  std::string text = v.text;
  AppendLastText(0);
  for (size_t pos = 0; pos < text.size(); pos = NextCharPos(text, pos)) AppendLastText(CharCodeAt(text, pos));
}

void ShowCursor(const ScriptVariable& v) {
  Tunings().showCursor.store(Int(v));
  // A mouse move to the present position is posted, so the window handles the pointer as if it had
  // just moved, without waiting for the player to touch the mouse.
  if (Int(v) != 0) {
    int x = 0, y = 0;
    GetGameCursorPos(x, y);
    PostGameMessage(WM_MOUSEMOVE, 0, MakePointParam(x, y));
  }
  // Showing the cursor also lets input break a full-window movie.
  Tunings().breakPlayMovie.store(Int(v));
}

void LowThreadPriority(const ScriptVariable& v) {
  int32_t value = Int(v);
  // Anything but 0 and 1 is refused before the store, so the tuning and the frame thread's
  // priority keep agreeing.
  if (value != 0 && value != 1) return;
  Tunings().lowThreadPriority.store(value);
  SetFrameThreadPriority(value);
}

void TextEraseLock(const ScriptVariable& v) {
  // The lock is stored before text erase is turned off; releasing the lock does not turn text
  // erase on again.
  Tunings().textEraseLock.store(Int(v));
  if (Int(v) != 0) SetTextErase(0);
}

void SkipLock(const ScriptVariable& v) {
  Tunings().skipLock.store(Int(v));
  // Setting the lock also ends a skip already running; clearing it does not resume one.
  if (Int(v) != 0) SkipOffWhenOn();
}

void TextAutoLock(const ScriptVariable& v) {
  // The lock is stored first, so the auto mode is worked out again with the new lock in place,
  // both when it is set and when it is cleared.
  Tunings().autoModeLock.store(Int(v));
  ApplyAutoMode();
}

template <int (*Setter)(std::string_view)>
void ScriptName(const ScriptVariable& v) {
  Setter(v.text);
}

void SkipExpressMinimum(const ScriptVariable& v) {
  // Unlike the StorePositive rows, 0 is accepted here; only negative numbers leave the old
  // minimum.
  if (Int(v) >= 0) Tunings().skipExpressMinTime.store(Int(v));
}

template <int Kind>
void TextIcon(const ScriptVariable& v) {
  // The hook runs with the scene lock held for the whole reload. Kind is the icon number the hook
  // table defines: 1 page wait, 2 line wait, 3 auto mode.
  SceneLockGuard lock;
  if (auto reload = GetSystemHooks().reloadTextIcon) reload(Kind, v.text);
}

void BacklogIgnoreList(const ScriptVariable& v) { SetBacklogVoiceIgnoreList(v.text); }

void FullSceneUpdateRow(const ScriptVariable& v) { SetFullSceneUpdate(Int(v) != 0); }

// For keys that are known but change nothing in the engine. Having a row still matters: the change
// is reported as applied and the event is pulsed.
void None(const ScriptVariable&) {}

// Declared ahead because the table needs its address and the definition follows the table.
void ApplyVideoAspectFixed(const ScriptVariable& v);

// The size must equal the number of rows. A larger one would leave rows with an empty key and a
// null effect, and the bare name "#SYSTEM_", whose key is empty, would match such a row and call
// through null.
constexpr std::array<SystemKey, 68> kSystemVariableTable = {{
    {"play_speed", PlaySpeed},
    {"sound_bgm", SoundEffect<&SoundSettings::bgmOn, false>},
    {"sound_se", SoundEffect<&SoundSettings::seOn, false>},
    {"sound_voice", SoundEffect<&SoundSettings::voiceOn, false>},
    {"sound_volume_bgm", SoundEffect<&SoundSettings::bgmVolume, true>},
    {"sound_volume_se", SoundEffect<&SoundSettings::seVolume, true>},
    {"sound_volume_voice", SoundEffect<&SoundSettings::voiceVolume, true>},
    {"window_full", WindowFull},
    {"menu_lock", MenuLock},
    {"backlog_lock", None},
    {"text_auto", TextAuto},
    {"text_speed", TextSpeed},
    {"text_erase", TextErase},
    {"spt_name", None},
    {"skip", Skip},
    {"keep_skip", StoreFlag<&EngineTunings::keepSkip>},
    {"skip_absolute", StoreFlag<&EngineTunings::skipAbsolute>},
    {"voice_enable_list", VoiceEnableList},
    {"voice_enable_another", VoiceEnableAnother},
    {"text_interval", TextInterval},
    {"current_path", CurrentPath},
    {"auto_wait_per_character", StoreInt<&EngineTunings::autoWaitPerCharacter>},
    {"auto_text_break_voice", StoreInt<&EngineTunings::autoTextBreakVoice>},
    {"click_break_voice", StoreInt<&EngineTunings::clickBreakVoice>},
    {"save_last_select", StoreInt<&EngineTunings::saveLastSelect>},
    {"last_text", LastTextRow},
    {"show_cursor", ShowCursor},
    {"break_play_movie", StoreInt<&EngineTunings::breakPlayMovie>},
    {"low_thread_priority", LowThreadPriority},
    {"text_erase_lock", TextEraseLock},
    {"skip_lock", SkipLock},
    {"video_aspect_fixed", ApplyVideoAspectFixed},
    {"save_lock", StoreInt<&EngineTunings::saveLock>},
    {"load_lock", StoreInt<&EngineTunings::loadLock>},
    {"script_close", ScriptName<SetCloseScript>},
    {"position_x_text_icon", StoreInt<&EngineTunings::textIconX>},
    {"position_y_text_icon", StoreInt<&EngineTunings::textIconY>},
    {"text_auto_lock", TextAutoLock},
    {"script_menu", ScriptName<SetMenuScript>},
    {"script_save", ScriptName<SetSaveScript>},
    {"script_load", ScriptName<SetLoadScript>},
    {"script_config", ScriptName<SetConfigScript>},
    {"script_return", ScriptName<SetBackScript>},
    {"script_reset", ScriptName<SetResetScript>},
    {"script_debug", None},
    {"window_full_lock", StoreInt<&EngineTunings::windowFullLock>},
    {"save_thumbnail_width", StorePositive<&EngineTunings::saveThumbnailWidth>},
    {"save_thumbnail_height", StorePositive<&EngineTunings::saveThumbnailHeight>},
    {"skip_express", StoreInt<&EngineTunings::skipExpress>},
    {"skip_express_minimum_time", SkipExpressMinimum},
    {"text_icon_page", TextIcon<1>},
    {"text_icon_line", TextIcon<2>},
    {"auto_ignore_key_cancel", StoreInt<&EngineTunings::autoIgnoreKeyCancel>},
    {"interrupt_play_speed", StorePositive<&EngineTunings::interruptPlaySpeed>},
    {"backlog_ignore_character_voice", BacklogIgnoreList},
    {"text_margin_column", StoreInt<&EngineTunings::textMarginColumn>},
    {"text_margin_row", StoreInt<&EngineTunings::textMarginRow>},
    {"text_waitkey", StoreInt<&EngineTunings::textWaitKey>},
    {"text_icon_disable", StoreInt<&EngineTunings::textIconDisable>},
    {"text_icon_auto", TextIcon<3>},
    {"express_skip_animation_fps", StorePositive<&EngineTunings::expressSkipAnimationFrameRate>},
    {"sync_voice_and_text", StoreInt<&EngineTunings::syncVoiceAndText>},
    {"movie_audio_volume", StoreInt<&EngineTunings::movieAudioVolume>},
    {"backlog_voice_icon_shift_y", StoreInt<&EngineTunings::backlogVoiceIconShiftY>},
    {"read_text_color_change", StoreInt<&EngineTunings::readTextColorChange>},
    {"ignore_voice_sync_text", StoreInt<&EngineTunings::ignoreVoiceSyncText>},
    {"ignore_text_speed", StoreInt<&EngineTunings::ignoreTextSpeed>},
    {"full_scene_update", FullSceneUpdateRow},
}};

// The wanted full-screen presentation: 1 needs hardware interpolation, 2 and
// 3 are taken as they are, anything else turns the aspect-fixed flag off and
// keeps the mode.
void ApplyVideoAspectFixed(const ScriptVariable& v) {
  int32_t value = Int(v);
  EngineTunings& tunings = Tunings();
  if (value == 1) {
    // An empty hook counts as no hardware interpolation. The refusal returns before anything is
    // stored: the variable goes back to 0, while the aspect flag and the mode in force stay as
    // they were.
    auto hal = GetSystemHooks().hardwareInterpolation;
    if (!hal || !hal()) {
      ShowResourceMessage(nullptr, StrNoHardwareInterpolation, kMbIconWarning);
      SetVariableNumber(v.name, 0);
      MarkScreenDirtyLocked();
      return;
    }
  }
  // A 5 is written back as 0 and turns the flag off; a 0 needs no correction. Only 1 to 3 reach
  // the stored mode, so turning the flag off keeps the last mode.
  if (value < 1 || value > 3) {
    if (value != 0) SetVariableNumber(v.name, 0);
    value = 0;
  } else {
    tunings.fullScreenAspectMode.store(value);
  }
  // The exchange yields the old value in the same step as the store, and the pair picks the
  // message: 0 to 2 restores the display and enters full screen, 2 to 0 enters full screen, 2 to 3
  // sets the mode anew, 2 to 2 sends nothing. In a window the values are only stored.
  int32_t old = tunings.aspectFixed.exchange(value);
  if (GetGameWindow().fullScreen.load() != 0) {
    if (old == 0 && value != 0)
      SendGameMessage(Message{kMsgRestoreDisplayAndEnterFullScreen, 0, 0, {}, {}});
    else if (old != 0 && value == 0)
      SendGameMessage(Message{kMsgEnterFullScreen, 0, 0, {}, {}});
    else if (old != value)
      SendGameMessage(Message{kMsgSetWindowMode, kWindowModeFullScreen, 0, {}, {}});
  }
  MarkScreenDirtyLocked();
}

}  // namespace

int ApplySystemVariableTable(std::string_view name) {
  // The prefix is 8 characters long, so the size test also makes both substr calls valid; a name
  // of exactly 8 gives an empty key.
  if (name.size() < 8 || name.substr(1, 6) != "SYSTEM") return 0;
  auto variable = FindVariableExact(name);
  if (!variable) return 0;
  std::string_view key = name.substr(8);
  for (const SystemKey& row : kSystemVariableTable) {
    if (row.key != key) continue;
    row.effect(*variable);
    // Set followed by Reset leaves the event unsignalled, so a wait that begins afterwards waits
    // for the next change.
    Engine().variablesChangedEvent.Set();
    Engine().variablesChangedEvent.Reset();
    return 1;
  }
  // An existing variable with an unknown key still signals a change; the answer 0 only says that
  // no row was applied.
  SignalVariablesChanged();
  return 0;
}

}  // namespace orv
