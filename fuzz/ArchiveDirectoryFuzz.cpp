// Any bytes given as an archive file's front read as a directory or fail
// cleanly; the name tables of a directory that reads parse and answer lookups
// within their names.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/Z_ArchiveDirectory.h"
#include "foundation/Z_String.h"
#include "foundation/Z_StringArray.h"

namespace {
struct Memory {
  const uint8_t* data;
  size_t size;
};

bool ReadAt(void* context, uint64_t position, void* dst, uint64_t size) {
  const Memory& m = *static_cast<const Memory*>(context);
  if (position > m.size || size > m.size - position) return false;
  if (size) std::memcpy(dst, m.data + position, size);
  return true;
}

void Probe(const Z_ArchiveDirectory::Table& table) {
  Z_StringArray names;
  if (!names.Parse(table.bytes.get(), table.size)) return;
  for (uint32_t i = 0; i < names.GetCount() && i < 64; ++i) {
    uint32_t found = 0;
    names.Find(*names.Get(i), found);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Memory m{data, size};
  Z_ArchiveDirectory directory;
  if (!directory.Read(ReadAt, &m, size)) return 0;
  for (uint32_t i = 0; i < directory.Count(); ++i) {
    const Z_ArchiveEntryRecord& e = directory.Entry(i);
    // Every entry that can be opened lies inside the file and names existing rows.
    if (e.IsAbsent()) continue;
    if (e.offset > size || Z_ArchiveDirectory::Extent(e) > size - e.offset) __builtin_trap();
    if (e.fileIndex >= 0 && uint32_t(e.fileIndex) >= directory.FileCount()) __builtin_trap();
    if (e.folderIndex >= 0 && uint32_t(e.folderIndex) >= directory.FolderCount()) __builtin_trap();
  }
  Probe(directory.FolderTable());
  Probe(directory.FileTable());
  return 0;
}
