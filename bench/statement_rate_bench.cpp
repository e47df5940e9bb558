// Statements run by the real script thread: a loop counting to 20000, timed
// from the start of the main script to the end of the loop. What the thread
// pays per statement for being held by a save (a load at each boundary, a
// lock let go and taken back around each wait) shows here.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/engine_state.h"
#include "core/lock_table.h"
#include "core/variable_store.h"
#include "core/wait_events.h"
#include "script/interpreter.h"
#include "script/read_flags.h"
#include "script/scene_hooks.h"
#include "script/script_context.h"

namespace {

constexpr int kCount = 20000;

class ScriptFolder {
 public:
  ScriptFolder() {
    char pattern[] = "/tmp/orv_statement_rate_XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
    std::ofstream(dir_ + "/main.txt", std::ios::binary)
        << "\nchapter main {\n  $i = 0;\n  while ($i < " << kCount << ") { $i = $i + 1; }\n  $done = 1;\n}\n";
  }
  ~ScriptFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

double Number(const char* name) {
  auto v = orv::FindVariable(name);
  return v ? v->value : 0;
}

void StopScript() {
  orv::SetEngineState(orv::kStateStart);
  orv::StopScriptThreads();
  orv::ScriptRuntime& r = orv::GetScriptRuntime();
  orv::FreeContextChain(r.normalChain);
  orv::FreeContextChain(r.systemChain);
  r.started.store(0);
}

void BM_CountingLoop(benchmark::State& state) {
  ScriptFolder folder;
  orv::InitEngineEvents();
  orv::InitLockTable();
  orv::CreateWaitEvents();
  orv::InstallScriptBlockHooks();
  orv::FreeReadFlags();
  orv::SetScriptBaseFolder(folder.dir() + "/");
  orv::SetStartScriptName("main.txt");
  for (auto _ : state) {
    orv::ClearLocalVariables();
    orv::SetEngineState(orv::kStateRunning);
    const auto start = std::chrono::steady_clock::now();
    if (orv::StartMainScript() != 1) {
      state.SkipWithError("the script did not start");
      break;
    }
    while (Number("$done") != 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    StopScript();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  orv::CloseWaitEvents();
  orv::SetScriptBaseFolder("");
}
BENCHMARK(BM_CountingLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
