/*
 * Runs sound channels from creation to release, each streaming through a mixer buffer of two
 * halves. Creation opens the file, sizes the buffer from its format and makes a streaming thread
 * that is held until the first play; a play after a stop ends the old thread and starts another.
 * Commands serialise on the channel's control mutex and steer the thread through the state byte,
 * the play and stop events and the notifications. Release stops the ramps before taking that
 * mutex, then ends the thread and drops the record.
 */
#include "media/sound_channel.h"

#include <cmath>
#include <cstring>

#include "core/engine_state.h"
#include "core/settings.h"
#include "media/direct_sound.h"

namespace orv {
namespace {

// Bounds how long a command can block, with the control mutex held, on a thread that does not end.
constexpr uint32_t kThreadWaitMs = 500;

// Per kind (BGM, SE, VOICE): class factor, initial pan and initial frequency.
std::atomic<float> gClassFactors[3] = {1.0f, 1.0f, 1.0f};
constexpr int32_t kInitialPan = 0;
constexpr int32_t kInitialFrequency = 1000;

// SILENT has no slot and gives -1, which SoundClassFactor turns into a factor of 1.0.
int KindIndex(uint32_t kind) {
  switch (kind) {
    case kSoundTypeBgm: return 0;
    case kSoundTypeSe: return 1;
    case kSoundTypeVoice: return 2;
    default: return -1;
  }
}

// The last copy of the handle releases the channel; the streaming thread's own
// copies only keep the record.
struct ReleaseOnLastHandle {
  std::shared_ptr<SoundChannel> channel;
  void operator()(SoundChannel*) {
    // Moved to a local because ReleaseSoundChannel clears the slot it is given; the record itself
    // goes now or when the streaming thread drops its copy.
    std::shared_ptr<SoundChannel> slot = std::move(channel);
    ReleaseSoundChannel(slot);
  }
};

void SetAllNotifications(SoundChannel& ch) {
  for (auto& e : ch.notify)
    if (e) e->Set();
}

// Waits for the channel's streaming thread to end: true when it has (or there
// is none); the record is then dropped.
bool EndStreamThread(SoundChannel& ch, uint32_t ms) {
  if (ch.thread == kNoThread) return true;
  // A held thread can never reach its end, so it is let run first. Callers set the stop event
  // beforehand, or this would start it streaming.
  if (GetThreadState(ch.thread) == kThreadSuspended) ResumeEngineThread(ch.thread);
  std::shared_ptr<Event> ended = ThreadEndedEvent(ch.thread);
  // On a timeout the handle stays in the channel, so a later call can wait for the same thread
  // again.
  if (ended && !ended->Wait(ms)) return false;
  CloseThread(ch.thread);
  ch.thread = kNoThread;
  return true;
}

bool StartStreamThread(SoundChannel& ch, int run) {
  std::shared_ptr<SoundChannel> self = ch.self.lock();
  if (!self) return false;
  // The thread gets its own heap-allocated shared pointer, which keeps the record alive while it
  // runs. If no thread starts, nobody else will free it, hence the delete below.
  auto* argument = new std::shared_ptr<SoundChannel>(std::move(self));
  ch.thread = StartThread(run, SoundStreamThread, argument);
  if (ch.thread == kNoThread) {
    delete argument;
    return false;
  }
  return true;
}

// Stop with the control mutex held.
int StopLocked(SoundChannel& ch) {
  uint8_t state = ch.state.load();
  if (state == kSoundStopped) return 0;
  // The new state is stored before any event is set, so whoever wakes finds the channel stopped.
  ch.state.store(kSoundStopped);
  ch.stopEvent.Set();
  ch.playEvent.Set();
  if (state == kSoundPlaying) {
    SetAllNotifications(ch);
    // Only a voice waits here for its thread. For the other kinds that wait is left to the next
    // play or the release, so the stop returns quickly.
    if (ch.kind == kSoundTypeVoice) EndStreamThread(ch, kThreadWaitMs);
  } else if (state == kSoundReady && ch.thread != kNoThread) {
    ResumeEngineThread(ch.thread);  // it ends at once
  }
  if (ch.buffer) ch.buffer->Stop();
  WakeSoundRamps(ch);  // they end on a stopped channel
  return 1;
}

void ApplyPanAndFrequency(SoundChannel& ch, bool scaleFrequency) {
  if (!ch.buffer) return;
  ch.buffer->SetPan(ch.pan.load());
  int32_t frequency = ch.frequency.load();
  uint32_t hz;
  // 1000 means the file's own rate. Other values are thousandths when scaled (500 at 44100 gives
  // 22050 Hz) and plain hertz when not.
  if (frequency == 1000)
    hz = ch.format.samplesPerSec;
  else if (scaleFrequency)
    hz = static_cast<uint32_t>(frequency / 1000.0 * ch.format.samplesPerSec);
  else
    hz = static_cast<uint32_t>(frequency);
  ch.buffer->SetFrequency(hz);
}

}  // namespace

int32_t SoundAttenuation(float classFactor, int32_t volume) {
  double v = double(classFactor) * volume;
  // Tested before the logarithm, since log10 of 0 is minus infinity and cannot be converted to an
  // integer.
  if (v <= 0) return kSilentAttenuation;
  // Volume 500 at factor 1.0 gives 3322 x -0.30103, cut to -1000; factor 0.5 at volume 1000 gives
  // the same.
  int32_t att = static_cast<int32_t>(std::trunc(3322.0 * std::log10(v / 1000.0)));
  return att <= kSilentAttenuation ? kSilentAttenuation : att;
}

float SoundClassFactor(uint32_t kind) {
  int k = KindIndex(kind);
  return k < 0 ? 1.0f : gClassFactors[k].load();
}

// Updates the shared factors only. A channel copies its factor when created, so one already open
// does not change through this alone.
int RefreshSoundClassVolumes() {
  SoundSettings s = GetSoundSettings();
  gClassFactors[0].store(s.bgmOn ? s.bgmVolume / 1000.0f : 0.0f);
  gClassFactors[1].store(s.seOn ? s.seVolume / 1000.0f : 0.0f);
  gClassFactors[2].store(s.voiceOn ? s.voiceVolume / 1000.0f : 0.0f);
  return 1;
}

uint32_t ParseSoundKind(std::string_view word) {
  static const struct {
    std::string_view name;
    uint32_t kind;
  } kKinds[] = {{"BGM", kSoundTypeBgm}, {"SE", kSoundTypeSe}, {"VOICE", kSoundTypeVoice}, {"SILENT", kSoundTypeSilent}};
  for (const auto& k : kKinds) {
    if (word.substr(0, k.name.size()) != k.name) continue;
    if (word.size() == k.name.size()) return k.kind;
    char next = word[k.name.size()];
    // Just the one character after the name is looked at: "SE2" and "SE2x" are both SE, while
    // "SEA" gives 0.
    return next >= '0' && next <= '9' ? k.kind : 0;
  }
  return 0;
}

void ApplySoundAttenuation(SoundChannel& ch) {
  if (ch.buffer) ch.buffer->SetVolume(SoundAttenuation(ch.classFactor.load(), ch.volume.load()));
}

std::shared_ptr<SoundChannel> CreateSoundChannel(std::string_view kindWord, std::string_view fileName) {
  if (kindWord.empty() || fileName.empty()) return nullptr;
  uint32_t kind = ParseSoundKind(kindWord);
  if (!kind) return nullptr;
  auto ch = std::make_shared<SoundChannel>();
  // Kept as a weak pointer, because a strong one would make the record hold itself forever.
  ch->self = ch;
  ch->kind = kind;
  for (auto& e : ch->notify) e = std::make_shared<Event>(EventKind::kAutoReset, false);
  ch->classFactor.store(SoundClassFactor(kind));
  ch->pan.store(kInitialPan);
  ch->frequency.store(kInitialFrequency);
  ch->volume.store(1000);

  if (kind != kSoundTypeSilent) {
    std::string base(fileName);
    bool opened = false;
    for (const char* suffix : {"", ".wav", ".ogg"}) {
      std::string name = base + suffix;
      // Clears what a failed attempt left in the stream before the next name is tried.
      ch->stream.Release();
      if (OpenFileStream(ch->stream, name) && ch->stream.Open()) {
        ch->path = name;
        opened = true;
        break;
      }
    }
    if (!opened) return nullptr;
  } else {
    ch->path = std::string(fileName);
  }
  if (!CreateSoundBuffer(*ch)) return nullptr;
  // Run 0 creates the thread held; PlaySoundChannel or StartSoundChannelPaused lets it go.
  if (!StartStreamThread(*ch, 0)) return nullptr;
  ch->state.store(kSoundReady);
  // Taken before ch is moved from. The handle returned has its own count, apart from the record's,
  // so the streaming thread's copy does not put off the release.
  SoundChannel* raw = ch.get();
  return std::shared_ptr<SoundChannel>(raw, ReleaseOnLastHandle{std::move(ch)});
}

int CreateSoundBuffer(SoundChannel& ch) {
  if (ch.kind == kSoundTypeSilent) {
    ch.format = PrimarySoundFormat();
    ch.formatFlag = 1;
  } else if (!OpenVorbisStream(ch) && !OpenWaveStream(ch)) {
    return 0;
  }
  // Everything below is sized from the format: check it first.
  if (!IsPlayableFormat(ch.format) || ch.format.avgBytesPerSec < 1000) return 0;
  const PcmFormat& f = ch.format;
  // Whole bytes only: 44100 Hz, 16-bit stereo is 176400 bytes a second, so 176 here, and a BGM
  // half is 500 x 176 = 88000 bytes, just under half a second.
  ch.bytesPerMs = f.avgBytesPerSec / 1000;
  uint32_t half;
  switch (ch.kind) {
    case kSoundTypeBgm: half = 500 * ch.bytesPerMs; break;
    case kSoundTypeSilent: half = 4 * f.avgBytesPerSec; break;
    default: half = 150 * ch.bytesPerMs; break;
  }
  ch.blockAlign = f.bitsPerSample * f.channels / 8;
  // Rounded down to whole sample frames, so that the border between the halves never splits one.
  ch.halfBufferSize = half - half % ch.blockAlign;
  ch.bufferSize = 2 * ch.halfBufferSize;
  // The product is 64-bit because 32 bits would overflow above about 4.29 million bytes. With
  // 1764000 bytes at 176400 a second the length is 10000 ms.
  ch.lengthMs = static_cast<uint32_t>(uint64_t(ch.dataLength) * 1000 / (uint64_t(f.samplesPerSec) * ch.blockAlign));
  uint32_t controls = ch.kind == kSoundTypeVoice ? 0u : (kControlPan | kControlFrequency | kControlEffects);
  ch.buffer = SoundMixer().CreateBuffer(f, ch.bufferSize, controls);
  if (!ch.buffer) return 0;
  if (!SetupSoundNotifications(ch) || !RewindSoundStream(ch)) return 0;
  ch.playEvent.Reset();
  ApplySoundAttenuation(ch);
  ApplyPanAndFrequency(ch, true);
  return 1;
}

int SetupSoundNotifications(SoundChannel& ch) {
  if (!ch.buffer) return 0;
  // Stopping comes before the resets, as the stop can itself signal the notification left from an
  // earlier setup.
  ch.buffer->Stop();
  // Fresh notifications: nothing signalled before this point counts.
  for (auto& e : ch.notify) e->Reset();
  return ch.buffer->SetNotificationPositions(
             {{0, ch.notify[0]}, {ch.halfBufferSize, ch.notify[1]}, {kNotifyOffsetStop, ch.notify[2]}})
             ? 1
             : 0;
}

int PlaySoundChannel(SoundChannel* channel) {
  if (!channel) return 0;
  SoundChannel& ch = *channel;
  std::lock_guard<std::mutex> guard(ch.control);
  if (ch.released) return 0;
  uint8_t state = ch.state.load();
  // During a load a held thread is let go whatever the state byte says, and the play event is left
  // as it is.
  if (Engine().state.load() == kStateLoading && GetThreadState(ch.thread) == kThreadSuspended) {
    ch.state.store(kSoundPlaying);
    ResumeEngineThread(ch.thread);
    return 1;
  }
  if (state == kSoundReady) {
    ch.state.store(kSoundPlaying);
    ch.playEvent.Set();
    ResumeEngineThread(ch.thread);
    return 1;
  }
  // A playing or paused channel is refused; going on after a pause is the task of
  // ResumeSoundChannel.
  if (state != kSoundStopped) return 0;
  // One thread per buffer: the old one must have ended first.
  ch.stopEvent.Set();
  ch.playEvent.Set();
  SetAllNotifications(ch);
  if (!EndStreamThread(ch, kThreadWaitMs)) return 0;
  if (!SetupSoundNotifications(ch) || !RewindSoundStream(ch)) return 0;
  // Cleared only once the old thread has ended, which needs it set, and before the new one starts,
  // which would end on it. The play event stays set for the new thread.
  ch.stopEvent.Reset();
  ch.state.store(kSoundPlaying);
  if (!StartStreamThread(ch, 1)) {
    ch.state.store(kSoundStopped);
    return 0;
  }
  return 1;
}

int PauseSoundChannel(SoundChannel* channel) {
  if (!channel) return 0;
  std::lock_guard<std::mutex> guard(channel->control);
  uint8_t expected = kSoundPlaying;
  // The exchange succeeds only from playing, so a stopped or already paused channel keeps its
  // state and its play event.
  if (!channel->state.compare_exchange_strong(expected, kSoundPausing)) return 0;
  channel->playEvent.Reset();
  return 1;
}

int StartSoundChannelPaused(SoundChannel* channel) {
  if (!channel) return 0;
  SoundChannel& ch = *channel;
  std::lock_guard<std::mutex> guard(ch.control);
  if (ch.released || GetThreadState(ch.thread) != kThreadSuspended) return 0;
  // Event and state are set before the thread runs, so that it finds the pause at once.
  ch.playEvent.Reset();
  ch.state.store(kSoundPausing);
  ResumeEngineThread(ch.thread);
  return 1;
}

int ResumeSoundChannel(SoundChannel* channel) {
  if (!channel) return 0;
  std::lock_guard<std::mutex> guard(channel->control);
  uint8_t state = channel->state.load();
  if (state != kSoundPausing && state != kSoundPaused) return 0;
  channel->state.store(kSoundPlaying);
  channel->playEvent.Set();
  WakeSoundRamps(*channel);  // a paused ramp goes on
  return 1;
}

int StopSoundChannel(SoundChannel* channel) {
  if (!channel) return 0;
  std::lock_guard<std::mutex> guard(channel->control);
  return StopLocked(*channel);
}

int IsSoundChannelPlaying(const SoundChannel* channel) {
  return channel && channel->state.load() == kSoundPlaying ? 1 : 0;
}

uint32_t GetSoundRemainingTime(const SoundChannel* channel) {
  if (!channel || channel->state.load() == kSoundStopped) return 0;
  uint64_t perSecond = uint64_t(channel->format.samplesPerSec) * channel->blockAlign;
  if (!perSecond) return 0;
  // Bytes become milliseconds: 441000 played at 176400 a second is 2500, so a sound of 10000 ms
  // has 7500 left.
  uint64_t played = uint64_t(channel->playedBytes.load()) * 1000 / perSecond;
  return played >= channel->lengthMs ? 0 : static_cast<uint32_t>(channel->lengthMs - played);
}

int ReapplySoundChannel(SoundChannel* channel) {
  if (!channel) return 0;
  if (!SetupSoundNotifications(*channel) || !RewindSoundStream(*channel)) return 0;
  ApplySoundAttenuation(*channel);
  // Unscaled: a frequency other than 1000 is taken as hertz here, unlike at creation.
  ApplyPanAndFrequency(*channel, false);
  return 1;
}

int ReleaseSoundChannel(std::shared_ptr<SoundChannel>& slot) {
  if (!slot) return 0;
  SoundChannel& ch = *slot;
  // Ramps first, without the control mutex: a volume ramp that ends at 0
  // stops the channel through it.
  StopSoundRamps(ch);
  {
    std::lock_guard<std::mutex> guard(ch.control);
    // The teardown runs once. A second call, such as the one the last handle makes after an
    // explicit release, only clears its slot.
    if (!ch.released) {
      ch.released = true;
      if (ch.state.load() != kSoundStopped) StopLocked(ch);
      // Set again because StopLocked is skipped for a channel already stopped, whose thread may
      // still be running.
      ch.stopEvent.Set();
      ch.playEvent.Set();
      SetAllNotifications(ch);
      // A thread that does not end keeps the record (it holds it) and is
      // abandoned by the thread table at shutdown.
      if (!EndStreamThread(ch, kThreadWaitMs)) {
        CloseThread(ch.thread);
        ch.thread = kNoThread;
      }
      if (ch.buffer) {
        ch.buffer->Stop();
        ch.buffer->SetEffect(nullptr);
      }
      ch.hasEffect = false;
    }
  }
  // Must stay outside the guarded block: dropping the last handle calls this function again, which
  // locks the same mutex, and may destroy the record with it.
  slot.reset();
  return 1;
}

SoundChannel::~SoundChannel() {
  // Runs when the last holder lets go, which can be the streaming thread, so the decoder is not
  // closed under a read.
  if (decoder && decoder->close) decoder->close(*this);
}

}  // namespace orv
