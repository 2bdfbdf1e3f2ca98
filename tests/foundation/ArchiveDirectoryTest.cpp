/*
 * Checks Z_ArchiveDirectory::Read against archives built in memory by kit::QvxWriter. SmallArchive
 * supplies the sample, Build returns its bytes together with a layout of offsets, and the tests
 * use those offsets to patch chosen fields before reading the bytes back through ReadMemory. A
 * refused archive must give false and also leave the directory with a count of 0, even when the
 * same object is reused. Fields are patched in place by PutU32 and PutU64, while SpliceBlock
 * handles changes that alter the length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Z_ArchiveDirectory.h"
#include "foundation/Z_ByteWriter.h"
#include "tools/kit/QvxWriter.h"

namespace {

// Acts as the file behind the directory reader. An out-of-range request fails the running test as
// well as the read, so tests that expect false still catch a reader that relies on the callback to
// notice the end.
bool ReadMemory(void* context, uint64_t position, void* dst, uint64_t size) {
  const auto* bytes = static_cast<const std::vector<uint8_t>*>(context);
  // Position is tested first so that the subtraction cannot wrap. Comparing against the remaining
  // bytes also avoids position + size, which could overflow for a huge size.
  if (position > bytes->size() || size > bytes->size() - position) {
    ADD_FAILURE() << "read past the end of the file";
    return false;
  }
  std::memcpy(dst, bytes->data() + position, size);
  return true;
}

bool ReadDirectory(const std::vector<uint8_t>& bytes, Z_ArchiveDirectory& dir) {
  // The callback context is a plain void*, hence the const_cast; ReadMemory turns it back into a
  // const vector and only copies from it.
  return dir.Read(ReadMemory, const_cast<std::vector<uint8_t>*>(&bytes), bytes.size());
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// Covers the entry shapes the reader must tell apart: packed, stored, absent, without a folder and
// without a file name. The tests below depend on this order, for example on entry 2 being the
// absent one.
kit::QvxWriter SmallArchive() {
  kit::QvxWriter w;
  w.Add(u"Textures", u"grass.tga", Text(std::string(300, 'g')), true);
  w.Add(u"Textures", u"Rock.tga", Text("rock"), false);
  w.AddAbsent();
  w.Add(u"", u"readme.txt", Text("hello hello hello hello"), true);
  w.Add(u"Sounds", u"", Text("folder only"), false);
  return w;
}

// Overwrites four bytes in place, lowest byte first, so 6 becomes 06 00 00 00. The vector never
// grows; at + 4 must lie within it.
void PutU32(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void PutU64(std::vector<uint8_t>& b, uint64_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint64_t GetU64(const std::vector<uint8_t>& b, uint64_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// Replaces the block at [start, end) and moves the entry data offsets along.
void SpliceBlock(std::vector<uint8_t>& b, const kit::QvxLayout& layout, uint64_t start, uint64_t end,
                 const std::vector<uint8_t>& block, uint32_t entryCount) {
  // The difference is negative when the new block is shorter. Adding it to an unsigned offset
  // wraps modulo 2^64 and so subtracts: 1000 with a delta of -20 gives 980.
  const int64_t delta = int64_t(block.size()) - int64_t(end - start);
  b.erase(b.begin() + start, b.begin() + end);
  b.insert(b.begin() + start, block.begin(), block.end());
  for (uint32_t i = 0; i < entryCount; ++i) {
    // Entries are 40 bytes apart with the data offset at byte 24, so entry 2 has it at
    // entriesOffset + 104. The layout is used unchanged after the splice, which requires the entry
    // table to lie before start.
    const uint64_t at = layout.entriesOffset + i * 40 + 24;
    PutU64(b, at, GetU64(b, at) + delta);
  }
}

TEST(ArchiveDirectory, ReadsWhatTheKitWrites) {
  kit::QvxLayout layout;
  const std::vector<uint8_t> bytes = SmallArchive().Build(&layout);
  Z_ArchiveDirectory dir;
  ASSERT_TRUE(ReadDirectory(bytes, dir));
  ASSERT_EQ(dir.Count(), 5u);
  EXPECT_EQ(dir.Header()[0], 6u);
  EXPECT_EQ(dir.FolderCount(), 2u);  // Sounds, Textures
  EXPECT_EQ(dir.FileCount(), 3u);    // grass.tga, readme.txt, Rock.tga
  EXPECT_TRUE(dir.Entry(0).IsCompressed());
  // Indexes follow the sorted tables, not the order of adding: Sounds is 0 and Textures 1. File
  // names sort without regard to case, so Rock.tga comes after readme.txt and gets index 2 below.
  EXPECT_EQ(dir.Entry(0).folderIndex, 1);
  EXPECT_EQ(dir.Entry(0).fileIndex, 0);
  EXPECT_EQ(dir.Entry(0).unpackedSize, 300u);
  EXPECT_FALSE(dir.Entry(1).IsCompressed());
  EXPECT_EQ(dir.Entry(1).fileIndex, 2);
  EXPECT_EQ(dir.Entry(1).storedSize, 4u);
  EXPECT_TRUE(dir.Entry(2).IsAbsent());
  EXPECT_EQ(dir.Entry(3).folderIndex, -1);
  EXPECT_EQ(dir.Entry(4).fileIndex, -1);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(dir.Entry(i).offset, layout.entryOffsets[i]);
  EXPECT_TRUE(dir.Trailer().empty());
}

TEST(ArchiveDirectory, EveryTruncationFailsWithoutOverrun) {
  const std::vector<uint8_t> bytes = SmallArchive().Build();
  Z_ArchiveDirectory dir;
  for (size_t n = 0; n < bytes.size(); ++n) {
    // The cut is a vector of its own, so both the size given to the reader and the limit in
    // ReadMemory are exactly n.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
    EXPECT_FALSE(ReadDirectory(cut, dir)) << n;
    EXPECT_EQ(dir.Count(), 0u);
  }
}

TEST(ArchiveDirectory, RefusesDamagedDirectories) {
  kit::QvxLayout layout;
  const std::vector<uint8_t> good = SmallArchive().Build(&layout);
  // Start of entry 0, which is packed. Adding 40 in the cases below reaches entry 1, which is
  // stored.
  const uint64_t e0 = layout.entriesOffset;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The index cases use the nearest illegal values: with 2 folders and 3 files, 2 and 3 are the
  // first past the end, and -2 is just below the legal -1. The offset near 2^64 is 2^64 - 5, where
  // adding a size of 5 or more would wrap to a small number and slip past a simple sum check.
  const std::vector<Case> cases = {
      {"wrong magic", [](auto& b) { b[0] = 'X'; }},
      {"wrong tag", [](auto& b) { b[7] = 'Y'; }},
      {"no end-of-text byte",
       [&](auto& b) { std::fill(b.begin() + 12, b.end(), 0x20); }},
      {"header word 0 is 5", [&](auto& b) { PutU32(b, layout.archiveHeaderOffset, 5); }},
      {"entry count one too many", [&](auto& b) { PutU32(b, layout.archiveHeaderOffset + 4, 6); }},
      {"entry count huge", [&](auto& b) { PutU32(b, layout.archiveHeaderOffset + 4, 0xFFFFFFFFu); }},
      {"folder block packed size past the end", [&](auto& b) { PutU32(b, layout.folderBlockOffset, 0x7FFFFFFFu); }},
      {"folder block unpacked size wrong", [&](auto& b) { PutU32(b, layout.folderBlockOffset + 4, 100000000u); }},
      {"file block CRC wrong", [&](auto& b) { b[layout.fileBlockOffset + 8] ^= 1; }},
      {"trailer count past the end", [&](auto& b) { PutU32(b, layout.trailerOffset, 0x40000000u); }},
      {"folder index past the table", [&](auto& b) { PutU32(b, e0 + 4, 2); }},
      {"folder index below -1", [&](auto& b) { PutU32(b, e0 + 4, uint32_t(-2)); }},
      {"file index past the table", [&](auto& b) { PutU32(b, e0 + 8, 3); }},
      {"entry offset past the end", [&](auto& b) { PutU64(b, e0 + 24, b.size() + 1); }},
      {"entry offset near 2^64", [&](auto& b) { PutU64(b, e0 + 24, ~uint64_t(0) - 4); }},
      {"packed entry runs past the end", [&](auto& b) { PutU32(b, e0 + 20, uint32_t(b.size())); }},
      {"stored entry runs past the end", [&](auto& b) { PutU32(b, e0 + 40 + 16, uint32_t(b.size())); }},
      {"stored size past the end", [&](auto& b) { PutU32(b, e0 + 40 + 20, uint32_t(b.size())); }},
      {"name without terminator",
       [&](auto& b) {
         // Three names, as in the original table, keep file indexes 0 to 2 valid, so the damaged
         // terminator is the only thing wrong.
         std::vector<uint8_t> table = kit::MakeNameTable({u"a.tga", u"b.tga", u"c.tga"});
         table[table.size() - 2] = 'x';
         // The block is made after the table is damaged, so its CRC matches and the refusal has to
         // come from the name table checks.
         SpliceBlock(b, layout, layout.fileBlockOffset, layout.trailerOffset,
                     kit::MakeBlock(table.data(), uint32_t(table.size()), true), 5);
       }},
      {"name count above the names",
       [&](auto& b) {
         std::vector<uint8_t> table = kit::MakeNameTable({u"a.tga", u"b.tga", u"c.tga"});
         // The table's first word is its name count: 4 is claimed where 3 names follow.
         PutU32(table, 0, 4);
         SpliceBlock(b, layout, layout.fileBlockOffset, layout.trailerOffset,
                     kit::MakeBlock(table.data(), uint32_t(table.size()), false), 5);
       }},
      {"byte size above the table",
       [&](auto& b) {
         std::vector<uint8_t> table = kit::MakeNameTable({u"a.tga", u"b.tga", u"c.tga"});
         // The second word is the table's byte size, set here to one more than the bytes present.
         PutU32(table, 4, uint32_t(table.size() + 1));
         SpliceBlock(b, layout, layout.fileBlockOffset, layout.trailerOffset,
                     kit::MakeBlock(table.data(), uint32_t(table.size()), true), 5);
       }},
  };
  Z_ArchiveDirectory dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps damage from piling up and the layout offsets valid.
    std::vector<uint8_t> b = good;
    c.damage(b);
    EXPECT_FALSE(ReadDirectory(b, dir));
    EXPECT_EQ(dir.Count(), 0u);
  }
  // The splice helper itself keeps a sound archive sound.
  std::vector<uint8_t> b = good;
  // Uses the same names as the damaged tables above, so their refusals can't be blamed on the
  // replacement itself.
  std::vector<uint8_t> table = kit::MakeNameTable({u"a.tga", u"b.tga", u"c.tga"});
  SpliceBlock(b, layout, layout.fileBlockOffset, layout.trailerOffset,
              kit::MakeBlock(table.data(), uint32_t(table.size()), false), 5);
  EXPECT_TRUE(ReadDirectory(b, dir));
}

TEST(ArchiveDirectory, AbsentEntriesAreNotChecked) {
  kit::QvxLayout layout;
  std::vector<uint8_t> b = SmallArchive().Build(&layout);
  // Entry 2 starts 80 bytes into the entry table. The offset and size written below would be
  // refused in an entry that is present.
  const uint64_t absent = layout.entriesOffset + 2 * 40;
  PutU64(b, absent + 24, ~uint64_t(0));
  PutU32(b, absent + 16, 0xFFFFFFFFu);
  Z_ArchiveDirectory dir;
  EXPECT_TRUE(ReadDirectory(b, dir));
}

TEST(ArchiveDirectory, EmptyArchiveAndTrailerValues) {
  kit::QvxLayout layout;
  std::vector<uint8_t> b = kit::QvxWriter().Build(&layout);
  Z_ArchiveDirectory dir;
  // The result has to be asserted because a failed read leaves a count of 0 too.
  ASSERT_TRUE(ReadDirectory(b, dir));
  EXPECT_EQ(dir.Count(), 0u);
  // A trailer with values is read and kept.
  Z_ByteWriter t;
  t.WriteU32(2);
  t.WriteU32(7);
  t.WriteU32(9);
  // An empty trailer is just its 4-byte count of 0. It gives way to 12 bytes, a count of 2 and the
  // values 7 and 9; with no entries there are no data offsets to move.
  b.erase(b.begin() + layout.trailerOffset, b.begin() + layout.trailerOffset + 4);
  b.insert(b.begin() + layout.trailerOffset, t.Bytes().begin(), t.Bytes().end());
  ASSERT_TRUE(ReadDirectory(b, dir));
  EXPECT_EQ(dir.Trailer(), (std::vector<uint32_t>{7, 9}));
}

}  // namespace
