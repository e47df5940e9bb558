// Handlers of the set commands, Request and Position: each turns its name
// argument into a node path and calls one scene core with it.
#pragma once

#include <cstddef>

namespace orv {

struct CommandCall;

size_t SetChipCommand(CommandCall& call);
size_t DisableCommand(CommandCall& call);
size_t SetAliasCommand(CommandCall& call);
size_t SetVertexCommand(CommandCall& call);
size_t SetBlurCommand(CommandCall& call);
size_t SetFovCommand(CommandCall& call);
size_t SetShadeCommand(CommandCall& call);
size_t SetToneCommand(CommandCall& call);
size_t SetImageCommand(CommandCall& call);
size_t SetSurfaceCommand(CommandCall& call);
size_t SetCompositeCommand(CommandCall& call);
size_t SetScrollbarCommand(CommandCall& call);
size_t SetScrollSpeedCommand(CommandCall& call);
size_t RequestCommand(CommandCall& call);
size_t PositionCommand(CommandCall& call);
size_t CreateScrollbarCommand(CommandCall& call);

}  // namespace orv
