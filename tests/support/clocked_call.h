// Runs a blocking call on its own thread while the test moves a fake clock:
// the clock is stepped only while the call sleeps in one of its timed waits,
// so the fake time at which the call returns is exact to one step.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/clock.h"

namespace orv::test {

class ClockedCall {
public:
  ClockedCall(FakeClock& clock, std::function<void()> call);
  ~ClockedCall();
  ClockedCall(const ClockedCall&) = delete;
  ClockedCall& operator=(const ClockedCall&) = delete;

  bool Done() const { return done_.load(); }
  // Waits (real time, at most realMs) until the call sleeps in a timed wait
  // of the clock or has returned. False on a real-time out.
  bool WaitBlocked(int realMs = 10000);
  bool WaitDone(int realMs = 10000);
  // Steps the clock by stepMs each time the call sleeps, until it returns or
  // limitMs of fake time have passed since the start. True when it returned.
  bool StepUntilDone(uint32_t stepMs, uint32_t limitMs);
  // Fake milliseconds from the start to the return.
  uint32_t Elapsed() const { return endedAt_.load() - startedAt_; }

private:
  FakeClock& clock_;
  uint32_t startedAt_;
  std::atomic<bool> done_{false};
  std::atomic<uint32_t> endedAt_{0};
  std::thread thread_;
};

}  // namespace orv::test
