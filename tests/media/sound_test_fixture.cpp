/*
 * Runs the sound system on a memory sink and keeps the mixer in step with the streaming threads.
 * Pull alternates between rendering a small step and Settle, which polls StreamIdle for the
 * channels in channels_.
 */
#include "sound_test_fixture.h"

#include <algorithm>

namespace orv::test {
namespace {

// A set notification counts as busy even while the thread is still listed as waiting, since it is
// about to wake and refill.
bool StreamIdle(SoundChannel& ch) {
  if (ch.thread == kNoThread) return true;
  std::shared_ptr<Event> ended = ThreadEndedEvent(ch.thread);
  if (!ended || ended->IsSet()) return true;
  if (GetThreadState(ch.thread) == kThreadSuspended) return true;
  bool pending = ch.notify[0]->IsSet() || ch.notify[1]->IsSet() || ch.notify[2]->IsSet();
  if (ch.notify[0]->HasWaiters() && !pending) return true;
  return ch.playEvent.HasWaiters() && !ch.playEvent.IsSet();
}

}  // namespace

void SoundTest::SetUp() {
  EngineTest::SetUp();
  SetSoundSink(SoundSink::kMemory);
  Engine().state.store(kStateRunning);
  ASSERT_EQ(InitDirectSound(), 1);
}

void SoundTest::TearDown() {
  // Channels go before the sound system that their buffers belong to, and before the sink is
  // switched back.
  for (auto& ch : channels_) ReleaseSoundChannel(ch);
  channels_.clear();
  ReleaseDirectSound();
  SetSoundSink(SoundSink::kDevice);
  EngineTest::TearDown();
}

void SoundTest::Settle() {
  for (auto& ch : channels_)
    if (ch) ASSERT_TRUE(WaitUntilTrue([&] { return StreamIdle(*ch); })) << "streaming thread did not settle";
}

std::vector<int16_t> SoundTest::Pull(uint32_t frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  Settle();
  for (uint32_t done = 0; done < frames;) {
    // The last step may be shorter: 1000 frames are 441, 441 and 118.
    uint32_t n = std::min<uint32_t>(441, frames - done);
    SoundMixer().Render(out.data() + size_t(done) * 2, n);
    done += n;
    Settle();
  }
  return out;
}

bool SilentFrames(const std::vector<int16_t>& out, size_t from, size_t count) {
  for (size_t i = 2 * from; i < 2 * (from + count) && i < out.size(); ++i)
    if (out[i] != 0) return false;
  return true;
}

size_t FirstSoundFrame(const std::vector<int16_t>& out, size_t from) {
  for (size_t i = 2 * from; i < out.size(); ++i)
    if (out[i] != 0) return i / 2;
  return out.size() / 2;
}

}  // namespace orv::test
