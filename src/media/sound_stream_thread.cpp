// The streaming thread of a sound channel: fills the first half, starts the
// buffer looping, then refills whichever half the play cursor has just left,
// each time the cursor crosses offset 0 or the half. A pass that reaches its
// end wraps inside the fill (to the data start or the loop start) while loops
// remain, so passes follow each other without a gap. A sound that has no pass
// left is played out: the thread ends once the cursor has passed the last byte
// written, never earlier.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/engine_state.h"
#include "core/tunings.h"
#include "media/sound_channel.h"

namespace orv {
namespace {

constexpr float kSkipExpressFactor = 0.01f;

bool LoopsRemain(const SoundChannel& ch, int32_t passes) {
  int32_t count = ch.loopCount.load();
  return count == -1 || (count != 0 && passes < count);
}

bool HasLoopPoints(const SoundChannel& ch) { return ch.loopStart.load() != ch.loopEnd.load(); }

// Where the current pass ends: the loop end when loop points are set and it
// lies inside the data, else the data length.
uint32_t PassEnd(const SoundChannel& ch) {
  uint32_t loopEnd = ch.loopEnd.load();
  if (HasLoopPoints(ch) && loopEnd < ch.dataLength) return loopEnd;
  return ch.dataLength;
}

void FillSilence(const SoundChannel& ch, uint8_t* p, uint32_t n) {
  // Unsigned 8-bit PCM is silent at 0x80.
  std::memset(p, ch.format.bitsPerSample == 8 ? 0x80 : 0, n);
}

uint32_t DecoderRead(SoundChannel& ch, uint8_t* p, uint32_t n) {
  if (!n || !ch.decoder || !ch.decoder->read) return 0;
  return std::min(ch.decoder->read(ch, p, n), n);
}

void DecoderSeek(SoundChannel& ch, uint32_t offset) {
  if (ch.decoder && ch.decoder->seek) ch.decoder->seek(ch, offset);
}

// Where the sound bytes of one half came from: each run of bytes decoded
// without a wrap starts at an offset of the half, at a decoder position
// (played bytes) and a pass count.
struct HalfRuns {
  struct Run {
    uint32_t offset = 0;
    uint32_t played = 0;
    int32_t passes = 0;
  };
  static constexpr int kMaxRuns = 4;  // more wraps in one half are not traced
  Run runs[kMaxRuns];
  int count = 0;
  uint32_t written = 0;
  void Add(uint32_t offset, uint32_t played, int32_t passes) {
    if (count < kMaxRuns) runs[count++] = Run{offset, played, passes};
  }
};

// Fills one locked part: silence first, then decoded bytes up to the pass end;
// at the end of a pass it wraps while loops remain (when allowed) and goes on
// filling. Returns the sound bytes written.
uint32_t FillPart(SoundChannel& ch, uint8_t* p, uint32_t n, int32_t& passes, bool mayLoop, HalfRuns* runs) {
  FillSilence(ch, p, n);
  uint32_t written = 0;
  bool emptyWrap = false;
  if (runs) *runs = HalfRuns{};
  while (written < n) {
    uint32_t end = PassEnd(ch);
    uint32_t played = ch.playedBytes.load();
    if (runs) runs->Add(written, played, passes);
    uint32_t request = played >= end ? 0 : std::min(n - written, end - played);
    uint32_t got = DecoderRead(ch, p + written, request);
    played += got;
    written += got;
    ch.playedBytes.store(played);
    if (played < end && got == request) break;  // the part is full
    // The pass has ended (or the decoder gave less than asked).
    if (!mayLoop || !LoopsRemain(ch, passes)) {
      ch.playedBytes.store(end);
      break;
    }
    if (got == 0 && emptyWrap) break;  // a pass that yields nothing: no endless wrapping
    emptyWrap = got == 0;
    uint32_t start = HasLoopPoints(ch) ? ch.loopStart.load() : 0;
    DecoderSeek(ch, ch.dataStart + start);
    ch.playedBytes.store(start);
    int32_t count = ch.loopCount.load();
    passes = count == -1 ? 0 : passes + 1;
  }
  ch.level.store(ComputeSoundLevel(p, written, ch));
  if (runs) runs->written = written;
  return written;
}

// Locks a half-buffer at offset and fills it; remembers when its last sound
// byte will have been heard, and where its bytes came from.
void FillHalf(SoundChannel& ch, uint32_t offset, int32_t& passes, HalfRuns (&halves)[2]) {
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  SoundBuffer& buffer = *ch.buffer;
  if (!buffer.Lock(offset, ch.halfBufferSize, &p1, &n1, &p2, &n2)) return;
  uint32_t written;
  {
    std::lock_guard<std::mutex> guard(ch.decoding);
    written = FillPart(ch, p1, n1, passes, true, &halves[offset == 0 ? 0 : 1]);
    if (p2 && n2) FillPart(ch, p2, n2, passes, false, nullptr);
  }
  buffer.Unlock(p1, n1, p2, n2);
  if (written) {
    uint32_t cursor = 0;
    uint64_t total = 0;
    buffer.GetCurrentPosition(&cursor, &total);
    uint32_t last = offset + written;
    uint32_t ahead = (last + buffer.size() - cursor) % buffer.size();
    ch.lastWrittenHeardAt = total + (ahead ? ahead : buffer.size());
  }
}

void SilenceBuffer(SoundChannel& ch) {
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (!ch.buffer->Lock(0, ch.bufferSize, &p1, &n1, &p2, &n2)) return;
  FillSilence(ch, p1, n1);
  ch.buffer->Unlock(p1, n1, p2, n2);
}

// The pause is heard from the byte under the play cursor on: the decoder goes
// back to where that byte came from, so that the bytes it decoded ahead and
// the silence that replaces them are not lost on resume. A cursor on bytes
// no fill traced (silence after the end, many wraps in one half) leaves the
// decoder where it is.
void RewindToHeardByte(SoundChannel& ch, int32_t& passes, const HalfRuns (&halves)[2]) {
  uint32_t cursor = 0;
  ch.buffer->GetCurrentPosition(&cursor, nullptr);
  const int half = cursor < ch.halfBufferSize ? 0 : 1;
  const HalfRuns& runs = halves[half];
  const uint32_t at = cursor - (half ? ch.halfBufferSize : 0);
  if (at >= runs.written) return;
  for (int i = runs.count - 1; i >= 0; --i) {
    const HalfRuns::Run& run = runs.runs[i];
    if (run.offset > at) continue;
    if (i == HalfRuns::kMaxRuns - 1) return;  // the runs after it were not traced
    const uint32_t heard = run.played + (at - run.offset);
    std::lock_guard<std::mutex> guard(ch.decoding);
    DecoderSeek(ch, ch.dataStart + heard);
    ch.playedBytes.store(heard);
    passes = run.passes;
    return;
  }
}

bool ShouldEnd(const SoundChannel& ch) {
  return Quitting() || !IsRunningState(Engine().state.load()) || ch.state.load() == kSoundStopped;
}

// Skip-express plays everything at one percent; otherwise a changed class
// volume is taken at the next wake.
void RefreshClassFactor(SoundChannel& ch) {
  float target;
  if (Engine().skipFlag.load() && Tunings().skipExpress.load())
    target = kSkipExpressFactor;
  else if (ch.kind == kSoundTypeBgm || ch.kind == kSoundTypeSe || ch.kind == kSoundTypeVoice)
    target = SoundClassFactor(ch.kind);
  else
    return;
  if (ch.classFactor.load() != target) {
    ch.classFactor.store(target);
    ApplySoundAttenuation(ch);
  }
}

void RunStream(SoundChannel& ch) {
  EngineState& engine = Engine();
  while (engine.state.load() == kStateLoading) {
    if (Quitting() || ch.state.load() == kSoundStopped) return;
    WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 32);
  }
  // A sound that starts paused (restored from a save paused by a verb) waits
  // for its resume before anything of it is heard.
  while (ch.state.load() == kSoundPausing && !ch.playEvent.IsSet()) {
    WaitAny({&engine.quitEvent, &ch.playEvent, &ch.stopEvent}, kWaitInfinite);
    if (ShouldEnd(ch)) return;
  }
  // A Pause that came before this thread first ran leaves the sound paused,
  // not ended: the pause is taken at the first notification.
  if (!(ch.state.load() & 0x10) || ch.kind == kSoundTypeSilent) return;

  int32_t passes = 1;
  HalfRuns halves[2];
  ch.lastWrittenHeardAt = 0;
  FillHalf(ch, 0, passes, halves);
  ch.buffer->Play(true);

  for (;;) {
    if (ShouldEnd(ch)) return;
    RefreshClassFactor(ch);
    int which = WaitAny({ch.notify[0].get(), ch.notify[1].get(), ch.notify[2].get(), &ch.stopEvent, &engine.quitEvent},
                        kWaitInfinite);
    if (ShouldEnd(ch) || which < 0 || which >= 2) return;

    uint8_t state = ch.state.load();
    if (state == kSoundPausing || state == kSoundPaused) {
      // Silent from here on; the decoder goes back to the byte last heard.
      ch.buffer->Stop();
      RewindToHeardByte(ch, passes, halves);
      SilenceBuffer(ch);
      do {
        WaitAny({&engine.quitEvent, &ch.playEvent, &ch.stopEvent}, kWaitInfinite);
        if (ShouldEnd(ch)) return;
      } while (ch.state.load() != kSoundPlaying);
      // Resume starts the ring again from its first half, freshly filled from
      // the decoder: no buffer of silence comes first.
      SetupSoundNotifications(ch);
      ch.buffer->SetCurrentPosition(0);
      FillHalf(ch, 0, passes, halves);
      ch.buffer->Play(true);  // signals offset 0 at once: the second half is filled next
      continue;
    }

    // A sound with no pass left is over once its last byte has been heard;
    // until then the halves it leaves are filled with silence.
    if (ch.playedBytes.load() >= PassEnd(ch) && !LoopsRemain(ch, passes)) {
      uint64_t total = 0;
      ch.buffer->GetCurrentPosition(nullptr, &total);
      if (total >= ch.lastWrittenHeardAt) return;
    }
    FillHalf(ch, which == 0 ? ch.halfBufferSize : 0, passes, halves);

    if (ch.kind == kSoundTypeVoice && ch.level.load() >= 100) engine.voiceProgressEvent.Set();
  }
}

}  // namespace

void SoundStreamThread(void* argument) {
  std::unique_ptr<std::shared_ptr<SoundChannel>> holder(static_cast<std::shared_ptr<SoundChannel>*>(argument));
  SoundChannel& ch = **holder;
  RunStream(ch);
  ch.playedBytes.store(0);
  ch.level.store(0);
  ch.state.store(kSoundStopped);
  if (ch.buffer) ch.buffer->Stop();
}

int RewindSoundStream(SoundChannel& ch) {
  if (ch.kind == kSoundTypeSilent) return 1;
  if (Engine().state.load() == kStateLoading) {
    // A restored channel goes on from its saved position.
    if (ch.state.load() == kSoundReady) ch.playedBytes.store(0);
  } else {
    uint32_t played = ch.playedBytes.load();
    if (played != 0) {
      uint32_t start = ch.loopStart.load();
      ch.playedBytes.store(played < start || !HasLoopPoints(ch) ? 0 : start);
    }
  }
  {
    std::lock_guard<std::mutex> guard(ch.decoding);
    DecoderSeek(ch, ch.dataStart + ch.playedBytes.load());
  }
  return ch.buffer && ch.buffer->SetCurrentPosition(0) ? 1 : 0;
}

int32_t ComputeSoundLevel(const uint8_t* bytes, uint32_t count, const SoundChannel& ch) {
  const uint32_t sampleBytes = ch.format.bitsPerSample / 8;
  const uint32_t channels = ch.format.channels;
  const uint32_t frame = sampleBytes * channels;
  if (!bytes || frame == 0 || count < frame) return 0;
  auto sample = [&](uint32_t offset) -> int32_t {
    if (sampleBytes == 1) return std::abs(int32_t(bytes[offset]) - 128);
    return std::abs(int32_t(int16_t(uint16_t(bytes[offset] | bytes[offset + 1] << 8))));
  };
  // Four frames spread over the chunk, each whole and inside it.
  const uint32_t lastFrame = count - count % frame - frame;
  const uint32_t offsets[4] = {0, count / 4, count / 4 + count / 2, count - frame};
  int32_t sum = 0;
  for (uint32_t offset : offsets) {
    uint32_t at = std::min(offset - offset % frame, lastFrame);
    for (uint32_t c = 0; c < channels; ++c) sum += sample(at + c * sampleBytes);
  }
  return sum / int32_t(4 * channels);
}

}  // namespace orv
