// ORVANTH: plays the game in the working folder. Everything the program wires
// together lives in src/app/.
#include "app/program.h"

int main() { return orv::RunProgram(); }
