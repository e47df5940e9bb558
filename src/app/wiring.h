// The program's wiring. A lower layer that must reach a higher one declares a
// service table or hook; the program fills every one of them here, so this
// file tells what the running engine is connected to. Tests of one layer fill
// the tables with their own fakes instead.
#pragma once

namespace orv {

// At engine start, before the window exists: every table whose provider is
// always there (compositor, scene, script runtime).
void InstallEngineWiring();

// Once the main script runs: the input handlers' door to the script runtime's
// system screens.
void InstallScriptInputServices();

}  // namespace orv
