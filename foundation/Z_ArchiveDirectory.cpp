/*
 * Parses the front of an archive through a caller-supplied read callback and keeps the result only
 * if all of it checks out. Read drives one forward-only cursor, so the steps must follow the
 * file's order: file header, text, archive header, entry records, folder names, file names,
 * trailer. Sizes are compared with the bytes left before buffers for file data are allocated.
 * Entries are validated last because their indices need both name counts. A failure at any step
 * ends in Clear.
 */
#include "foundation/Z_ArchiveDirectory.h"

#include <cstring>
#include <memory>
#include <new>

#include "foundation/CompressedBlockHeader.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_FileHeader.h"

namespace {

// Sequential reads over the archive file that never pass its end.
class Cursor {
 public:
  Cursor(Z_ArchiveDirectory::ReadAtFn readAt, void* context, uint64_t fileSize)
      : readAt_(readAt), context_(context), size_(fileSize) {}

  uint64_t Remaining() const { return size_ - pos_; }
  uint64_t Position() const { return pos_; }

  bool Read(void* dst, uint64_t n) {
    // Comparing with the remainder, not adding n to pos_, cannot overflow, and it keeps pos_ at or
    // below size_ so that Remaining never wraps.
    if (n > Remaining()) return false;
    if (n > 0 && !readAt_(context_, pos_, dst, n)) return false;
    pos_ += n;
    return true;
  }

  // Moves past the first end-of-text byte; false when the file ends first.
  bool SkipText() {
    uint8_t chunk[512];
    while (Remaining() > 0) {
      const uint64_t n = Remaining() < sizeof(chunk) ? Remaining() : sizeof(chunk);
      if (!readAt_(context_, pos_, chunk, n)) return false;
      const void* hit = std::memchr(chunk, Z_ArchiveDirectory::kEndOfText, n);
      if (hit) {
        // The chunk may reach beyond the marker, so pos_ advances only to the byte after it and
        // the rest is read again later. A hit at index 5 of a chunk read at 32 gives 38.
        pos_ += static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - chunk) + 1;
        return true;
      }
      pos_ += n;
    }
    return false;
  }

 private:
  Z_ArchiveDirectory::ReadAtFn readAt_;
  void* context_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

// A name-table block: header, packed bytes, unpacked into out.
bool ReadNameBlock(Cursor& cursor, Z_ArchiveDirectory::Table& out, uint32_t& count) {
  uint8_t raw[CompressedBlockHeader::kSize];
  if (!cursor.Read(raw, sizeof(raw))) return false;
  Z_ByteReader r(raw, sizeof(raw));
  CompressedBlockHeader header;
  if (!header.Read(r)) return false;
  // These checks come before both allocations, so a packed size larger than the rest of the file
  // never reserves memory.
  if (header.packedSize == 0 || header.unpackedSize == 0 || header.packedSize > cursor.Remaining() ||
      !CompressedBlockHeader::SizesPlausible(header.packedSize, header.unpackedSize)) {
    return false;
  }
  std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[header.packedSize]);
  if (!packed || !cursor.Read(packed.get(), header.packedSize)) return false;
  // The unpacked size comes from the file: an absurd one must fail cleanly.
  out.bytes.reset(new (std::nothrow) uint8_t[header.unpackedSize]);
  if (!out.bytes) return false;
  out.size = header.unpackedSize;
  // Anything but exactly the announced number of bytes is a failure, so the table has no unfilled
  // end.
  if (ExplodeBlock(packed.get(), header.packedSize, out.bytes.get(), header.unpackedSize, header) !=
      header.unpackedSize) {
    return false;
  }
  return Z_ArchiveDirectory::CheckNameTable(out.bytes.get(), out.size, count);
}

}  // namespace

uint64_t Z_ArchiveDirectory::Extent(const Z_ArchiveEntryRecord& e) {
  // The sum is taken in 64 bits, since a stored size near the 32-bit limit would wrap once the
  // header size is added.
  if (e.IsCompressed()) return CompressedBlockHeader::kSize + uint64_t(e.storedSize);
  // A stored entry is read up to its stored size; it should equal the
  // unpacked size, but both have to lie inside the file.
  return e.storedSize > e.unpackedSize ? e.storedSize : e.unpackedSize;
}

bool Z_ArchiveDirectory::CheckNameTable(const uint8_t* data, uint64_t size, uint32_t& count) {
  count = 0;
  if (data == nullptr || size < 8) return false;
  Z_ByteReader r(data, size);
  uint32_t n = 0, byteSize = 0;
  r.ReadU32(n);
  r.ReadU32(byteSize);
  // The stored byte size serves only in this test; the walk below is bounded by size itself.
  if (size < byteSize) return false;
  // Every name takes at least its terminator.
  const uint64_t units = (size - 8) / 2;
  if (n > units) return false;
  uint64_t cursor = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // Walks one name per pass, in two-byte units. With 6 units and n = 2, names of 2 and 1
    // characters use 3 + 2 units and pass; the unit left over is allowed.
    for (;;) {
      if (cursor >= units) return false;
      const uint8_t* p = data + 8 + cursor * 2;
      ++cursor;
      // Both bytes must be zero, because one zero byte can be half of an ordinary character.
      if (p[0] == 0 && p[1] == 0) break;
    }
  }
  count = n;
  return true;
}

void Z_ArchiveDirectory::Clear() {
  std::memset(header_, 0, sizeof(header_));
  entries_.clear();
  entries_.shrink_to_fit();
  folderTable_ = Table();
  fileTable_ = Table();
  folderCount_ = fileCount_ = 0;
  trailer_.clear();
  trailer_.shrink_to_fit();
}

bool Z_ArchiveDirectory::Read(ReadAtFn readAt, void* context, uint64_t fileSize) {
  Clear();
  if (readAt == nullptr) return false;
  Cursor cursor(readAt, context, fileSize);
  // The lambda lets each step return early while every failure still reaches the single Clear
  // below.
  const bool ok = [&] {
    uint8_t rawFileHeader[Z_FileHeader::kSize];
    if (!cursor.Read(rawFileHeader, sizeof(rawFileHeader))) return false;
    Z_ByteReader fr(rawFileHeader, sizeof(rawFileHeader));
    Z_FileHeader fileHeader;
    // Magic and tag; any version is accepted.
    if (!fileHeader.ReadFrom(fr) || !CheckFileHeader(fileHeader, Z_FileTag("ZQVX"))) return false;
    if (!cursor.SkipText()) return false;

    uint8_t raw[kHeaderWords * 4];
    if (!cursor.Read(raw, sizeof(raw))) return false;
    Z_ByteReader hr(raw, sizeof(raw));
    for (uint32_t& w : header_) hr.ReadU32(w);
    if (header_[0] != kHeaderMarker) return false;

    const uint32_t count = header_[1];
    // Widened before multiplying: 107374183 records take 4294967320 bytes, which would wrap to 24
    // in 32 bits and slip past the size check.
    const uint64_t recordBytes = uint64_t(count) * Z_ArchiveEntryRecord::kSize;
    if (recordBytes > cursor.Remaining()) return false;
    std::vector<uint8_t> records(recordBytes);
    if (!cursor.Read(records.data(), recordBytes)) return false;
    entries_.resize(count);
    Z_ByteReader er(records.data(), records.size());
    for (Z_ArchiveEntryRecord& e : entries_) {
      // The unused fields must still be read to keep later ones aligned: six 4-byte and two 8-byte
      // fields make up the 40 bytes of a record.
      uint32_t unused32 = 0;
      uint64_t unused64 = 0;
      er.ReadU32(e.compressed);
      er.ReadI32(e.folderIndex);
      er.ReadI32(e.fileIndex);
      er.ReadU32(unused32);
      er.ReadU32(e.unpackedSize);
      er.ReadU32(e.storedSize);
      er.ReadU64(e.offset);
      er.ReadU64(unused64);
    }
    if (!er.Ok()) return false;

    if (!ReadNameBlock(cursor, folderTable_, folderCount_)) return false;
    if (!ReadNameBlock(cursor, fileTable_, fileCount_)) return false;

    uint8_t countRaw[4];
    if (!cursor.Read(countRaw, 4)) return false;
    Z_ByteReader tr(countRaw, 4);
    uint32_t trailerCount = 0;
    tr.ReadU32(trailerCount);
    const uint64_t trailerBytes = uint64_t(trailerCount) * 4;
    if (trailerBytes > cursor.Remaining()) return false;
    std::vector<uint8_t> trailerRaw(trailerBytes);
    if (!cursor.Read(trailerRaw.data(), trailerBytes)) return false;
    trailer_.resize(trailerCount);
    Z_ByteReader vr(trailerRaw.data(), trailerRaw.size());
    for (uint32_t& v : trailer_) vr.ReadU32(v);

    // Every entry that can be opened must name existing table rows and lie
    // inside the file.
    for (const Z_ArchiveEntryRecord& e : entries_) {
      // Absent entries keep whatever offset and sizes the file gave them, so check IsAbsent before
      // relying on those values.
      if (e.IsAbsent()) continue;
      // Negative values other than -1 are refused first; the cast to unsigned is then reached only
      // by indices of 0 or more.
      if (e.folderIndex < -1 || (e.folderIndex >= 0 && uint32_t(e.folderIndex) >= folderCount_)) return false;
      if (e.fileIndex < -1 || (e.fileIndex >= 0 && uint32_t(e.fileIndex) >= fileCount_)) return false;
      // Testing the offset first keeps the subtraction from wrapping. In a file of 1000 bytes, an
      // entry at 900 may span 100 bytes but not 101.
      if (e.offset > fileSize || Extent(e) > fileSize - e.offset) return false;
    }
    return true;
  }();
  // The steps above fill the members directly, so a late failure would otherwise leave a partial
  // directory behind.
  if (!ok) Clear();
  return ok;
}
