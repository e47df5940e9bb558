// UpdateTextDisplay: the steps before the glyphs (read positions, a running
// script block, backlog line ends, intervals, pauses, waits, voices, page
// clears) and the scan over slots without glyphs. The glyphs themselves are
// revealed in text_reveal_glyphs.cpp.
#include "scene/text_reveal.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "compositor/presenter.h"
#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/input.h"
#include "core/settings.h"
#include "core/tunings.h"
#include "core/wait_events.h"
#include "media/sound_channel.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_env.h"
#include "scene/scene_node.h"
#include "scene/slot_codes.h"
#include "scene/text_reveal_internal.h"
#include "scene/text_voices.h"
#include "scene/wait_icon.h"
#include "text/glyph_draw.h"
#include "text/text_object.h"

namespace orv {

namespace {

constexpr int32_t kHandCursor = 32649;
constexpr uint32_t kBacklogLineEndCode = 10;
constexpr int kClickEvents[4] = {kInputEnterDown, kInputLeftDown, kInputWheelDown, kInputDown};

TextRevealHooks g_hooks;
std::atomic<uint64_t> g_clickWaitsBegun{0};
std::atomic<bool> g_waitingForClick{false};

bool AnyClickEvent() {
  for (int code : kClickEvents)
    if (Event* e = GetWaitEvent(code); e && e->IsSet()) return true;
  return false;
}

void ResetClickEvents() {
  for (int code : kClickEvents)
    if (Event* e = GetWaitEvent(code)) e->Reset();
}

// Notes how often each click event of the current screen has been set, when a
// wait begins or cannot take a press.
void NoteClickEventSets(TextObject& t) {
  const bool second = Engine().state.load() == kStateSubScreen;
  t.waitEventScreen = second ? 1 : 0;
  for (size_t k = 0; k < std::size(kClickEvents); ++k) {
    Event* e = GetWaitEventOf(second, kClickEvents[k]);
    t.waitEventSets[k] = e ? e->TimesSet() : 0;
  }
}

// A click event is set, or one noted for this wait was set since: a button
// pressed and released between two steps (a quick click, or frames held up on
// a busy machine) is reset by its release before the step looks, and would be
// lost.
bool ClickSinceNoted(const TextObject& t) {
  if (AnyClickEvent()) return true;
  if (t.waitEventScreen < 0) return false;
  for (size_t k = 0; k < std::size(kClickEvents); ++k) {
    Event* e = GetWaitEventOf(t.waitEventScreen == 1, kClickEvents[k]);
    if (e && e->TimesSet() != t.waitEventSets[k]) return true;
  }
  return false;
}

// The per-character auto wait, 1 when it is 0.
int32_t AutoUnit() {
  const int32_t unit = Tunings().autoWaitPerCharacter.load();
  return unit != 0 ? unit : 1;
}

// revealedSinceWait x the auto unit, kept within int32 so that a long text at a
// large unit does not wrap into a negative pause.
int32_t AutoPause(const TextObject& t) {
  const int64_t pause = int64_t{std::max(0, t.revealedSinceWait)} * AutoUnit();
  return static_cast<int32_t>(std::min<int64_t>(pause, INT32_MAX));
}

int32_t AddSaturated(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

void MarkNodeImageDirty(SceneNode& node) {
  if (node.sprite) AddDirtyRectOfImage(node.sprite.get());
}

// Step 6 of a text that waits: pending (1), waiting for input (2), auto wait (3).
// Returns the step's result, or kGoOn when the step continues.
int WaitStep(SceneNode& node, TextObject& t, const RevealFrame& f, bool& changed) {
  const int32_t i = t.index;
  switch (t.waitState[i]) {
    case 1:
      if (f.loading) {
        t.waitState[i] = 0;  // a restored text passes its waits
        changed = true;
        return kGoOn;
      }
      if (!f.skip && !f.autoMode) {
        // Noted before the reset, so that a press between the two counts.
        NoteClickEventSets(t);
        ResetClickEvents();
        t.waitEvents = {kClickEvents[0], kClickEvents[1], kClickEvents[2], kClickEvents[3]};
        t.waitState[i] = 2;
        if (t.showWaitIcons) SetWaitIcon(t.waitIconKind[i]);
        g_clickWaitsBegun.fetch_add(1);
        g_waitingForClick.store(true);
        t.lastStepTime = f.now;
        return kTextWaitResult;
      }
      if (f.autoMode && !f.skip) {
        t.autoWaitUnit = Tunings().autoWaitPerCharacter.load();
        t.pauseAt[i] = AddSaturated(t.pauseAt[i], AutoPause(t));
        if (t.showWaitIcons) SetWaitIcon(WaitKindAuto);
      }
      t.waitState[i] = 3;
      t.lastStepTime = f.now;
      return kTextWaitResult;
    case 2: {
      if (!f.loading) {
        const bool held = GetCurrentCursorId() == kHandCursor || Tunings().textWindowHidden.load() != 0 ||
                          Tunings().textWaitKey.load() == 0;
        const bool blocked = (!f.skip && !ClickSinceNoted(t)) || held;
        if (blocked) {
          // A press the wait cannot take (over a button, with the window
          // hidden) is spent: only one that is still down passes it later.
          if (held) NoteClickEventSets(t);
          if (f.advancing) {
            if (t.showWaitIcons) SetWaitIcon(WaitKindAuto);
            t.autoWaitUnit = Tunings().autoWaitPerCharacter.load();
            t.pauseAt[i] = AddSaturated(t.pauseAt[i], AutoPause(t));
            t.waitState[i] = 3;
            t.lastStepTime = f.now;
            MarkNodeImageDirty(node);
            return kTextWaitResult;
          }
          t.lastStepTime = f.now;
          if (node.soundChannel && !VoicePlaying(node.soundChannel.get())) Engine().voiceProgressEvent.Reset();
          return kTextWaitResult;
        }
      }
      ResetClickEvents();
      t.waitState[i] = 0;
      t.waitEventScreen = -1;
      g_waitingForClick.store(false);
      SetWaitIcon(0);
      if (!f.loading && node.soundChannel && VoicePlaying(node.soundChannel.get())) {
        Engine().voiceProgressEvent.Reset();
        if (Tunings().clickBreakVoice.load() != 0) StopVoice(node.soundChannel.get());
        ForgetNodeVoice(node);
      }
      if (t.clearBefore[i] || t.pendingClear != -1) {
        ClearTextImages(t);
        MarkNodeImageDirty(node);
        t.pendingClear = -1;
        t.clearBefore[i] = 0;
      }
      t.segmentLogged = 0;
      t.revealAll = 0;
      t.revealedSinceWait = 0;
      t.voiceSyncInterval = 0;
      return 1;
    }
    default:
      return kGoOn;  // 3: the pause of step 5 times it
  }
}

// Step 5: the pause before glyph i.
int PauseStep(SceneNode& node, TextObject& t, const RevealFrame& f, bool& changed) {
  const int32_t i = t.index;
  if (t.pauseAt[i] == 0) return kGoOn;
  const bool autoWait = t.waitState[i] == 3;
  if (f.advancing && (inputPressFlag.load() != 0 || ClickEventSet(kInputWheelDown)) &&
      Tunings().autoIgnoreKeyCancel.load() != 0) {
    t.waitState[i] = 2;
    NoteClickEventSets(t);
    t.pauseAt[i] = std::max(0, t.pauseAt[i] - AutoPause(t));
    return kGoOn;
  }
  if (!f.advancing && autoWait) {
    // Auto mode was left during the wait: it becomes a click wait again.
    t.waitState[i] = 1;
    t.pauseAt[i] = std::max(0, t.pauseAt[i] - AutoPause(t));
    return kTextWaitResult;
  }
  const double elapsed = static_cast<double>(f.now - t.lastStepTime) * f.speed;
  if (static_cast<double>(t.pauseAt[i]) > elapsed) {
    const int32_t unit = Tunings().autoWaitPerCharacter.load();
    if (!f.advancing || t.autoWaitUnit == 0 || t.autoWaitUnit == unit) return kTextWaitResult;
    // The auto wait per character changed during the wait: it ends now.
    t.pauseAt[i] = 0;
    t.voiceSyncInterval = 0;
    if (autoWait) t.revealedSinceWait = 0;
    return kGoOn;
  }
  SoundChannel* voice = node.soundChannel.get();
  const bool breakVoice = Tunings().autoTextBreakVoice.load() != 0;
  if (voice && VoicePlaying(voice)) {
    if (breakVoice) {
      StopVoice(voice);
      ForgetNodeVoice(node);
    } else if (f.advancing) {
      return kTextWaitResult;  // auto mode waits for the voice to end
    }
  }
  t.voiceSyncInterval = 0;
  t.pauseAt[i] = 0;
  t.lastStepTime = f.now;
  // An auto wait that ran out starts the count of the next one afresh.
  if (autoWait) t.revealedSinceWait = 0;
  if (f.advancing && Tunings().textWindowHidden.load() != 0) {
    if (g_hooks.showTextWindow) g_hooks.showTextWindow();
    if (node.parent) MarkNodeImageDirty(*node.parent);
  }
  SetWaitIcon(0);
  changed = true;
  return kGoOn;
}

}  // namespace

TextRevealHooks& GetTextRevealHooks() { return g_hooks; }

uint64_t TextClickWaitsBegun() { return g_clickWaitsBegun.load(); }
bool TextWaitingForClick() { return g_waitingForClick.load(); }

bool ClickEventSet(int code) {
  Event* e = GetWaitEvent(code);
  return e && e->IsSet();
}

void MarkPositionRead(TextObject& t, int32_t i) {
  if (i < 0 || i >= kTextSlots || t.sourcePosition[i] == 0) return;
  if (auto mark = GetTextHooks().markRead) mark(t.scriptFile, t.sourcePosition[i]);
  t.sourcePosition[i] = 0;
}

void FlushLineEnd(TextObject& t, int32_t i, const RevealFrame& f) {
  if (i >= kTextSlots || !t.lineEnd[i]) return;
  if (t.logToBacklog && !f.loading)
    if (auto append = GetTextHooks().appendBacklogChar) append(kBacklogLineEndCode);
  t.lineEnd[i] = 0;
}

void TakeInterval(TextObject& t) {
  if (t.index < kTextSlots && t.intervalAt[t.index] != -1) t.interval = t.intervalAt[t.index];
}

void ResumeRestoredTextWait(SceneNode& node) {
  TextObject* text = node.textObject.get();
  if (!text || text->index < 0 || text->index >= kTextSlots || text->waitState[text->index] != 2) return;
  TextObject& t = *text;
  t.waitEvents = {kClickEvents[0], kClickEvents[1], kClickEvents[2], kClickEvents[3]};
  NoteClickEventSets(t);
  if (t.showWaitIcons) SetWaitIcon(t.waitIconKind[t.index]);
  g_waitingForClick.store(true);
}

int UpdateTextDisplay(SceneNode& node) {
  TextObject* text = node.textObject.get();
  if (!text) return 1;
  TextObject& t = *text;
  if (t.index < 0 || t.index >= kTextSlots) return 0;
  RevealFrame f = CurrentRevealFrame();
  bool changed = false;
  int32_t i = t.index;

  // 1. Read positions.
  if (t.sourcePosition[i] != 0) {
    MarkPositionRead(t, i);
    changed = true;
  }
  // 2. A script block of the text that runs on its own thread.
  if (t.scriptThread != kNoThread) {
    if (f.loading) return 1;
    if (IsThreadRunning(t.scriptThread)) return kTextWaitResult;
    if (t.scriptIndex >= 0 && t.scriptIndex < kTextSlots) t.scriptAt[t.scriptIndex] = 0;
    CloseThread(t.scriptThread);
    t.segmentLogged = 0;
    t.revealAll = 0;
    t.scriptIndex = -1;
    t.scriptThread = kNoThread;
    t.scriptBlock = nullptr;
    t.lastStepTime = f.now;
    MarkWholeScreenDirty();
    MarkAllNodesForRedraw();
    changed = true;
  }
  // 3. A backlog line end; 4. the interval from here on.
  if (t.logToBacklog) FlushLineEnd(t, i, f);
  TakeInterval(t);
  // 5. Pause; 6. wait state.
  if (int r = PauseStep(node, t, f, changed); r != kGoOn) return r;
  if (int r = WaitStep(node, t, f, changed); r != kGoOn) return r;
  // 7. A voice cue; 8. the node's voice.
  if (VoiceCueStep(node, t, f)) changed = true;
  if (NodeVoiceStep(node, f)) changed = true;
  // 9. A script block starts here.
  if (t.scriptAt[i] != 0 && t.scriptThread == kNoThread) {
    if (!StartTextScriptBlock(node)) return 0;
    changed = true;
  }
  // 10. A page clear.
  if (t.clearBefore[i] || t.pendingClear != -1) {
    ClearTextImages(t);
    MarkNodeImageDirty(node);
    t.pendingClear = -1;
    t.segmentLogged = 0;
    t.revealedSinceWait = 0;
    t.clearBefore[i] = 0;
  }
  // 11. Glyphs.
  if (HasGlyph(t, i)) {
    int r = RevealGlyphsStep(node, t, f);
    if (r != kGoOn) return r;
    i = t.index;
    if (HasGlyph(t, i)) return 1;
  }
  // 12. A slot without a glyph.
  return EmptySlotStep(t, f, changed);
}

int EmptySlotStep(TextObject& t, const RevealFrame& f, bool changed) {
  int32_t i = t.index;
  if (changed) {
    if (t.clearBefore[i]) {
      t.pendingClear = i;
      t.revealAll = 0;
    }
    if (++t.index >= kTextSlots) return 0;
    TakeInterval(t);
    return 1;
  }
  bool marked = false;
  for (int32_t j = i; j < kTextSlots; ++j) {
    if (t.sourcePosition[j] != 0) {
      MarkPositionRead(t, j);
      marked = true;
    }
    bool stop = t.scriptAt[j] != 0 || t.lineEnd[j] || t.voiceCue[j] || HasGlyph(t, j);
    if (!f.skip) stop = stop || t.pauseAt[j] != 0 || t.waitState[j] != 0;
    if (!stop) continue;
    t.index = f.skip ? j : i + 1;
    TakeInterval(t);
    return 1;
  }
  return marked ? 1 : 0;
}

int StartTextScriptBlock(SceneNode& node) {
  TextObject* t = node.textObject.get();
  if (!t || SceneEngineState() == kStateLoading) return 1;
  const int32_t i = t->index;
  if (!g_hooks.startTextBlock || i < 0 || i >= kTextSlots) return 1;
  bool found = false;
  void* block = nullptr;
  ThreadHandle thread = g_hooks.startTextBlock(t->ownerKey, t->scriptAt[i], &found, &block);
  if (!found) return 1;
  if (thread == kNoThread) return 0;
  t->scriptThread = thread;
  t->scriptBlock = block;
  t->scriptIndex = i;
  MarkAllNodesForRedraw();
  return 1;
}

int RestartRestoredTextBlock(SceneNode& node, uint32_t savedBlockId) {
  TextObject* t = node.textObject.get();
  if (!t || savedBlockId == 0 || !g_hooks.restartTextBlock) return 0;
  void* block = nullptr;
  const ThreadHandle thread = g_hooks.restartTextBlock(savedBlockId, &block);
  if (thread == kNoThread) return 0;
  t->scriptThread = thread;
  t->scriptBlock = block;
  MarkAllNodesForRedraw();
  return 1;
}

void RegisterTextRevealSlot() { RegisterSlotRoutine(kTextProcessSlot, UpdateTextDisplay); }

}  // namespace orv
