#include "support/clocked_call.h"

#include <chrono>

namespace orv::test {

ClockedCall::ClockedCall(FakeClock& clock, std::function<void()> call) : clock_(clock), startedAt_(clock.Now()) {
  thread_ = std::thread([this, call = std::move(call)] {
    call();
    endedAt_.store(clock_.Now());
    done_.store(true);
  });
}

ClockedCall::~ClockedCall() {
  if (thread_.joinable()) thread_.join();
}

bool ClockedCall::WaitBlocked(int realMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (!Done() && clock_.Waiters() == 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

bool ClockedCall::WaitDone(int realMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

bool ClockedCall::StepUntilDone(uint32_t stepMs, uint32_t limitMs) {
  while (!Done() && clock_.Now() - startedAt_ < limitMs) {
    if (!WaitBlocked()) return false;
    if (Done()) break;
    clock_.Advance(stepMs);
    // Let the woken call look at the new time before the next step.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WaitDone(Done() ? 10000 : 0);
}

}  // namespace orv::test
