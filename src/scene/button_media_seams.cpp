#include "scene/button_media_seams.h"

namespace orv {

void RestartButtonSound(SceneNode&) {}
void StopCompulsoryButtonSound(SceneNode&) {}
void StartButtonProcess(SceneNode&) {}
void StopButtonProcess(SceneNode&) {}

bool SliderTakesButtonEvent(SceneNode&, NodeRequest&, int*) { return false; }
bool SliderTakesNavigation(SceneNode&, int) { return false; }

}  // namespace orv
