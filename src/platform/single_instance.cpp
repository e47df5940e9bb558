/*
 * Holds an exclusive flock through a descriptor kept in gLockFd, guarded by a mutex, so that the
 * kernel drops the lock when the process ends, even by a crash.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orv {
namespace {

std::mutex gLockMutex;
int gLockFd = -1;

}  // namespace

std::string InstanceLockPath() {
  if (const char* path = std::getenv("ORV_INSTANCE_LOCK"); path && *path) return path;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/orvanth-KVS-0001.lock";
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  // A shared folder: the user id keeps users apart.
  return dir + "/orvanth-" + std::to_string(getuid()) + "-KVS-0001.lock";
}

InstanceLock AcquireInstanceLock(std::string* cause) {
  std::lock_guard<std::mutex> guard(gLockMutex);
  if (gLockFd >= 0) return InstanceLock::kHeld;
  std::string path = InstanceLockPath();
  auto unopenable = [&](int error) {
    char buffer[128];
    if (cause != nullptr) *cause = strerror_r(error, buffer, sizeof buffer);  // the GNU form returns the text
    return InstanceLock::kUnopenable;
  };
  // O_CLOEXEC keeps programs started by exec from inheriting the descriptor, which would hold the
  // lock after this process ends. O_NOFOLLOW refuses a symbolic link as the file itself.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return unopenable(errno);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close, which may change errno.
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? InstanceLock::kElsewhere : unopenable(error);
  }
  gLockFd = fd;
  return InstanceLock::kHeld;
}

void ReleaseInstanceLock() {
  std::lock_guard<std::mutex> guard(gLockMutex);
  if (gLockFd < 0) return;
  // The file stays on disk: were it removed, two processes could hold locks on different files of
  // the same name.
  close(gLockFd);  // drops the lock
  gLockFd = -1;
}

}  // namespace orv
