#pragma once
#include <string>

// One running copy per user: an exclusive, non-blocking lock on a file in the
// user's runtime folder ($XDG_RUNTIME_DIR, else /tmp/vorns-<uid>). The lock ends
// with the process, so a crashed copy never blocks the next start. There is no
// way to find and raise another process's window on Linux: a second copy simply
// ends.
namespace platform {

class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another process holds the lock (or the file cannot be made).
  bool Acquire(const char* name);
  void Release();
  bool Held() const { return fd_ >= 0; }

  // The lock file's path for a name.
  static std::string LockPath(const char* name);

 private:
  int fd_ = -1;
};

}  // namespace platform
