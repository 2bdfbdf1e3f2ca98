/*
 * Turns a name into a lock file path and holds an exclusive flock on that file; the open
 * descriptor in fd_ is the lock, and -1 means none is held.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::string SingleInstance::LockPath(const char* name) {
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    folder = runtime;
  } else {
    folder = "/tmp/vorns-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
  }
  // Slashes and spaces become underscores, so the name stays one path component: "a b/c" gives
  // "a_b_c.lock".
  std::string file = name;
  for (char& c : file)
    if (c == '/' || c == ' ') c = '_';
  return folder + "/" + file + ".lock";
}

bool SingleInstance::Acquire(const char* name) {
  // flock treats a second open of the same file as a rival even within one process, so an earlier
  // hold must go first.
  Release();
  int fd = ::open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void SingleInstance::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

SingleInstance::~SingleInstance() { Release(); }

}  // namespace platform
