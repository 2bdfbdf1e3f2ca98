/*
 * Loads an archive entry, or the rest of an open file, into a byte vector, checking the size
 * before allocating.
 */
#include "ui/UIArchiveEntry.h"

#include "foundation/Z_File.h"

bool UIArchiveEntry::Read(int32_t entry, Z_Archive* archive, std::vector<uint8_t>& bytes) {
  Z_File file;
  if (!archive || entry < 0 || !file.OpenArchiveEntry(entry, archive)) return false;
  const bool ok = ReadRest(file, bytes);
  file.Close();
  return ok;
}

bool UIArchiveEntry::ReadRest(Z_File& file, std::vector<uint8_t>& bytes) {
  uint64_t size = 0, at = 0;
  // Testing at > size first keeps the unsigned subtraction from wrapping to a huge length.
  if (!file.GetSize(size) || !file.Tell(at) || at > size || size - at > kMaxSize) return false;
  bytes.assign(size - at, 0);
  // Nothing left to read counts as success, with an empty vector.
  return bytes.empty() || file.Read(bytes.data(), uint32_t(bytes.size()), 1);
}
