#include "script/statement_hold.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/engine_state.h"
#include "core/wait_marks.h"

namespace orv {

namespace {

// How often a thread that waits for a hold, or a hold that waits for a
// thread, looks at the quit flag.
constexpr std::chrono::milliseconds kQuitCheck{20};

struct StatementThread {
  // Held by the thread while it is busy, and by a hold while the hold is on.
  std::mutex busy;
  // The thread's own: how deep it rests, and whether it holds the others.
  int restDepth = 0;
  bool holding = false;
};

std::mutex g_mutex;  // the thread list; the hold's end and each rest are told under it
std::condition_variable g_holdEnded;
std::condition_variable g_rested;  // a thread let its busy lock go while a hold was on
std::vector<std::shared_ptr<StatementThread>> g_threads;
std::atomic<bool> g_holdOn{false};
// One hold at a time, and the threads it holds (under g_oneHold).
std::mutex g_oneHold;
std::vector<std::shared_ptr<StatementThread>> g_held;

thread_local StatementThread* t_self = nullptr;
thread_local int t_holds = 0;  // holds this thread has on (the inner ones do nothing)

// Lets the thread's busy lock go, and tells a hold that may wait for it.
void LetGo(StatementThread& t) {
  t.busy.unlock();
  if (!g_holdOn.load()) return;
  std::lock_guard lock(g_mutex);
  g_rested.notify_all();
}

// Takes the thread's busy lock, first waiting for a hold that is on to end
// (unless the thread is the holder).
void BecomeBusy(StatementThread& t) {
  for (;;) {
    if (!t.holding && g_holdOn.load()) {
      std::unique_lock lock(g_mutex);
      while (g_holdOn.load() && !Quitting()) g_holdEnded.wait_for(lock, kQuitCheck);
    }
    t.busy.lock();
    if (t.holding || !g_holdOn.load() || Quitting()) return;
    LetGo(t);  // a hold began meanwhile and may be waiting for this lock
  }
}

void Rest() {
  StatementThread* t = t_self;
  if (t == nullptr || t->restDepth++ > 0) return;
  LetGo(*t);
}

void Wake() {
  StatementThread* t = t_self;
  if (t == nullptr || --t->restDepth > 0) return;
  BecomeBusy(*t);
}

}  // namespace

StatementThreadScope::StatementThreadScope() {
  if (t_self != nullptr) return;
  auto t = std::make_shared<StatementThread>();
  {
    std::lock_guard lock(g_mutex);
    g_threads.push_back(t);
  }
  t_self = t.get();
  BecomeBusy(*t);
  SetThreadWaitMarks({&Rest, &Wake});
}

StatementThreadScope::~StatementThreadScope() {
  StatementThread* t = t_self;
  if (t == nullptr) return;
  SetThreadWaitMarks({});
  if (t->restDepth == 0) LetGo(*t);
  t_self = nullptr;
  std::lock_guard lock(g_mutex);
  std::erase_if(g_threads, [t](const std::shared_ptr<StatementThread>& p) { return p.get() == t; });
}

void StatementBoundary() {
  StatementThread* t = t_self;
  if (t == nullptr || !g_holdOn.load(std::memory_order_relaxed) || t->holding || t->restDepth > 0) return;
  LetGo(*t);
  BecomeBusy(*t);
}

StatementThreadsHold::StatementThreadsHold() {
  if (t_holds++ > 0) {
    held_ = true;
    return;
  }
  StatementThread* self = t_self;
  // Another hold may be waiting for this thread: rest while waiting for it.
  Rest();
  g_oneHold.lock();
  if (self != nullptr) self->holding = true;
  Wake();
  g_holdOn.store(true);
  std::vector<std::shared_ptr<StatementThread>> others;
  {
    std::lock_guard lock(g_mutex);
    for (const auto& t : g_threads)
      if (t.get() != self) others.push_back(t);
  }
  for (const auto& t : others) {
    std::unique_lock lock(g_mutex);
    while (!t->busy.try_lock()) {
      if (Quitting()) return;
      g_rested.wait_for(lock, kQuitCheck);
    }
    g_held.push_back(t);
  }
  held_ = true;
}

StatementThreadsHold::~StatementThreadsHold() {
  if (--t_holds > 0) return;
  for (const auto& t : g_held) t->busy.unlock();
  g_held.clear();
  {
    std::lock_guard lock(g_mutex);
    g_holdOn.store(false);
  }
  g_holdEnded.notify_all();
  if (t_self != nullptr) t_self->holding = false;
  g_oneHold.unlock();
}

}  // namespace orv
