// What a button's state changes ask of sound channels, process nodes and
// sliders.
#pragma once

namespace orv {

struct SceneNode;
struct NodeRequest;

// Stops and plays again the node's sound channel.
void RestartButtonSound(SceneNode& node);
// Stops the node's sound channel when its compulsory-suspend flag is set.
void StopCompulsoryButtonSound(SceneNode& node);
// Runs the "Start" / "Stop" verb on a process node.
void StartButtonProcess(SceneNode& node);
void StopButtonProcess(SceneNode& node);

// A button that carries a slider hands the hit test to the slider: true when
// the slider took it, with *result the slider's answer.
bool SliderTakesButtonEvent(SceneNode& button, NodeRequest& request, int* result);
// Focus moves over a slider (vertical for Up/Down and the wheel, horizontal
// for Left/Right; Page Up/Down, Home and End on an active slider): -1 when
// the slider does not take the code (focus moves as for any button), 0 when
// it took it without a change (the walk goes on), 1 when the thumb moved and
// the walk is to stop. The caller holds the scene lock.
int SliderTakesNavigation(SceneNode& node, int code);

}  // namespace orv
