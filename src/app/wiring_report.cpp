/*
 * Lists what is plugged into the program's hook tables at the moment of the call. WiringReport
 * asks the getters of the tables for their current contents, turns each entry into a name with a
 * yes or no, and returns the list in the order of the code. Nothing is installed, changed or kept
 * here, so two calls can differ when hooks are filled between them, and a list already returned
 * does not follow later changes. The call belongs after the start-up code that fills the tables;
 * made earlier, it shows entries as empty that are filled later.
 */
#include "app/wiring_report.h"

#include "compositor/image_loader.h"
#include "core/expression.h"
#include "core/game_window.h"
#include "core/input.h"
#include "core/preload_table.h"
#include "core/wait_events.h"
#include "media/sound_ramp.h"
#include "scene/action_common.h"
#include "scene/node_queries.h"
#include "scene/node_tree.h"
#include "scene/request_verbs.h"
#include "scene/scene_engine.h"
#include "scene/slider.h"
#include "scene/text_reveal.h"
#include "scene/script_block_hooks.h"
#include "scene/timed_actions.h"
#include "script/read_flags.h"
#include "script/scene_hooks.h"
#include "script/system_hooks.h"
#include "text/backlog_view.h"
#include "text/text_object.h"
#include "core/variable_store.h"

namespace orv {

std::vector<WiringEntry> WiringReport() {
  std::vector<WiringEntry> out;
  // Appends one entry to out, which it holds by reference, so the order of the calls is the order
  // of the result. The name is a literal typed beside the member it describes and nothing compares
  // the two: renaming a member breaks the build here, while a wrong or repeated name goes into the
  // list unnoticed.
  auto add = [&out](const std::string& name, bool installed, bool hasDefault = false) {
    out.push_back({name, installed, hasDefault});
  };

  // Core.
  add("core.preload.imageHooks", PreloadImageHooksInstalled());
  // One entry stands for the whole set of built-in functions. A count of 1 reports the same true
  // as a count of 50, so this shows that registration took place, not that it was complete.
  add("core.expression.builtinFunctions", BuiltinFunctionCount() > 0);
  // The table that applies changed system variables to the engine.
  add("core.systemVariables.apply", GetSystemVariableHandlers().apply != nullptr);
  // Members of one table are reported apart because a table can be partly filled: with apply set
  // and init null, the list holds one true and one false.
  add("core.systemVariables.init", GetSystemVariableHandlers().init != nullptr);
  add("core.commonData.prepareSaveFolder", GetCommonDataHooks().prepareSaveFolder != nullptr);
  add("core.commonData.saveReadFlags", GetCommonDataHooks().saveReadFlags != nullptr);
  const WaitEventHooks& wait = GetWaitEventHooks();
  add("core.waitEvents.framesRunning", wait.framesRunning != nullptr);
  add("core.waitEvents.navigateButtons", wait.navigateButtons != nullptr);

  const InputServices& in = GetInputServices();
  // The bool(...) conversion asks whether the entry holds something to call and does not call it,
  // so making the report does not set off any of these input actions.
  add("core.input.framesRunning", bool(in.framesRunning));
  add("core.input.canOpenSystemMenu", bool(in.canOpenSystemMenu));
  add("core.input.setSkipMode", bool(in.setSkipMode));
  add("core.input.applyAutoMode", bool(in.applyAutoMode));
  add("core.input.textErased", bool(in.textErased));
  add("core.input.setTextErase", bool(in.setTextErase));
  add("core.input.advanceTextNodes", bool(in.advanceTextNodes));
  add("core.input.openBacklogOnInput", bool(in.openBacklogOnInput));
  add("core.input.invalidateBacklogRect", bool(in.invalidateBacklogRect));
  add("core.input.requestSubScript", bool(in.requestSubScript));
  // The third argument fills hasDefault and leaves installed as it was found. An empty
  // shortcutScript therefore gives installed false with hasDefault true, which a test can tell
  // from a real gap, where both are false.
  add("core.input.shortcutScript", bool(in.shortcutScript), true);  // default: the settings' shortcuts
  add("core.input.menuScript", bool(in.menuScript), true);          // default: the settings' menu script
  add("core.input.markScreenDirty", bool(in.markScreenDirty));
  add("core.input.openSaveFolder", bool(in.openSaveFolder));
  add("core.input.autoIgnoreKeyCancel", bool(in.autoIgnoreKeyCancel));
  add("core.input.skipLock", bool(in.skipLock));

  const TextRevealHooks& reveal = GetTextRevealHooks();
  // These scene entries stand between the core.input and core.window ones, so the list is not
  // sorted by layer. Code that groups the entries has to go by the prefix of the name and not by
  // position.
  add("scene.reveal.readFlag", reveal.readFlag != nullptr);
  add("scene.reveal.appendLastText", reveal.appendLastText != nullptr);
  add("scene.reveal.showTextWindow", reveal.showTextWindow != nullptr);
  add("scene.reveal.startTextBlock", reveal.startTextBlock != nullptr);
  add("scene.reveal.restartTextBlock", reveal.restartTextBlock != nullptr);
  add("scene.reveal.appendBacklogVoice", reveal.appendBacklogVoice != nullptr);

  const WindowServices& w = GetWindowServices();
  add("core.window.closeScript", bool(w.closeScript), true);  // default: the settings' close script
  add("core.window.paintBackdrop", bool(w.paintBackdrop));
  add("core.window.present", bool(w.present));
  add("core.window.presentStaged", bool(w.presentStaged));
  add("core.window.detachDisplay", bool(w.detachDisplay));
  add("core.window.enterFullScreen", bool(w.enterFullScreen));
  add("core.window.leaveFullScreen", bool(w.leaveFullScreen));
  add("core.window.displayModeChanged", bool(w.displayModeChanged));
  add("core.window.restoreDisplayMode", bool(w.restoreDisplayMode));
  add("core.window.resumeSceneMedia", bool(w.resumeSceneMedia));
  add("core.window.windowFullLock", bool(w.windowFullLock));
  add("core.window.pauseMovie", bool(w.pauseMovie));
  add("core.window.resumeMovie", bool(w.resumeMovie));
  add("core.window.stopMovie", bool(w.stopMovie));
  add("core.window.movieStoppableByInput", bool(w.movieStoppableByInput));
  add("core.window.breakPlayMovie", bool(w.breakPlayMovie));

  // Compositor.
  add("compositor.imageCapture.SCREEN", ImageCaptureHookInstalled("SCREEN"));
  // Capture hooks are looked up by image name instead of through a struct member. The three names
  // are spelled out here, so a hook registered under another name does not appear until a line is
  // added for it.
  add("compositor.imageCapture.VIDEO", ImageCaptureHookInstalled("VIDEO"));
  add("compositor.imageCapture.SCENE", ImageCaptureHookInstalled("SCENE"));

  // Media.
  const SoundRampHooks& ramps = GetSoundRampHooks();
  add("media.soundRamp.stepCount", ramps.stepCount != nullptr);
  add("media.soundRamp.buildSteps", ramps.buildSteps != nullptr);
  add("media.soundRamp.advanceProgress", ramps.advanceProgress != nullptr);

  // Scene.
  const SceneFrameHooks& f = GetSceneFrameHooks();
  // The middle part of a name is a label chosen here, not the C++ type: SceneFrameHooks appears as
  // scene.frame and VerbHooks as scene.verbs. Tests that look up entries depend on these strings,
  // so changing one changes what they must ask for.
  add("scene.frame.advanceFrameLayer", f.advanceFrameLayer != nullptr);
  add("scene.frame.frameLayerActive", f.frameLayerActive != nullptr);
  add("scene.frame.drawFrameLayer", f.drawFrameLayer != nullptr);
  add("scene.frame.pullFrameLayerMovie", f.pullFrameLayerMovie != nullptr);
  add("scene.frame.advanceWaitIcon", f.advanceWaitIcon != nullptr);
  add("scene.frame.drawWaitIcon", f.drawWaitIcon != nullptr);
  add("scene.frame.resumeNodeMedia", f.resumeNodeMedia != nullptr);
  add("scene.frame.drawTextNode", f.drawTextNode != nullptr);
  add("scene.frame.drawTrail", f.drawTrail != nullptr);
  add("scene.frame.releaseFrameLayer", f.releaseFrameLayer != nullptr);
  add("scene.frame.pauseNodeMedia", f.pauseNodeMedia != nullptr);
  const VerbHooks& v = GetVerbHooks();
  add("scene.verbs.textVerb", v.textVerb != nullptr);
  add("scene.verbs.mediaVerb", v.mediaVerb != nullptr);
  add("scene.verbs.restartTextClock", v.restartTextClock != nullptr);
  add("scene.verbs.passiveEffect", v.passiveEffect != nullptr);
  add("scene.slider.bindBacklogView", GetSliderHooks().bindBacklogView != nullptr);
  const NodeMediaQueries& m = GetNodeMediaQueries();
  add("scene.mediaQueries.remainMs", m.remainMs != nullptr);
  add("scene.mediaQueries.durationMs", m.durationMs != nullptr);
  const ActionTrailHooks& t = GetActionTrailHooks();
  add("scene.trail.step", t.step != nullptr);
  add("scene.trail.flush", t.flush != nullptr);
  add("scene.trail.fadingOut", t.fadingOut != nullptr);
  const CubeAngleHooks& c = GetCubeAngleHooks();
  add("scene.cube.get", c.get != nullptr);
  add("scene.cube.set", c.set != nullptr);
  const NodeReleaseHooks& r = GetNodeReleaseHooks();
  add("scene.release.deleteTextImage", r.deleteTextImage != nullptr);
  add("scene.release.resetBacklogView", r.resetBacklogView != nullptr);
  add("scene.release.payloadBusy", r.payloadBusy != nullptr);
  const ScriptBlockHooks& b = GetScriptBlockHooks();
  add("scene.scriptBlock.ended", b.ended != nullptr);
  add("scene.scriptBlock.ownThread", b.ownThread != nullptr);
  add("scene.scriptBlock.wakeEvent", b.wakeEvent != nullptr);
  add("scene.scriptBlock.prepareFramesForWait", b.prepareFramesForWait != nullptr);
  add("scene.scriptBlock.recordId", b.recordId != nullptr);

  // Text.
  const TextHooks& tx = GetTextHooks();
  add("text.hooks.makeVoiceChannel", tx.makeVoiceChannel != nullptr);
  add("text.hooks.markRead", tx.markRead != nullptr);
  add("text.hooks.findBlockEnd", tx.findBlockEnd != nullptr);
  add("text.hooks.atCommentStart", tx.atCommentStart != nullptr);
  add("text.hooks.skipCommentOrLineEnd", tx.skipCommentOrLineEnd != nullptr);
  add("text.hooks.setWaitIconPosition", tx.setWaitIconPosition != nullptr);
  add("text.hooks.appendBacklogChar", tx.appendBacklogChar != nullptr);
  add("text.backlogVoice.replay", GetBacklogVoiceHooks().replay != nullptr);
  add("text.backlogVoice.release", GetBacklogVoiceHooks().release != nullptr);

  // Script.
  add("script.readFlags.unreadLinePassed", UnreadLinePassedHookInstalled());
  const SceneHooks& s = GetSceneHooks();
  // The same last part occurs in several tables: framesRunning is also listed under
  // core.waitEvents and core.input. Each is read from its own table, so one can be filled while
  // another is empty, and only the full name tells them apart.
  add("script.scene.framesRunning", s.framesRunning != nullptr);
  add("script.scene.suspendFrames", s.suspendFrames != nullptr);
  add("script.scene.markAllNodesForRedraw", s.markAllNodesForRedraw != nullptr);
  add("script.scene.markScreenDirty", s.markScreenDirty != nullptr);
  add("script.scene.presentOneFrame", s.presentOneFrame != nullptr);
  add("script.scene.frameThreadRunning", s.frameThreadRunning != nullptr);
  add("script.scene.frameIntervalMs", s.frameIntervalMs != nullptr);
  add("script.scene.deleteNodesByPath", s.deleteNodesByPath != nullptr);
  add("script.scene.createNameNode", s.createNameNode != nullptr);
  add("script.scene.updateButtons", s.updateButtons != nullptr);
  add("script.scene.resetButtonHover", s.resetButtonHover != nullptr);
  add("script.scene.clearHoveredButton", s.clearHoveredButton != nullptr);
  add("script.scene.clearButtonGroupMarks", s.clearButtonGroupMarks != nullptr);
  add("script.scene.pauseSceneMedia", s.pauseSceneMedia != nullptr);
  add("script.scene.resumeSceneMedia", s.resumeSceneMedia != nullptr);
  add("script.scene.refreshCaptureImages", s.refreshCaptureImages != nullptr);
  // The window's own functions answer for these while they are empty.
  add("script.scene.mousePosition", s.mousePosition != nullptr, true);
  add("script.scene.inputPressFlag", s.inputPressFlag != nullptr, true);
  add("script.scene.setArrowCursor", s.setArrowCursor != nullptr, true);
  add("script.scene.selectInputHandler", s.selectInputHandler != nullptr, true);
  // Back to the form without a default: unlike the four entries above it, an empty
  // restoreMouseCursor is reported with hasDefault false.
  add("script.scene.restoreMouseCursor", s.restoreMouseCursor != nullptr);
  // Here the names come from the table itself, so a hook added to SystemHookStates shows up
  // without a change to this function. A state named "x" that is installed becomes
  // "script.system.x" with installed true; hasDefault is false for all of them, because the call
  // passes two arguments.
  for (const SystemHookState& state : SystemHookStates()) add("script.system." + state.name, state.installed);
  return out;
}

}  // namespace orv
