#pragma once
#include <cstdint>

#include "foundation/Z_FixedString.h"
#include "platform/DiskFile.h"

class Z_Archive;

// The one file object of the engine: a disk file, or an entry of an archive
// read as if it were a file. Reads and writes succeed only when every byte
// moves; positions are 64-bit. Every opening first closes the file and keeps
// the given path as the name, also when the opening fails.
//
// Paths are engine paths (see platform/FileSystem.h): relative ones start at
// the current folder, components match case-insensitively. A file made with
// Create appears at its path, whole, only through a Close after every write
// succeeded; after a failed write, or when the Z_File is destroyed without
// that Close, the file that stood there before is left as it was.
class Z_File {
 public:
  enum Mode : uint32_t { kClosed = 0, kDisk = 1, kArchiveEntry = 2 };

  Z_File() = default;
  Z_File(const Z_File&) = delete;
  Z_File& operator=(const Z_File&) = delete;
  ~Z_File();

  // A disk file for reading; fails for an empty path or a folder.
  bool Open(const Z_String& path);
  // As Open; others may also write (the host does not lock files).
  bool OpenShared(const Z_String& path);
  // With an archive, its entry of that name and never the disk; without, as Open.
  bool OpenInArchive(const Z_String& path, Z_Archive* archive);
  // The archive's entry by index; fails without an archive.
  bool OpenArchiveEntry(int32_t index, Z_Archive* archive);
  // A disk file for writing from empty; the missing folders of the path are
  // created. shareRead has no effect on this host.
  bool Create(const Z_String& path, bool writeThrough = false, bool shareRead = false);
  // As Create, but an existing file is opened as it is (position 0).
  bool OpenForWriting(const Z_String& path, bool writeThrough = false, bool shareRead = false);

  // size x count bytes (a 64-bit product); 0 bytes succeed at once.
  bool Read(void* dst, uint32_t size, uint32_t count);
  // One little-endian 4-byte value, with Read's all-or-nothing rule.
  bool Read32(uint32_t& value);
  // With flush the host's buffers are flushed after a successful write.
  bool Write(const void* src, uint32_t size, uint32_t count, bool flush = false);
  // Absolute position; negative fails. A disk file opened for reading cannot
  // go past its size; a file opened for writing may.
  bool Seek(int64_t position);
  bool SeekRelative(int64_t delta);
  bool Tell(uint64_t& position);
  bool GetSize(uint64_t& size);
  // Fails for a disk file of 4 GB or more.
  bool GetSize32(uint32_t& size);
  // False when already closed, and for a file made with Create when a write
  // failed (the old file then stays) or it could not be put in place.
  bool Close();
  // Closes without putting a file made with Create in place: its temporary
  // file goes and whatever stood at the path stays. Writers call it when
  // their content turned out wrong after the bytes themselves were written.
  void Discard();

  // Told of every file opened for reading: its name, and for an archive entry
  // the archive and, when opened by index, the index (else -1). Null: nobody.
  using OpenObserver = void (*)(const Z_String& name, Z_Archive* archive, int32_t index);
  static void SetOpenObserver(OpenObserver observer);

  bool IsOpen() const { return mode_ != kClosed; }
  bool CanWrite() const { return mode_ == kDisk && writable_; }
  Mode GetMode() const { return mode_; }
  // Copies the name; answers whether the file is open.
  bool GetName(Z_String& out) const;
  const Z_String& Name() const { return name_; }
  // The host file descriptor of a disk file, -1 otherwise.
  int GetHandle() const { return mode_ == kDisk ? disk_.Handle() : -1; }

 private:
  bool OpenDisk(const Z_String& path);

  // Archive entries (mode 2), kept apart in Z_FileArchiveEntry.cpp. The
  // openers set entry_ (and KeepArchive is called by the caller on success):
  // EntryOpenByName opens the entry named name_; EntryOpenByIndex also sets
  // name_ to the entry's folder name, a backslash and its file name. Reads
  // move every byte or fail; seeks go up to and including the entry's size.
  // EntryClose closes the open entry; Close then clears the archive and entry_.
  // Each of them fails (or does nothing) once the archive has gone.
  void KeepArchive(Z_Archive* archive);
  bool EntryOpenByName(Z_Archive* archive);
  bool EntryOpenByIndex(int32_t index, Z_Archive* archive);
  bool EntryRead(void* dst, uint64_t bytes);
  bool EntrySeek(uint64_t position);
  bool EntryTell(uint64_t& position);
  bool EntrySize(uint64_t& size);
  void EntryClose();

  Mode mode_ = kClosed;
  bool writable_ = false;
  Z_FixedString<260> name_;
  platform::DiskFile disk_;       // mode 1
  // Mode 2: the archive the entry belongs to. A registered archive is kept by
  // its registry handle, so the file notices when the archive has gone; one
  // outside the registry by pointer (its owner keeps it while files are open).
  uint32_t archiveHandle_ = 0;
  Z_Archive* unregisteredArchive_ = nullptr;
  uint32_t entry_ = 0;  // mode 2: the archive's open-entry handle
};
