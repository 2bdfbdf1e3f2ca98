/*
 * Shares loaded archives across the process through counted handles, and turns entry names or
 * indexes into open records that are read by handle. Loading reads the directory, parses its two
 * name tables and notes the first entry of each file name; lookups then need no file access to the
 * archive. An opened entry is a loose file from the override folder, a range of the archive file
 * read on demand, or a buffer unpacked at opening. The registry lock guards the records and is
 * taken before an archive's own lock, which guards the file position and the open entries.
 */
#include "foundation/Z_Archive.h"

#include <cstring>
#include <new>

#include "foundation/CompressedBlockHeader.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_FileSystem.h"

namespace {

// Open-entry handles: a slot number in the low bits and a serial above it, so
// a handle kept after its entry closed never reaches the slot's next record.
constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kSerialMask = (1u << (32 - kSlotBits)) - 1;
// Largest single read handed to the archive file.
constexpr uint64_t kReadChunk = 1u << 30;
constexpr uint64_t kFourGigabytes = uint64_t(1) << 32;

// The registry of mounted archives. A handle is a record number in its low
// bits and the record's serial above them, so a handle kept after its archive
// went never names the archive that takes the record next.
constexpr uint32_t kRecordBits = 16;
constexpr uint32_t kRecordMask = (1u << kRecordBits) - 1;

struct RegistryRecord {
  std::shared_ptr<Z_Archive> archive;  // null: a free record
  int32_t useCount = 0;
  // Outlives the archive: a freed record keeps its serial, so the next archive placed in it gets a
  // different one.
  uint32_t serial = 0;
};

struct Registry {
  std::mutex lock;
  std::vector<RegistryRecord> records;
  ~Registry();
  // The record a handle names, or null; the caller holds lock.
  RegistryRecord* Find(uint32_t handle) {
    const uint32_t index = handle & kRecordMask;
    if (handle == 0 || index == 0 || index > records.size()) return nullptr;
    RegistryRecord& r = records[index - 1];
    // The archive test is needed besides the serial: a closed record keeps its serial until it is
    // used again, so its old handle would still match.
    return r.archive && r.serial == (handle >> kRecordBits) ? &r : nullptr;
  }
};

// Set once the registry's own destructor has run; a constant-initialised
// flag, so it still reads true while later statics are destroyed.
bool g_registryTornDown = false;

Registry& TheRegistry() {
  // Built on first use. Callers test g_registryTornDown before coming here, since after teardown
  // this would hand out a destroyed object.
  static Registry registry;
  return registry;
}

Registry::~Registry() {
  std::lock_guard<std::mutex> guard(lock);
  for (RegistryRecord& r : records) {
    // Reset comes before the reference is dropped because a caller may still share the archive;
    // that caller is left with an unloaded one, whose reads fail.
    if (r.archive) r.archive->Reset();
    r.archive.reset();
  }
  records.clear();
  g_registryTornDown = true;
}

// Absolute, with backslashes only: the registry compares these.
void MakeRegistryPath(Z_String& path) {
  MakeAbsolutePath(path);
  path.ReplaceChar(u'/', u'\\');
}

bool SplitAtLastBackslash(const Z_String& name, Z_String& folder, Z_String& file) {
  // "ui\icons\a.txt" splits into "ui\icons" and "a.txt". Only a backslash separates, so "ui/a.txt"
  // counts as a file name without a folder.
  const int32_t slash = name.FindCharReverse(u'\\');
  folder = name;
  file = name;
  if (slash < 0) {
    folder.Clear();
    return true;
  }
  folder.Substring(0, slash);
  file.Delete(0, slash + 1);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- registry

Z_Archive::Handle Z_Archive::Open(const Z_String& path, bool flat) {
  if (g_registryTornDown || path.IsEmpty()) return 0;
  Z_String absolute(path);
  MakeRegistryPath(absolute);
  // A path that filled a whole string may have been cut: it could name another archive.
  if (absolute.GetLength() >= Z_String::kMaxCapacity) return 0;
  Registry& reg = TheRegistry();
  // Held through the load as well, so two threads opening the same path cannot both miss the
  // search and load it twice.
  std::lock_guard<std::mutex> guard(reg.lock);
  for (size_t i = 0; i < reg.records.size(); ++i) {
    RegistryRecord& r = reg.records[i];
    // Both paths went through MakeRegistryPath, so a relative and an absolute spelling of one file
    // meet here. The archive found keeps the flat setting it was loaded with; the one passed now
    // is ignored.
    if (r.archive && r.archive->loaded_ && r.archive->path_.Compare(absolute, true) == 0) {
      ++r.useCount;
      return r.archive->registryHandle_;
    }
  }
  size_t index = 0;
  while (index < reg.records.size() && reg.records[index].archive) ++index;
  // Record numbers are one-based and must fit in 16 bits: index 65534 becomes number 65535, the
  // last that does.
  if (index >= kRecordMask) return 0;
  std::shared_ptr<Z_Archive> archive(new Z_Archive());
  // Loaded before any record is touched, so a failure leaves the registry as it was.
  if (!archive->Load(path, flat)) return 0;
  if (index == reg.records.size()) reg.records.emplace_back();
  RegistryRecord& r = reg.records[index];
  // The serial moves on each time a record is filled and skips 0 when it wraps. The first archive
  // in the first record gets handle 0x00010001; after it closes, the next one there gets
  // 0x00020001.
  r.serial = (r.serial + 1) & ((1u << (32 - kRecordBits)) - 1);
  if (r.serial == 0) r.serial = 1;
  r.archive = std::move(archive);
  r.useCount = 1;
  r.archive->registryHandle_ = (r.serial << kRecordBits) | static_cast<uint32_t>(index + 1);
  return r.archive->registryHandle_;
}

void Z_Archive::Close(Handle handle) {
  if (handle == 0 || g_registryTornDown) return;
  Registry& reg = TheRegistry();
  // Declared outside the guarded block so that the reset, and perhaps the destruction, run after
  // the registry lock is released and do not hold up other archives.
  std::shared_ptr<Z_Archive> doomed;
  {
    std::lock_guard<std::mutex> guard(reg.lock);
    RegistryRecord* r = reg.Find(handle);
    // A stale handle finds no record, so one Close too many cannot take a use from a later
    // archive.
    if (!r || --r->useCount > 0) return;
    doomed = std::move(r->archive);
    r->useCount = 0;
  }
  // A file in the middle of a read keeps the archive alive until the read ends;
  // its entries are gone from here on, so later reads fail.
  doomed->Reset();
}

// The shared reference ends with this call, so the pointer lasts only while the registry or
// another holder keeps the archive. Use Share where another thread may close it.
Z_Archive* Z_Archive::FromHandle(Handle handle) { return Share(handle).get(); }

std::shared_ptr<Z_Archive> Z_Archive::Share(Handle handle) {
  if (handle == 0 || g_registryTornDown) return nullptr;
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> guard(reg.lock);
  RegistryRecord* r = reg.Find(handle);
  return r ? r->archive : nullptr;
}

int32_t Z_Archive::UseCount(Handle handle) {
  if (handle == 0 || g_registryTornDown) return 0;
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> guard(reg.lock);
  RegistryRecord* r = reg.Find(handle);
  return r ? r->useCount : 0;
}

// ---------------------------------------------------------------- loading

Z_Archive::Z_Archive() = default;

Z_Archive::~Z_Archive() { Reset(); }

void Z_Archive::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  for (Slot& s : slots_) {
    if (s.record && s.record->loose) s.record->loose->Close();
  }
  // Empties the slots, so handles still held by callers find nothing. nextSerial_ keeps counting,
  // so slots refilled after a reload do not begin again with serials already given out.
  slots_.clear();
  freeSlots_.clear();
  directory_.Clear();
  folderNames_.Free();
  fileNames_.Free();
  firstEntryOfFile_.clear();
  firstEntryOfFile_.shrink_to_fit();
  if (file_.IsOpen()) file_.Close();
  path_.Clear();
  overrideFolder_.Clear();
  flat_ = false;
  loaded_ = false;
}

bool Z_Archive::ReadAtLocked(uint64_t position, void* dst, uint64_t size) const {
  // The archive file has one position for all readers, so every read seeks first, and the caller
  // must hold lock_ across both steps.
  if (!file_.Seek(static_cast<int64_t>(position))) return false;
  auto* p = static_cast<uint8_t*>(dst);
  while (size > 0) {
    // Read is given a 32-bit byte count, so long reads go in pieces: 2.5 GiB takes two full chunks
    // and a half one. If a later piece fails, dst is left partly filled.
    const uint64_t n = size < kReadChunk ? size : kReadChunk;
    if (!file_.Read(p, 1, static_cast<uint32_t>(n))) return false;
    p += n;
    size -= n;
  }
  return true;
}

bool Z_Archive::ReadAtForDirectory(void* context, uint64_t position, void* dst, uint64_t size) {
  // Load passes this function on while it holds lock_; taking the lock here would deadlock, as
  // std::mutex is not recursive.
  return static_cast<const Z_Archive*>(context)->ReadAtLocked(position, dst, size);
}

bool Z_Archive::Load(const Z_String& path, bool flat) {
  // Comes before the guard because Reset takes lock_ itself. It also clears the override folder,
  // which therefore has to be set after loading.
  Reset();
  std::lock_guard<std::mutex> guard(lock_);
  // The steps sit in a lambda so that every early failure leads to the one cleanup below.
  const bool ok = [&] {
    if (!file_.Open(path)) return false;
    path_ = path;
    MakeRegistryPath(path_);
    uint64_t size = 0;
    if (!file_.GetSize(size)) return false;
    if (!directory_.Read(ReadAtForDirectory, this, size)) return false;
    const Z_ArchiveDirectory::Table& folders = directory_.FolderTable();
    const Z_ArchiveDirectory::Table& files = directory_.FileTable();
    if (!folderNames_.Parse(folders.bytes.get(), folders.size)) return false;
    if (!fileNames_.Parse(files.bytes.get(), files.size)) return false;
    firstEntryOfFile_.assign(fileNames_.GetCount(), -1);
    // Runs backwards so that the lowest index is written last and stays: if entries 3 and 7 share
    // a file name, 7 is stored first and 3 replaces it. An empty directory skips the loop.
    for (uint32_t i = directory_.Count(); i-- > 0;) {
      const Z_ArchiveEntryRecord& e = directory_.Entry(i);
      if (e.fileIndex >= 0) firstEntryOfFile_[static_cast<uint32_t>(e.fileIndex)] = static_cast<int32_t>(i);
    }
    return true;
  }();
  if (!ok) {
    // Unload without taking the lock again.
    directory_.Clear();
    folderNames_.Free();
    fileNames_.Free();
    firstEntryOfFile_.clear();
    if (file_.IsOpen()) file_.Close();
    path_.Clear();
    return false;
  }
  flat_ = flat;
  loaded_ = true;
  return true;
}

// ---------------------------------------------------------------- lookup

bool Z_Archive::ValidIndex(int32_t index) const {
  // The range tests precede the Entry call, so it is never asked for an index outside the
  // directory. An absent entry keeps its index but is treated as not there.
  return loaded_ && index >= 0 && static_cast<uint32_t>(index) < directory_.Count() &&
         !directory_.Entry(static_cast<uint32_t>(index)).IsAbsent();
}

bool Z_Archive::FindEntry(const Z_String& name, int32_t& index) const {
  index = -1;
  if (!loaded_ || directory_.Count() == 0) return false;
  Z_FixedString<260> folder, file;
  SplitAtLastBackslash(name, folder, file);
  uint32_t fileIndex = 0;
  if (flat_) {
    if (!fileNames_.Find(file, fileIndex)) return false;
    index = firstEntryOfFile_[fileIndex];
    return index >= 0;
  }
  // A name without a folder keeps -1 and so matches only entries that have no folder themselves,
  // not a file of that name inside one.
  int32_t folderIndex = -1;
  if (!folder.IsEmpty()) {
    uint32_t f = 0;
    if (!folderNames_.Find(folder, f)) return false;
    folderIndex = static_cast<int32_t>(f);
  }
  if (!fileNames_.Find(file, fileIndex)) return false;
  // Compares table indexes instead of strings. The cost grows with the entry count, whereas flat
  // archives answer from firstEntryOfFile_ directly.
  for (uint32_t i = 0; i < directory_.Count(); ++i) {
    const Z_ArchiveEntryRecord& e = directory_.Entry(i);
    if (e.folderIndex == folderIndex && e.fileIndex == static_cast<int32_t>(fileIndex)) {
      index = static_cast<int32_t>(i);
      return true;
    }
  }
  return false;
}

bool Z_Archive::OverridePath(const Z_String& name, Z_String& out) const {
  out.Clear();
  if (overrideFolder_.IsEmpty() || name.IsEmpty() || IsAbsolutePath(name)) return false;
  Z_FixedString<260> path(overrideFolder_);
  path.AddTrailingBackslash();
  path.Append(name);
  if (!flat_) {
    // Here the path is only put together, not looked for on disk, so callers still have to test
    // FileExists before using it.
    out = path;
    return true;
  }
  // A flat archive ignores folders, so the loose file may lie anywhere below
  // the name's folder in the override tree.
  Z_FixedString<260> folder, file;
  SplitAtLastBackslash(path, folder, file);
  Z_FixedString<260> pattern(folder);
  pattern.AddTrailingBackslash();
  pattern.Append(file);
  struct Found {
    Z_FixedString<260> path;
    bool any = false;
  } found;
  FindFiles(
      pattern,
      [](const Z_String& hit, void* context, bool) {
        auto* f = static_cast<Found*>(context);
        // Keeps the first hit and ignores the rest; when several folders hold the same file name,
        // the order in which FindFiles reports them decides.
        if (!f->any) {
          f->path = hit;
          f->any = true;
        }
      },
      &found, 1 | 2 | 4);
  if (!found.any) return false;
  out = found.path;
  return true;
}

bool Z_Archive::Exists(const Z_String& name) const {
  Z_FixedString<260> loose;
  // The loose file is tried first and is enough alone: a name can exist without having an entry in
  // the archive.
  if (OverridePath(name, loose) && FileExists(loose)) return true;
  int32_t index = -1;
  return FindEntry(name, index);
}

bool Z_Archive::HasEntry(int32_t index) const {
  // A loose file in the override folder stands in for the entry, so either
  // way a present entry is there.
  return ValidIndex(index);
}

bool Z_Archive::GetEntryName(int32_t index, Z_String& out) const {
  if (!ValidIndex(index)) return false;
  const Z_ArchiveEntryRecord& e = directory_.Entry(static_cast<uint32_t>(index));
  out.Clear();
  if (e.folderIndex >= 0) {
    out = *folderNames_.Get(static_cast<uint32_t>(e.folderIndex));
    out.AppendChar(u'\\');
  }
  if (e.fileIndex >= 0) out.Append(*fileNames_.Get(static_cast<uint32_t>(e.fileIndex)));
  return true;
}

bool Z_Archive::GetEntryStorage(int32_t index, uint64_t& offset, uint64_t& storedSize, bool& packed) const {
  if (!GetEntryOffset(index, offset)) return false;
  const Z_ArchiveEntryRecord& e = directory_.Entry(static_cast<uint32_t>(index));
  storedSize = e.storedSize;
  packed = e.IsCompressed();
  return true;
}

bool Z_Archive::GetEntryOffset(int32_t index, uint64_t& offset) const {
  if (!ValidIndex(index)) return false;
  const Z_ArchiveEntryRecord& e = directory_.Entry(static_cast<uint32_t>(index));
  if (e.fileIndex >= 0) {
    Z_FixedString<260> loose;
    if (OverridePath(*fileNames_.Get(static_cast<uint32_t>(e.fileIndex)), loose) && FileExists(loose)) {
      // Bytes at this offset would not be those of the loose file that stands in for the entry, so
      // no offset is given.
      return false;
    }
  }
  offset = e.offset;
  return true;
}

bool Z_Archive::GetPath(Z_String& out) const {
  if (!loaded_) return false;
  out = path_;
  return true;
}

bool Z_Archive::SetOverrideFolder(const Z_String& folder) {
  overrideFolder_.Clear();
  if (folder.IsEmpty() || !DirectoryExists(folder)) return false;
  overrideFolder_ = folder;
  // Made absolute now, so that a later change of the working directory does not move the override
  // folder.
  MakeAbsolutePath(overrideFolder_);
  overrideFolder_.StripTrailingBackslash();
  return true;
}

// ---------------------------------------------------------------- entries

bool Z_Archive::ReadEntry(int32_t index, void* dst, uint64_t capacity) const {
  if (!ValidIndex(index) || dst == nullptr) return false;
  const Z_ArchiveEntryRecord& e = directory_.Entry(static_cast<uint32_t>(index));
  if (capacity < e.unpackedSize) return false;
  if (!e.IsCompressed()) {
    std::lock_guard<std::mutex> guard(lock_);
    return ReadAtLocked(e.offset, dst, e.unpackedSize);
  }
  // The packed bytes go into this call's own buffer; unpacking runs outside
  // the lock, so other threads keep reading meanwhile.
  uint8_t rawHeader[CompressedBlockHeader::kSize];
  // Allocated before the lock is taken, and with nothrow, so a lack of memory makes the read fail
  // instead of throwing.
  std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[e.storedSize ? e.storedSize : 1]);
  if (!packed) return false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!ReadAtLocked(e.offset, rawHeader, sizeof(rawHeader))) return false;
    // A packed entry begins with a fixed-size header, and the packed bytes follow it; storedSize
    // counts those bytes without the header.
    if (!ReadAtLocked(e.offset + sizeof(rawHeader), packed.get(), e.storedSize)) return false;
  }
  Z_ByteReader r(rawHeader, sizeof(rawHeader));
  CompressedBlockHeader header;
  if (!header.Read(r)) return false;
  // Clamped, not just cast: a capacity of exactly 4 GiB would otherwise become 0.
  const uint32_t room = capacity > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(capacity);
  // The unpacked length must agree with the directory. The second test makes a packed entry of
  // unpacked size zero fail even though the two would agree.
  return ExplodeBlock(packed.get(), e.storedSize, dst, room, header) == e.unpackedSize &&
         e.unpackedSize != 0;
}

Z_Archive::EntryHandle Z_Archive::AddRecord(std::unique_ptr<OpenRecord> record) {
  std::lock_guard<std::mutex> guard(lock_);
  uint32_t slot = 0;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    // Slot numbers are one-based too, so the count stops at the largest number that 20 bits hold.
    if (slots_.size() >= kSlotMask) return 0;
    slots_.emplace_back();
    slot = static_cast<uint32_t>(slots_.size() - 1);
  }
  const uint32_t serial = nextSerial_;
  // One counter serves all slots, running from 1 to 4095 and then from 1 again. The first record
  // gets handle 0x00100001; if it is closed and another opened, that one reuses the slot with
  // 0x00200001.
  nextSerial_ = (nextSerial_ & kSerialMask) + 1;
  if (nextSerial_ > kSerialMask) nextSerial_ = 1;
  slots_[slot].handle = (serial << kSlotBits) | (slot + 1);
  slots_[slot].record = std::move(record);
  return slots_[slot].handle;
}

Z_Archive::OpenRecord* Z_Archive::FindRecordLocked(EntryHandle handle) const {
  const uint32_t slot = (handle & kSlotMask);
  if (handle == 0 || slot == 0 || slot > slots_.size()) return nullptr;
  const Slot& s = slots_[slot - 1];
  // Comparing the whole handle checks slot and serial together. The pointer is good only while
  // lock_ is held, since CloseEntry on another thread may take the record away.
  return s.handle == handle ? s.record.get() : nullptr;
}

Z_Archive::EntryHandle Z_Archive::OpenLoose(const Z_String& path) {
  uint64_t size = 0;
  // Files of 4 GiB or more are refused because SizeOfOpenEntry asks a loose file for a 32-bit
  // size.
  if (!GetDiskFileSize(path, size) || size >= kFourGigabytes) return 0;
  std::unique_ptr<OpenRecord> record(new OpenRecord());
  record->kind = OpenRecord::kLoose;
  record->loose.reset(new Z_File());
  if (!record->loose->OpenInArchive(path, nullptr)) return 0;
  return AddRecord(std::move(record));
}

Z_Archive::EntryHandle Z_Archive::OpenOwnEntry(int32_t index) {
  if (!ValidIndex(index)) return 0;
  const Z_ArchiveEntryRecord& e = directory_.Entry(static_cast<uint32_t>(index));
  std::unique_ptr<OpenRecord> record(new OpenRecord());
  if (!e.IsCompressed()) {
    record->kind = OpenRecord::kStored;
    // Nothing is read yet: a stored entry keeps only its index and position, and each read goes to
    // the archive file.
    record->entryIndex = static_cast<uint32_t>(index);
    return AddRecord(std::move(record));
  }
  record->kind = OpenRecord::kUnpacked;
  // The sizes come from the file: room is made only for what the packed bytes can hold.
  if (!CompressedBlockHeader::SizesPlausible(e.storedSize, e.unpackedSize)) return 0;
  record->buffer.reset(new (std::nothrow) uint8_t[e.unpackedSize ? e.unpackedSize : 1]);
  // Unpacking everything now turns later reads and seeks into work on memory. ReadEntry and
  // AddRecord each take lock_, so this method must be called without it.
  if (!record->buffer || !ReadEntry(index, record->buffer.get(), e.unpackedSize)) return 0;
  record->size = e.unpackedSize;
  return AddRecord(std::move(record));
}

Z_Archive::EntryHandle Z_Archive::Open(const Z_String& name) {
  if (!loaded_) return 0;
  Z_FixedString<260> loose;
  // The override folder goes first, so a loose file can replace an entry or add a name the archive
  // lacks.
  if (OverridePath(name, loose) && FileExists(loose)) return OpenLoose(loose);
  int32_t index = -1;
  if (!FindEntry(name, index)) return 0;
  return OpenOwnEntry(index);
}

Z_Archive::EntryHandle Z_Archive::OpenEntry(int32_t index) {
  if (!ValidIndex(index)) return 0;
  const Z_ArchiveEntryRecord& e = directory_.Entry(static_cast<uint32_t>(index));
  if (e.fileIndex >= 0) {
    Z_FixedString<260> loose;
    if (OverridePath(*fileNames_.Get(static_cast<uint32_t>(e.fileIndex)), loose) && FileExists(loose)) {
      return OpenLoose(loose);
    }
  }
  return OpenOwnEntry(index);
}

bool Z_Archive::CloseEntry(EntryHandle handle) {
  // Takes the record out of its slot, so that closing the file and freeing the buffer happen after
  // the lock is released.
  std::unique_ptr<OpenRecord> record;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!FindRecordLocked(handle)) return false;
    const uint32_t slot = (handle & kSlotMask) - 1;
    record = std::move(slots_[slot].record);
    // With the handle cleared, a second close of it fails above, and the slot cannot enter the
    // free list twice.
    slots_[slot].handle = 0;
    freeSlots_.push_back(slot);
  }
  if (record->loose) record->loose->Close();
  return true;
}

bool Z_Archive::ReadOpenEntry(EntryHandle handle, void* dst, uint32_t size, uint32_t count) {
  // Multiplied in 64 bits: 65536 items of 65536 bytes would come to 0 in 32 bits and pass as an
  // empty read.
  const uint64_t n = uint64_t(size) * count;
  std::lock_guard<std::mutex> guard(lock_);
  OpenRecord* r = FindRecordLocked(handle);
  if (!r) return false;
  switch (r->kind) {
    case OpenRecord::kStored: {
      const Z_ArchiveEntryRecord& e = directory_.Entry(r->entryIndex);
      // At position 96 of a 100-byte entry, 4 bytes can be read; asking for 5 fails before
      // anything is copied.
      if (r->position + n > e.storedSize) return false;
      if (n == 0) return true;
      if (dst == nullptr || !ReadAtLocked(e.offset + r->position, dst, n)) return false;
      // Moves only after the read succeeded, so a failed one can be tried again from the same
      // place.
      r->position += n;
      return true;
    }
    case OpenRecord::kUnpacked:
      if (r->position + n > r->size) return false;
      if (n == 0) return true;
      if (dst == nullptr) return false;
      std::memcpy(dst, r->buffer.get() + r->position, n);
      r->position += n;
      return true;
    case OpenRecord::kLoose:
      return r->loose->Read(dst, size, count);
  }
  return false;
}

bool Z_Archive::SeekOpenEntry(EntryHandle handle, uint64_t position) {
  std::lock_guard<std::mutex> guard(lock_);
  OpenRecord* r = FindRecordLocked(handle);
  if (!r) return false;
  switch (r->kind) {
    case OpenRecord::kStored:
      if (position > directory_.Entry(r->entryIndex).storedSize) return false;
      // Just notes the position; the archive file itself is moved at the next read, because other
      // entries use it in between.
      r->position = position;
      return true;
    case OpenRecord::kUnpacked:
      if (position > r->size) return false;
      r->position = position;
      return true;
    case OpenRecord::kLoose:
      return r->loose->Seek(static_cast<int64_t>(position));
  }
  return false;
}

bool Z_Archive::TellOpenEntry(EntryHandle handle, uint64_t& position) const {
  std::lock_guard<std::mutex> guard(lock_);
  OpenRecord* r = FindRecordLocked(handle);
  if (!r) return false;
  // A loose file tracks its own position, and the record's field stays 0 for it.
  if (r->kind == OpenRecord::kLoose) return r->loose->Tell(position);
  position = r->position;
  return true;
}

bool Z_Archive::SizeOfOpenEntry(EntryHandle handle, uint64_t& size) const {
  std::lock_guard<std::mutex> guard(lock_);
  OpenRecord* r = FindRecordLocked(handle);
  if (!r) return false;
  switch (r->kind) {
    case OpenRecord::kStored:
      size = directory_.Entry(r->entryIndex).storedSize;
      return true;
    case OpenRecord::kUnpacked:
      size = r->size;
      return true;
    case OpenRecord::kLoose: {
      // 32 bits suffice here because OpenLoose turned larger files away when the entry was opened.
      uint32_t size32 = 0;
      if (!r->loose->GetSize32(size32)) return false;
      size = size32;
      return true;
    }
  }
  return false;
}
