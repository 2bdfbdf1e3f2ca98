/*
 * Loads a cursor in two steps: LoadEntry fetches the archive entry's bytes and Read parses them.
 */
#include "ui/CursorRecord.h"

#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_FileHeader.h"
#include "ui/UIArchiveEntry.h"

bool CursorRecord::Read(Z_ByteReader& in) {
  Z_FileHeader header;
  if (!header.ReadFrom(in) || !CheckFileHeader(header, Z_FileTag("CRSR")) || header.version != 1.0f) return false;
  // Filled apart from this record, so a failed read changes nothing. The index is carried over
  // because the file does not hold it.
  CursorRecord r;
  if (!in.ReadI32(r.uvAnimation) || !in.ReadF32(r.width) || !in.ReadF32(r.height) || !in.ReadF32(r.hotspotX) ||
      !in.ReadF32(r.hotspotY))
    return false;
  r.index = index;
  *this = r;
  return true;
}

bool CursorRecord::LoadEntry(int32_t entry, Z_Archive* archive) {
  std::vector<uint8_t> bytes;
  if (!UIArchiveEntry::Read(entry, archive, bytes)) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  return Read(in);
}
