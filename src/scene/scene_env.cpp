/*
 * Forwards the scene's reads to the engine core and keeps one replaceable function pointer for
 * script variables. Both variable calls load that atomic pointer once, so a swap made meanwhile
 * takes effect at the next call.
 */
#include "scene/scene_env.h"

#include <atomic>
#include <optional>

#include "core/engine_state.h"
#include "core/text_helpers.h"
#include "platform/clock.h"
#include "core/variable_store.h"

namespace orv {

int SceneEngineState() { return Engine().state.load(); }
bool SceneQuitting() { return Quitting(); }
bool SceneSkipMode() { return Engine().skipFlag.load() != 0; }
uint32_t SceneNowMs() { return NowMs(); }
uint64_t SceneNowUs() { return NowUs(); }
double SceneSpeedFactor() { return CurrentSpeedFactor(); }

namespace {
bool StoreLookup(std::string_view name, std::string& value) {
  std::optional<ScriptVariable> v = FindVariable(name);
  if (!v || v->type == kVarNone) return false;
  // A number becomes whole-number text, so a stored 0 gives "0", which the text test in
  // SceneVariableTrue counts as false.
  value = v->type == kVarText ? v->text : std::to_string(DoubleToInt32(v->value));
  return true;
}
std::atomic<SceneVariableLookup> variableLookup{StoreLookup};
}  // namespace

bool SceneVariableText(std::string_view name, std::string& value) { return variableLookup.load()(name, value); }

bool SceneVariableTrue(std::string_view name) {
  const SceneVariableLookup lookup = variableLookup.load();
  // The store's own lookup is bypassed to build no string; a replacement can only be asked for
  // text.
  if (lookup == StoreLookup) return VariableReadsTrue(name);
  std::string value;
  return lookup(name, value) && !value.empty() && value != "0";
}
void SetSceneVariableLookup(SceneVariableLookup lookup) { variableLookup.store(lookup ? lookup : StoreLookup); }

}  // namespace orv
