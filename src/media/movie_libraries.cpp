/*
 * Opens the five FFmpeg libraries and fills one table with the addresses of their functions. The
 * table is published only when complete, and gState then moves once from kNotTried to kLoaded or
 * kMissing and stays there. Callers ask MovieLibrariesLoaded first, which opens the libraries
 * directly or through the route, and then call through Av.
 */
#include "media/movie_libraries.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "media/movie_log.h"
#include "platform/main_thread.h"
#include "platform/shared_library.h"

namespace orv {

namespace {

// The values index kLibraryFiles and set the opening order: libavutil comes first because the
// others depend on it.
enum MovieLibrary { kAvUtil, kSwResample, kSwScale, kAvCodec, kAvFormat, kMovieLibraryCount };

#define ORV_STRINGIFY_(x) #x
// The second step lets the version macro expand before # quotes it; a major of 7 becomes "7" and
// not the macro's name.
#define ORV_STRINGIFY(x) ORV_STRINGIFY_(x)

// The sonames of the major versions whose headers the engine was built with:
// another major version has another ABI.
constexpr const char* kLibraryFiles[kMovieLibraryCount] = {
    "libavutil.so." ORV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." ORV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." ORV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." ORV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." ORV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

MovieFunctions gFunctions;
enum LoadState { kNotTried, kLoaded, kMissing };
std::atomic<int> gState{kNotTried};
std::mutex gLoadMutex;
std::atomic<MovieLibraryRoute> gRoute{nullptr};

bool Load() {
  SharedLibrary* libraries[kMovieLibraryCount] = {};
  for (int i = 0; i < kMovieLibraryCount; ++i) {
    libraries[i] = OpenSharedLibrary(kLibraryFiles[i]);
    if (!libraries[i]) {
      std::fprintf(stderr, "orvanth: movies cannot play: %s\n", SharedLibraryFailure().c_str());
      return false;
    }
  }
  MovieFunctions f;
  bool complete = true;
#define ORV_MOVIE_FUNCTION_LOOKUP(library, name)                                           \
  f.name = reinterpret_cast<decltype(f.name)>(SharedLibrarySymbol(libraries[library], #name)); \
  if (!f.name) {                                                                            \
    std::fprintf(stderr, "orvanth: movies cannot play: %s lacks %s\n", kLibraryFiles[library], #name); \
    complete = false;                                                                       \
  }
  // The lookup runs through the whole list even after a failure, so one attempt reports each
  // missing function.
  ORV_MOVIE_FUNCTIONS(ORV_MOVIE_FUNCTION_LOOKUP)
#undef ORV_MOVIE_FUNCTION_LOOKUP
  if (complete) {
    // Filled before OpenOnce stores kLoaded, so a thread that reads kLoaded also sees the finished
    // table.
    gFunctions = f;
    InstallMovieLog();  // the libraries' messages go with the movie they concern
  }
  return complete;
}

// Opens the libraries once, on whichever thread runs it first.
bool OpenOnce() {
  std::lock_guard<std::mutex> lock(gLoadMutex);
  // Tested again under the lock, since several threads can find kNotTried at the same time.
  if (gState.load() == kNotTried) gState.store(Load() ? kLoaded : kMissing);
  return gState.load() == kLoaded;
}

}  // namespace

void SetMovieLibraryRoute(MovieLibraryRoute route) { gRoute.store(route); }

bool MovieLibrariesLoaded() {
  if (const int state = gState.load(); state != kNotTried) return state == kLoaded;
  MovieLibraryRoute route = gRoute.load();
  // gLoadMutex is not held while waiting here: OpenOnce takes it on the main thread, and holding
  // it would deadlock both.
  if (route && !IsMainThread()) return route(OpenOnce) && gState.load() == kLoaded;
  return OpenOnce();
}

const MovieFunctions& Av() { return gFunctions; }

}  // namespace orv
