#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Packs size bytes with StormLib's implode (binary mode). False when the
// library refuses.
bool Implode(const void* data, uint32_t size, std::vector<uint8_t>& out);

// Unpacks an imploded stream with StormLib's SCompExplode as it stands,
// without the engine's checks: the yardstick the archive benchmark measures
// the engine's reader against. written is the byte count it produced.
bool ReferenceExplode(const void* packed, uint32_t packedSize, void* dst, uint32_t capacity,
                      uint32_t& written);

// A whole packed block: its 12-byte header and its bytes. With pack the bytes
// are imploded, unless that would not make them smaller; then (and without
// pack) they are stored as they are, packed size = unpacked size.
std::vector<uint8_t> MakeBlock(const void* data, uint32_t size, bool pack);

// Name table as the archive keeps it: {u32 count, u32 byte size, names each
// ended by a 0 unit}, in the order given.
std::vector<uint8_t> MakeNameTable(const std::vector<std::u16string>& names);

// Sorts names the way the reader searches them: A-Z folded to a-z, then by unit.
void SortNames(std::vector<std::u16string>& names);

// Where the parts of a built archive lie, for tests that damage them.
struct QvxLayout {
  uint64_t archiveHeaderOffset = 0;  // the six-word header
  uint64_t entriesOffset = 0;        // the 40-byte entry records
  uint64_t folderBlockOffset = 0;
  uint64_t fileBlockOffset = 0;
  uint64_t trailerOffset = 0;
  uint64_t dataOffset = 0;           // the first entry's data
  std::vector<uint64_t> entryOffsets;
};

// Writes QVX archives: entries keep the order they were added in; the folder
// and file names go into two sorted name tables without duplicates.
class QvxWriter {
 public:
  // folder without leading or trailing backslash, empty for none; an empty
  // name gives an entry without a file name. Packed entries are imploded into
  // one block (empty data is always stored).
  void Add(const std::u16string& folder, const std::u16string& name, std::vector<uint8_t> data,
           bool packed);
  // An entry with neither folder nor file name: present in the table, never found.
  void AddAbsent();
  size_t Count() const { return entries_.size(); }

  std::vector<uint8_t> Build(QvxLayout* layout = nullptr) const;
  bool WriteFile(const std::string& path, std::string& error) const;

 private:
  struct Entry {
    std::u16string folder;
    std::u16string name;
    std::vector<uint8_t> data;
    bool packed = false;
    bool absent = false;
  };
  std::vector<Entry> entries_;
};

// Writes bytes to path (its folder must exist).
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Adds an archive's entries; false with error set when one cannot be made.
using ArchiveFiller = bool (*)(QvxWriter& writer, std::string& error);

// The demo set's archives: the 23 archives the game mounts at start-up, each
// small, in folder/Archives (KitDemoArchives.cpp). The Movies archive holds
// what movies adds (AddDemoMovies for the demo set); without it, only a note:
// the movie encoder brings FFmpeg's hundred-odd shared libraries into every
// program that links it, and most programs that write these archives play no
// movie.
bool WriteDemoArchives(const std::string& folder, std::string& error, ArchiveFiller movies = nullptr);

}  // namespace kit
