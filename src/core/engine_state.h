// The engine's shared state machine: the state word and the previous state,
// the quit flag and the engine events, play speed and the waits that every
// engine thread goes through so that quitting or a state change ends them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/event.h"
#include "platform/main_thread.h"

namespace orv {

// Values of the engine state word.
enum : int32_t {
  kStateNone = 0,             // before start-up (only ever the previous state)
  kStateStart = 1,            // start or restart requested
  kStateRunning = 256,        // scenario running
  kStateSubScreen = 400,      // a system screen runs in the second script context
  kStateLoadRequested = 513,  // Load command
  kStateLoading = 514,        // load in progress
};

// True for the states in which the game's threads work (256..511).
constexpr bool IsRunningState(int32_t state) { return (state & ~0xFF) == kStateRunning; }

struct EngineState {
  std::atomic<int32_t> state{kStateNone};
  std::atomic<int32_t> previousState{kStateNone};
  std::atomic<int32_t> quitFlag{0};
  std::atomic<int32_t> skipFlag{0};
  std::atomic<int32_t> autoModeFlag{0};
  std::atomic<int32_t> playSpeedIndex{3};
  // Counts state changes, so that a waiter can tell whether one came after it
  // last looked at the state word (the event alone cannot say: waits reset it).
  std::atomic<uint32_t> stateSerial{0};

  // The engine events, all manual-reset. They live as long as the process, so
  // a thread that was abandoned at shutdown can never touch a freed one.
  Event quitEvent;
  Event stateChangedEvent;
  Event scriptGate;  // set while statements may run
  Event commandLock; // set = free
  Event voiceProgressEvent;
  Event skipOnEvent;
  Event variablesChangedEvent;
};

// The process-wide engine state.
EngineState& Engine();

// Puts flags and events into their starting states: quit flag 0, quit, state-
// changed, voice, skip and variables events reset, the script gate and the
// command lock set (free), previous state 0. Called by StartEngine.
void InitEngineEvents();

// Stores the previous state, then the new one, then signals the state change.
// Called from another thread than the main one it also wakes the main loop.
int SetEngineState(int32_t state);

// Called by SetEngineState off the main thread (see platform/main_thread.h);
// the start-up code installs the main loop's wake-up here.
void SetMainThreadWakeup(void (*wakeup)());

// Sets the quit flag, then latches the quit event (so that no waiter can reset
// it any more) and wakes every thread blocked on a lock slot.
void SignalQuit();
inline bool Quitting() { return Engine().quitFlag.load(std::memory_order_acquire) != 0; }

// Play speed.
constexpr int kSpeedSkipIndex = 12;
constexpr int kSpeedNormalIndex = 3;
extern const double SpeedTable[13];  // entries 1..12; entry 0 unused
double CurrentSpeedFactor();
int SetPlaySpeed(int index);
int IsAutoAdvancing();
// Sleeps ms / CurrentSpeedFactor() in 1 ms steps, ending early when the state
// leaves 256..511 or quitting began. Outside 256..511 it returns at once.
void SleepScaled(int32_t milliseconds);

// Flag bits of WaitForEngineEvents and the values it reports.
enum : uint32_t {
  kWaitQuit = 0x1,
  kWaitStateChanged = 0x2,
  kWaitVariablesChanged = 0x4,
  kWaitSkipOn = 0x8,
  kWaitEnterOrClick = 0x10,  // wait events 257 (Enter) and 769 (left button) of the current screen
  kWaitWheelDown = 0x20,     // wait event 1026 of the current screen
  kWaitFrameThreadEnded = 0x40,
  kWaitVoiceProgress = 0x80,
  kWaitCallerHandle = 0x1000000,
  kWaitTimedOut = 0x10000000,
};

// Waits for the selected engine events and the caller's handle (nullptr = none)
// for ms milliseconds (kWaitInfinite = no limit). Every selected event that is
// already set is reset first, so only a new signal ends the wait; a handle that
// stays signalled (an ended thread) ends it at once. A wait that selects quit
// returns kWaitQuit at once once quitting. Returns the flag of the event that
// ended the wait (the first in the order of the flag bits), or kWaitTimedOut on
// time-out and for an empty list.
uint32_t WaitForEngineEvents(uint32_t flags, Event* handle, uint32_t ms);

// The same wait for a caller that loops on lasting records (the state word, a
// block's state) and must not sleep through a change that came after it last
// looked but before the events were reset: after the resets `missed` is asked
// once, and a non-zero answer (a flag value) is returned without waiting.
uint32_t WaitForEngineEvents(uint32_t flags, Event* handle, uint32_t ms, const std::function<uint32_t()>& missed);

// The same wait up to a time of the clock's microseconds (NowUs()): the frame
// loop waits for the next frame's start with it.
uint32_t WaitForEngineEventsUntil(uint32_t flags, Event* handle, uint64_t deadlineUs);

// Sources of the input and frame-thread entries of WaitForEngineEvents. The
// wait-event table installs a lookup of the wait event of a code for the first
// (secondScreen false) or second screen; the scene engine installs the frame
// thread's "ended" event. Either may be absent.
using ScreenWaitEventLookup = Event* (*)(bool secondScreen, int code);
void SetScreenWaitEventLookup(ScreenWaitEventLookup lookup);
void SetFrameThreadEndedEvent(std::shared_ptr<Event> ended);

}  // namespace orv
