#pragma once
#include <cstdint>
#include <string>

namespace platform {

// A host file opened by absolute host path (see ResolvePath). Reads and writes
// succeed only when every byte moves; positions are 64-bit.
//
// A file opened with Create is written to a temporary file beside its target
// and renamed into place (after a sync) only by a Close after every write
// succeeded. A failed write, or Abandon (destruction does the same), removes
// the temporary file instead, so the file that stood there stays as it was.
class DiskFile {
 public:
  DiskFile() = default;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;
  ~DiskFile() { Abandon(); }

  // For reading; fails for a folder.
  bool OpenRead(const std::string& hostPath);
  // For writing from empty; the existing file, if any, is replaced on Close.
  // Fails when the path names a folder or its folder is missing.
  bool Create(const std::string& hostPath, bool writeThrough);
  // For writing in place: an existing file is kept as it is, else created; position 0.
  bool OpenForWriting(const std::string& hostPath, bool writeThrough);

  bool Read(void* dst, uint64_t bytes);
  bool Write(const void* src, uint64_t bytes, bool flush);
  bool Seek(uint64_t position);
  bool Tell(uint64_t& position) const;
  bool GetSize(uint64_t& size) const;
  // Closes (and for Create, moves the file into place). False when not open,
  // when a write failed (the file is then not moved) or when the close or the
  // move failed.
  bool Close();
  // Closes without moving a file from Create into place: its temporary file goes.
  void Abandon();

  // The file a temporary from Create was meant to become, when hostPath names a
  // temporary left behind by a process that no longer runs (killed or crashed
  // before Close or Abandon); "" for any other path, and for a temporary whose
  // writer still runs.
  static std::string LeftoverTarget(const std::string& hostPath);

  bool IsOpen() const { return fd_ >= 0; }
  bool IsWritable() const { return writable_; }
  // The host file descriptor, -1 when closed.
  int Handle() const { return fd_; }

 private:
  bool OpenWith(const std::string& hostPath, int flags, bool writable);

  int fd_ = -1;
  bool writable_ = false;
  bool writeFailed_ = false;  // Create: a write failed, so the file is never moved into place
  std::string tempPath_;   // Create: the file being written
  std::string finalPath_;  // Create: where it goes on Close
};

// Makes a write past the process's file-size limit fail (as on a full disk)
// instead of killing the process with SIGXFSZ, so the atomic write's failure
// path runs and the file that stood there stays.
void IgnoreFileSizeSignal();

}  // namespace platform
