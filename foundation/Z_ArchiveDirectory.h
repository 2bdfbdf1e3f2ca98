#pragma once
#include <cstdint>
#include <memory>
#include <vector>

// One 40-byte entry record of an archive.
struct Z_ArchiveEntryRecord {
  static constexpr uint32_t kSize = 40;

  uint32_t compressed = 0;  // only the low byte counts
  int32_t folderIndex = -1;  // into the folder-name table, -1 for none
  int32_t fileIndex = -1;    // into the file-name table, -1 for none
  uint32_t unpackedSize = 0;
  // Compressed: packed bytes after the block header; stored: the entry's size.
  uint32_t storedSize = 0;
  uint64_t offset = 0;  // of the entry's data in the archive file

  bool IsCompressed() const { return (compressed & 0xFF) != 0; }
  // Neither folder nor file name: it can be neither opened nor named.
  bool IsAbsent() const { return folderIndex == -1 && fileIndex == -1; }
};

// The directory at the front of an archive file: the archive header, the
// entry records, the two unpacked name tables and the trailer. Reading checks
// every size, count, index and offset against the file before trusting it, so
// a damaged file is refused as a whole.
class Z_ArchiveDirectory {
 public:
  static constexpr uint32_t kHeaderWords = 6;
  static constexpr uint32_t kHeaderMarker = 6;  // word 0 of the archive header
  static constexpr uint8_t kEndOfText = 0x1A;

  // Reads size bytes at position of the archive file into dst; true only when
  // all of them arrived.
  using ReadAtFn = bool (*)(void* context, uint64_t position, void* dst, uint64_t size);

  // Reads the directory of a file of fileSize bytes. On failure the directory
  // is left empty.
  bool Read(ReadAtFn readAt, void* context, uint64_t fileSize);
  void Clear();

  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  const Z_ArchiveEntryRecord& Entry(uint32_t index) const { return entries_[index]; }
  const uint32_t* Header() const { return header_; }
  // Packed name tables {u32 count, u32 byte size, names ended by 0 units},
  // already checked to hold their count of names.
  struct Table {
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t size = 0;
  };
  const Table& FolderTable() const { return folderTable_; }
  const Table& FileTable() const { return fileTable_; }
  uint32_t FolderCount() const { return folderCount_; }
  uint32_t FileCount() const { return fileCount_; }
  const std::vector<uint32_t>& Trailer() const { return trailer_; }

  // The bytes an entry occupies in the file from its offset (the block header
  // included for a compressed entry).
  static uint64_t Extent(const Z_ArchiveEntryRecord& e);
  // Checks a packed name table and answers its name count.
  static bool CheckNameTable(const uint8_t* data, uint64_t size, uint32_t& count);

 private:
  uint32_t header_[kHeaderWords] = {};
  std::vector<Z_ArchiveEntryRecord> entries_;
  Table folderTable_;
  Table fileTable_;
  uint32_t folderCount_ = 0;
  uint32_t fileCount_ = 0;
  std::vector<uint32_t> trailer_;
};
