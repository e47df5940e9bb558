#include "core/input_bridge.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace orv {

// TEMPORARY stand-ins until the variable store, the wait-event table and the
// lock table land.
namespace {
std::mutex g_mutex;
std::map<std::string, int32_t, std::less<>> g_vars;
std::set<int> g_events;
}  // namespace

void InputSetVariable(std::string_view name, int32_t value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_vars[std::string(name)] = value;
}

bool InputVariableExists(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_vars.find(name) != g_vars.end();
}

void InputSignalWaitEvent(int flag, int code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (flag)
    g_events.insert(code);
  else
    g_events.erase(code);
}


}  // namespace orv

namespace orv {
int32_t InputBridgeVariableForTesting(std::string_view name, int32_t missing) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_vars.find(name);
  return it == g_vars.end() ? missing : it->second;
}
bool InputBridgeEventSetForTesting(int code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_events.count(code) != 0;
}
void InputBridgeResetForTesting() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_vars.clear();
  g_events.clear();
}
}  // namespace orv
