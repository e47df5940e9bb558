// The saved scene of a busy screen: 200 colour nodes, a text node and a
// sound node. The snapshot takes every record under the scene lock; the
// restore checks the block, replays every command text and puts the state
// back, then runs the after-load pass (the loading image's fades are not part
// of it).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/lock_table.h"
#include "core/scene_lock.h"
#include "core/wait_events.h"
#include "media/direct_sound.h"
#include "save/scene_restore.h"
#include "save/scene_snapshot.h"
#include "scene/node_tree.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "script/command_dispatch.h"
#include "script/script_context.h"

namespace orv {
namespace {

// The same key goes into the script context, registers the scene root, picks the nodes to clear
// and is the one owner given to the restore check, so these uses must agree.
constexpr int32_t kOwner = 11;

ScriptContext& Context() { return GetScriptRuntime().normalChain; }

void Replay(const std::string& text) {
  size_t cursor = 0;
  RunCommandText("", Context(), text, cursor);
}

// The static flag limits the engine setup to the first call, because both benchmarks run in one
// process. The nodes are made on every call, so each benchmark ends with ClearScene before the
// same names are created again.
void MakeScene() {
  static bool ready = false;
  if (!ready) {
    InitEngineEvents();
    InitLockTable();
    CreateWaitEvents();
    SetSoundSink(SoundSink::kMemory);
    InitDirectSound();
    SetEngineState(kStateRunning);
    Context().ownerId.store(kOwner);
    Context().savedOwnerId = kOwner;
    Context().inUse = 1;
    AddSceneRoot(kOwner);
    ready = true;
  }
  for (int i = 0; i < 200; ++i) {
    Replay("CreateColor(\"n" + std::to_string(i) + "\"," + std::to_string(i % 7) + "," + std::to_string(i * 5 % 1000) +
           "," + std::to_string(i * 3 % 560) + ",32,32,#FF8000);");
  }
  Replay("CreateText(\"text\",10,40,400,600,100,\"Saved scenes are rebuilt from their command texts.\");");
  Replay("CreateSound(\"sound\",SILENT,\"none\");");
}

void ClearScene() {
  SceneLockGuard lock;
  for (SceneNode* n = FindFirstTopNode(kOwner); n;) {
    // The sibling is read first, because n must not be touched once its tree is deleted.
    SceneNode* next = n->nextSibling;
    DeleteNodeTree(n, kOwner);
    n = next;
  }
}

void BM_SnapshotOf200ImagesTextAndSound(benchmark::State& state) {
  MakeScene();
  std::vector<uint8_t> frames;
  std::vector<GeneratedImage> images;
  for (auto _ : state) {
    BuildSceneSnapshot(1, frames, images, nullptr);
    benchmark::DoNotOptimize(frames.data());
  }
  // The count is read low byte first from bytes 12 and 13, so 0xCA and 0x00 give 202; the size
  // test keeps a short block from being indexed past its end.
  state.counters["records"] = static_cast<double>(frames.size() > 15 ? frames[12] | frames[13] << 8 : 0);
  state.counters["bytes"] = static_cast<double>(frames.size());
  ClearScene();
}
BENCHMARK(BM_SnapshotOf200ImagesTextAndSound)->Unit(benchmark::kMillisecond);

void BM_RestoreOf200ImagesTextAndSound(benchmark::State& state) {
  MakeScene();
  std::vector<uint8_t> frames;
  std::vector<GeneratedImage> images;
  BuildSceneSnapshot(1, frames, images, nullptr);
  const uint32_t keys[] = {kOwner};
  SnapshotCheck check;
  check.slot = 1;
  check.ownerKeys = keys;
  std::string why;
  for (auto _ : state) {
    // Emptying the scene stays out of the timing, and each round restores without the last round's
    // nodes in place.
    state.PauseTiming();
    ClearScene();
    state.ResumeTiming();
    SetEngineState(kStateLoading);
    if (!ValidateSceneSnapshot(frames, check, &why) || !CheckSceneSnapshot(frames, &why)) break;
    // A failed check breaks out before this line, so text still in why after the loop means a
    // failure.
    why.clear();
    RestoreSceneAfterLoad();
    SetEngineState(kStateRunning);
  }
  // A break leaves the state at loading, so it is put back here.
  SetEngineState(kStateRunning);
  if (!why.empty()) state.SkipWithError(why.c_str());
  ClearScene();
}
BENCHMARK(BM_RestoreOf200ImagesTextAndSound)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
