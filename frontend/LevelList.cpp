#include "frontend/LevelList.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "platform/PackedBlock.h"

namespace {

std::vector<std::string>& Names() {
  static std::vector<std::string> names;
  return names;
}

std::vector<LevelList::Entry>& Entries() {
  static std::vector<LevelList::Entry> entries;
  return entries;
}

// Maps larger than this are not levels of this game: listed without a CRC.
constexpr std::streamoff kMostMapBytes = 256 << 20;

LevelList::Entry Describe(const std::string& path) {
  LevelList::Entry e;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return e;
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMostMapBytes) return e;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return e;
  e.size = uint32_t(size);
  e.crc = platform::Crc32(bytes.data(), bytes.size());
  if (LevelList::playerCountReader) e.players = LevelList::playerCountReader(bytes.data(), bytes.size());
  return e;
}

}  // namespace

uint32_t (*LevelList::playerCountReader)(const uint8_t*, uint64_t) = nullptr;

void LevelList::Refresh() {
  std::vector<std::string>& names = Names();
  names.clear();
  Entries().clear();
  std::vector<platform::FolderEntry> entries;
  const std::string folder = platform::ResolvePath(platform::BaseFolder() + "Levels");
  if (!platform::ListFolder(folder, "*.ksv", entries)) return;
  for (const platform::FolderEntry& e : entries) {
    if (e.isFolder) continue;
    names.push_back(e.name);
    Entries().push_back(Describe(folder + "/" + e.name));
  }
}

bool LevelList::GetEntry(int32_t index, Entry& out) {
  const std::vector<Entry>& entries = Entries();
  if (index < 0 || size_t(index) >= entries.size()) return false;
  out = entries[size_t(index)];
  return true;
}

int32_t LevelList::Count() { return int32_t(Names().size()); }

bool LevelList::GetFirst(Z_String& out) {
  GetName(0, out);
  return !out.IsEmpty();
}

int32_t LevelList::IndexOf(const Z_String& name) {
  const std::vector<std::string>& names = Names();
  for (size_t i = 0; i < names.size(); ++i)
    if (Z_String(names[i].c_str()).Compare(name, false) == 0) return int32_t(i);
  return -1;
}

void LevelList::GetName(int32_t index, Z_String& out) {
  const std::vector<std::string>& names = Names();
  if (index < 0 || size_t(index) >= names.size()) {
    out.Clear();
    return;
  }
  out = names[size_t(index)].c_str();
}
