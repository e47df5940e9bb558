// What a button's state changes ask of sound channels, process nodes and
// sliders. None of those is reachable from the scene yet (sound channels, the
// Start and Stop request verbs and sliders come later), so each seam below is
// the one place where that work will be plugged in, and each does nothing
// today.
#pragma once

namespace orv {

struct SceneNode;
struct NodeRequest;

// Stops and plays again the node's sound channel. Does nothing yet.
void RestartButtonSound(SceneNode& node);
// Stops the node's sound channel when its compulsory-suspend flag is set.
// Does nothing yet.
void StopCompulsoryButtonSound(SceneNode& node);
// Runs the "Start" / "Stop" verb on a process node. Do nothing yet.
void StartButtonProcess(SceneNode& node);
void StopButtonProcess(SceneNode& node);

// A button that carries a slider hands the hit test to the slider: true when
// the slider took it, with *result the slider's answer. Always false yet.
bool SliderTakesButtonEvent(SceneNode& button, NodeRequest& request, int* result);
// Focus moves over a slider (vertical for Up/Down and the wheel, horizontal
// for Left/Right; Page Up/Down, Home and End on an active slider): true when
// the slider handled the code and the walk is to stop. Always false yet.
bool SliderTakesNavigation(SceneNode& node, int code);

}  // namespace orv
