// The thread table: every engine thread is started through StartThread, which
// records it so that a restart or the shutdown can resume, wait for and, if it
// does not end, abandon it. A thread may be created held at a start gate
// ("suspended") until ResumeEngineThread. Each thread has an "ended" event that
// stays set once its routine returned, usable in WaitAny and as the caller's
// handle of WaitForEngineEvents.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/event.h"

namespace orv {

using ThreadRoutine = void (*)(void* argument);
using ThreadHandle = int32_t;
constexpr ThreadHandle kNoThread = -1;

enum : int { kThreadRunning = 1, kThreadSuspended = 2 };

// Starts routine(argument) on a new thread, running (run = 1) or held at its
// start gate (run = 0). Returns its handle, or kNoThread when none was started.
ThreadHandle StartThread(int run, ThreadRoutine routine, void* argument);
// Opens the start gate of a suspended recorded thread: 1, else 0.
int ResumeEngineThread(ThreadHandle handle);
// kThreadRunning or kThreadSuspended for a recorded thread still active, else 0.
int GetThreadState(ThreadHandle handle);
// 1 when the recorded thread is still active: the first record started with
// routine when one is given, else the one with handle.
int IsThreadRunning(ThreadHandle handle, ThreadRoutine routine = nullptr);
// Drops the thread's record. A thread still running goes on unrecorded.
void CloseThread(ThreadHandle handle);
// The thread's "ended" event (nullptr for an unknown handle).
std::shared_ptr<Event> ThreadEndedEvent(ThreadHandle handle);
// Number of recorded threads.
int ThreadCount();

// Resumes suspended threads, waits up to 1000 ms for each recorded thread to
// end and abandons the ones that do not (they keep what they own), empties the
// list and tears down the lock table. 1 when every thread ended in time, else 0.
int StopAllThreads();

// True once a thread was abandoned, or while an engine thread still runs: the
// process must then leave with _exit so that no destructor races such a thread.
bool MustLeaveWithoutDestructors();

}  // namespace orv
