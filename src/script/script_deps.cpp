// TEMPORARY: see script_deps.h.
#include "script/script_deps.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/cp932.h"

namespace orv::script_deps {

namespace {
std::atomic<int32_t> g_state{0};
std::recursive_mutex g_loadLock;
std::mutex g_randomMutex;
}  // namespace

int32_t EngineStateNow() { return g_state.load(); }
void SetEngineStateForTesting(int32_t state) { g_state.store(state); }

void LockScriptLoading() { g_loadLock.lock(); }
void UnlockScriptLoading() { g_loadLock.unlock(); }

uint32_t NowMs() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

int32_t Random15() {
  static std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)));
  std::lock_guard<std::mutex> lock(g_randomMutex);
  return static_cast<int32_t>(generator() & 0x7FFF);
}

bool ReadWholeFile(std::string_view path, std::string& out) {
  out.clear();
  std::string diskPath = Cp932ToUtf8(BackslashesToSlashes(path));
  FILE* f = std::fopen(diskPath.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

}  // namespace orv::script_deps
