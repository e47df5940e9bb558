// Fills the table through which script code reaches the scene.
#include "compositor/presenter.h"
#include "platform/event.h"
#include "core/cursor_state.h"
#include "scene/button_hit_test.h"
#include "scene/name_node.h"
#include "scene/node_request.h"
#include "scene/scene_engine.h"
#include "scene/scene_lock.h"
#include "scene/scene_root.h"
#include "core/game_window.h"
#include "core/input.h"
#include "core/engine_state.h"
#include "core/text_helpers.h"
#include "compositor/presenter_sdl.h"
#include "script/scene_hooks.h"
#include "script/script_block.h"
#include "script/variable_store.h"

namespace orv {

void InstallSceneHooks() {
  SceneHooks& h = GetSceneHooks();
  h.framesRunning = [] { return IsSceneEngineRunning() && FrameRunEvent().IsSet(); };
  h.suspendFrames = [](int resume) { SuspendFrames(resume); };
  h.markAllNodesForRedraw = [] {
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  };
  h.markScreenDirty = [] { MarkWholeScreenDirty(); };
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
  h.navigateButtons = [](int code) { NavigateButtons(code); };
  h.pauseSceneMedia = [] {
    SceneLockGuard lock;
    PauseSceneMedia();
  };
  h.resumeSceneMedia = [](int keepMovies) {
    SceneLockGuard lock;
    ResumeSceneMedia(keepMovies);
  };
  InputServices& input = GetInputServices();
  if (!input.framesRunning) input.framesRunning = [] { return IsFrameThreadRunning(); };
  if (!input.markScreenDirty) input.markScreenDirty = [] { MarkWholeScreenDirty(); };
  // Unless the system-variable services installed theirs: the game runs and
  // neither "$SYSTEM_menu_enable" nor "$SYSTEM_menu_lock" is set (Ctrl, Enter
  // and the menu keys depend on it).
  if (!input.canOpenSystemMenu)
    input.canOpenSystemMenu = [] {
      auto set = [](const char* name) {
        std::optional<ScriptVariable> v = FindVariable(name);
        return v && DoubleToInt32(v->value) != 0;
      };
      return Engine().state.load() == kStateRunning && !set("$SYSTEM_menu_enable") && !set("$SYSTEM_menu_lock");
    };
  WindowServices& window = GetWindowServices();
  // Paint runs on the main thread: it shows the whole staged picture at once.
  if (!window.present) window.present = [] { PresentStagedFrame(true); };
  if (!window.resumeSceneMedia)
    window.resumeSceneMedia = [](int keepMovies) {
      SceneLockGuard lock;
      ResumeSceneMedia(keepMovies);
    };
}

}  // namespace orv
