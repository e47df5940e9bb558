// The scene engine: its start and stop, the frame thread that runs the update
// and render passes, the suspend/resume switch of the frames, and the
// immediate renders used by commands and captures.
#pragma once

#include <cstdint>

namespace orv {

struct SceneNode;
class Event;

// Game-start step: resets the roots, draw lists, gates and the screen clip
// area, and starts the frame thread with frames suspended. 1/0.
int StartSceneEngine();
// Shutdown step: stops the frame thread (waiting a bounded time). Nodes are not
// freed. 1.
int StopSceneEngine();
// The state of StartSceneEngine without the frame thread (tests run frame
// turns themselves). 1/0.
int InitSceneEngine();
bool IsSceneEngineRunning();
bool IsFrameThreadRunning();
// The frame thread's kernel thread id once it started, else 0 (for tools that
// measure what the frame thread does).
int32_t FrameThreadId();
// True when called on the frame thread.
bool OnFrameThread();

// Runs the frame thread at normal priority, or below normal when low is
// non-zero; remembered for a frame thread started later. Lowering always
// works; going back to normal may be refused to an unprivileged process, in
// which case the thread stays low and this returns false.
bool SetFrameThreadPriority(int low);
inline constexpr int kBelowNormalNice = 5;
Event& FrameRunEvent();

// resume 0: suspends the frames (a batch of commands follows); 1: shows every
// node and lets the frames run again. Returns 1.
int SuspendFrames(int resume);
bool FramesSuspended();
void SetFramesHeldByCapture(bool held);
bool FramesHeldByCapture();

// One turn of the frame thread: the update and render passes (unless the
// frames are suspended or held). Tests call it directly.
void RunFrameTurn();
// How many turns ran their passes to the end since the program started (a
// suspended or held turn does not count): a turn that began after something
// changed the scene has drawn and presented that change once the count has
// moved on by two.
uint64_t FrameTurnsRun();
// The passes. With lockInside they take the scene lock for their node work
// (skip mode); otherwise the caller holds it.
void UpdatePass(bool lockInside);
void RenderPass(bool lockInside);

// One immediate frame (the caller holds the scene lock): the present's result.
int RenderNow();
// Draws every node into the frame buffer without presenting (screen captures).
int RedrawAllNow(bool skipHideable);
// Restarts the clocks of the current screen's nodes and resumes paused media.
void ResumeSceneMedia(int keepMovies);
// Pauses the media of every node of the current draw list as a system screen
// takes over (nothing while quitting). The caller holds the scene lock.
void PauseSceneMedia();
// Shows every node of the current screen and marks the ones not yet marked.
void MarkAllNodesForRedraw();
bool IsAnySpriteAnimating();
// Zeroes the 1024x576 canvas images of the current screen.
void ClearCanvasImages();

// Occlusion: the index in the current draw list of the first entry to draw
// (-1 when the list is empty); with needClear, partly covering nodes shrink the
// dirty rectangle and *needClear tells whether the frame must be cleared.
int FindFirstDrawnEntry(int* needClear);
// 1 when the dirty rectangle is not empty and no single node covers it.
int NeedsFullRedraw();
// Rebuilds the clip area a node owns (and those of the window nodes below it).
void UpdateClipRect(SceneNode& node);

// "$SYSTEM_full_scene_update": every frame recomposes the whole screen.
void SetFullSceneUpdate(bool on);
bool FullSceneUpdate();
// The engine's hide flag (the text window hidden): hideable nodes are not drawn.
void SetSceneHideFlag(bool on);
bool SceneHideFlag();

// Work of other parts of the engine that the passes call; empty entries are
// skipped.
struct SceneFrameHooks {
  // The skip-express frame layer: advance it; draw its current frame (true
  // when it has one and drew it, which replaces drawing the scene).
  void (*advanceFrameLayer)() = nullptr;
  bool (*frameLayerActive)() = nullptr;
  void (*drawFrameLayer)() = nullptr;
  // A layer movie's new frame, pulled before the render pass looks at the
  // dirty rectangle (1 when there was one: the screen is then dirty).
  int (*pullFrameLayerMovie)() = nullptr;
  // The wait icon of a screen (0 normal, 1 system).
  void (*advanceWaitIcon)(int screen) = nullptr;
  void (*drawWaitIcon)(int screen) = nullptr;
  // Restarts a node's media clocks and resumes its paused sound, movie and cube.
  void (*resumeNodeMedia)(SceneNode& node, int keepMovies) = nullptr;
  // Pauses a node's playing movie, and its playing sound when that is an
  // effect or voice or set to suspend with the scene.
  void (*pauseNodeMedia)(SceneNode& node) = nullptr;
  // Draws a text node (outlined text) and a node's motion trail.
  int (*drawTextNode)(SceneNode& node) = nullptr;
  void (*drawTrail)(SceneNode& node) = nullptr;
  // Frees the frame layer's sprites and movie when the engine stops.
  void (*releaseFrameLayer)() = nullptr;
};
SceneFrameHooks& GetSceneFrameHooks();

}  // namespace orv
