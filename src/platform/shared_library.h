// Shared libraries opened while the program runs rather than at its start, for
// the large ones that only some games use. A library is named by its file name
// (the soname, as the dynamic linker would look it up), never by a path that
// comes from game data. Opened libraries stay for the life of the process.
#pragma once

#include <string>

namespace orv {

struct SharedLibrary;

// Opens the library, resolving every symbol now; null when it (or a library it
// needs) is missing. Thread-safe.
SharedLibrary* OpenSharedLibrary(const char* fileName);

// The address of a function or variable of an opened library; null when the
// library has no such symbol.
void* SharedLibrarySymbol(SharedLibrary* library, const char* name);

// Why the last open or look-up on this thread failed ("" when none did).
std::string SharedLibraryFailure();

}  // namespace orv
