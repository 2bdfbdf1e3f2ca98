// Z_File's archive entries: each operation forwards to the archive's open
// entry (a stored entry read in place, a packed one unpacked at opening, or a
// loose file from the archive's override folder).
#include "foundation/Z_Archive.h"
#include "foundation/Z_File.h"

bool Z_File::EntryOpenByName(Z_Archive* archive) {
  entry_ = archive ? archive->Open(name_) : 0;
  return entry_ != 0;
}

bool Z_File::EntryOpenByIndex(int32_t index, Z_Archive* archive) {
  if (!archive) return false;
  Z_FixedString<260> name;
  if (archive->GetEntryName(index, name)) name_ = name;
  entry_ = archive->OpenEntry(index);
  return entry_ != 0;
}

namespace {
// The archive of an open entry for the length of one call: a registered one
// only while its registry handle still names it (null once it has gone).
std::shared_ptr<Z_Archive> Live(uint32_t handle, Z_Archive* unregistered) {
  if (handle) return Z_Archive::Share(handle);
  return std::shared_ptr<Z_Archive>(std::shared_ptr<Z_Archive>(), unregistered);
}
}  // namespace

void Z_File::KeepArchive(Z_Archive* archive) {
  archiveHandle_ = archive->RegistryHandle();
  unregisteredArchive_ = archiveHandle_ ? nullptr : archive;
}

bool Z_File::EntryRead(void* dst, uint64_t bytes) {
  // No entry holds 4 GB or more.
  const std::shared_ptr<Z_Archive> archive = Live(archiveHandle_, unregisteredArchive_);
  if (!archive || bytes > UINT32_MAX) return false;
  return archive->ReadOpenEntry(entry_, dst, 1, static_cast<uint32_t>(bytes));
}

bool Z_File::EntrySeek(uint64_t position) {
  const std::shared_ptr<Z_Archive> archive = Live(archiveHandle_, unregisteredArchive_);
  return archive && archive->SeekOpenEntry(entry_, position);
}

bool Z_File::EntryTell(uint64_t& position) {
  const std::shared_ptr<Z_Archive> archive = Live(archiveHandle_, unregisteredArchive_);
  return archive && archive->TellOpenEntry(entry_, position);
}

bool Z_File::EntrySize(uint64_t& size) {
  const std::shared_ptr<Z_Archive> archive = Live(archiveHandle_, unregisteredArchive_);
  return archive && archive->SizeOfOpenEntry(entry_, size);
}

void Z_File::EntryClose() {
  const std::shared_ptr<Z_Archive> archive = Live(archiveHandle_, unregisteredArchive_);
  if (archive && entry_) archive->CloseEntry(entry_);
}
