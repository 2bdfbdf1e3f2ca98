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

bool Z_File::EntryRead(void* dst, uint64_t bytes) {
  // No entry holds 4 GB or more.
  if (!archive_ || bytes > UINT32_MAX) return false;
  return archive_->ReadOpenEntry(entry_, dst, 1, static_cast<uint32_t>(bytes));
}

bool Z_File::EntrySeek(uint64_t position) { return archive_ && archive_->SeekOpenEntry(entry_, position); }

bool Z_File::EntryTell(uint64_t& position) { return archive_ && archive_->TellOpenEntry(entry_, position); }

bool Z_File::EntrySize(uint64_t& size) { return archive_ && archive_->SizeOfOpenEntry(entry_, size); }

void Z_File::EntryClose() {
  if (archive_ && entry_) archive_->CloseEntry(entry_);
}
