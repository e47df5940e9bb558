// Installs the engine modes into the input and window handlers, the frame
// layer's timed clear into the frames, and registers the built-ins.
#pragma once

namespace orv {

void InstallSystemServices();

}  // namespace orv
