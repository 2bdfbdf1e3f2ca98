#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/Z_ArchiveDirectory.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FixedString.h"
#include "foundation/Z_StringArray.h"

// A read-only QVX archive: the directory of a file of entries, stored or
// packed, found by name or by index and read through open-entry handles
// (Z_File reads archive entries through these).
//
// A process-wide registry shares one Z_Archive per archive file: Open(path,
// flat) answers a registry handle, Close drops one use. A handle names its
// archive only while that archive is registered: once it has gone, the handle
// names nothing, even when a later archive takes its place in the registry.
//
// Any number of threads may read entries of one archive at the same time:
// the open entries and the archive file are guarded by the archive's own
// lock, and every unpacking works in its own buffers. Loading, resetting and
// setting the override folder are for one thread while no entry is read.
class Z_Archive {
 public:
  // Registry handles and open-entry handles; 0 is none.
  using Handle = uint32_t;
  using EntryHandle = uint32_t;

  Z_Archive();
  ~Z_Archive();
  Z_Archive(const Z_Archive&) = delete;
  Z_Archive& operator=(const Z_Archive&) = delete;

  // Registry. Open shares the archive already registered under the same
  // absolute path (whole paths, compared case-sensitively) or loads a new one;
  // 0 when it cannot be loaded. Close drops one use and unloads at the last;
  // after the registry's teardown at process exit it does nothing.
  static Handle Open(const Z_String& path, bool flat);
  static void Close(Handle handle);
  static Z_Archive* FromHandle(Handle handle);
  // The registered archive, kept alive for as long as the caller holds it
  // (a file reading an entry holds it for each call); null once it has gone.
  static std::shared_ptr<Z_Archive> Share(Handle handle);
  // The archive's registry handle; 0 for an archive that is not registered.
  Handle RegistryHandle() const { return registryHandle_; }
  // Uses of a registered archive (0 for an unknown handle).
  static int32_t UseCount(Handle handle);

  bool Load(const Z_String& path, bool flat);
  // Closes every open entry and unloads.
  void Reset();
  bool IsLoaded() const { return loaded_; }
  uint32_t GetEntryCount() const { return directory_.Count(); }

  // Flat archives look a name up by its file name alone (the text after its
  // last backslash); others by folder and file name. The lowest matching
  // entry index wins.
  bool FindEntry(const Z_String& name, int32_t& index) const;
  bool Exists(const Z_String& name) const;
  bool HasEntry(int32_t index) const;

  EntryHandle Open(const Z_String& name);
  EntryHandle OpenEntry(int32_t index);
  bool CloseEntry(EntryHandle handle);
  // size x count bytes, all or nothing; a failed read leaves the position.
  bool ReadOpenEntry(EntryHandle handle, void* dst, uint32_t size, uint32_t count);
  // Up to and including the entry's size.
  bool SeekOpenEntry(EntryHandle handle, uint64_t position);
  bool TellOpenEntry(EntryHandle handle, uint64_t& position) const;
  bool SizeOfOpenEntry(EntryHandle handle, uint64_t& size) const;

  // "folder\file", "folder\" without a file name, "file" without a folder.
  bool GetEntryName(int32_t index, Z_String& out) const;
  bool GetEntryOffset(int32_t index, uint64_t& offset) const;
  // Where an entry's bytes lie in the archive file: offset and stored size, and
  // whether they are packed (then they are not the entry's own bytes). False
  // where GetEntryOffset is.
  bool GetEntryStorage(int32_t index, uint64_t& offset, uint64_t& storedSize, bool& packed) const;
  bool GetPath(Z_String& out) const;
  // Empties the override folder; when folder exists it becomes the override
  // folder (absolute) and the answer is true. Loose files in it then take
  // precedence over the archive's own entries.
  bool SetOverrideFolder(const Z_String& folder);

  // Reads a whole entry into dst (capacity at least its unpacked size),
  // unpacking and checking a packed one. Safe from any thread.
  bool ReadEntry(int32_t index, void* dst, uint64_t capacity) const;

 private:
  struct OpenRecord {
    enum Kind : uint32_t { kLoose = 0, kStored = 2, kUnpacked = 3 };
    Kind kind = kStored;
    uint32_t entryIndex = 0;                 // kStored
    uint64_t position = 0;                   // kStored, kUnpacked
    std::unique_ptr<uint8_t[]> buffer;       // kUnpacked
    uint64_t size = 0;                       // kUnpacked
    std::unique_ptr<Z_File> loose;           // kLoose
  };
  struct Slot {
    EntryHandle handle = 0;  // 0 while free
    std::unique_ptr<OpenRecord> record;
  };

  bool ValidIndex(int32_t index) const;
  // Reads size bytes at an absolute position of the archive file; the caller holds lock_.
  bool ReadAtLocked(uint64_t position, void* dst, uint64_t size) const;
  static bool ReadAtForDirectory(void* context, uint64_t position, void* dst, uint64_t size);
  // The loose file that overrides name, or an empty path.
  bool OverridePath(const Z_String& name, Z_String& out) const;
  EntryHandle OpenLoose(const Z_String& path);
  EntryHandle OpenOwnEntry(int32_t index);
  EntryHandle AddRecord(std::unique_ptr<OpenRecord> record);
  OpenRecord* FindRecordLocked(EntryHandle handle) const;

  mutable std::mutex lock_;
  mutable Z_File file_;
  Z_String path_;  // absolute, whole
  Handle registryHandle_ = 0;
  Z_ArchiveDirectory directory_;
  Z_StringArray folderNames_;
  Z_StringArray fileNames_;
  // Flat lookups: the lowest entry index of each file name, -1 for none.
  std::vector<int32_t> firstEntryOfFile_;
  Z_FixedString<260> overrideFolder_;
  bool flat_ = false;
  bool loaded_ = false;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  uint32_t nextSerial_ = 1;
};
