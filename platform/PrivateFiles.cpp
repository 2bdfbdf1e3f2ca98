/*
 * Makes owner-only folders and files through POSIX calls. A caller creates a file, passes its
 * descriptor to the write function and then to the close function.
 */
#include "platform/PrivateFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {

bool MakePrivateTempFolder(const char* prefix, std::string& out) {
  const char* base = getenv("TMPDIR");
  std::string path = base && *base ? base : "/tmp";
  if (path.back() != '/') path += '/';
  path += prefix ? prefix : "";
  path += "XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable, zero-terminated copy
  // of the path.
  std::vector<char> name(path.begin(), path.end());
  name.push_back(0);
  // mkdtemp makes the folder with mode 0700 and a name nobody could take first.
  if (!mkdtemp(name.data())) return false;
  out.assign(name.data());
  out += '/';
  return true;
}

int32_t CreatePrivateFile(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool WritePrivateFile(int32_t file, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = write(file, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take fewer bytes than asked, so the loop goes on from the first unwritten byte.
    p += n;
    length -= size_t(n);
  }
  return true;
}

void ClosePrivateFile(int32_t file) {
  // Accepts the -1 of a failed CreatePrivateFile and does nothing.
  if (file >= 0) close(file);
}

}  // namespace platform
