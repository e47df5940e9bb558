// Fills the tables between script code and the scene: the scene functions that
// statements call, and what the scene asks about a script block.
#include "compositor/presenter.h"
#include "core/cursor_state.h"
#include "core/scene_lock.h"
#include "platform/event.h"
#include "scene/button_hit_test.h"
#include "scene/name_node.h"
#include "scene/node_request.h"
#include "scene/scene_engine.h"
#include "scene/scene_root.h"
#include "scene/script_block_hooks.h"
#include "script/interpreter.h"
#include "script/scene_hooks.h"
#include "script/script_block.h"

namespace orv {

// Fills the table in place with captureless lambdas, which convert to the plain function pointers
// it holds. They stand in namespace orv, so an unqualified call such as SuspendFrames reaches the
// scene's function and not the wrapper in scene_hooks. Entries not assigned here keep their value,
// so the mouse and input calls go on using the window's functions if nothing else fills them.
void InstallSceneHooks() {
  SceneHooks& h = GetSceneHooks();
  // Both must hold: a running engine whose run event is not set counts as not running frames.
  h.framesRunning = [] { return IsSceneEngineRunning() && FrameRunEvent().IsSet(); };
  h.suspendFrames = [](int resume) { SuspendFrames(resume); };
  h.markAllNodesForRedraw = [] {
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  };
  h.markScreenDirty = [] { MarkWholeScreenDirty(); };
  // The scene lock is held until RenderNow returns, so nothing else that takes it can change the
  // scene in mid-frame.
  h.presentOneFrame = [] {
    SceneLockGuard lock;
    RenderNow();
  };
  h.frameThreadRunning = [] { return IsFrameThreadRunning(); };
  h.frameIntervalMs = [] { return static_cast<uint32_t>(FrameIntervalMs()); };
  h.deleteNodesByPath = [](int32_t ownerId, std::string_view pattern) {
    DeleteNodesByPath(ownerId, std::string(pattern));
  };
  h.createNameNode = [](std::string_view path, int32_t ownerId, std::string_view scope,
                        std::string_view commandText) {
    return CreateNameNode(path, ownerId, scope, commandText) != 0;
  };
  // The select statement tests its buttons at the pointer position it
  // remembered when its wait ended.
  h.updateButtons = [](int32_t ownerId, ScriptBlock* block, std::string_view path, int32_t inputFlag) {
    int x = 0, y = 0;
    // A block that never stored a pointer position hands over its reset values, -1 and -1; the
    // live pointer is asked only when there is no block.
    if (block) {
      x = block->selectCursorX;
      y = block->selectCursorY;
    } else {
      GetGameCursorPos(x, y);
    }
    return UpdateButtons(ownerId, x, y, path, inputFlag) != 0;
  };
  h.resetButtonHover = [] { ResetButtonHover(); };
  h.clearHoveredButton = [] { ClearHoveredButton(); };
  h.clearButtonGroupMarks = [] { ClearButtonGroupMarks(); };
  h.pauseSceneMedia = [] {
    SceneLockGuard lock;
    PauseSceneMedia();
  };
  h.resumeSceneMedia = [](int keepMovies) {
    SceneLockGuard lock;
    ResumeSceneMedia(keepMovies);
  };
}

void InstallScriptBlockHooks() {
  ScriptBlockHooks& b = GetScriptBlockHooks();
  b.ended = [](const ScriptBlock& block) { return block.state.load() == BlockState::kEnded; };
  b.ownThread = [](const ScriptBlock& block) { return block.threadMode.load() == 2; };
  // The pointer is borrowed: ResetBlock replaces the shared event, so it stays valid only while
  // something still holds that event.
  b.wakeEvent = [](const ScriptBlock& block) -> Event* { return block.event ? block.event.get() : nullptr; };
  b.prepareFramesForWait = [](int flag, const ScriptBlock& block) { PrepareFramesForWait(flag, block); };
  b.recordId = [](const ScriptBlock& block) { return block.id == kNoRecordId ? 0u : block.id; };
}

}  // namespace orv
