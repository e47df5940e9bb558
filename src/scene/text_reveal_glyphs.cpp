// Step 11 of the reveal: the segment's logging and read flag, then the glyphs
// that the elapsed time allows (all of the segment at once on a click, with
// pushText or at speed 0; up to 2,048 while skipping).
#include <algorithm>
#include <cmath>

#include "core/engine_state.h"
#include "core/tunings.h"
#include "scene/scene_env.h"
#include "scene/scene_node.h"
#include "scene/slot_codes.h"
#include "compositor/presenter.h"
#include "scene/text_reveal.h"
#include "scene/text_reveal_internal.h"
#include "scene/text_voices.h"
#include "text/glyph_draw.h"
#include "text/text_settings.h"

namespace orv {

namespace {

constexpr int32_t kMaxGlyphsPerStep = kTextSlots;
// Slots without a glyph that a segment passes while they record positions.
constexpr int kMaxPositionSlotsInARow = 2;

int ReadFlagAt(const TextObject& t, size_t position) {
  auto read = GetTextRevealHooks().readFlag;
  return read && position != 0 ? read(t.scriptFile, position) : 0;
}

// 11.1: the segment runs from i up to the next index that clears or waits.
void LogSegment(TextObject& t, const RevealFrame& f) {
  const int32_t i = t.index;
  int32_t end = i;
  int emptyInARow = 0;
  size_t lastPosition = 0;
  for (int32_t j = i; j < kTextSlots; ++j) {
    if (j > i && (t.clearBefore[j] || t.waitState[j])) break;
    if (!HasGlyph(t, j)) {
      if (t.sourcePosition[j] == 0 || ++emptyInARow > kMaxPositionSlotsInARow) break;
    } else {
      emptyInARow = 0;
    }
    if (t.sourcePosition[j] != 0) lastPosition = t.sourcePosition[j];
    end = j + 1;
  }
  if (!f.subScreen) {
    t.segmentRead = ReadFlagAt(t, lastPosition);
    // A segment that stops inside a line takes the flag of the line end after it.
    if (end < kTextSlots && !HasGlyph(t, end) && !t.lineEnd[end]) {
      for (int32_t k = end; k < kTextSlots; ++k) {
        if (t.sourcePosition[k] != 0 && t.lineEnd[k]) {
          t.segmentRead = ReadFlagAt(t, t.sourcePosition[k]);
          break;
        }
      }
    }
  }
  if (!t.segmentLogged && t.logToBacklog && !f.subScreen) {
    if (auto append = GetTextRevealHooks().appendLastText) {
      append(0);
      for (int32_t j = i; j < end; ++j)
        if (HasGlyph(t, j)) append(t.glyphs[j].code);
    }
  }
  t.segmentLogged = 1;
}

void ClearIfPending(SceneNode& node, TextObject& t) {
  const int32_t i = t.index;
  if (!t.clearBefore[i] && t.pendingClear == -1) return;
  ClearTextImages(t);
  if (node.sprite) AddDirtyRectOfImage(node.sprite.get());
  t.pendingClear = -1;
  t.clearBefore[i] = 0;
}

// One glyph at the current index: a pending line end, a pending clear, the
// glyph drawn; the index moves on and takes its interval. False when the slot
// holds no glyph.
bool RevealOne(SceneNode& node, TextObject& t, const RevealFrame& f) {
  FlushLineEnd(t, t.index, f);
  if (!HasGlyph(t, t.index)) return false;
  ClearIfPending(node, t);
  RevealGlyph(t, node.x, node.y);
  ++t.index;
  TakeInterval(t);
  return true;
}

bool StopsAt(const TextObject& t, int32_t i, bool withInterval) {
  if (i >= kTextSlots) return true;
  return t.waitState[i] == 1 || t.scriptAt[i] != 0 || t.voiceCue[i] != nullptr || t.pauseAt[i] != 0 ||
         (!withInterval && t.sourcePosition[i] != 0) || (withInterval && t.intervalAt[i] != -1);
}

int32_t StepInterval(const TextObject& t) {
  const EngineTunings& tunings = Tunings();
  double step = t.interval;
  if (t.interval == 0) {
    const double factor = tunings.ignoreTextSpeed.load() != 0 ? 1.0 : tunings.textSpeedFactor.load();
    step = std::trunc(TextBaseInterval() * factor);
  }
  if (tunings.syncVoiceAndText.load() != 0 && tunings.ignoreVoiceSyncText.load() == 0 && t.voiceSyncInterval != 0)
    step = t.voiceSyncInterval;
  return static_cast<int32_t>(std::clamp(step, 0.0, 2147483647.0));
}

}  // namespace

RevealFrame CurrentRevealFrame() {
  RevealFrame f;
  f.now = SceneNowMs();
  const int32_t state = SceneEngineState();
  f.loading = state == kStateLoading;
  f.subScreen = state == kStateSubScreen;
  f.skip = Engine().skipFlag.load() != 0;
  f.autoMode = Engine().autoModeFlag.load() != 0;
  f.advancing = IsAutoAdvancing() != 0;
  f.speed = SceneSpeedFactor();
  return f;
}

int RevealGlyphsStep(SceneNode& node, TextObject& t, const RevealFrame& f) {
  LogSegment(t, f);

  // 11.2: the rest of the segment at once.
  // A restored text (state 514) goes one glyph per call all the same.
  const bool atOnce = !f.loading && (t.revealAll || t.pushText ||
                                     (Tunings().textSpeedFactor.load() == 0.0f && t.interval == 0 && !f.skip));
  if (atOnce) {
    while (RevealOne(node, t, f) && !StopsAt(t, t.index, false)) {
    }
  } else {
    // 11.3: as many glyphs as the elapsed time allows.
    const double elapsedMs = std::trunc(static_cast<double>(f.now - t.lastStepTime) * f.speed);
    const int64_t elapsed = static_cast<int64_t>(std::clamp(elapsedMs, 0.0, 4.0e9));
    int64_t n = kMaxGlyphsPerStep;
    if (!f.skip) {
      const int64_t step = int64_t{StepInterval(t)} + std::max(0, t.pauseAt[t.index]);
      if (elapsed < step) return kTextWaitResult;
      n = step != 0 ? elapsed / step : elapsed;
    }
    // 11.4
    if ((f.skip || n >= 2) && !f.loading) {
      for (int64_t k = std::min<int64_t>(n, kMaxGlyphsPerStep); k > 0; --k) {
        if (!RevealOne(node, t, f)) break;
        const int32_t i = t.index;
        if (i >= kTextSlots) break;
        bool stop = StopsAt(t, i, true);
        if (stop && f.skip) {
          // Skipping passes click waits and logs voices without playing them;
          // it stops at script blocks, pauses and interval changes.
          if (t.voiceCue[i]) PassVoiceCueWhileSkipping(t, i, f);
          if (t.waitState[i] == 1) t.waitState[i] = 0;
          stop = t.scriptAt[i] != 0 || t.pauseAt[i] != 0 || t.intervalAt[i] != -1;
        }
        MarkPositionRead(t, i);
        if (stop) break;
      }
    } else {
      RevealOne(node, t, f);
    }
  }
  // 11.5
  t.lastStepTime = f.loading ? 0 : f.now;
  if (t.index >= kTextSlots) return 0;
  if (!f.skip) return 1;
  return kGoOn;
}

}  // namespace orv
