// The full-window movie (MoviePlay): one movie at a time, shown over the whole
// game picture while the script thread that plays it waits for its end. The
// main thread's movie input handler pauses, resumes and stops it through the
// three control operations here.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// The play state the control operations set: 0 stopped, 1 running, 256
// paused (playing alone leaves it at 0).
enum : int32_t { kWindowMovieStopped = 0, kWindowMovieRunning = 1, kWindowMoviePaused = 256 };

// Plays the file over the whole picture at "$SYSTEM_movie_audio_volume" and
// returns when it is over: 1 when it ended or was stopped, 0 at once when the
// file could not be played, -1 when quitting cut it short. The input mode is
// busy while the movie opens, movie while it plays and game afterwards. The
// caller must not hold the scene lock.
int PlayMovieInWindow(std::string_view fileName, int skippable);

// The control operations of the movie input handler: 1, or 0 without a movie
// (or when the movie refused).
int StopWindowMovie();
int PauseWindowMovie();
int ResumeWindowMovie();

int32_t WindowMoviePlayState();
// A left click may interrupt only a skippable movie.
bool WindowMovieSkippable();

}  // namespace orv
