#include <algorithm>
#include <cstring>

#include "media/direct_sound.h"
#include "media/movie_player.h"
#include "media/sound_channel.h"

namespace orv {

namespace {

constexpr uint32_t kBytesPerSecond = kMixRate * 4;
constexpr uint32_t kRingBytes = kBytesPerSecond / 2;
constexpr size_t kQueueLimit = kBytesPerSecond * 2;
constexpr int64_t kFrameBytes = 4;
// A piece off its place by less than this plays right after the one before:
// resampling and rounded timestamps move pieces by a few milliseconds.
constexpr int64_t kPlaceToleranceFrames = kMixRate * 20 / 1000;

int64_t FrameAt(int64_t ms) { return ms * kMixRate / 1000; }

}  // namespace

MovieAudio::~MovieAudio() {
  if (buffer_) buffer_->Stop();
}

bool MovieAudio::Create(int32_t volume) {
  if (!DirectSoundInitialised()) return false;
  std::shared_ptr<SoundBuffer> buffer = SoundMixer().CreateBuffer(PrimarySoundFormat(), kRingBytes, 0);
  if (!buffer) return false;
  // The movie's own volume alone: no sound class applies.
  buffer->SetVolume(SoundAttenuation(1.0f, volume));
  std::lock_guard lock(mutex_);
  buffer_ = std::move(buffer);
  return true;
}

void MovieAudio::Queue(const uint8_t* bytes, size_t count, int64_t timeMs) {
  std::lock_guard lock(mutex_);
  if (!buffer_ || count == 0) return;
  count &= ~size_t(kFrameBytes - 1);
  if (timeMs >= 0) {
    const int64_t off = FrameAt(timeMs) - queueEndFrame_;
    if (off > kPlaceToleranceFrames) {
      // Nothing came for a while: silence until the piece is due.
      const size_t gap = static_cast<size_t>(std::min<int64_t>(off * kFrameBytes, kQueueLimit));
      queue_.insert(queue_.end(), gap, 0);
      queueEndFrame_ += static_cast<int64_t>(gap) / kFrameBytes;
    } else if (off < -kPlaceToleranceFrames) {
      // The piece is due before the queue's end: its late part is dropped.
      const size_t late = static_cast<size_t>(std::min<int64_t>(-off * kFrameBytes, int64_t(count)));
      bytes += late;
      count -= late;
    }
  }
  queue_.insert(queue_.end(), bytes, bytes + count);
  queueEndFrame_ += static_cast<int64_t>(count) / kFrameBytes;
  if (queue_.size() > kQueueLimit) {
    // Drop whole frames from the oldest end.
    const size_t drop = (queue_.size() - kQueueLimit + 3) & ~size_t(3);
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(std::min(drop, queue_.size())));
  }
}

void MovieAudio::Service() {
  std::lock_guard lock(mutex_);
  if (!buffer_) return;
  uint32_t cursor = 0;
  uint64_t played = 0;
  buffer_->GetCurrentPosition(&cursor, &played);
  if (written_ < played) {
    // The cursor overtook what was written (the device pulled faster than the
    // queue was filled): what was due meanwhile is late and is dropped, so
    // that what follows is heard at its time.
    const uint64_t late = played - written_;
    const size_t drop = static_cast<size_t>(std::min<uint64_t>(late, queue_.size()));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(drop));
    queueEndFrame_ += static_cast<int64_t>(late - drop) / kFrameBytes;
    written_ = played;
  }
  // Everything from the write position to one lap past the cursor is free:
  // fill it with what is queued, then silence, so nothing old plays again.
  const uint32_t room = static_cast<uint32_t>(played + kRingBytes - written_);
  if (room == 0) return;
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (!buffer_->Lock(static_cast<uint32_t>(written_ % kRingBytes), room, &p1, &n1, &p2, &n2)) return;
  const size_t take = std::min<size_t>(queue_.size(), room) & ~size_t(3);
  size_t copied = 0;
  for (auto [part, length] : {std::pair{p1, n1}, std::pair{p2, n2}}) {
    if (!part) continue;
    const size_t now = std::min<size_t>(length, take - copied);
    std::copy_n(queue_.begin() + static_cast<std::ptrdiff_t>(copied), now, part);
    std::memset(part + now, 0, length - now);
    copied += now;
  }
  buffer_->Unlock(p1, n1, p2, n2);
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
  written_ += take;
}

void MovieAudio::Flush(int64_t playLineMs) {
  std::lock_guard lock(mutex_);
  if (!buffer_) return;
  queue_.clear();
  queueEndFrame_ = FrameAt(playLineMs);
  uint32_t cursor = 0;
  uint64_t played = 0;
  buffer_->GetCurrentPosition(&cursor, &played);
  written_ = played;
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (buffer_->Lock(0, kRingBytes, &p1, &n1, &p2, &n2)) {
    if (p1) std::memset(p1, 0, n1);
    if (p2) std::memset(p2, 0, n2);
    buffer_->Unlock(p1, n1, p2, n2);
  }
}

void MovieAudio::Play() {
  std::lock_guard lock(mutex_);
  if (buffer_ && !playing_) playing_ = buffer_->Play(true);
}

void MovieAudio::Pause() {
  std::lock_guard lock(mutex_);
  if (buffer_ && playing_) {
    buffer_->Stop();
    playing_ = false;
  }
}

void MovieAudio::SetAttenuation(int32_t attenuation) {
  std::lock_guard lock(mutex_);
  if (buffer_) buffer_->SetVolume(attenuation);
}

int32_t MovieAudio::Attenuation() {
  std::lock_guard lock(mutex_);
  return buffer_ ? buffer_->Volume() : kSilentAttenuation;
}

uint32_t MovieAudio::QueuedBytes() {
  std::lock_guard lock(mutex_);
  if (!buffer_) return 0;
  uint32_t cursor = 0;
  uint64_t played = 0;
  buffer_->GetCurrentPosition(&cursor, &played);
  return written_ > played ? static_cast<uint32_t>(written_ - played) : 0;
}

}  // namespace orv
