#include "script/engine_modes.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "compositor/image_loader.h"
#include "compositor/presenter.h"
#include "core/engine_state.h"
#include "core/file_stream.h"
#include "core/lock_table.h"
#include "core/text_helpers.h"
#include "core/tunings.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/main_thread.h"
#include "scene/scene_engine.h"
#include "core/scene_lock.h"
#include "script/scene_hooks.h"
#include "script/script_format.h"
#include "script/system_hooks.h"
#include "core/value_conversions.h"
#include "core/variable_store.h"

namespace orv {
namespace {

constexpr int kSkipExpressMaxImages = 64;

std::atomic<uint32_t> g_skipStartTime{0};
// A frame-layer clear left to the frames: pending flag and its time.
std::atomic<bool> g_layerClearPending{false};
std::atomic<uint32_t> g_layerClearAt{0};

std::mutex g_lastTextMutex;  // leaf
std::string g_lastText;

bool NonZero(std::string_view name) {
  auto v = FindVariableExact(name);
  return v && ScriptIntegerPart(v->value) != 0;
}

void ClearFrameLayerNow() {
  g_layerClearPending.store(false);
  if (auto clear = GetSystemHooks().clearFrameLayer) clear();
}

// While the frames run, the frame buffer is the frame thread's: in skip mode it
// draws the layer and presents outside the scene lock, so a clear (which wipes
// the buffer and presents) from any other thread would race a turn still in
// flight. Another thread leaves the clear to the frames' next turn.
void ClearFrameLayer() {
  if (scene_hooks::FramesRunning() && !OnFrameThread()) {
    g_layerClearAt.store(NowMs());
    g_layerClearPending.store(true);
    return;
  }
  ClearFrameLayerNow();
}

// The skip-express images: "pattern#count" gives count + 1 images named by
// the pattern (exactly one integer conversion) filled with 0..count, at most
// 64 tried; any other text names one image. Images that cannot be read are
// left out.
std::vector<std::string> SkipExpressImages(const std::string& text) {
  std::vector<std::string> names;
  size_t hash = FindLastChar(text, '#');
  std::string_view count = hash == std::string::npos ? std::string_view() : std::string_view(text).substr(hash + 1);
  if (hash != std::string::npos && IsIntegerText(count)) {
    int32_t last = TextToInt32(count);
    std::string_view pattern = std::string_view(text).substr(0, hash);
    FormatShape shape = InspectFormat(pattern);
    if (last < 0 || shape.conversions != 1 || !shape.integersOnly) return names;
    int tries = static_cast<int>(std::min<int64_t>(int64_t{last} + 1, kSkipExpressMaxImages));
    for (int i = 0; i < tries; ++i) names.push_back(FormatScriptText(pattern, {FormatValue::Number(i)}));
  } else if (!text.empty()) {
    names.push_back(text);
  }
  std::erase_if(names, [](const std::string& name) {
    std::string bytes;
    return !ReadWholeFile(ImageFilePath(name), bytes);
  });
  return names;
}

// Waits until the skip-express minimum time has passed since skip mode was
// switched on, keeping the frames running; ends early on quit or a state change.
void WaitSkipExpressMinimum(uint32_t minimum) {
  for (;;) {
    uint32_t elapsed = NowMs() - g_skipStartTime.load();
    if (elapsed >= minimum || Quitting()) return;
    if (!scene_hooks::FramesRunning()) scene_hooks::SuspendFrames(1);
    uint32_t slice = std::min(minimum - elapsed, std::max<uint32_t>(1, scene_hooks::FrameIntervalMs()));
    if (WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, slice) != kWaitTimedOut) return;
  }
}

// The main thread presents the frames and the frame thread holds the scene
// lock: neither may wait for the minimum time.
bool MayWaitHere() { return !IsMainThread() && SlotDepthHeldByMe(kSlotScene) == 0; }

}  // namespace

void SetSkipMode(int on) {
  int flag = on != 0 ? 1 : 0;
  EngineState& engine = Engine();
  EngineTunings& tunings = Tunings();
  bool mayWait = MayWaitHere();  // asked before this call takes the scene lock
  engine.skipFlag.store(flag);
  LockScene();
  if (flag) {
    if (tunings.skipExpress.load() != 0) {
      if (auto image = FindVariableExact("#SYSTEM_skip_express_image")) {
        std::vector<std::string> frames = SkipExpressImages(image->text);
        g_layerClearPending.store(false);
        if (!frames.empty())
          if (auto set = GetSystemHooks().setFrameLayer) set(frames);
      }
    }
    engine.skipOnEvent.Set();
  } else {
    bool express = tunings.skipExpress.load() != 0;
    int32_t minimum = tunings.skipExpressMinTime.load();
    bool cleared = false;
    if (express && minimum > 0) {
      if (mayWait) {
        UnlockScene();
        WaitSkipExpressMinimum(static_cast<uint32_t>(minimum));
        LockScene();
      } else if (NowMs() - g_skipStartTime.load() < static_cast<uint32_t>(minimum)) {
        g_layerClearAt.store(g_skipStartTime.load() + static_cast<uint32_t>(minimum));
        g_layerClearPending.store(true);
        cleared = true;  // left to the frames
      }
    }
    if (express) {
      tunings.skipExpress.store(0);
      if (FindVariableExact("#SYSTEM_skip_express")) SetVariableNumber("#SYSTEM_skip_express", 0);
    }
    if (!cleared) ClearFrameLayer();
  }
  UnlockScene();
  auto variable = FindVariableExact("$SYSTEM_skip");
  if (variable && (variable->type != kVarNumber || ScriptIntegerPart(variable->value) != flag)) {
    SetVariableNumber("$SYSTEM_skip", flag);
    SignalVariablesChanged();
  }
  g_skipStartTime.store(NowMs());
}

bool ServiceSkipExpressLayer(uint32_t now) {
  if (!g_layerClearPending.load()) return false;
  if (static_cast<int32_t>(now - g_layerClearAt.load()) < 0) return false;
  SceneLockGuard lock;
  if (!g_layerClearPending.exchange(false)) return false;
  if (auto clear = GetSystemHooks().clearFrameLayer) clear();
  return true;
}

void ApplyAutoMode() {
  auto variable = FindVariableExact("$SYSTEM_text_auto");
  if (!variable) return;
  EngineState& engine = Engine();
  if (Tunings().autoModeLock.load() != 0) {
    SetVariableNumber("$SYSTEM_text_auto", 0);
    engine.autoModeFlag.store(0);
  } else {
    int32_t flag = ScriptIntegerPart(variable->value);
    engine.autoModeFlag.store(flag);
    SceneLockGuard lock;
    MarkWholeScreenDirty();
    const SystemHooks& hooks = GetSystemHooks();
    if (flag != 0) {
      if (hooks.setAutoModeIcon) hooks.setAutoModeIcon(255);
    } else if (hooks.setWaitIcon) {
      hooks.setWaitIcon(0);
    }
  }
  SignalVariablesChanged();
}

void SetTextErase(int on) {
  bool hidden = on != 0 && Tunings().textEraseLock.load() == 0;
  SetSceneHideFlag(hidden);
  Tunings().textWindowHidden.store(hidden ? 1 : 0);
  if (FindVariableExact("$SYSTEM_text_erase")) {
    SetVariableNumber("$SYSTEM_text_erase", hidden ? 1 : 0);
    SignalVariablesChanged();
  }
  EngineState& engine = Engine();
  if (engine.skipFlag.load() != 0 || engine.autoModeFlag.load() != 0) {
    SetVariableNumber("$SYSTEM_text_auto", 0);
    ApplyAutoMode();
  }
}

bool TextErased() { return SceneHideFlag(); }

int CanOpenSystemMenu() {
  if (Engine().state.load() != kStateRunning) return 0;
  return !NonZero("$SYSTEM_menu_enable") && !NonZero("$SYSTEM_menu_lock") ? 1 : 0;
}

int IsMenuUnlocked() { return NonZero("$SYSTEM_menu_lock") ? 0 : 1; }

int ClearFlagVariable(std::string_view name) {
  auto v = FindVariableExact(name);
  if (!v || v->value == 0) return 0;
  UpdateVariable(name, [](ScriptVariable& record) { record.value = 0; });
  SignalVariablesChanged();
  return 1;
}

void ResetMenuFlags() {
  static constexpr const char* kFlags[] = {
      "$SYSTEM_menu_enable",       "$SYSTEM_backlog_enable",     "$SYSTEM_menu_back_select_enable",
      "$SYSTEM_menu_load_enable",  "$SYSTEM_menu_save_enable",   "$SYSTEM_menu_config_enable",
      "$SYSTEM_menu_close_enable", "$SYSTEM_menu_reset_enable",  "$SYSTEM_save_lock",
      "$SYSTEM_load_lock"};
  for (const char* name : kFlags) {
    if (!FindVariableExact(name)) continue;
    UpdateVariable(name, [](ScriptVariable& record) {
      record.value = 0;
      record.text.clear();
    });
    SignalVariablesChanged();
  }
}

int AppendLastText(uint32_t code) {
  if (Engine().state.load() == kStateSubScreen) return 0;
  std::string copy;
  {
    std::lock_guard lock(g_lastTextMutex);
    if (code == 0) {
      g_lastText.clear();
    } else if (g_lastText.size() < kLastTextLimit) {
      bool pair = (code & 0xFF00FF00u) == 0 && (code >> 16 == '!' || code >> 16 == '?') &&
                  ((code & 0xFF) == '!' || (code & 0xFF) == '?');
      if (pair) {
        g_lastText.push_back(static_cast<char>(code >> 16));
        g_lastText.push_back(static_cast<char>(code & 0xFF));
      } else if (code > 0xFF) {
        g_lastText.push_back(static_cast<char>((code >> 8) & 0xFF));
        g_lastText.push_back(static_cast<char>(code & 0xFF));
      } else {
        g_lastText.push_back(static_cast<char>(code));
      }
    }
    copy = g_lastText;
  }
  SetVariableText("$SYSTEM_last_text", copy);
  return 1;
}

std::string LastText() {
  std::lock_guard lock(g_lastTextMutex);
  return g_lastText;
}

void ResetEngineModes() {
  g_skipStartTime.store(NowMs());
  g_layerClearPending.store(false);
  std::lock_guard lock(g_lastTextMutex);
  g_lastText.clear();
}

}  // namespace orv
