/*
 * Wraps dlopen and dlsym and keeps the text of the last failure separately for each thread.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace orv {

namespace {
thread_local std::string tFailure;

void NoteFailure() {
  const char* cause = dlerror();
  tFailure = cause ? cause : "";
}
}  // namespace

SharedLibrary* OpenSharedLibrary(const char* fileName) {
  tFailure.clear();
  void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) NoteFailure();
  return static_cast<SharedLibrary*>(handle);
}

void* SharedLibrarySymbol(SharedLibrary* library, const char* name) {
  tFailure.clear();
  if (!library) return nullptr;
  // Drops an error left by an earlier call, so that NoteFailure reports only this look-up.
  dlerror();
  void* symbol = dlsym(library, name);
  if (!symbol) NoteFailure();
  return symbol;
}

std::string SharedLibraryFailure() { return tFailure; }

}  // namespace orv
