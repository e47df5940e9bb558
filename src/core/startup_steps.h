// Steps of the start-up, game-start, main-loop and shutdown chains that other
// parts of the engine provide. Each returns non-zero for success and must be
// safe to call when its counterpart never ran.
#pragma once

#include <cstdint>

namespace orv {

// Compositor.
int BuildLumaTables();
int InitBlendWorkers();
int StopBlendWorkers();
// Display device.
int CreateD3DDevice();
int RecoverLostDevice();
int ReleaseD3DDevice();
// Menu bar.
int LoadMenuBar();
int ReleaseMenuBar();
// Text and backlog.
int InitGlyphCache();
int InitBacklog();
int FreeBacklog();
int LoadTextSettings();
int LoadTextIcons();
int ReleaseTextIcons();
// Sound.
int InitDirectSound();
int ReleaseDirectSound();
// Save and load.
int LoadGameWithLoadingImage();
// Scene engine, script threads and the game window.
int StartSceneEngine();
int StopSceneEngine();
int StartMainScript();
int StopScriptThreads();
int ResetWindowHandlers();
int CreateGameWindow();
int ReleaseWindowDCs();
int32_t PumpOneMessage();

}  // namespace orv
