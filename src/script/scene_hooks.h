// The calls script code makes into the scene and the window. The script
// runtime is built and tested before (and without) those subsystems, so it
// reaches them through this table: every entry may stay empty, in which case
// the call does nothing and reports the neutral answer given below. The scene
// engine and the window fill the entries when they start.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct ScriptBlock;

struct SceneHooks {
  // Frames: whether the frame thread runs its frames (empty: false); suspend
  // (0) or resume (1) them; mark every node for redraw under the scene lock.
  bool (*framesRunning)() = nullptr;
  void (*suspendFrames)(int resume) = nullptr;
  void (*markAllNodesForRedraw)() = nullptr;
  void (*markScreenDirty)() = nullptr;
  void (*presentOneFrame)() = nullptr;
  bool (*frameThreadRunning)() = nullptr;  // empty: false
  uint32_t (*frameIntervalMs)() = nullptr;  // the current frame interval; empty: 16

  // Nodes of an owner's scene root.
  void (*deleteNodesByPath)(int32_t ownerId, std::string_view pattern) = nullptr;
  // The name node of a called block's scope; empty: success.
  bool (*createNameNode)(std::string_view scope, int32_t ownerId, std::string_view callerScope,
                         std::string_view commandText) = nullptr;

  // Buttons: the select/case test (empty: not chosen), hover and group marks.
  bool (*updateButtons)(int32_t ownerId, ScriptBlock* block, std::string_view path, int32_t inputFlag) = nullptr;
  void (*resetButtonHover)() = nullptr;
  void (*clearHoveredButton)() = nullptr;
  void (*clearButtonGroupMarks)() = nullptr;

  // Scene media around a system screen.
  void (*pauseSceneMedia)() = nullptr;
  void (*resumeSceneMedia)(int keepMoviesPaused) = nullptr;
  void (*refreshCaptureImages)() = nullptr;

  // Window and input (empty: the window's own functions): the mouse in game
  // coordinates, the input handlers' press flag, the arrow cursor, the input
  // handler selection (0 minimal, 3 game); putting the cursor back where it
  // is (empty: nothing).
  void (*mousePosition)(int32_t& x, int32_t& y) = nullptr;
  int32_t (*inputPressFlag)() = nullptr;
  void (*setArrowCursor)() = nullptr;
  void (*selectInputHandler)(int mode) = nullptr;
  void (*restoreMouseCursor)() = nullptr;
};

// The process-wide table. Fill it before script threads start.
SceneHooks& GetSceneHooks();

// Fills this table with the scene's functions.
void InstallSceneHooks();
// Fills the scene's table through which it asks about the script blocks that
// its actions and waits carry (scene/script_block_hooks.h).
void InstallScriptBlockHooks();

// Calls through the table, in their own namespace so that they never clash
// with the scene's own functions of the same names.
namespace scene_hooks {
bool FramesRunning();
void SuspendFrames(int resume);
void MarkAllNodesForRedraw();
void MarkScreenDirty();
void PresentOneFrame();
bool FrameThreadRunning();
uint32_t FrameIntervalMs();
void DeleteScopeNodes(int32_t ownerId, std::string_view pattern);
bool CreateNameNode(std::string_view scope, int32_t ownerId, std::string_view callerScope,
                    std::string_view commandText);
bool UpdateButtons(int32_t ownerId, ScriptBlock* block, std::string_view path, int32_t inputFlag);
void ResetButtonHover();
void ClearHoveredButton();
void ClearButtonGroupMarks();
void PauseSceneMedia();
void ResumeSceneMedia(int keepMoviesPaused);
void RefreshCaptureImages();
void GameMousePosition(int32_t& x, int32_t& y);
int32_t InputPressFlag();
void SetArrowCursor();
void SelectInputHandler(int mode);
void RestoreMouseCursor();
}  // namespace scene_hooks

}  // namespace orv
