#include "scene/scene_env.h"

#include <chrono>

namespace orv {

// Temporary stand-ins until the engine core lands.
int SceneEngineState() { return 256; }
bool SceneQuitting() { return false; }
bool SceneSkipMode() { return false; }
uint32_t SceneNowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace orv

namespace orv {
bool SceneVariableText(std::string_view, std::string&) { return false; }
}  // namespace orv
