// TEMPORARY stand-ins for services that other subsystems are landing (engine
// state, lock slot 5, the engine clock and random generator, whole-file reads).
// Every call site goes through these few functions so that switching to the
// real headers is a local change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::script_deps {

int32_t EngineStateNow();
void SetEngineStateForTesting(int32_t state);

// Lock slot 5 (script loading), recursive.
void LockScriptLoading();
void UnlockScriptLoading();
struct ScriptLoadingLock {
  ScriptLoadingLock() { LockScriptLoading(); }
  ~ScriptLoadingLock() { UnlockScriptLoading(); }
  ScriptLoadingLock(const ScriptLoadingLock&) = delete;
  ScriptLoadingLock& operator=(const ScriptLoadingLock&) = delete;
};

uint32_t NowMs();
// 0..32767 from the engine generator, seeded once.
int32_t Random15();

bool ReadWholeFile(std::string_view path, std::string& out);

}  // namespace orv::script_deps
