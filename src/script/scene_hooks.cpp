/*
 * Forwards calls from script code to the scene and the window through one process-wide table of
 * function pointers. A wrapper looks up its entry at the moment of the call: a filled entry gets
 * the arguments and gives the result, an empty one leaves the call without effect or yields a
 * fixed default. Mouse position, press flag, arrow cursor and input handler selection fall back to
 * the window's own functions instead. The table has no lock, so it must be filled before threads
 * that use it start.
 */
#include "script/scene_hooks.h"

#include "core/cursor_state.h"
#include "core/game_window.h"
#include "core/input.h"

namespace orv {

SceneHooks& GetSceneHooks() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static SceneHooks hooks;
  return hooks;
}

namespace scene_hooks {

// Reads the entry anew at each use: a wrapper reads it once to test it and again to call it, so an
// entry must not be cleared while another thread may be inside a wrapper.
#define ORV_HOOK(name) (GetSceneHooks().name)

bool FramesRunning() { return ORV_HOOK(framesRunning) ? ORV_HOOK(framesRunning)() : false; }
void SuspendFrames(int resume) {
  if (ORV_HOOK(suspendFrames)) ORV_HOOK(suspendFrames)(resume);
}
void MarkAllNodesForRedraw() {
  if (ORV_HOOK(markAllNodesForRedraw)) ORV_HOOK(markAllNodesForRedraw)();
}
void MarkScreenDirty() {
  if (ORV_HOOK(markScreenDirty)) ORV_HOOK(markScreenDirty)();
}
void PresentOneFrame() {
  if (ORV_HOOK(presentOneFrame)) ORV_HOOK(presentOneFrame)();
}
bool FrameThreadRunning() { return ORV_HOOK(frameThreadRunning) ? ORV_HOOK(frameThreadRunning)() : false; }
uint32_t FrameIntervalMs() { return ORV_HOOK(frameIntervalMs) ? ORV_HOOK(frameIntervalMs)() : 16; }
void DeleteScopeNodes(int32_t ownerId, std::string_view pattern) {
  if (ORV_HOOK(deleteNodesByPath)) ORV_HOOK(deleteNodesByPath)(ownerId, pattern);
}
bool CreateNameNode(std::string_view scope, int32_t ownerId, std::string_view callerScope,
                    std::string_view commandText) {
  return ORV_HOOK(createNameNode) ? ORV_HOOK(createNameNode)(scope, ownerId, callerScope, commandText) : true;
}
bool UpdateButtons(int32_t ownerId, ScriptBlock* block, std::string_view path, int32_t inputFlag) {
  return ORV_HOOK(updateButtons) ? ORV_HOOK(updateButtons)(ownerId, block, path, inputFlag) : false;
}
void ResetButtonHover() {
  if (ORV_HOOK(resetButtonHover)) ORV_HOOK(resetButtonHover)();
}
void ClearHoveredButton() {
  if (ORV_HOOK(clearHoveredButton)) ORV_HOOK(clearHoveredButton)();
}
void ClearButtonGroupMarks() {
  if (ORV_HOOK(clearButtonGroupMarks)) ORV_HOOK(clearButtonGroupMarks)();
}
void PauseSceneMedia() {
  if (ORV_HOOK(pauseSceneMedia)) ORV_HOOK(pauseSceneMedia)();
}
void ResumeSceneMedia(int keepMoviesPaused) {
  if (ORV_HOOK(resumeSceneMedia)) ORV_HOOK(resumeSceneMedia)(keepMoviesPaused);
}
void RefreshCaptureImages() {
  if (ORV_HOOK(refreshCaptureImages)) ORV_HOOK(refreshCaptureImages)();
}
// The window's own functions answer when no hook replaces them.
void GameMousePosition(int32_t& x, int32_t& y) {
  if (ORV_HOOK(mousePosition)) {
    ORV_HOOK(mousePosition)(x, y);
    return;
  }
  int gx = 0, gy = 0;
  GetGameCursorPos(gx, gy);
  x = gx;
  y = gy;
}
int32_t InputPressFlag() { return ORV_HOOK(inputPressFlag) ? ORV_HOOK(inputPressFlag)() : inputPressFlag.load(); }
void SetArrowCursor() {
  constexpr int32_t kArrowCursor = 32512;
  if (ORV_HOOK(setArrowCursor)) {
    ORV_HOOK(setArrowCursor)();
  } else {
    ChangeCursor(kArrowCursor);
  }
}
void SelectInputHandler(int mode) {
  if (ORV_HOOK(selectInputHandler)) {
    ORV_HOOK(selectInputHandler)(mode);
  } else {
    PumpMessages(mode);
  }
}
void RestoreMouseCursor() {
  if (ORV_HOOK(restoreMouseCursor)) ORV_HOOK(restoreMouseCursor)();
}

#undef ORV_HOOK

}  // namespace scene_hooks

}  // namespace orv
