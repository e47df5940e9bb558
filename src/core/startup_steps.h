// Steps of the start-up, game-start, main-loop and shutdown chains that other
// parts of the engine provide. Each returns non-zero for success and must be
// safe to call when its counterpart never ran.
#pragma once

#include <cstdint>

namespace orv {

// Declared again here from their own headers, which cannot all be included in
// one file: the game window, the sprite geometry and the presenter.
int ResetWindowHandlers();
int CreateGameWindow();
int ReleaseWindowDCs();
int32_t PumpOneMessage();
int InitTrigTables();
int InitPresenter();
int ReleasePresenter();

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
// Scene engine and script threads.
int StartSceneEngine();
int StopSceneEngine();
int StartMainScript();
int StopScriptThreads();

}  // namespace orv
