// The spine of the program: the start-up chain, the main loop, the game start
// that runs whenever the engine state is 1, the shutdown chain, the engine-core
// start and stop, and the quit request.
//
// Every chain step returns non-zero for success; a chain stops at the first
// step that returns 0. The chains are tables so that tests can replace steps.
#pragma once

#include <cstdint>
#include <span>

#include "platform/system_info.h"

namespace orv {

// The process entry: start-up, main loop, shutdown. 0 after a normal quit, 1
// when start-up, a game start or the main loop failed.
int WinMain();

// The end of a quit in play (the close button, the Exit command, SIGTERM, a
// lost display): the shutdown chain, then the exit code 0.
int QuitInOrder();

// 0 when all eleven start-up steps succeeded (the state is then 1), else 1.
int RunStartup();
// Serves the main thread until quitting: 0 then, 1 when a game start failed.
int RunMainLoop();
// The eleven shutdown steps, each safe when its start never ran. Returns 0.
int RunShutdown();
// The game start of state 1: stops what a running game left, runs the seven
// game-start steps and sets state 256. 1, or 0 when a step failed.
int StartGame();
// Engine-core start and stop.
int StartEngine();
int StopEngine();
bool EngineInitialised();
// Sets the quit flag and the quit event, from any thread; wakes the main loop.
void RequestQuit();

// The five information texts; always 1.
int ReadSystemInformation();
SystemInformation GetSystemInformation();
// The operating-system code: on this platform always 0xFFFF, the code of a
// system newer than any the scripts recognise.
int32_t GetOsVersionCode();
int32_t OsVersionCode();  // as stored by StartEngine
// 1 when this is the only running instance, 0 otherwise: another copy holds
// the lock, or the lock file cannot be opened (start-up then says which).
int GuardSingleInstance();
// 1 when the processor has MMX and SSE; otherwise asks (string 122) whether to
// stop: Yes gives 0, No gives 1.
int CheckCpuFeatures();
int CheckCpuFeaturesWith(uint32_t cpuidEdx);

struct ChainStep {
  const char* name;
  int (*run)();
};
std::span<ChainStep> StartupChain();    // 11 steps
std::span<ChainStep> GameStartChain();  // 7 steps
std::span<ChainStep> GameStopChain();   // 5 steps, when a running game restarts
std::span<ChainStep> ShutdownChain();   // 11 steps
// The main loop's calls: [0] LoadGameWithLoadingImage, [1] PumpOneMessage,
// [2] RecoverLostDevice.
std::span<ChainStep> MainLoopSteps();

}  // namespace orv
