// Saving a slot: a scene of 200 image nodes (colour images, which no file
// holds, so the save writes each as a generated image) and a two-context
// script chain (the chapter calls a scene of another file, which waits).
//   build          - every block built in memory: the part during which the
//                    script records and the scene are read under their locks
//   write_nosync   - built and written, the disk's sync left out
//   write_fsync    - built and written with every file and folder synced,
//                    on the disk of the folder the benchmark runs in
// Run from a folder on the disk to measure (the save goes to a fresh folder
// under the working folder).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/disk_ops.h"
#include "core/engine_state.h"
#include "core/lock_table.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "core/wait_events.h"
#include "save/save_game.h"
#include "save/slot_writer.h"
#include "scene/clip_area.h"
#include "scene/draw_list.h"
#include "scene/edit_gates.h"
#include "scene/scene_root.h"
#include "script/interpreter.h"
#include "script/scene_hooks.h"
#include "script/script_context.h"

namespace orv {
namespace {

// The game, started once for the whole program.
struct SavedGame {
  std::string dir;
  bool ready = false;

  SavedGame() {
    char pattern[] = "./orv_save_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = std::filesystem::absolute(pattern).string();
    std::string colours;
    for (int i = 0; i < 200; ++i)
      colours += "  CreateColor(\"n" + std::to_string(i) + "\", " + std::to_string(i % 50) + ", " +
                 std::to_string(i * 5 % 1000) + ", " + std::to_string(i * 3 % 560) + ", 64, 48, #" +
                 std::to_string(100000 + i) + ");\n";
    std::ofstream(dir + "/main.txt") << "\nchapter main {\n" << colours
                                     << "  $gen = 1;\n  call_scene other.txt->s1;\n}\n";
    std::ofstream(dir + "/other.txt") << "\nscene s1 {\n  $inside = 1;\n  while (1) { WaitKey(); }\n}\n";
    InitEngineEvents();
    InitLockTable();
    CreateWaitEvents();
    InstallScriptBlockHooks();
    ClearSceneRoots();
    ClearDrawLists();
    ResetEditGates();
    ResetScreenClipArea();
    SetScriptBaseFolder(dir + "/");
    SetBasePath(dir + "/");
    SetSaveFolder(dir + "/save");
    SetSavingEnabled(1);
    SetEngineState(kStateRunning);
    SetStartScriptName("main.txt");
    if (!StartMainScript()) return;
    for (int i = 0; i < 20000; ++i) {
      const std::optional<ScriptVariable> inside = FindVariable("$inside");
      if (inside && inside->value == 1) {
        ready = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~SavedGame() {
    SetEngineState(kStateStart);
    StopScriptThreads();
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

SavedGame& Game() {
  static SavedGame game;
  return game;
}

int NoSync(int, const std::string&) { return 0; }

void Save(benchmark::State& state, bool write, bool sync) {
  if (!Game().ready) {
    state.SkipWithError("the game did not start");
    return;
  }
  GetDiskOps() = SystemDiskOps();
  if (!sync) GetDiskOps().fsync = NoSync;
  size_t bytes = 0, images = 0;
  for (auto _ : state) {
    SlotWrite w;
    std::string why;
    if (!BuildSlotWrite(1, w, why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    if (write && !WriteSlot(w, why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    bytes = 0;
    for (const SlotWrite::File& f : w.files) bytes += f.bytes.size();
    for (const auto& image : w.images) bytes += image.size();
    bytes += w.commonVariables.size() + w.readFlags.size();
    images = w.images.size();
  }
  GetDiskOps() = SystemDiskOps();
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["images"] = static_cast<double>(images);
}

void BM_SaveSlot_build(benchmark::State& state) { Save(state, false, false); }
void BM_SaveSlot_write_nosync(benchmark::State& state) { Save(state, true, false); }
void BM_SaveSlot_write_fsync(benchmark::State& state) { Save(state, true, true); }

BENCHMARK(BM_SaveSlot_build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSlot_write_nosync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSlot_write_fsync)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace orv
