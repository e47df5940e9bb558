// The command handlers of moves and rule transitions: Move, MoveCamera,
// BezierMove and DrawTransition (WaitMove is one of the node waits).
#pragma once

#include <cstddef>

namespace orv {

struct CommandCall;

size_t MoveCommand(CommandCall& call);
size_t MoveCameraCommand(CommandCall& call);
size_t BezierMoveCommand(CommandCall& call);
size_t DrawTransitionCommand(CommandCall& call);

}  // namespace orv
