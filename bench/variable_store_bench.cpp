// Variable lookups and statement evaluation with a full "$" half: lookups go
// through the name index, so their cost must not grow with the record count.
#include <benchmark/benchmark.h>

#include <string>

#include "core/expression.h"
#include "core/variable_store.h"

namespace {

void FillLocalHalf(size_t count) {
  orv::ClearLocalVariables();
  for (size_t i = 0; i < count; ++i) orv::SetVariableNumber("$v" + std::to_string(i), double(i));
}

void BM_FindVariable(benchmark::State& state) {
  FillLocalHalf(static_cast<size_t>(state.range(0)));
  std::string last = "$v" + std::to_string(state.range(0) - 1);
  for (auto _ : state) benchmark::DoNotOptimize(orv::FindVariable(last));
}
BENCHMARK(BM_FindVariable)->Arg(16)->Arg(orv::kLocalVariableCount);

void BM_EvaluateIncrement(benchmark::State& state) {
  FillLocalHalf(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orv::EvaluateText("$v1=$v1+1"));
}
BENCHMARK(BM_EvaluateIncrement)->Arg(16)->Arg(orv::kLocalVariableCount);

void BM_SerializeLocalHalf(benchmark::State& state) {
  FillLocalHalf(orv::kLocalVariableCount);
  for (auto _ : state) benchmark::DoNotOptimize(orv::SerializeLocalVariables());
}
BENCHMARK(BM_SerializeLocalHalf);

}  // namespace
