/*
 * Turns PCM rings into output frames on demand. Writers fill a staging copy through Lock and
 * Unlock, which commits it to the ring; Render then walks the registered buffers and, for each
 * playing one, resamples from its cursor, runs its effect, applies its gains and adds the result
 * to a shared 32-bit sum that is clamped at the end. Rings and play state are shared under the
 * mixer's mutex, and methods ending in Locked expect it to be held already. Events are gathered
 * under that mutex but set after its release, so a woken thread can call straight back into a
 * buffer.
 */
#include "media/sound_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv {
namespace {

constexpr uint32_t kMaxBufferBytes = 64u << 20;
constexpr uint64_t kOne = uint64_t(1) << 32;

int16_t Saturate(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

bool IsPlayableFormat(const PcmFormat& f) {
  if (f.formatTag != 1) return false;
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.samplesPerSec < 100 || f.samplesPerSec > 200000) return false;
  // With stereo 16-bit this demands 2 * 16 / 8 = 4. A format that passes has a nonzero blockAlign,
  // which the divisions by it elsewhere rely on.
  if (f.blockAlign != f.channels * f.bitsPerSample / 8) return false;
  return f.avgBytesPerSec == f.samplesPerSec * f.blockAlign;
}

double AttenuationGain(int32_t attenuation) {
  if (attenuation <= kSilentAttenuation) return 0.0;
  if (attenuation >= 0) return 1.0;
  // Hundredths of a decibel to an amplitude factor: -2000 is -20 dB and gives 10^-1 = 0.1.
  return std::pow(10.0, attenuation / 2000.0);
}

// Divides by blockAlign unchecked, so the format must have passed IsPlayableFormat; CreateBuffer
// sees to that.
SoundBuffer::SoundBuffer(Mixer* mixer, const PcmFormat& format, uint32_t size, uint32_t controls)
    : mixer_(mixer),
      format_(format),
      size_(size),
      frames_(size / format.blockAlign),
      controls_(controls),
      ring_(size) {
  // Silence: 16-bit buffers start as fresh zero pages, touched only once
  // written or played; 8-bit silence is the middle value.
  if (format.bitsPerSample == 8) std::fill(ring_.begin(), ring_.end(), uint8_t{0x80});
}

// The mixer holds a plain pointer to this buffer, so it must be unlisted under the mutex before
// the memory goes. Dropping the last reference while holding that mutex would deadlock.
SoundBuffer::~SoundBuffer() {
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  auto& list = mixer_->buffers_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool SoundBuffer::Lock(uint32_t offset, uint32_t bytes, uint8_t** part1, uint32_t* length1, uint8_t** part2,
                       uint32_t* length2) {
  if (offset >= size_ || bytes == 0 || bytes > size_ || locked_) return false;
  if (staging_.empty()) staging_.resize(size_);
  // In a ring of 1000 bytes, 300 bytes at offset 900 split into 100 at the end and 200 at the
  // start.
  uint32_t first = std::min(bytes, size_ - offset);
  uint32_t second = bytes - first;
  {
    // The mutex covers only the copy. The writer then fills the staging memory at leisure while
    // the renderer keeps reading the old ring content.
    std::lock_guard<std::mutex> guard(mixer_->mutex_);
    std::memcpy(staging_.data() + offset, ring_.data() + offset, first);
    if (second) std::memcpy(staging_.data(), ring_.data(), second);
  }
  locked_ = true;
  *part1 = staging_.data() + offset;
  *length1 = first;
  if (part2) *part2 = second ? staging_.data() : nullptr;
  if (length2) *length2 = second;
  return true;
}

bool SoundBuffer::Unlock(uint8_t* part1, uint32_t length1, uint8_t* part2, uint32_t length2) {
  if (!locked_) return false;
  // Cleared before the checks, so a rejected Unlock also ends the lock; its data is then not
  // committed.
  locked_ = false;
  uint8_t* base = staging_.data();
  auto inside = [&](uint8_t* p, uint32_t n) { return p >= base && p + n <= base + size_; };
  if (part1 && !inside(part1, length1)) return false;
  if (part2 && !inside(part2, length2)) return false;
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  if (part1 && length1) std::memcpy(ring_.data() + (part1 - base), part1, length1);
  if (part2 && length2) std::memcpy(ring_.data() + (part2 - base), part2, length2);
  return true;
}

// Matches exact byte offsets, which is why SetNotificationPositions accepts only frame starts.
void SoundBuffer::CollectFrameLocked(uint32_t frame, std::vector<std::shared_ptr<Event>>& fired) const {
  uint32_t offset = frame * format_.blockAlign;
  for (const Notification& n : notifications_)
    if (n.offset == offset) fired.push_back(n.event);
}

bool SoundBuffer::Play(bool looping) {
  std::vector<std::shared_ptr<Event>> fired;
  {
    std::lock_guard<std::mutex> guard(mixer_->mutex_);
    looping_ = looping;
    // On a buffer already playing only the looping flag changes: the effect keeps its state and no
    // event fires.
    if (playing_) return true;
    playing_ = true;
    if (effect_) effect_->Reset();
    // ReadLocked reports frames the cursor moves onto, not the one it starts from, so a
    // notification at 0 has to be collected here.
    if (position_ == 0) CollectFrameLocked(0, fired);
  }
  for (auto& e : fired) e->Set();
  return true;
}

bool SoundBuffer::Stop() {
  std::vector<std::shared_ptr<Event>> fired;
  {
    std::lock_guard<std::mutex> guard(mixer_->mutex_);
    if (!playing_) return true;
    playing_ = false;
    for (const Notification& n : notifications_)
      if (n.offset == kNotifyOffsetStop) fired.push_back(n.event);
  }
  for (auto& e : fired) e->Set();
  return true;
}

bool SoundBuffer::IsPlaying() const {
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  return playing_;
}

bool SoundBuffer::SetCurrentPosition(uint32_t offset) {
  if (offset >= size_) return false;
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  // Rounds down to a whole frame and clears the fraction: offset 10 with 4-byte frames becomes
  // frame 2.
  position_ = uint64_t(offset / format_.blockAlign) << 32;
  return true;
}

void SoundBuffer::GetCurrentPosition(uint32_t* cursor, uint64_t* playedTotal) const {
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  if (cursor) *cursor = static_cast<uint32_t>(position_ >> 32) * format_.blockAlign;
  if (playedTotal) *playedTotal = playedTotal_;
}

void SoundBuffer::UpdateGainsLocked() {
  double gain = AttenuationGain(volume_);
  // Pan only attenuates the opposite side: at 2000 the left gain is multiplied by 0.1 and the
  // right one stays as it was.
  gainLeft_ = gain * (pan_ > 0 ? AttenuationGain(-pan_) : 1.0);
  gainRight_ = gain * (pan_ < 0 ? AttenuationGain(pan_) : 1.0);
}

bool SoundBuffer::SetVolume(int32_t attenuation) {
  if (attenuation > 0 || attenuation < kSilentAttenuation) return false;
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  volume_ = attenuation;
  UpdateGainsLocked();
  return true;
}

bool SoundBuffer::SetPan(int32_t pan) {
  if (!(controls_ & kControlPan) || pan < -10000 || pan > 10000) return false;
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  pan_ = pan;
  UpdateGainsLocked();
  return true;
}

bool SoundBuffer::SetFrequency(uint32_t hz) {
  if (!(controls_ & kControlFrequency)) return false;
  if (hz != 0 && (hz < 100 || hz > 200000)) return false;
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  frequency_ = hz;
  return true;
}

int32_t SoundBuffer::Volume() const {
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  return volume_;
}

int32_t SoundBuffer::Pan() const {
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  return pan_;
}

uint32_t SoundBuffer::Frequency() const {
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  return frequency_ ? frequency_ : format_.samplesPerSec;
}

bool SoundBuffer::SetNotificationPositions(std::vector<Notification> positions) {
  for (const Notification& n : positions) {
    if (!n.event) return false;
    if (n.offset != kNotifyOffsetStop && (n.offset >= size_ || n.offset % format_.blockAlign)) return false;
  }
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  // The list stays fixed during playback; a refused call leaves the old positions in place.
  if (playing_) return false;
  notifications_ = std::move(positions);
  return true;
}

int32_t SoundBuffer::SampleLocked(uint32_t frame, int channel) const {
  const uint8_t* p = ring_.data() + size_t(frame) * format_.blockAlign;
  if (format_.channels == 2) p += channel * (format_.bitsPerSample / 8);
  // 8-bit samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes
  // 32512.
  if (format_.bitsPerSample == 8) return (int32_t(p[0]) - 128) * 256;
  return int16_t(uint16_t(p[0] | p[1] << 8));
}

// Linear interpolation between the frame at the cursor and the next one in the
// ring; at the output rate the step is exactly one frame and the samples come
// out unchanged.
uint32_t SoundBuffer::ReadLocked(double* out, uint32_t frames, std::vector<std::shared_ptr<Event>>& fired) {
  uint32_t rate = frequency_ ? frequency_ : format_.samplesPerSec;
  // Source frames per output frame in 32.32 fixed point: 22050 Hz gives half a frame, so every
  // second output frame lies midway between two source frames.
  uint64_t step = (uint64_t(rate) << 32) / kMixRate;
  const uint64_t ringEnd = uint64_t(frames_) << 32;
  const bool stereo = format_.channels == 2;
  for (uint32_t i = 0; i < frames; ++i) {
    uint32_t frame = static_cast<uint32_t>(position_ >> 32);
    uint32_t frac = static_cast<uint32_t>(position_);
    int32_t l0 = SampleLocked(frame, 0);
    int32_t r0 = stereo ? SampleLocked(frame, 1) : l0;
    if (frac == 0) {
      out[2 * i] = l0;
      out[2 * i + 1] = r0;
    } else {
      uint32_t next = frame + 1 == frames_ ? 0 : frame + 1;
      int32_t l1 = SampleLocked(next, 0);
      int32_t r1 = stereo ? SampleLocked(next, 1) : l1;
      // The low 32 bits as a fraction of 2^32: samples 100 and 200 with a fraction of one half
      // give 150.
      double t = frac / 4294967296.0;
      out[2 * i] = l0 + (l1 - l0) * t;
      out[2 * i + 1] = r0 + (r1 - r0) * t;
    }

    uint64_t next = position_ + step;
    // Whole source frames passed in this step. At 88200 Hz that is two, and the loop below visits
    // both so that a notification on the skipped frame still fires.
    uint32_t crossed = static_cast<uint32_t>(next >> 32) - frame;
    playedTotal_ += uint64_t(crossed) * format_.blockAlign;
    for (uint32_t k = 1; k <= crossed; ++k) {
      uint32_t f = frame + k;
      if (f >= frames_) f -= frames_;
      CollectFrameLocked(f, fired);
    }
    if (next >= ringEnd) {
      if (!looping_) {
        // A one-shot buffer rewinds, so the next Play starts from the beginning. The frame just
        // written counts, hence i + 1.
        position_ = 0;
        playing_ = false;
        for (const Notification& n : notifications_)
          if (n.offset == kNotifyOffsetStop) fired.push_back(n.event);
        return i + 1;
      }
      // Subtracting instead of zeroing keeps the fraction, so a resampled loop does not drift at
      // the seam.
      next -= ringEnd;
    }
    position_ = next;
  }
  return frames;
}

void SoundBuffer::MixLocked(int32_t* mix, uint32_t frames, std::vector<std::shared_ptr<Event>>& fired) {
  std::vector<double>& scratch = mixer_->bufferFrames_;
  // Shared by all buffers of the mixer and only ever grown; it is free for reuse once this buffer
  // has been added to mix.
  if (scratch.size() < size_t(frames) * 2) scratch.resize(size_t(frames) * 2);
  double* f = scratch.data();
  uint32_t n = ReadLocked(f, frames, fired);
  if (effect_) {
    effect_->Process(f, n);
    // Far beyond full scale, so that the sums below stay inside 32 bits.
    constexpr double kLimit = 32768.0 * 256;
    // clamp would let a NaN through, so non-finite values become silence first. The limit is 2^23,
    // which leaves room for 255 such buffers in a 32-bit sum.
    for (uint32_t i = 0; i < 2 * n; ++i) f[i] = std::isfinite(f[i]) ? std::clamp(f[i], -kLimit, kLimit) : 0.0;
  }
  // Only the n frames read are added; after a one-shot buffer ends, the rest of the block gets
  // nothing from it.
  for (uint32_t i = 0; i < n; ++i) {
    mix[2 * i] += static_cast<int32_t>(std::lrint(f[2 * i] * gainLeft_));
    mix[2 * i + 1] += static_cast<int32_t>(std::lrint(f[2 * i + 1] * gainRight_));
  }
}

bool SoundBuffer::SetEffect(std::shared_ptr<BufferEffect> effect) {
  if (effect && !(controls_ & kControlEffects)) return false;
  std::lock_guard<std::mutex> guard(mixer_->mutex_);
  // The replaced effect may be destroyed here with the mutex held, so its destructor must not call
  // back into the mixer.
  effect_ = std::move(effect);
  return true;
}

std::shared_ptr<SoundBuffer> Mixer::CreateBuffer(const PcmFormat& format, uint32_t bytes, uint32_t controls) {
  if (!IsPlayableFormat(format) || bytes == 0 || bytes > kMaxBufferBytes || bytes % format.blockAlign) return nullptr;
  std::shared_ptr<SoundBuffer> buffer(new SoundBuffer(this, format, bytes, controls));
  std::lock_guard<std::mutex> guard(mutex_);
  // Listed as a plain pointer, so the mixer does not keep the buffer alive; the caller's reference
  // does.
  buffers_.push_back(buffer.get());
  return buffer;
}

void Mixer::Render(int16_t* samples, uint32_t frames) {
  // Taken before mutex_ and held to the end, because the scratch vectors are still in use after
  // mutex_ is released.
  std::lock_guard<std::mutex> render(renderMutex_);
  mix_.assign(size_t(frames) * 2, 0);
  fired_.clear();
  {
    std::lock_guard<std::mutex> guard(mutex_);
    for (SoundBuffer* b : buffers_)
      if (b->playing_) b->MixLocked(mix_.data(), frames, fired_);
  }
  for (auto& e : fired_) e->Set();
  fired_.clear();
  // Clamping waits until all buffers are summed: 30000 + 10000 - 20000 comes out as 20000, where
  // clamping after each addition would give 12767.
  for (size_t i = 0; i < mix_.size(); ++i) samples[i] = Saturate(mix_[i]);
}

int Mixer::BufferCount() {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int>(buffers_.size());
}

Mixer& SoundMixer() {
  static Mixer* mixer = new Mixer;  // never destroyed: buffers may be freed at any time of the exit
  return *mixer;
}

}  // namespace orv
