#include "media/sound_ramp.h"

#include <cmath>

#include "core/engine_state.h"
#include "media/sound_channel.h"
#include "media/sound_setters.h"
#include "platform/clock.h"
#include "platform/cp932.h"

namespace orv {
namespace {

constexpr uint32_t kStepWaitMs = 50;
constexpr uint32_t kLoadWaitMs = 32;
constexpr size_t kTempoMax = 15;

struct RampStart {
  std::shared_ptr<SoundChannel> channel;
  SoundRampKind kind;
};

bool Paused(const SoundChannel& ch) {
  uint8_t s = ch.state.load();
  return s == kSoundPausing || s == kSoundPaused;
}

bool EngineRuns() { return !Quitting() && IsRunningState(Engine().state.load()); }

// Waits up to ms on quit, a state change and the ramp's wake event; a cancel
// that came before the wait ends it at once.
void RampWait(SoundRamp& ramp, uint32_t ms) {
  WaitForEngineEvents(kWaitQuit | kWaitStateChanged, &ramp.wake, ms,
                      [&ramp]() -> uint32_t { return ramp.cancel.load() ? kWaitCallerHandle : 0; });
}

// While the channel is paused: waits until it is not, or the ramp is
// cancelled, the engine state changes or the game quits, looking again after
// every wake. The channel's play event is left alone (Resume wakes the ramp).
void WaitWhilePaused(SoundChannel& ch, SoundRamp& ramp) {
  auto over = [&ch, &ramp]() -> uint32_t {
    return ramp.cancel.load() || !Paused(ch) || !EngineRuns() ? kWaitCallerHandle : 0;
  };
  while (!over()) WaitForEngineEvents(kWaitQuit | kWaitStateChanged, &ramp.wake, kWaitInfinite, over);
}

int32_t StepValue(const SoundRamp& ramp, uint32_t index) {
  double d = ramp.steps[index];
  double v = ramp.from < ramp.to ? ramp.from + d : ramp.from - d;
  return static_cast<int32_t>(std::trunc(v));
}

void RunRamp(SoundChannel& ch, SoundRampKind kind) {
  SoundRamp& ramp = ch.ramps[static_cast<int>(kind)];
  const SoundRampHooks& hooks = GetSoundRampHooks();
  while (Engine().state.load() == kStateLoading && !Quitting() && !ramp.cancel.load()) RampWait(ramp, kLoadWaitMs);

  uint64_t progress = ramp.progress.load();
  uint32_t since = NowMs();
  // The step index may jump past the last step: the table is read only below it.
  auto index = [&progress] { return progress >> 16; };
  while (EngineRuns()) {
    if (ch.state.load() == kSoundStopped || ramp.cancel.load()) break;
    if (index() >= uint64_t(ramp.stepCount)) break;
    if (Paused(ch)) {
      WaitWhilePaused(ch, ramp);
      since = NowMs();
      continue;
    }
    StoreSoundValue(ch, kind, StepValue(ramp, static_cast<uint32_t>(index())));
    if (hooks.advanceProgress) hooks.advanceProgress(&progress, &ramp.rate, since);
    ramp.progress.store(progress);
    since = NowMs();
    RampWait(ramp, kStepWaitMs);
  }
  const bool reached = index() >= uint64_t(ramp.stepCount);
  ramp.cancel.store(1);
  if (kind != SoundRampKind::kVolume) {
    // A pan or frequency ramp ends at its target however it ended.
    StoreSoundValue(ch, kind, ramp.to);
  } else if (reached) {
    StoreSoundValue(ch, kind, ramp.to);
    if (ramp.to == 0 && (ch.state.load() & 0x10)) StopSoundChannel(&ch);
  }
}

void RampThread(void* argument, SoundRampKind kind) {
  std::unique_ptr<RampStart> start(static_cast<RampStart*>(argument));
  RunRamp(*start->channel, kind);
}

void ClearRamp(SoundRamp& ramp) {
  ramp.progress.store(0);
  ramp.rate = 0;
  ramp.from = ramp.to = 0;
  ramp.durationMs = 0;
  ramp.steps.clear();
  ramp.steps.shrink_to_fit();
  ramp.stepCount = 0;
  ramp.tempo.clear();
  ramp.thread = kNoThread;
  ramp.ended.reset();
}

}  // namespace

SoundRampHooks& GetSoundRampHooks() {
  static SoundRampHooks hooks;
  return hooks;
}

int StartSoundRamp(SoundRamp& ramp, std::string_view tempo, int32_t durationMs) {
  const SoundRampHooks& hooks = GetSoundRampHooks();
  if (!hooks.stepCount || !hooks.buildSteps) return 0;
  int32_t count = hooks.stepCount(durationMs);
  if (count < 1) count = 1;
  double distance = std::fabs(double(ramp.to) - double(ramp.from));
  ramp.steps.clear();
  if (!hooks.buildSteps(ramp.steps, tempo, count, distance) || ramp.steps.size() < size_t(count) + 1) {
    ramp.steps.clear();
    return 0;
  }
  ramp.stepCount = count;
  ramp.tempo = std::string(CutOnCharBoundary(tempo, kTempoMax));
  ramp.durationMs = durationMs;
  ramp.progress.store(0);
  ramp.rate = 1;
  ramp.cancel.store(0);
  ramp.thread = kNoThread;
  ramp.wake.Reset();
  return 1;
}

int RunSoundRamp(SoundChannel& ch, SoundRampKind kind) {
  SoundRamp& ramp = ch.ramps[static_cast<int>(kind)];
  std::shared_ptr<SoundChannel> self = ch.self.lock();
  ThreadRoutine routine = kind == SoundRampKind::kVolume ? VolumeFadeThread
                          : kind == SoundRampKind::kPan  ? PanRampThread
                                                         : FrequencyRampThread;
  if (self) {
    auto* start = new RampStart{std::move(self), kind};
    ramp.thread = StartThread(1, routine, start);
    if (ramp.thread != kNoThread) {
      ramp.ended = ThreadEndedEvent(ramp.thread);
      return 1;
    }
    delete start;
  }
  ClearRamp(ramp);
  ramp.cancel.store(1);
  return 0;
}

int StopSoundRamp(SoundRamp& ramp) {
  if (!ramp.cancel.load()) return 0;
  std::lock_guard<std::mutex> guard(ramp.stopping);
  if (ramp.thread != kNoThread) {
    if (GetThreadState(ramp.thread) == kThreadSuspended) ResumeEngineThread(ramp.thread);
    ramp.wake.Set();
    // Every wait of the thread ends on the wake event: this returns promptly.
    if (ramp.ended) ramp.ended->Wait(kWaitInfinite);
    CloseThread(ramp.thread);
  }
  ClearRamp(ramp);
  ramp.wake.Reset();
  return 1;
}

void StopSoundRamps(SoundChannel& ch) {
  for (SoundRamp& ramp : ch.ramps) {
    ramp.cancel.store(1);
    ramp.wake.Set();
  }
  for (SoundRamp& ramp : ch.ramps) StopSoundRamp(ramp);
}

void WakeSoundRamps(SoundChannel& ch) {
  for (SoundRamp& ramp : ch.ramps) ramp.wake.Set();
}

void VolumeFadeThread(void* argument) { RampThread(argument, SoundRampKind::kVolume); }
void PanRampThread(void* argument) { RampThread(argument, SoundRampKind::kPan); }
void FrequencyRampThread(void* argument) { RampThread(argument, SoundRampKind::kFrequency); }

}  // namespace orv
