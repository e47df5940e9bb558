// Times two ways of doing the same work alternately: a round of ours, then a
// round of the other, several times over, and keeps the median per-call time of
// each side. Load on a shared machine falls on both sides alike.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace orv::bench {

enum class Clock { ThreadCpu, Wall };

inline double Seconds(Clock clock) {
  if (clock == Clock::Wall)
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class F>
double TimeCalls(F& f, int64_t calls, Clock clock) {
  const double begin = Seconds(clock);
  for (int64_t i = 0; i < calls; ++i) f();
  return (Seconds(clock) - begin) / static_cast<double>(calls);
}

// Enough calls for a round of about roundSeconds.
template <class F>
int64_t CallsPerRound(F& f, Clock clock, double roundSeconds) {
  f();  // warm the caches and the buffers
  const double one = std::max(TimeCalls(f, 1, clock), 1e-8);
  return std::max<int64_t>(1, static_cast<int64_t>(roundSeconds / one));
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct PairTimes {
  double ours = 0;    // seconds per call, median of the rounds
  double theirs = 0;  // 0 when there was no other side
};

// theirs may be null (no counterpart). Thread CPU time suits work done on the
// calling thread; work handed to other threads needs the wall clock.
template <class A, class B>
PairTimes TimeAlternately(A&& ours, B* theirs, Clock clock, int rounds = 9, double roundSeconds = 0.004) {
  const int64_t n1 = CallsPerRound(ours, clock, roundSeconds);
  const int64_t n2 = theirs ? CallsPerRound(*theirs, clock, roundSeconds) : 0;
  std::vector<double> t1, t2;
  for (int r = 0; r < rounds; ++r) {
    t1.push_back(TimeCalls(ours, n1, clock));
    if (theirs) t2.push_back(TimeCalls(*theirs, n2, clock));
  }
  return {Median(t1), theirs ? Median(t2) : 0};
}

// Any number of sides, each timed in turn within every round: medians, seconds per call.
inline std::vector<double> TimeInTurn(const std::vector<std::function<void()>>& sides, Clock clock, int rounds = 9,
                                      double roundSeconds = 0.004) {
  std::vector<int64_t> calls;
  for (auto side : sides) calls.push_back(CallsPerRound(side, clock, roundSeconds));
  std::vector<std::vector<double>> times(sides.size());
  for (int r = 0; r < rounds; ++r)
    for (size_t i = 0; i < sides.size(); ++i) {
      auto side = sides[i];
      times[i].push_back(TimeCalls(side, calls[i], clock));
    }
  std::vector<double> out;
  for (auto& t : times) out.push_back(Median(t));
  return out;
}

}  // namespace orv::bench
