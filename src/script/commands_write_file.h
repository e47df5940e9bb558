// WriteFile: a script's text written to a file of the game or save folder.
#pragma once

#include <cstddef>

#include "script/command_table.h"

namespace orv {

// WriteFile(path, text, encode): the text wrapped in the scrambled container
// (keyed by the file's name) unless the third argument is "FALSE" in any case,
// then written whole through the atomic write, so the file holds the old or
// the new content and never a mix. Nothing is written without a text or for a
// path the write-path check refuses.
size_t WriteFileCommand(CommandCall& call);

}  // namespace orv
