// Handlers of the commands that act on existing nodes and let the script wait
// for them: Delete, the timed actions Fade, Zoom, Rotate and Shake, Draw, and
// the waits Wait, WaitKey and WaitFade ... WaitText.
#pragma once

#include <cstddef>

namespace orv {

struct CommandCall;

size_t DeleteCommand(CommandCall& call);
size_t FadeCommand(CommandCall& call);
size_t ZoomCommand(CommandCall& call);
size_t RotateCommand(CommandCall& call);
size_t ShakeCommand(CommandCall& call);
size_t DrawCommand(CommandCall& call);

size_t WaitCommand(CommandCall& call);
size_t WaitKeyCommand(CommandCall& call);
size_t WaitMoveCommand(CommandCall& call);
size_t WaitFadeCommand(CommandCall& call);
size_t WaitZoomCommand(CommandCall& call);
size_t WaitRotateCommand(CommandCall& call);
size_t WaitShakeCommand(CommandCall& call);
size_t WaitActionCommand(CommandCall& call);
size_t WaitPlayCommand(CommandCall& call);
size_t WaitTextCommand(CommandCall& call);

}  // namespace orv
