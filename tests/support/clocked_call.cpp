#include "support/clocked_call.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace orv::test {

ClockedCall::ClockedCall(FakeClock& clock, std::function<void()> call) : clock_(clock), startedAt_(clock.Now()) {
  thread_ = std::thread([this, call = std::move(call)] {
    call();
    endedAt_.store(clock_.Now());
    done_.store(true);
  });
}

ClockedCall::~ClockedCall() {
  // A test that failed before the call returned: move the clock on so timed
  // waits end, and stop with a clear message rather than hang on the join.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Done() && std::chrono::steady_clock::now() < end) {
    clock_.Advance(16);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!Done()) {
    std::fprintf(stderr, "ClockedCall: the call under test never returned\n");
    std::abort();
  }
  thread_.join();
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
  }
  // The last step may have woken the call: let it finish its turn (return,
  // or sleep again) before deciding.
  if (!WaitBlocked()) return false;
  return Done();
}

}  // namespace orv::test
