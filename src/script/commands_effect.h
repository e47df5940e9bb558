// CreateEffect (a node over an area filtered or changed by a layer effect) and
// DrawEffect (a layer effect attached to existing nodes).
#pragma once

#include <cstddef>

namespace orv {

struct CommandCall;

size_t CreateEffectCommand(CommandCall& call);
size_t DrawEffectCommand(CommandCall& call);

}  // namespace orv
