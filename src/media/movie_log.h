// The movie libraries' own messages ("[matroska,webm] File ended
// prematurely"). They are not written to stderr one by one: each movie
// collects the messages of the calls made for it, and a movie that fails says
// so in one line through the failure channel, with the first message as the
// cause. Calls into the libraries for a movie run inside a MovieLogScope on
// the calling thread (the decoders are opened with one thread each, so the
// libraries log on the thread that calls them).
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/diagnostics.h"

namespace orv {

class MovieLog {
 public:
  // name: the movie's file; the origin is the script line that opened it.
  explicit MovieLog(std::string_view name);
  // Says the failure of a movie that could not be opened, with the first message.
  void ReportOpenFailure(std::string_view reason);
  // At the end of the movie: one line when reading it went wrong.
  void ReportIfDamaged();
  // A message of the libraries (level as the libraries number them).
  void Add(int level, std::string_view message);
  // A read or decode error the engine saw itself (the libraries may say nothing).
  void NoteReadError(std::string_view what);
  // Marks the end of opening: from here on warnings count as damage.
  void Opened();

 private:
  std::mutex mutex_;
  std::string name_;
  FailureOrigin origin_;
  bool opened_ = false;
  bool damaged_ = false;
  bool reported_ = false;
  std::string first_;  // the first message (or error) worth showing
  int messages_ = 0;
  std::string partial_;  // a message that arrives in pieces
};

// The log that receives the libraries' messages on this thread while it lives.
class MovieLogScope {
 public:
  explicit MovieLogScope(MovieLog* log);
  ~MovieLogScope();
  MovieLogScope(const MovieLogScope&) = delete;
  MovieLogScope& operator=(const MovieLogScope&) = delete;

 private:
  MovieLog* saved_;
};

// Routes the libraries' log into the scopes; called once the libraries are open.
void InstallMovieLog();

}  // namespace orv
