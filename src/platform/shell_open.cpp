#include "platform/shell_open.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace orv {
namespace {

std::mutex launcherMutex;
ShellLauncher launcher;

// Waits for the child on a thread of its own: the opener usually hands the
// target to an application and ends at once, but nothing obliges it to, and
// the caller (a script thread, the window's key handler) must not wait.
void ReapWhenEnded(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool SpawnXdgOpen(const std::string& target) {
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&files) != 0) return false;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&files);
    return false;
  }
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  // The engine blocks the quit signals in its threads (a watcher thread takes
  // them) and the opened application would inherit that mask: it would not
  // end on SIGTERM. Start it with no signal blocked and the usual handlers.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char program[] = "xdg-open";
  std::string argument = target;
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, program, &files, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) {
    std::fprintf(stderr, "orvanth: cannot open \"%s\": xdg-open could not be run (%s)\n", target.c_str(),
                 std::strerror(error));
    return false;
  }
  ReapWhenEnded(pid);
  return true;
}

}  // namespace

bool OpenWithShell(const std::string& utf8Target) {
  if (utf8Target.empty()) return false;
  ShellLauncher fake;
  {
    std::lock_guard<std::mutex> lock(launcherMutex);
    fake = launcher;
  }
  return fake ? fake(utf8Target) : SpawnXdgOpen(utf8Target);
}

void SetShellLauncher(ShellLauncher replacement) {
  std::lock_guard<std::mutex> lock(launcherMutex);
  launcher = std::move(replacement);
}

}  // namespace orv
