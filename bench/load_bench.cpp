// Loading a slot in the real program: a scene of 200 image nodes (eight
// PNG files), a text and a playing sound, saved once; then, in the running
// game, a load from the Load command's read and check of the slot to engine
// state 256: the teardown, the restore of variables, backlog, script state and
// scene, the pass after the loading image and the script thread resumed. The
// loading image, its fades, presents and pauses are left out (they are paced,
// not work). The steps run on the game runner's driver thread in the game's
// process, one load after the other, each timed on its own.
//   load_ms (median), min_ms, max_ms   over the loads of one run
// Run from a folder on the disk (the game goes to a fresh folder there).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/scene_lock.h"
#include "core/thread_table.h"
#include "save/load_game.h"
#include "save/scene_restore.h"
#include "scene/scene_engine.h"
#include "script/engine_modes.h"
#include "script/script_context.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

constexpr int kLoads = 11;

std::string GameScript() {
  std::string s = "// load bench\r\nchapter main {\r\n";
  for (int i = 0; i < 200; ++i)
    s += "  CreateTexture(\"n" + std::to_string(i) + "\", " + std::to_string(i % 50) + ", " +
         std::to_string(i * 5 % 960) + ", " + std::to_string(i * 3 % 520) + ", \"img" + std::to_string(i % 8) +
         ".png\");\r\n";
  s += "  CreateText(\"text\", 60, 100, 400, 600, 100, \"ABCDEFGHIJ\");\r\n";
  s += "  CreateSound(\"snd\", BGM, \"tone\");\r\n";
  s += "  Request(\"snd\", \"Play\");\r\n";
  s += "  Draw();\r\n  Save(1);\r\n  $loaded = $loaded + 1;\r\n  while (1) { WaitKey(); }\r\n}\r\n";
  return s;
}

// One load as the main loop's step does it, without the loading image.
std::string TimedLoad() {
  const auto start = std::chrono::steady_clock::now();
  if (!RequestLoad(1, false)) return "refused";
  if (!LoadGame()) return "failed";
  ResetMenuFlags();
  RestoreSceneAfterLoad();
  {
    SceneLockGuard lock;
    ResumeSceneMedia(0);
  }
  ResumeEngineThread(GetScriptRuntime().normalChain.thread);
  SetEngineState(kStateRunning);
  PumpMessages(InputModeGame);
  ClearLoadRequest();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ms);
  return text;
}

void BM_LoadSlot(benchmark::State& state) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni());
  game.Write("main.txt", GameScript());
  for (int i = 0; i < 8; ++i)
    game.Write("img" + std::to_string(i) + ".png",
               test::MakePng(64, 48, 6, 8, false, [i](int x, int y, int c) { return unsigned((x + y + c * 40 + i * 30) & 255); }));
  game.Write("tone.wav", test::MakeWave(test::SampleBytes(test::ToneSamples(44100 * 4, 2, 44100, 440, 0.3))));
  std::vector<test::GameAction> actions = {test::WaitRunning(), test::WaitForInput(60000)};
  for (int i = 0; i < kLoads; ++i) {
    actions.push_back(test::Probe("load" + std::to_string(i), TimedLoad));
    actions.push_back(test::WaitForInput(60000));
  }
  actions.push_back(test::CloseWindow());
  std::vector<double> ms;
  for (auto _ : state) {
    test::GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 300000});
    if (!r.actionsDone) {
      state.SkipWithError(("the game did not run: " + r.Describe()).c_str());
      return;
    }
    for (int i = 0; i < kLoads; ++i) {
      const std::string text = r.probes["load" + std::to_string(i)];
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      if (end == text.c_str()) {
        state.SkipWithError(("load " + std::to_string(i) + ": " + text).c_str());
        return;
      }
      ms.push_back(v);
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["load_ms"] = ms[ms.size() / 2];
  state.counters["min_ms"] = ms.front();
  state.counters["max_ms"] = ms.back();
}

BENCHMARK(BM_LoadSlot)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
