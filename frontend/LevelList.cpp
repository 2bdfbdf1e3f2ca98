#include "frontend/LevelList.h"

#include <algorithm>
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
// The leading bytes that hold any map header: its two texts at their longest
// (4,096 characters each) and the minimap picture come to under 49 KB.
constexpr std::streamoff kHeaderBytes = 64 << 10;

// The CRC of each entry is worked out when an entry is first asked for (the
// lobby's map check): listing reads only each map's header.
std::vector<uint8_t>& CrcKnown() {
  static std::vector<uint8_t> known;
  return known;
}

LevelList::Entry Describe(const std::string& path) {
  LevelList::Entry e;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return e;
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMostMapBytes) return e;
  e.size = uint32_t(size);
  if (!LevelList::playerCountReader) return e;
  in.seekg(0);
  std::vector<uint8_t> bytes(size_t(std::min(size, kHeaderBytes)));
  if (in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
    e.players = LevelList::playerCountReader(bytes.data(), bytes.size());
  return e;
}

// The whole file's CRC-32 (0 when it cannot be read).
uint32_t FileCrc(const std::string& path, uint32_t size) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return 0;
  return platform::Crc32(bytes.data(), bytes.size());
}

std::string& ListedFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

uint32_t (*LevelList::playerCountReader)(const uint8_t*, uint64_t) = nullptr;

void LevelList::Refresh() {
  std::vector<std::string>& names = Names();
  names.clear();
  Entries().clear();
  CrcKnown().clear();
  std::vector<platform::FolderEntry> entries;
  const std::string folder = platform::ResolvePath(platform::BaseFolder() + "Levels");
  ListedFolder() = folder;
  if (!platform::ListFolder(folder, "*.ksv", entries)) return;
  for (const platform::FolderEntry& e : entries) {
    if (e.isFolder) continue;
    // The level behind the menus is no level to play.
    if (Z_String(e.name.c_str()).Compare(Z_String(kMenuSceneName), false) == 0) continue;
    names.push_back(e.name);
    Entries().push_back(Describe(folder + "/" + e.name));
    CrcKnown().push_back(0);
  }
}

void LevelList::Free() {
  Names().clear();
  Entries().clear();
  CrcKnown().clear();
  ListedFolder().clear();
}

bool LevelList::GetEntry(int32_t index, Entry& out) {
  std::vector<Entry>& entries = Entries();
  if (index < 0 || size_t(index) >= entries.size()) return false;
  Entry& e = entries[size_t(index)];
  if (!CrcKnown()[size_t(index)]) {
    CrcKnown()[size_t(index)] = 1;
    if (e.size != 0) e.crc = FileCrc(ListedFolder() + "/" + Names()[size_t(index)], e.size);
  }
  out = e;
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
