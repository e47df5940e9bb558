/*
 * Runs engine threads and keeps their records in a list guarded by gListMutex. A new thread waits
 * at its gate, runs its routine, latches its ended event and leaves the live count; that event,
 * not the record's state field, tells whether it has finished. Closing and stopping first take
 * records out of the list, then join or detach the threads with the mutex free.
 */
#include "core/thread_table.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/lock_table.h"
#include "platform/clock.h"

namespace orv {
namespace {

constexpr uint32_t kStopWaitMs = 1000;

// What the thread itself holds: it outlives the record when the thread is
// abandoned or closed while it runs.
struct ThreadShared {
  Event gate;
  // Owned apart from ThreadShared so that a caller of ThreadEndedEvent can go on waiting after the
  // record and the thread are gone.
  std::shared_ptr<Event> ended = std::make_shared<Event>();
  ThreadRoutine routine = nullptr;
  void* argument = nullptr;
};

struct ThreadRecord {
  ThreadHandle handle = kNoThread;
  int state = 0;
  ThreadRoutine routine = nullptr;
  std::shared_ptr<ThreadShared> shared;
  std::thread thread;
};

// The list has its own leaf mutex (it is the thread table's slot 10): unlike
// the numbered slots it stays a real lock while quitting, so the records are
// never raced.
std::mutex gListMutex;
std::vector<std::unique_ptr<ThreadRecord>> gThreads;  // in start order
ThreadHandle gNextHandle = 1;
std::atomic<int> gLiveThreads{0};
std::atomic<bool> gAbandoned{false};

void ThreadMain(std::shared_ptr<ThreadShared> shared) {
  shared->gate.Wait(kWaitInfinite);
  shared->routine(shared->argument);
  shared->ended->Latch();
  gLiveThreads.fetch_sub(1);
}

ThreadRecord* FindLocked(ThreadHandle handle) {
  if (handle == kNoThread) return nullptr;
  for (auto& r : gThreads)
    if (r->handle == handle) return r.get();
  return nullptr;
}

bool Ended(const ThreadRecord& r) { return r.shared->ended->IsSet(); }

// Lets go of a record's thread: joined when it ended, else detached.
void Release(ThreadRecord& r) {
  if (!r.thread.joinable()) return;
  if (Ended(r)) {
    r.thread.join();
  } else {
    r.thread.detach();
  }
}

}  // namespace

ThreadHandle StartThread(int run, ThreadRoutine routine, void* argument) {
  if (!routine) return kNoThread;
  auto record = std::make_unique<ThreadRecord>();
  record->shared = std::make_shared<ThreadShared>();
  record->shared->routine = routine;
  record->shared->argument = argument;
  if (run) record->shared->gate.Set();
  std::lock_guard<std::mutex> guard(gListMutex);
  // Counted before the thread exists: a short routine could otherwise take its count away first
  // and leave it briefly negative.
  gLiveThreads.fetch_add(1);
  try {
    record->thread = std::thread(ThreadMain, record->shared);
  } catch (const std::system_error&) {
    gLiveThreads.fetch_sub(1);
    return kNoThread;
  }
  record->handle = gNextHandle++;
  if (gNextHandle <= 0) gNextHandle = 1;
  record->routine = routine;
  record->state = run ? kThreadRunning : kThreadSuspended;
  ThreadHandle handle = record->handle;
  gThreads.push_back(std::move(record));
  return handle;
}

int ResumeEngineThread(ThreadHandle handle) {
  std::lock_guard<std::mutex> guard(gListMutex);
  ThreadRecord* r = FindLocked(handle);
  if (!r || r->state != kThreadSuspended) return 0;
  r->shared->gate.Set();
  r->state = kThreadRunning;
  return 1;
}

int GetThreadState(ThreadHandle handle) {
  std::lock_guard<std::mutex> guard(gListMutex);
  ThreadRecord* r = FindLocked(handle);
  return r && !Ended(*r) ? r->state : 0;
}

int IsThreadRunning(ThreadHandle handle, ThreadRoutine routine) {
  std::lock_guard<std::mutex> guard(gListMutex);
  ThreadRecord* found = nullptr;
  if (routine) {
    for (auto& r : gThreads)
      if (r->routine == routine) {
        found = r.get();
        break;
      }
  } else {
    found = FindLocked(handle);
  }
  return found && !Ended(*found) ? 1 : 0;
}

void CloseThread(ThreadHandle handle) {
  // Holds the record past the lock, so that the join in Release does not block other users of the
  // list. A thread closing its own handle has not ended yet, so it is detached and never joined to
  // itself.
  std::unique_ptr<ThreadRecord> record;
  {
    std::lock_guard<std::mutex> guard(gListMutex);
    auto it = std::find_if(gThreads.begin(), gThreads.end(),
                           [&](const auto& r) { return handle != kNoThread && r->handle == handle; });
    if (it == gThreads.end()) return;
    record = std::move(*it);
    gThreads.erase(it);
  }
  Release(*record);
}

std::shared_ptr<Event> ThreadEndedEvent(ThreadHandle handle) {
  std::lock_guard<std::mutex> guard(gListMutex);
  ThreadRecord* r = FindLocked(handle);
  return r ? r->shared->ended : nullptr;
}

int ThreadCount() {
  std::lock_guard<std::mutex> guard(gListMutex);
  return int(gThreads.size());
}

int StopAllThreads() {
  std::vector<std::unique_ptr<ThreadRecord>> records;
  {
    std::lock_guard<std::mutex> guard(gListMutex);
    // Emptying the list first lets finishing threads call the table without waiting for this
    // function; they find no record of theirs.
    records.swap(gThreads);
  }
  bool abandoned = false;
  for (auto& r : records) {
    // A suspended thread still waits at its gate and would never latch ended, so it is let through
    // and its routine runs.
    if (r->state == kThreadSuspended) {
      r->shared->gate.Set();
      SleepMs(10);
    }
    // The limit applies to each thread in turn: three stuck threads take about 3000 ms.
    if (!r->shared->ended->Wait(kStopWaitMs)) {
      abandoned = true;
      gAbandoned.store(true);
    }
    Release(*r);
  }
  TearDownLockTable();
  return abandoned ? 0 : 1;
}

// gAbandoned is never cleared here, so the answer stays true even if the abandoned thread ends
// later. The live count also covers threads whose records were closed.
bool MustLeaveWithoutDestructors() { return gAbandoned.load() || gLiveThreads.load() > 0; }

}  // namespace orv
