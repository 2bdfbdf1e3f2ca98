/*
 * Gives disk files and archive entries one interface by dispatching on mode_. Each opener first
 * closes what was open and sets the mode on success; reading, seeking and closing then go to disk_
 * or to the Entry methods, which find their archive through the fields KeepArchive filled. Writing
 * also needs writable_, which Create and OpenForWriting set. At the end, Z_String is saved and
 * loaded through the same Read and Write calls.
 */
#include "foundation/Z_File.h"

#include <atomic>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_FileSystem.h"
#include "platform/FileSystem.h"

namespace {
std::string HostPath(const Z_String& path) { return platform::ResolvePath(path.GetNarrow()); }
std::atomic<Z_File::OpenObserver> g_openObserver{nullptr};
void Opened(const Z_String& name, Z_Archive* archive, int32_t index) {
  // The pointer is loaded once into a local, so another thread clearing the observer between the
  // test and the call cannot cause a call through null.
  if (const Z_File::OpenObserver observer = g_openObserver.load(std::memory_order_relaxed))
    observer(name, archive, index);
}
}  // namespace

void Z_File::SetOpenObserver(OpenObserver observer) { g_openObserver.store(observer); }

Z_File::~Z_File() {
  // Only an explicit Close puts a file made with Create in place.
  if (mode_ == kDisk) disk_.Abandon();
  // Still needed after Abandon: it resets the state, and for an archive entry it hands the
  // open-entry handle back to the archive.
  Close();
}

bool Z_File::OpenDisk(const Z_String& path) {
  Close();
  name_ = path;
  if (path.IsEmpty() || !disk_.OpenRead(HostPath(path))) return false;
  mode_ = kDisk;
  Opened(name_, nullptr, -1);
  return true;
}

bool Z_File::Open(const Z_String& path) { return OpenDisk(path); }

bool Z_File::OpenShared(const Z_String& path) { return OpenDisk(path); }

bool Z_File::OpenInArchive(const Z_String& path, Z_Archive* archive) {
  if (!archive) return OpenDisk(path);
  Close();
  name_ = path;  // plain text, cut at 260 characters
  if (path.IsEmpty() || !EntryOpenByName(archive)) return false;
  // Mode and archive are recorded after the entry has opened; a failed opening leaves the file
  // closed, with the new name kept.
  mode_ = kArchiveEntry;
  KeepArchive(archive);
  Opened(name_, archive, -1);
  return true;
}

bool Z_File::OpenArchiveEntry(int32_t index, Z_Archive* archive) {
  Close();
  if (!archive || !EntryOpenByIndex(index, archive)) return false;
  mode_ = kArchiveEntry;
  KeepArchive(archive);
  Opened(name_, archive, index);
  return true;
}

bool Z_File::Create(const Z_String& path, bool writeThrough, bool /*shareRead*/) {
  Close();
  name_ = path;
  if (path.IsEmpty()) return false;
  Z_String folder;
  if (GetPathDirectory(path, folder, false) >= 0 && !folder.IsEmpty()) CreateFolderPath(folder);
  if (!disk_.Create(HostPath(path), writeThrough)) return false;
  mode_ = kDisk;
  writable_ = true;
  return true;
}

bool Z_File::OpenForWriting(const Z_String& path, bool writeThrough, bool /*shareRead*/) {
  Close();
  name_ = path;
  if (path.IsEmpty()) return false;
  Z_String folder;
  if (GetPathDirectory(path, folder, false) >= 0 && !folder.IsEmpty()) CreateFolderPath(folder);
  if (!disk_.OpenForWriting(HostPath(path), writeThrough)) return false;
  mode_ = kDisk;
  writable_ = true;
  return true;
}

bool Z_File::Read(void* dst, uint32_t size, uint32_t count) {
  if (mode_ == kClosed) return false;
  // Widening before the multiplication matters: 65536 x 65536 would wrap to 0 in 32 bits and pass
  // as an empty read.
  const uint64_t bytes = uint64_t(size) * count;
  // Tested before dst, so a null pointer is accepted when nothing is to be read.
  if (bytes == 0) return true;
  if (!dst) return false;
  return mode_ == kDisk ? disk_.Read(dst, bytes) : EntryRead(dst, bytes);
}

bool Z_File::Read32(uint32_t& value) {
  uint8_t bytes[4];
  if (!Read(bytes, 4, 1)) return false;
  value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return true;
}

bool Z_File::Write(const void* src, uint32_t size, uint32_t count, bool flush) {
  if (!CanWrite()) return false;
  const uint64_t bytes = uint64_t(size) * count;
  if (bytes == 0) return true;
  if (!src) return false;
  return disk_.Write(src, bytes, flush);
}

bool Z_File::Seek(int64_t position) {
  if (position < 0 || mode_ == kClosed) return false;
  if (mode_ == kArchiveEntry) return position < (int64_t(1) << 32) && EntrySeek(uint64_t(position));
  // The size itself is a valid position: in a 10-byte file 10 is accepted and 11 refused. Writable
  // files skip this test so that they can seek beyond their end.
  if (!writable_) {
    uint64_t size = 0;
    if (!disk_.GetSize(size) || uint64_t(position) > size) return false;
  }
  return disk_.Seek(uint64_t(position));
}

bool Z_File::SeekRelative(int64_t delta) {
  uint64_t at = 0;
  if (!Tell(at) || at > uint64_t(INT64_MAX)) return false;
  const int64_t here = int64_t(at);
  // Since here is not negative, a positive delta alone can overflow. A sum below zero is left for
  // Seek to refuse.
  if ((delta > 0 && here > INT64_MAX - delta)) return false;
  return Seek(here + delta);
}

bool Z_File::Tell(uint64_t& position) {
  if (mode_ == kDisk) return disk_.Tell(position);
  if (mode_ == kArchiveEntry) return EntryTell(position);
  return false;
}

bool Z_File::GetSize(uint64_t& size) {
  if (mode_ == kDisk) return disk_.GetSize(size);
  if (mode_ == kArchiveEntry) return EntrySize(size);
  return false;
}

bool Z_File::GetSize32(uint32_t& size) {
  uint64_t s = 0;
  if (!GetSize(s) || s > UINT32_MAX) return false;
  size = uint32_t(s);
  return true;
}

bool Z_File::Close() {
  bool ok = false;
  if (mode_ == kDisk) {
    ok = disk_.Close();
  } else if (mode_ == kArchiveEntry) {
    // Must come before the fields are cleared, because EntryClose finds the archive and the entry
    // through them.
    EntryClose();
    ok = true;
  }
  // The reset happens even when disk_.Close failed, so the object can be opened again. The name is
  // left in place.
  mode_ = kClosed;
  writable_ = false;
  archiveHandle_ = 0;
  unregisteredArchive_ = nullptr;
  entry_ = 0;
  return ok;
}

void Z_File::Discard() {
  // Abandoning first leaves Close no new file to put in place.
  if (mode_ == kDisk) disk_.Abandon();
  Close();
}

bool Z_File::GetName(Z_String& out) const {
  out = name_;
  return IsOpen();
}

// ---- Z_String's stored form through a file ----------------------------------

bool Z_String::Save(Z_File& file) const {
  // The stored form is built in memory first, so the file receives it in a single write.
  Z_ByteWriter out;
  Save(out);
  return file.Write(out.Data(), 1, uint32_t(out.Size()));
}

bool Z_String::Load(Z_File& file) {
  // Loading takes two reads: the fixed-size header gives the character width and count, and these
  // decide how many text bytes follow.
  uint8_t header[kStoredHeaderSize];
  if (!file.Read(header, 1, sizeof header)) return false;
  Z_ByteReader in(header, sizeof header);
  bool isNarrow = false;
  uint32_t count = 0;
  if (!ReadStoredHeader(in, isNarrow, count)) return false;
  // Zero has to be handled here, as count - 1 below would wrap to the largest value.
  if (count == 0) {
    Clear();
    return true;
  }
  // Longer text than a string can hold is refused before anything is read.
  if (count - 1 > uint32_t(kMaxCapacity)) return false;
  std::vector<uint8_t> text(StoredTextBytes(isNarrow, count));
  if (!file.Read(text.data(), 1, uint32_t(text.size()))) return false;
  Z_ByteReader body(text.data(), text.size());
  return ReadStoredText(body, isNarrow, count);
}
