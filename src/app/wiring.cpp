#include "app/wiring.h"

#include <string>

#include "compositor/d3d_device_steps.h"
#include "compositor/display_mode.h"
#include "compositor/full_screen.h"
#include "compositor/image_loader.h"
#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "compositor/presenter.h"
#include "compositor/presenter_sdl.h"
#include "compositor/screen_capture.h"
#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/input.h"
#include "core/scene_lock.h"
#include "core/shell_targets.h"
#include "core/tunings.h"
#include "core/wait_events.h"
#include "core/variable_store.h"
#include "media/sound_channel.h"
#include "media/sound_ramp.h"
#include "scene/action_common.h"
#include "media/movie_libraries.h"
#include "media/window_movie.h"
#include "save/load_game.h"
#include "save/read_flag_file.h"
#include "save/save_game.h"
#include "save/slot_store.h"
#include "save/slot_writer.h"
#include "platform/clock.h"
#include "scene/backlog_node.h"
#include "scene/button_hit_test.h"
#include "scene/cube_node.h"
#include "scene/effects/layer_effect.h"
#include "scene/frame_layer.h"
#include "scene/motion_trail.h"
#include "scene/movie_node.h"
#include "scene/node_queries.h"
#include "scene/node_tree.h"
#include "scene/request_verbs.h"
#include "scene/screen_capture.h"
#include "scene/slider.h"
#include "scene/scene_engine.h"
#include "scene/slot_codes.h"
#include "scene/sound_cores.h"
#include "scene/sound_node.h"
#include "scene/text_advance.h"
#include "scene/text_node.h"
#include "scene/timed_actions.h"
#include "scene/text_reveal.h"
#include "scene/text_voices.h"
#include "scene/wait_icon.h"
#include "script/engine_modes.h"
#include "script/commands_backlog.h"
#include "script/commands_game.h"
#include "script/interpreter.h"
#include "script/preprocess.h"
#include "script/read_flags.h"
#include "script/scene_hooks.h"
#include "script/system_hooks.h"
#include "script/system_services.h"
#include "script/text_blocks.h"
#include "text/backlog_store.h"
#include "text/backlog_view.h"
#include "text/glyph_cache.h"
#include "text/text_icons.h"
#include "text/text_object.h"
#include "text/text_settings.h"

namespace orv {

namespace {

// Core: the preload table decodes and frees its images through the compositor.
void InstallPreloadServices() { InstallPreloadImageHooks(); }

// Core: setting a wait event moves the buttons' keyboard focus while the
// scene's frames run.
void InstallWaitEventHooks() {
  WaitEventHooks& h = GetWaitEventHooks();
  h.framesRunning = [] { return IsSceneEngineRunning() && FrameRunEvent().IsSet(); };
  h.navigateButtons = [](int code) { NavigateButtons(code); };
}

// Core: the window's input handlers and message pump reach the frame thread
// and the presenter.
void InstallWindowServices() {
  InputServices& input = GetInputServices();
  input.framesRunning = [] { return IsFrameThreadRunning(); };
  input.markScreenDirty = [] { MarkWholeScreenDirty(); };
  // F1 shows the save folder through the desktop's opener.
  input.openSaveFolder = [] { OpenSaveFolderInShell(); };
  WindowServices& window = GetWindowServices();
  // Paint runs on the main thread: it shows the whole staged picture at once.
  window.present = [] { PresentStagedFrame(true); };
  window.presentStaged = [] { PresentStagedFrame(); };
  window.detachDisplay = [] { DetachSdlDisplay(); };
  // Full screen and the 4:3 layout; the hardware presenter's probe answers the
  // system variables and built-ins.
  window.enterFullScreen = [] { EnterFullScreen(); };
  window.leaveFullScreen = [] { LeaveFullScreen(); };
  window.paintBackdrop = [] { PaintBackdrop(); };
  window.displayModeChanged = [] { return DisplayModeChanged(); };
  window.restoreDisplayMode = [] { DisplayMode_Toggle(); };
  GetSystemHooks().hardwareInterpolation = [] { return HardwareInterpolation(); };
  window.resumeSceneMedia = [](int keepMovies) {
    SceneLockGuard lock;
    ResumeSceneMedia(keepMovies);
  };
  // A script that ends puts the mouse back where it is: the move it makes
  // wakes the waits on input and shows the cursor the scene wants there.
  GetSceneHooks().restoreMouseCursor = RefreshCursorPos;
}

// Script: skipping stops at the first line the player has not read, unless
// skipping is absolute (and only while the game itself runs, not a system screen).
void InstallReadFlagServices() {
  SetUnreadLinePassedHook([] {
    if (Engine().skipFlag.load() != 0 && Tunings().skipAbsolute.load() == 0 &&
        Engine().state.load() == kStateRunning)
      SkipModeOff();
  });
}

// Scene: sound nodes answer the media verbs and the time queries, are paused
// and resumed with the scene's media, and keep the scene waits waiting while
// they play. Movie nodes join these in InstallMovieServices.
void InstallSoundServices() {
  GetVerbHooks().mediaVerb = SoundMediaVerb;
  NodeMediaQueries& queries = GetNodeMediaQueries();
  queries.remainMs = SoundRemainMs;
  queries.durationMs = SoundDurationMs;
  SceneFrameHooks& frame = GetSceneFrameHooks();
  frame.pauseNodeMedia = PauseNodeSound;
  frame.resumeNodeMedia = [](SceneNode& node, int) { ResumeNodeSound(node); };
  GetNodeReleaseHooks().payloadBusy = NodeSoundPlaying;
  // Volume, pan and frequency ramps step like the timed actions: the same
  // step counts, easing curves and play-speed progress.
  SoundRampHooks& ramps = GetSoundRampHooks();
  ramps.stepCount = ActionStepCount;
  ramps.buildSteps = BuildSoundRampSteps;
  ramps.advanceProgress = AdvanceProgress;
  SystemHooks& system = GetSystemHooks();
  system.refreshSoundClassVolumes = [] { RefreshSoundClassVolumes(); };
  // The level of a node's sound; asked to match a voice, only while the
  // node's text plays a voice of that name.
  system.soundAmplitude = [](std::string_view path, int32_t owner, std::string_view voice, bool matchVoice) {
    return matchVoice ? TextVoiceLevelAt(path, owner, voice) : SoundLevelAt(path, owner);
  };
}

// Scene: "Passive" on a node with a layer effect.
void InstallLayerEffectServices() { GetVerbHooks().passiveEffect = PassiveLayerEffect; }

// Scene: movie nodes answer the media verbs, pause and resume with the scene's
// media and tell their times before the sound nodes do (whatever the sound
// wiring installed is asked next). Core: the movie input handler controls the
// full-window movie.
void InstallMovieServices() {
  static int (*nextVerb)(SceneNode&, NodeRequest&) = nullptr;
  static int32_t (*nextRemain)(SceneNode&) = nullptr;
  static int32_t (*nextDuration)(SceneNode&) = nullptr;
  static void (*nextPause)(SceneNode&) = nullptr;
  static void (*nextResume)(SceneNode&, int) = nullptr;
  VerbHooks& verbs = GetVerbHooks();
  nextVerb = verbs.mediaVerb;
  verbs.mediaVerb = [](SceneNode& node, NodeRequest& request) {
    const int result = MovieMediaVerb(node, request);
    return result >= 0 || !nextVerb ? result : nextVerb(node, request);
  };
  NodeMediaQueries& queries = GetNodeMediaQueries();
  nextRemain = queries.remainMs;
  nextDuration = queries.durationMs;
  queries.remainMs = [](SceneNode& node) {
    const int32_t ms = MovieRemainMs(node);
    return ms >= 0 || !nextRemain ? ms : nextRemain(node);
  };
  queries.durationMs = [](SceneNode& node) {
    const int32_t ms = MovieDurationMs(node);
    return ms >= 0 || !nextDuration ? ms : nextDuration(node);
  };
  SceneFrameHooks& frame = GetSceneFrameHooks();
  nextPause = frame.pauseNodeMedia;
  nextResume = frame.resumeNodeMedia;
  frame.pauseNodeMedia = [](SceneNode& node) {
    PauseNodeMovie(node);
    if (nextPause) nextPause(node);
  };
  frame.resumeNodeMedia = [](SceneNode& node, int keepMovies) {
    ResumeNodeMovie(node, keepMovies);
    if (nextResume) nextResume(node, keepMovies);
  };
  // The movie decoders' libraries open on the main thread, between two window
  // messages: their loading never overlaps the main thread's X calls.
  SetMovieLibraryRoute([](bool (*open)()) { return RunOnMainThreadAndWait([open] { return intptr_t(open()); }) != 0; });
  WindowServices& window = GetWindowServices();
  window.pauseMovie = [] { PauseWindowMovie(); };
  window.resumeMovie = [] { ResumeWindowMovie(); };
  window.stopMovie = [] { StopWindowMovie(); };
  window.movieStoppableByInput = [] { return WindowMovieSkippable(); };
}

// Scene: freeing a font node deletes the glyph images it rendered ahead. Text
// nodes draw their outlines and answer the text verbs; their text slot shows
// the whole text at its first run until the reveal steps it glyph by glyph.
// Text: voices of VOICE tags, read marks and the scanners of script text.
void InstallTextServices() {
  GetNodeReleaseHooks().deleteTextImage = [](uint32_t id) { DeleteTextImage(id); };
  GetSceneFrameHooks().drawTextNode = DrawTextNodeOutlined;
  VerbHooks& verbs = GetVerbHooks();
  verbs.textVerb = TextNodeVerb;
  verbs.restartTextClock = RestartTextClock;
  TextHooks& text = GetTextHooks();
  text.makeVoiceChannel = [](std::string_view file) { return CreateSoundChannel("VOICE", file); };
  text.markRead = [](const ScriptFileSlot* file, size_t position) {
    if (file) SetReadFlag(*file, position);
  };
  text.findBlockEnd = [](std::string_view t, size_t pos) {
    const size_t end = FindBlockEnd(t, pos);
    return end == kNoPos ? std::string_view::npos : end;
  };
  text.atCommentStart = AtCommentStart;
  text.skipCommentOrLineEnd = SkipCommentsAndLineEnds;
}

// Compositor and scene: the capture names of the image loader ("SCREEN" a
// capture now, "VIDEO" and "SCENE" copies of the captures kept for system
// screens), their refresh as a system screen or the backlog opens, and the
// WriteImage built-in.
void InstallCaptureServices() {
  SetImageCaptureHooks(CaptureScreenNow, CopyVideoCapture, CopySceneCapture);
  GetSceneHooks().refreshCaptureImages = [] {
    SceneLockGuard lock;
    RefreshCaptureImages();
  };
  GetSystemHooks().writeScreenImage = [](std::string_view fileName) { return WriteScreenImage(fileName); };
}

// Scene: the text-wait icon and the skip-express frame layer on the frame
// passes; skip mode, auto mode and the icon variables reach them.
void InstallOverlayServices() {
  SceneFrameHooks& frame = GetSceneFrameHooks();
  frame.advanceFrameLayer = [] {
    // A clear that skip mode left to the frames comes first.
    ServiceSkipExpressLayer(NowMs());
    AdvanceFrameLayer();
  };
  frame.frameLayerActive = FrameLayerActive;
  frame.drawFrameLayer = DrawFrameLayer;
  frame.pullFrameLayerMovie = PullFrameLayerMovie;
  frame.releaseFrameLayer = ReleaseFrameLayer;
  frame.advanceWaitIcon = [](int screen) { AdvanceWaitIcon(screen); };
  frame.drawWaitIcon = [](int screen) { DrawWaitIcon(screen); };
  SystemHooks& system = GetSystemHooks();
  system.setFrameLayer = [](const std::vector<std::string>& names) {
    std::vector<ImageObject*> sprites;
    for (const std::string& name : names)
      if (ImageObject* sprite = LoadImageObject(name)) sprites.push_back(sprite);
    SetFrameLayer(sprites);
  };
  system.clearFrameLayer = [] { SetFrameLayer({}); };
  system.setAutoModeIcon = [](int type) { SetAutoModeIcon(type); };
  system.setWaitIcon = [](int type) { SetWaitIcon(type); };
  // Each revealed glyph moves the wait icon behind it.
  GetTextHooks().setWaitIconPosition = [](int32_t x, int32_t y) { SetWaitIconPosition(x, y); };
  // A new frame list restarts the icon that shows it.
  system.reloadTextIcon = [](int kind, std::string_view) {
    if (ReloadTextIcon(kind)) RestartWaitIcons(kind);
  };
}

// The backlog: its node's slots, its view's reset when the node goes, the
// scrollbars bound to it, voice replays over the sound channels, and what the
// expression built-ins and the right button ask of it.
void InstallBacklogServices() {
  RegisterBacklogSlots();
  GetNodeReleaseHooks().resetBacklogView = ResetBacklogView;
  GetSliderHooks().bindBacklogView = BindBacklogView;
  GetBacklogVoiceHooks() = {ReplayBacklogVoice, ReleaseBacklogVoice};
  GetInputServices().invalidateBacklogRect = [] { return InvalidateBacklogRect(); };
  SystemHooks& system = GetSystemHooks();
  system.backlogShown = [] { return static_cast<int32_t>(InvalidateBacklogRect()); };
  system.backlogRowCount = BacklogRowCount;
  system.backlogLineCount = BacklogLineCount;
  // The reveal's glyphs and line ends take along the voice entry it held.
  GetTextHooks().appendBacklogChar = [](uint32_t code) { AppendWithHeldBacklogVoice(code); };
}

// Scene: text nodes reveal their text glyph by glyph; clicks and advance keys
// reach the texts first; the reveal reads read flags, writes the last text,
// shows a hidden text window and starts the script blocks of its text (and,
// after a load, runs on the one that was running when the game was saved).
void InstallRevealServices() {
  RegisterTextRevealSlot();
  GetInputServices().advanceTextNodes = [] { return AdvanceTextNodes() != 0; };
  TextRevealHooks& reveal = GetTextRevealHooks();
  reveal.readFlag = [](const ScriptFileSlot* file, size_t position) { return file ? GetReadFlag(*file, position) : 0; };
  reveal.appendLastText = [](uint32_t code) { return AppendLastText(code); };
  reveal.showTextWindow = [] { SetTextErase(0); };
  reveal.startTextBlock = StartTextBlock;
  reveal.restartTextBlock = RestartTextBlock;
  reveal.appendBacklogVoice = [](std::string_view speakerClass, std::string_view path) {
    HoldBacklogVoice(BacklogVoice{speakerClass, path});
  };
}

// Save: the game commands (Save, Load, DeleteSaveFile, ClearScore, Exit...) and the
// slot store behind Save, Load, DeleteSaveFile, ExistSave and MountSavedata; the shared data's read flags, and the save folder put in
// order (a save a kill interrupted finished or undone) before the shared
// files are read at a game start. The read flags are read once, at the first.
void InstallSaveServices() {
  InstallGameCommands();
  SystemHooks& system = GetSystemHooks();
  system.saveSlotExists = [](int32_t slot) { return static_cast<int32_t>(SaveSlotExists(slot)); };
  system.preloadSaveSlot = [](int32_t slot) { return static_cast<int32_t>(PreloadSaveSlot(slot)); };
  system.saveGame = [](int32_t slot) { return static_cast<int32_t>(SaveGame(slot)); };
  system.deleteSaveSlot = [](int32_t slot) { return static_cast<int32_t>(DeleteSaveSlot(slot)); };
  system.requestLoad = [](int32_t slot, int32_t deleteAfterLoad) {
    return static_cast<int32_t>(RequestLoad(slot, deleteAfterLoad != 0));
  };
  CommonDataHooks& common = GetCommonDataHooks();
  common.prepareSaveFolder = [] {
    static bool readFlagsLoaded = false;
    RecoverSaveFolder();
    if (!readFlagsLoaded) {
      readFlagsLoaded = true;
      LoadReadFlags();
    }
  };
  common.saveReadFlags = SaveReadFlags;
}

}  // namespace

void InstallEngineWiring() {
  InstallPreloadServices();
  InstallWaitEventHooks();
  InstallWindowServices();
  InstallSoundServices();
  InstallMovieServices();
  InstallTextServices();
  InstallLayerEffectServices();
  InstallBacklogServices();
  // Motion trails follow the actions and draw with their nodes.
  InstallTrailHooks();
  // Cube nodes: their draw slot and their angles for Rotate.
  RegisterSlotRoutine(kDrawCubeNode, DrawCubeNode);
  GetCubeAngleHooks() = {GetCubeAngles, SetCubeAngles};
  // Script statements reach the scene, and the scene asks about script blocks.
  InstallSceneHooks();
  InstallScriptBlockHooks();
  InstallReadFlagServices();
  // System variables, the engine modes in the input and window handlers, the
  // expression built-ins.
  InstallSystemServices();
  // Rows of the system variables that reach the text settings and icons.
  SystemHooks& system = GetSystemHooks();
  system.setTextInterval = [](int32_t ms) { SetTextInterval(ms); };
  InstallCaptureServices();
  InstallOverlayServices();
  InstallRevealServices();
  InstallSaveServices();
}

void InstallScriptInputServices() {
  GetInputServices().requestSubScript = [](const std::string& script, const std::string& flag) {
    return RequestSubScript(script, flag);
  };
  GetInputServices().openBacklogOnInput = [](int trigger) { return OpenBacklogOnInput(trigger); };
}

}  // namespace orv
