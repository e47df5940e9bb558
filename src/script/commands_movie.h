// The movie commands: CreateMovie (a movie playing into a scene node) and
// MoviePlay (a movie over the whole window, waited for).
#pragma once

#include "script/command_table.h"

namespace orv {

size_t CreateMovieCommand(CommandCall& call);
size_t MoviePlayCommand(CommandCall& call);

}  // namespace orv
