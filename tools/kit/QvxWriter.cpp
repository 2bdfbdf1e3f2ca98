/*
 * Builds QVX archives in memory and wraps StormLib's implode and explode for them. Add collects
 * entries in order, and that order is their number in the archive; only the folder and file name
 * tables are sorted. Build makes the name tables and data blocks first, because the directory
 * stores offsets that depend on their final sizes, then writes header, directory, tables and data
 * in one pass. WriteFile puts the result on disk.
 */
#include "tools/kit/QvxWriter.h"

#include <StormLib.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "foundation/Z_ByteWriter.h"
#include "platform/PackedBlock.h"

namespace kit {
namespace {

// Only A to Z are folded; other letters keep their case and compare by code unit.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool NameLess(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Derived from NameLess so that duplicate removal and the binary search in IndexOf agree on which
// names match.
bool NameEqual(const std::u16string& a, const std::u16string& b) {
  return !NameLess(a, b) && !NameLess(b, a);
}

// Sorted, case-insensitively distinct names (the first spelling wins).
std::vector<std::u16string> UniqueSorted(std::vector<std::u16string> names) {
  std::stable_sort(names.begin(), names.end(), NameLess);
  names.erase(std::unique(names.begin(), names.end(), NameEqual), names.end());
  return names;
}

// The result is an insertion point and is not checked for a match, so the name must be in the
// table. Build ensures this by making the tables from the same entries.
int32_t IndexOf(const std::vector<std::u16string>& sorted, const std::u16string& name) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), name, NameLess);
  return static_cast<int32_t>(it - sorted.begin());
}

const char kBanner[] = "QVX archive written by vorns-kit.\r\n";

}  // namespace

// data must not point into out, which is overwritten before compression starts. On failure out is
// left empty.
bool Implode(const void* data, uint32_t size, std::vector<uint8_t>& out) {
  // Imploded output of incompressible data is a little larger than its input.
  out.assign(uint64_t(size) + size / 2 + 1024, 0);
  // Goes in as the buffer's capacity and comes back as the length produced.
  int outSize = static_cast<int>(out.size());
  if (!SCompImplode(out.data(), &outSize, const_cast<void*>(data), static_cast<int>(size)) ||
      outSize <= 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(outSize));
  return true;
}

bool ReferenceExplode(const void* packed, uint32_t packedSize, void* dst, uint32_t capacity,
                      uint32_t& written) {
  int outSize = static_cast<int>(capacity);
  const int ok = SCompExplode(dst, &outSize, const_cast<void*>(packed), static_cast<int>(packedSize));
  // Callers see 0 bytes written on failure, whatever the library left in outSize.
  written = ok ? static_cast<uint32_t>(outSize) : 0;
  return ok != 0;
}

std::vector<uint8_t> MakeBlock(const void* data, uint32_t size, bool pack) {
  std::vector<uint8_t> packed;
  // A packed size equal to the unpacked size means "stored", so packing has
  // to save at least one byte to be used.
  const bool usePacked = pack && size > 0 && Implode(data, size, packed) && packed.size() < size;
  Z_ByteWriter w;
  // The 12-byte header holds the stored size, the unpacked size and a checksum of the unpacked
  // data.
  w.WriteU32(usePacked ? static_cast<uint32_t>(packed.size()) : size);
  w.WriteU32(size);
  w.WriteU32(platform::Crc32(data, size));
  if (usePacked) {
    w.WriteBytes(packed.data(), packed.size());
  } else {
    w.WriteBytes(data, size);
  }
  return std::move(w.Bytes());
}

std::vector<uint8_t> MakeNameTable(const std::vector<std::u16string>& names) {
  Z_ByteWriter w;
  w.WriteU32(static_cast<uint32_t>(names.size()));
  w.WriteU32(0);
  for (const std::u16string& n : names) {
    w.WriteChar16(n.data(), n.size());
    w.WriteU16(0);
  }
  // The second word is the table's whole size, header included, known only after the names are
  // written.
  w.PatchU32(4, static_cast<uint32_t>(w.Size()));
  return std::move(w.Bytes());
}

// Duplicates stay, unlike in UniqueSorted.
void SortNames(std::vector<std::u16string>& names) {
  std::stable_sort(names.begin(), names.end(), NameLess);
}

void QvxWriter::Add(const std::u16string& folder, const std::u16string& name,
                    std::vector<uint8_t> data, bool packed) {
  Entry e;
  e.folder = folder;
  e.name = name;
  e.data = std::move(data);
  // Empty data is never packed, so such an entry takes no block header and no space in the data
  // area.
  e.packed = packed && !e.data.empty();
  e.absent = folder.empty() && name.empty();
  entries_.push_back(std::move(e));
}

void QvxWriter::AddAbsent() { Add(u"", u"", {}, false); }

std::vector<uint8_t> QvxWriter::Build(QvxLayout* layoutOut) const {
  std::vector<std::u16string> folders, files;
  for (const Entry& e : entries_) {
    if (!e.folder.empty()) folders.push_back(e.folder);
    if (!e.name.empty()) files.push_back(e.name);
  }
  folders = UniqueSorted(std::move(folders));
  files = UniqueSorted(std::move(files));
  const std::vector<uint8_t> folderTable = MakeNameTable(folders);
  const std::vector<uint8_t> fileTable = MakeNameTable(files);
  const std::vector<uint8_t> folderBlock =
      MakeBlock(folderTable.data(), static_cast<uint32_t>(folderTable.size()), true);
  const std::vector<uint8_t> fileBlock =
      MakeBlock(fileTable.data(), static_cast<uint32_t>(fileTable.size()), true);

  // Entry data blocks, laid out after the directory.
  std::vector<std::vector<uint8_t>> blocks(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    // MakeBlock may still store the bytes raw inside the block; the entry stays marked as packed
    // and its two sizes are then equal.
    if (e.packed) blocks[i] = MakeBlock(e.data.data(), static_cast<uint32_t>(e.data.size()), true);
  }

  QvxLayout layout;
  Z_ByteWriter w;
  w.WriteBytes("ZRVK", 4);
  w.WriteBytes("ZQVX", 4);
  w.WriteF32(1.0f);
  w.WriteBytes(kBanner, sizeof(kBanner) - 1);
  w.WriteU8(0x1A);
  layout.archiveHeaderOffset = w.Size();
  w.WriteU32(6);
  w.WriteU32(static_cast<uint32_t>(entries_.size()));
  w.WriteZeros(16);
  layout.entriesOffset = w.Size();
  // Data begins after the directory, both name blocks and the 4-byte trailer. The 40 is the size
  // of one record in the loop below and must change with its fields.
  const uint64_t directorySize = w.Size() + 40 * uint64_t(entries_.size()) + folderBlock.size() +
                                 fileBlock.size() + 4;
  uint64_t offset = directorySize;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const bool packed = e.packed;
    const uint32_t unpacked = static_cast<uint32_t>(e.data.size());
    const uint32_t stored =
        packed ? static_cast<uint32_t>(blocks[i].size() - 12) : unpacked;  // bytes after the header
    w.WriteU32(packed ? 1 : 0);
    w.WriteI32(e.folder.empty() ? -1 : IndexOf(folders, e.folder));
    w.WriteI32(e.name.empty() ? -1 : IndexOf(files, e.name));
    w.WriteU32(0);
    w.WriteU32(unpacked);
    w.WriteU32(stored);
    w.WriteU64(offset);
    w.WriteU64(0);
    layout.entryOffsets.push_back(offset);
    // The offset points at the block header, which the stored size leaves out: 1000 bytes imploded
    // to 400 make a block of 412, recorded as 400, and the next entry starts 412 later.
    offset += packed ? blocks[i].size() : e.data.size();
  }
  layout.folderBlockOffset = w.Size();
  w.WriteBytes(folderBlock.data(), folderBlock.size());
  layout.fileBlockOffset = w.Size();
  w.WriteBytes(fileBlock.data(), fileBlock.size());
  layout.trailerOffset = w.Size();
  w.WriteU32(0);
  layout.dataOffset = w.Size();
  // By now offset equals the final archive size, so the data loop appends without regrowing the
  // buffer.
  w.Bytes().reserve(offset);
  // The data must follow in the directory's order, or the offsets recorded above would be wrong.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.packed) {
      w.WriteBytes(blocks[i].data(), blocks[i].size());
    } else {
      w.WriteBytes(e.data.data(), e.data.size());
    }
  }
  if (layoutOut) *layoutOut = std::move(layout);
  return std::move(w.Bytes());
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot create " + path;
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write, and its result counts
  // because buffered bytes may fail only then.
  if (std::fclose(f) != 0 || !ok) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool QvxWriter::WriteFile(const std::string& path, std::string& error) const {
  return WriteBytes(path, Build(), error);
}

}  // namespace kit
