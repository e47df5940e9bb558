// What the scene reads from the engine core: the engine state, the quit flag,
// skip mode and the clock. Kept in one place so that the scene code reads the
// same way whatever the core's headers are called.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

int SceneEngineState();
bool SceneQuitting();
bool SceneSkipMode();
uint32_t SceneNowMs();
uint64_t SceneNowUs();

}  // namespace orv

namespace orv {
// The text value of a "$" or "#" script variable (looked up with its sigil).
// False when there is no such variable.
bool SceneVariableText(std::string_view name, std::string& value);
// Whether a plain variable (no subscripts) holds neither nothing, "" nor 0;
// read without allocating, for checks made on every frame.
bool SceneVariableTrue(std::string_view name);
// Replaces the variable lookup (tests; null restores the store's lookup).
using SceneVariableLookup = bool (*)(std::string_view name, std::string& value);
void SetSceneVariableLookup(SceneVariableLookup lookup);
}  // namespace orv

namespace orv {
// The play-speed factor of the current speed setting.
double SceneSpeedFactor();
}  // namespace orv
