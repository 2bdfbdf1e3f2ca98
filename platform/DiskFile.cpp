/*
 * Reads and writes host files through a descriptor, and replaces files atomically by writing
 * beside the target first. Create opens a uniquely named temporary and records both paths; Write
 * notes a failure in writeFailed_, and Close reads that flag to decide between renaming and
 * deleting. Opening another file on the same object goes through Close, which completes a pending
 * replacement, whereas the destructor abandons it. LeftoverTarget parses a temporary's name to
 * recognise what a dead process left.
 */
#include "platform/DiskFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace platform {
namespace {
// Sets apart the temporaries of one process, as the pid does those of different processes.
std::atomic<uint32_t> g_tempCounter{0};
}

std::string DiskFile::LeftoverTarget(const std::string& hostPath) {
  // "<target>.tmp<pid>_<count>", as Create names it.
  const size_t slash = hostPath.find_last_of('/');
  const size_t mark = hostPath.rfind(".tmp");
  // A name that starts with ".tmp" has no target before the mark, and a mark inside a folder's
  // name does not count.
  if (mark == std::string::npos || (slash != std::string::npos && mark <= slash + 1)) return "";
  size_t at = mark + 4;
  uint64_t pid = 0;
  size_t digits = 0;
  for (; at < hostPath.size() && hostPath[at] >= '0' && hostPath[at] <= '9' && digits < 10; ++at, ++digits)
    pid = pid * 10 + uint64_t(hostPath[at] - '0');
  // Pid 0 is refused because kill would address the whole process group, and the upper limit keeps
  // the value positive as a pid_t.
  if (digits == 0 || pid == 0 || pid > INT32_MAX || at >= hostPath.size() || hostPath[at] != '_') return "";
  size_t countDigits = 0;
  for (++at; at < hostPath.size() && hostPath[at] >= '0' && hostPath[at] <= '9'; ++at) ++countDigits;
  if (countDigits == 0 || at != hostPath.size()) return "";
  // A writer that still runs (this process included) keeps its file.
  if (pid_t(pid) == getpid() || kill(pid_t(pid), 0) == 0 || errno != ESRCH) return "";
  // With process 123 gone, "/s/a.sav.tmp123_4" yields "/s/a.sav".
  return hostPath.substr(0, mark);
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

bool DiskFile::OpenWith(const std::string& hostPath, int flags, bool writable) {
  Close();
  int fd = ::open(hostPath.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  writable_ = writable;
  return true;
}

bool DiskFile::OpenRead(const std::string& hostPath) {
  if (IsFolder(hostPath)) return false;
  return OpenWith(hostPath, O_RDONLY, false);
}

bool DiskFile::Create(const std::string& hostPath, bool writeThrough) {
  Close();
  if (IsFolder(hostPath)) return false;
  std::string temp = hostPath + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(g_tempCounter++);
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_EXCL | (writeThrough ? O_DSYNC : 0);
  if (!OpenWith(temp, flags, true)) return false;
  // Set only after the open succeeded, because a non-empty tempPath_ makes Close rename or remove.
  tempPath_ = temp;
  finalPath_ = hostPath;
  return true;
}

bool DiskFile::OpenForWriting(const std::string& hostPath, bool writeThrough) {
  if (IsFolder(hostPath)) return false;
  // Asked before the open, since O_CREAT would make a missing file look as if it had been there.
  bool existed = KindOf(hostPath) != EntryKind::Missing;
  if (!OpenWith(hostPath, O_WRONLY | O_CREAT | (writeThrough ? O_DSYNC : 0), true)) return false;
  if (!existed) {
    size_t slash = hostPath.find_last_of('/');
    ForgetListing(slash == 0 ? std::string("/") : hostPath.substr(0, slash));
  }
  return true;
}

bool DiskFile::Read(void* dst, uint64_t bytes) {
  if (fd_ < 0) return false;
  uint8_t* p = static_cast<uint8_t*>(dst);
  while (bytes > 0) {
    size_t chunk = bytes > (1u << 30) ? (1u << 30) : size_t(bytes);
    ssize_t n = ::read(fd_, p, chunk);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 is the end of the file: asking for 10 bytes with 6 left fills 6, moves the
    // position and then fails.
    if (n <= 0) return false;
    p += n;
    bytes -= uint64_t(n);
  }
  return true;
}

bool DiskFile::Write(const void* src, uint64_t bytes, bool flush) {
  if (fd_ < 0 || !writable_) return false;
  const uint8_t* p = static_cast<const uint8_t*>(src);
  while (bytes > 0) {
    size_t chunk = bytes > (1u << 30) ? (1u << 30) : size_t(bytes);
    ssize_t n = ::write(fd_, p, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeFailed_ = true;
      return false;
    }
    p += n;
    bytes -= uint64_t(n);
  }
  if (flush && fdatasync(fd_) != 0) {
    writeFailed_ = true;
    return false;
  }
  return true;
}

bool DiskFile::Seek(uint64_t position) {
  if (fd_ < 0 || position > uint64_t(INT64_MAX)) return false;
  off_t reached = lseek(fd_, off_t(position), SEEK_SET);
  return reached >= 0 && uint64_t(reached) == position;
}

bool DiskFile::Tell(uint64_t& position) const {
  if (fd_ < 0) return false;
  off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return false;
  position = uint64_t(at);
  return true;
}

bool DiskFile::GetSize(uint64_t& size) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  size = uint64_t(st.st_size);
  return true;
}

bool DiskFile::Close() {
  if (fd_ < 0) return false;
  bool ok = true;
  // A file written from empty is only kept whole: after a failed write it is dropped.
  if (!tempPath_.empty() && (writeFailed_ || fsync(fd_) != 0)) ok = false;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  writable_ = false;
  writeFailed_ = false;
  if (!tempPath_.empty()) {
    // The sync and close come first, so the final name is not given to data that failed to flush;
    // RenameEntry also drops the cached folder listings.
    if (ok) ok = RenameEntry(tempPath_, finalPath_);
    if (!ok) RemoveFile(tempPath_);
    tempPath_.clear();
    finalPath_.clear();
  }
  return ok;
}

void DiskFile::Abandon() {
  if (fd_ < 0) return;
  writeFailed_ = true;  // nothing is moved into place
  Close();
}

}  // namespace platform
