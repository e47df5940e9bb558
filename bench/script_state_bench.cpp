// The script-state block of a two-context chain whose first context holds
// several script files of some size: writing it (what a save costs on the
// script thread) and the build step of a load (checking it and parsing the
// saved texts again).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script/preprocess.h"
#include "script/script_context.h"
#include "script/script_state_block.h"

namespace {

// A file of `scenes` scenes, each a few lines of statements.
std::string ScriptText(int file, int scenes) {
  std::string text = file == 0 ? "\nchapter main {\n  $a = 1;\n}\n" : "\n";
  for (int i = 0; i < scenes; ++i) {
    text += "scene s" + std::to_string(file) + "_" + std::to_string(i) + " {\n";
    for (int line = 0; line < 12; ++line) text += "  $v = $v + " + std::to_string(line) + "; // a line of the scenario\n";
    text += "}\n";
  }
  return text;
}

void MakeChain(int files, int scenes) {
  orv::ScriptContext& head = orv::GetScriptRuntime().normalChain;
  orv::FreeContextChain(head);
  orv::ScriptContext* first = orv::AllocContext(&head);
  for (int f = 0; f < files; ++f) {
    orv::ScriptFileSlot& slot = first->slots[f];
    slot.used = true;
    slot.path = "data\\script\\file" + std::to_string(f) + ".txt";
    slot.text = ScriptText(f, scenes);
    first->loadTimes[f] = 100 + f;
    orv::ParseBlockHeaders(*first, f, false);
  }
  first->currentBlock = &first->firstBlock;
  orv::ScriptContext* second = orv::AllocContext(&head);
  second->slots[0].used = true;
  second->slots[0].path = "data\\script\\menu.txt";
  second->slots[0].text = ScriptText(0, 4);
  second->loadTimes[0] = 500;
  orv::ParseBlockHeaders(*second, 0, false);
  second->currentBlock = &second->firstBlock;
  second->running = 1;
  first->calleeContext = second;
  second->callerContext = first;
}

void BM_SerializeScriptState(benchmark::State& state) {
  MakeChain(static_cast<int>(state.range(0)), 40);
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    orv::SerializeScriptState(bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  orv::FreeContextChain(orv::GetScriptRuntime().normalChain);
}
BENCHMARK(BM_SerializeScriptState)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_BuildScriptState(benchmark::State& state) {
  MakeChain(static_cast<int>(state.range(0)), 40);
  std::vector<uint8_t> bytes;
  orv::SerializeScriptState(bytes);
  orv::FreeContextChain(orv::GetScriptRuntime().normalChain);
  for (auto _ : state) benchmark::DoNotOptimize(orv::BuildScriptState(bytes));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_BuildScriptState)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
