/*
 * Finds the playable maps, reads their headers into one shared list and answers queries on it by
 * position, file name or display name. Build gathers file names from disk and then from the level
 * table, and drops the maps whose header does not qualify. Header and checksum reads both reach
 * their file through OpenLevelFile. FillControl stores list positions in the control's items, and
 * LineOfLevel and SelectAfterRefill read them back. Positions and LevelInfo pointers hold only
 * until the next Build or Free.
 */
#include "frontend/LevelList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileSystem.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_TextTable.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "platform/GfxTypes.h"
#include "platform/PackedBlock.h"
#include "render/Z_TextureManager.h"
#include "ui/UIImage.h"
#include "ui/UITextList.h"
#include "ui/UITextListItem.h"

// Must be installed before the first query: without a reader every header fails, and Build still
// marks the empty list as built, so later queries do not scan again.
bool (*LevelList::headerReader)(const uint8_t*, uint64_t, LevelHeader&) = nullptr;
Z_Archive* LevelList::levelArchive = nullptr;
void (*LevelList::trace)(const char*, const char*) = nullptr;

namespace {

struct LevelRecord {
  Z_String fileName;  // with extension, no folder
  LevelInfo info;
};

// The built flag is kept apart from the vector because a scan that finds no maps is still a
// finished scan.
struct LevelListState {
  std::vector<LevelRecord> levels;
  bool built = false;
  int32_t cursor = -1;
};

LevelListState& ListState() {
  static LevelListState state;
  return state;
}

void EnsureLevelsBuilt() {
  if (!ListState().built) LevelList::Build();
}

// The sign is tested before the cast, since a negative index would turn into a huge size_t.
bool ValidLevel(int32_t index) { return index >= 0 && size_t(index) < ListState().levels.size(); }

void LevelTrace(const char* text) {
  if (LevelList::trace) LevelList::trace("levels", text);
}

// Every event writes its name and the level count; "built" adds one line per level. A level with
// game types 0 and 2 shows types "02". Lines longer than the buffer are cut by snprintf.
void TraceLevels(const char* event) {
  if (!LevelList::trace) return;
  char line[400];
  std::snprintf(line, sizeof line, "%s %zu", event, ListState().levels.size());
  LevelTrace(line);
  if (std::strcmp(event, "built") != 0) return;
  for (const LevelRecord& l : ListState().levels) {
    std::string types;
    for (int32_t t = 0; t < LevelInfo::kGameTypeCount; ++t)
      if (l.info.gameTypes[t]) types.push_back(char('0' + t));
    // The display name comes from map data: printed as a value, never as a format.
    std::snprintf(line, sizeof line, "%s \"%.100s\" players %u types %s preview %s", l.fileName.GetNarrow(),
                  l.info.displayName.GetNarrow(), l.info.maxPlayers, types.c_str(), l.info.preview ? "yes" : "no");
    LevelTrace(line);
  }
}

// Ignores letter case, so a table map already found on disk under another capitalisation is not
// listed twice; the spelling met first stays.
bool NameListed(const std::vector<Z_String>& names, const Z_String& name) {
  for (const Z_String& n : names)
    if (n.Compare(name, false) == 0) return true;
  return false;
}

// The header's 5-6-5 picture as opaque 32-bit colours in a dynamic texture;
// 0 (no preview) when the texture cannot be made or filled.
uint32_t MakePreview(const std::vector<uint16_t>& pixels) {
  constexpr uint32_t side = LevelHeader::kPreviewSide;
  // Anything but exactly 16384 pixels (128 x 128) is refused, so the copy below cannot read past
  // the end of the vector.
  if (pixels.size() != size_t(side) * side) return 0;
  const HZTEXTURE texture = Z_TextureManager::CreateDynamicTexture(side, side, platform::GfxFormat::X8R8G8B8);
  if (!texture) return 0;
  Z_Texture* t = Z_TextureManager::GetTexture(texture);
  Z_Texture::LockedRect rect;
  // A row needs 512 bytes (128 pixels of 4 bytes). On failure the lock is undone if it gave out
  // memory, and the texture is released because no record will hold its handle.
  if (!t || !t->Lock(0, rect, false) || !rect.bits || rect.pitch < side * 4) {
    if (t && rect.bits) t->Unlock();
    Z_TextureManager::ReleaseTexture(texture);
    return 0;
  }
  for (uint32_t y = 0; y < side; ++y) {
    // Rows are found by the pitch, which may be larger than the 512 bytes written to each.
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.bits) + size_t(y) * rect.pitch);
    const uint16_t* from = pixels.data() + size_t(y) * side;
    for (uint32_t x = 0; x < side; ++x) {
      const uint32_t p = from[x];
      // Each channel is shifted up to 8 bits with its low bits left zero: white, 0xFFFF, gives r
      // 248, g 252, b 248, stored as 0xFFF8FCF8.
      const uint32_t r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
      row[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  t->Unlock();
  t->UpdateDynamic();
  return texture;
}

// Reads the header from the file's first bytes (a header, its two texts at
// their longest and the picture included, fits in them).
bool ReadHeaderBytes(const Z_String& name, std::vector<uint8_t>& bytes, LevelHeader& out) {
  if (!LevelList::headerReader) return false;
  Z_File file;
  if (!LevelList::OpenLevelFile(name, file)) return false;
  uint64_t size = 0;
  if (!file.GetSize(size)) {
    file.Close();
    return false;
  }
  // Reads at most 64 KiB: a 200000 byte file gives 65536 bytes, a shorter one its whole content.
  // For an empty file nothing is read and the reader is called with size 0.
  bytes.resize(size_t(std::min<uint64_t>(size, LevelList::kHeaderBytes)));
  const bool read = bytes.empty() || file.Read(bytes.data(), uint32_t(bytes.size()), 1);
  file.Close();
  return read && LevelList::headerReader(bytes.data(), bytes.size(), out);
}

// One line of the control while it is being sorted; position keeps the level's index in the list,
// which the sort would otherwise lose.
struct LevelFillEntry {
  Z_String text;
  uint32_t players = 0;
  int32_t position = 0;
};

int CompareLevelFill(const LevelFillEntry* a, const LevelFillEntry* b) {
  if (a->players != b->players) return a->players < b->players ? -1 : 1;
  return a->text.Compare(b->text, true);
}

}  // namespace

// The old list goes first, so its previews are released before new ones are made. The result keeps
// the order in which names were gathered; sorting is left to FillControl.
void LevelList::Build() {
  Free();
  LevelListState& s = ListState();
  Z_TextTable* texts = Z_TextTable::Acquire(kMapTextTable);
  std::vector<Z_String> names;
  // The folder is listed by its absolute path: the process folder never changes.
  std::vector<platform::FolderEntry> found;
  const std::string folder = platform::ResolvePath(platform::BaseFolder() + "Levels");
  if (platform::ListFolder(folder, "*.ksv", found)) {
    for (const platform::FolderEntry& e : found) {
      if (e.isFolder) continue;
      Z_String name(e.name.c_str());
      // Longer names are dropped here because OpenLevelFile would refuse them anyway.
      if (name.GetLength() > kLongestPath || NameListed(names, name)) continue;
      names.push_back(name);
    }
  }
  // The level table's maps (the archive's ones among them), by file name.
  for (uint32_t row = 0; row < kLevelTableRows; ++row) {
    const NameThreeValueRecord* r = GetLevelRecord(int32_t(row));
    if (!r || !r->present || r->value1.bits == 0) continue;
    Z_String name;
    r->name.GetFileName(name, true);
    if (name.IsEmpty() || name.GetLength() > kLongestPath || NameListed(names, name)) continue;
    names.push_back(name);
  }
  s.levels.reserve(names.size());
  std::vector<uint8_t> bytes;
  // The buffer and the header are shared by all files in the loop, so the reader has to set every
  // field; one it leaves alone keeps the value of the file before.
  LevelHeader h;
  for (const Z_String& name : names) {
    if (!ReadHeaderBytes(name, bytes, h)) continue;
    if (h.name.IsEmpty() && h.nameTextId == -1) continue;
    if (h.maxPlayers < 2 || h.maxPlayers > 8) continue;
    LevelRecord level;
    level.fileName = name;
    level.info.maxPlayers = h.maxPlayers;
    // Bit t becomes flag t: bits of 5 (binary 00101) set game types 0 and 2.
    for (int32_t t = 0; t < LevelInfo::kGameTypeCount; ++t) level.info.gameTypes[t] = (h.gameTypeBits >> t) & 1;
    // The text table's name is preferred. Ids 0 and -1 are not looked up, and a missing table,
    // failed lookup or empty text falls back to the name in the header.
    if (h.nameTextId == 0 || h.nameTextId == -1 || !texts ||
        !Z_TextTable::GetText(texts, uint32_t(h.nameTextId), level.info.displayName) ||
        level.info.displayName.IsEmpty())
      level.info.displayName = h.name;
    // Made only after all the checks have passed, so a rejected map leaves no texture behind.
    level.info.preview = MakePreview(h.preview);
    s.levels.push_back(std::move(level));
  }
  if (texts) Z_TextTable::Release(texts);
  s.built = true;
  TraceLevels("built");
}

// Traces before clearing, so the count reported is that of the levels being released. Records do
// not release their own preview, so any other code that removes one must do it too.
void LevelList::Free() {
  LevelListState& s = ListState();
  if (s.built) TraceLevels("freed");
  for (LevelRecord& l : s.levels)
    if (l.info.preview) Z_TextureManager::ReleaseTexture(l.info.preview);
  s.levels.clear();
  s.cursor = -1;
  s.built = false;
}

// An unbuilt list needs nothing, as the next query scans the folder anyway.
void LevelList::Rebuild() {
  if (ListState().built) Build();
}

bool LevelList::IsBuilt() { return ListState().built; }

int32_t LevelList::Count() {
  EnsureLevelsBuilt();
  return int32_t(ListState().levels.size());
}

const LevelInfo* LevelList::At(int32_t index) {
  EnsureLevelsBuilt();
  return ValidLevel(index) ? &ListState().levels[size_t(index)].info : nullptr;
}

const LevelInfo* LevelList::First() { return FirstNode(ListState().cursor); }
const LevelInfo* LevelList::Next() { return NextNode(ListState().cursor); }

const LevelInfo* LevelList::FirstNode(int32_t& cursor) {
  cursor = 0;
  return At(cursor);
}

// Stops one past the end: with 3 levels, a cursor of 2 moves to 3 and gives null, and further
// calls leave it at 3. A negative cursor also gives null and is not moved.
const LevelInfo* LevelList::NextNode(int32_t& cursor) {
  EnsureLevelsBuilt();
  if (cursor < 0 || size_t(cursor) >= ListState().levels.size()) return nullptr;
  ++cursor;
  return At(cursor);
}

// Compares addresses, not contents, so a copy of a LevelInfo is not found.
int32_t LevelList::IndexOf(const LevelInfo* level) {
  EnsureLevelsBuilt();
  const std::vector<LevelRecord>& levels = ListState().levels;
  for (size_t i = 0; i < levels.size(); ++i)
    if (&levels[i].info == level) return int32_t(i);
  return -1;
}

// Compares with the bare file name, so a path that includes the levels folder has to go through
// RelativePath first.
int32_t LevelList::IndexOfPath(const Z_String& path) {
  EnsureLevelsBuilt();
  const std::vector<LevelRecord>& levels = ListState().levels;
  for (size_t i = 0; i < levels.size(); ++i)
    if (levels[i].fileName.Compare(path, false) == 0) return int32_t(i);
  return -1;
}

// Display names need not be unique; the first match in list order wins.
int32_t LevelList::IndexOfName(const Z_String& name) {
  EnsureLevelsBuilt();
  const std::vector<LevelRecord>& levels = ListState().levels;
  for (size_t i = 0; i < levels.size(); ++i)
    if (levels[i].info.displayName.Compare(name, false) == 0) return int32_t(i);
  return -1;
}

Z_String LevelList::PathForName(const Z_String& name) {
  const int32_t index = IndexOfName(name);
  return PathAt(index >= 0 ? index : 0);
}

Z_String LevelList::NameAt(int32_t index) {
  const LevelInfo* l = At(index);
  return l ? l->displayName : Z_String();
}

Z_String LevelList::NameForPath(const Z_String& path) { return NameAt(IndexOfPath(path)); }

Z_String LevelList::PathAt(int32_t index) {
  EnsureLevelsBuilt();
  return ValidLevel(index) ? ListState().levels[size_t(index)].fileName : Z_String();
}

Z_String LevelList::RelativePath(const Z_String& path) {
  Z_String out(path);
  const Z_String prefix((platform::BaseFolder() + "Levels\\").c_str());
  if (!prefix.IsEmpty()) out.Replace(prefix, Z_String(), true);
  return out;
}

void LevelList::ShowPreview(UIImage* image, int32_t index) {
  if (!image) return;
  const LevelInfo* l = At(index);
  image->SetTexture(l ? l->preview : 0);
}

// A single instance lives as long as the program, so draws continue one sequence and rebuilding
// the list does not restart it.
Z_Random& LevelList::LocalRandom() {
  static Z_Random random;
  return random;
}

int32_t LevelList::RandomLevelIndex(int32_t count, int32_t gameType) {
  EnsureLevelsBuilt();
  if (gameType < 0 || gameType >= LevelInfo::kGameTypeCount) return -1;
  const std::vector<LevelRecord>& levels = ListState().levels;
  std::vector<int32_t> fits;
  // Asked for 5 players with no such level, the loop tries 6, 7, 8 and then 9, which no level has,
  // and gives up. A count of -1 accepts any level and needs one pass.
  for (int32_t c = count;; ++c) {
    for (size_t i = 0; i < levels.size(); ++i) {
      const LevelInfo& l = levels[i].info;
      if ((c == -1 || l.maxPlayers == uint32_t(c)) && l.gameTypes[gameType]) fits.push_back(int32_t(i));
    }
    if (!fits.empty() || c == -1 || c >= 9) break;
  }
  // With nothing to choose from, nothing is drawn.
  if (fits.empty()) return -1;
  return fits[LocalRandom().Below(uint32_t(fits.size()))];
}

const LevelInfo* LevelList::GetChecksum(int32_t index) {
  EnsureLevelsBuilt();
  if (!ValidLevel(index)) return nullptr;
  LevelRecord& level = ListState().levels[size_t(index)];
  // Only a complete read sets this flag, so after a failure the next call tries the file again.
  if (level.info.checksumKnown) return &level.info;
  Z_File file;
  if (!OpenLevelFile(level.fileName, file)) return nullptr;
  uint64_t size = 0;
  // The size is kept in 32 bits: a file of 4 GiB or more is no level.
  if (!file.GetSize(size) || size > 0xFFFFFFFFull) {
    file.Close();
    return nullptr;
  }
  std::vector<uint8_t> block(size_t(std::min<uint64_t>(size, kChecksumBlock)));
  uint32_t crc = 0;
  uint64_t done = 0;
  while (done < size) {
    // A 150000 byte file is read as 65536, 65536 and 18928 bytes, the CRC carried from block to
    // block. An empty file skips the loop and gets checksum 0.
    const uint32_t n = uint32_t(std::min<uint64_t>(size - done, kChecksumBlock));
    if (!file.Read(block.data(), n, 1)) {
      file.Close();
      return nullptr;
    }
    crc = platform::Crc32Continue(crc, block.data(), n);
    done += n;
  }
  file.Close();
  level.info.checksum = crc;
  level.info.fileSize = uint32_t(size);
  level.info.checksumKnown = true;
  return &level.info;
}

// The control is cleared before the game type is checked, so an invalid type leaves it empty.
void LevelList::FillControl(UITextList& control, int32_t gameType) {
  EnsureLevelsBuilt();
  control.Clear();
  if (gameType < 0 || gameType >= LevelInfo::kGameTypeCount) return;
  const std::vector<LevelRecord>& levels = ListState().levels;
  std::vector<LevelFillEntry> entries;
  entries.reserve(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) {
    const LevelInfo& l = levels[i].info;
    if (!l.gameTypes[gameType]) continue;
    LevelFillEntry e;
    e.text.Format("%d - ", int32_t(l.maxPlayers));
    e.text.Append(l.displayName);
    e.players = l.maxPlayers;
    e.position = int32_t(i);
    entries.push_back(e);
  }
  // The engine's list sort, so equal entries keep the order every machine sees.
  Z_List<LevelFillEntry> order;
  order.Init(uint32_t(std::max<size_t>(entries.size(), 1)), 16);
  // The list holds pointers into entries, so the vector must be complete before this loop and must
  // outlive the sort and the walk below.
  for (LevelFillEntry& e : entries) order.Add(&e);
  order.SetCompare(&CompareLevelFill);
  order.Sort(true);
  for (LevelFillEntry* e = order.First(); e; e = order.Next()) control.AddItem(e->text, e->position);
}

int32_t LevelList::LineOfLevel(const UITextList& control, int32_t level) {
  for (uint32_t i = 0; i < control.ItemCount(); ++i) {
    const UITextListItem* item = control.ItemAt(i);
    if (item && item->value == level) return int32_t(i);
  }
  return -1;
}

int32_t LevelList::SelectAfterRefill(UITextList& control, int32_t previous) {
  EnsureLevelsBuilt();
  const uint32_t count = control.ItemCount();
  // The players of a line's level; a stale position at or past the count is no level.
  auto playersAt = [&](uint32_t line) -> int64_t {
    const UITextListItem* item = control.ItemAt(line);
    const LevelInfo* l = item ? At(item->value) : nullptr;
    return l ? int64_t(l->maxPlayers) : -1;
  };
  int32_t chosen = ValidLevel(previous) ? LineOfLevel(control, previous) : -1;
  const LevelInfo* before = At(previous);
  if (chosen < 0 && before) {
    for (uint32_t i = 0; i < count && chosen < 0; ++i)
      if (playersAt(i) == int64_t(before->maxPlayers)) chosen = int32_t(i);
    // FillControl puts fewer players first, so the first line at or above the count is also the
    // nearest one.
    for (uint32_t i = 0; i < count && chosen < 0; ++i)
      if (playersAt(i) >= int64_t(before->maxPlayers)) chosen = int32_t(i);
  }
  if (chosen < 0) {
    int64_t most = -1;
    for (uint32_t i = 0; i < count; ++i) {
      const int64_t p = playersAt(i);
      // The strict comparison keeps the first of several equal lines, and stale lines, which count
      // as -1, are never chosen.
      if (p > most) {
        most = p;
        chosen = int32_t(i);
      }
    }
  }
  control.SetSelection(chosen);
  // Scrolled so that the line is in view; no division when every line fits.
  const int64_t beyond = int64_t(count) - int64_t(control.visibleRowCount);
  float position = 0.0f;
  if (chosen >= 0 && beyond > 0) position = std::clamp(float(chosen) / float(beyond), 0.0f, 1.0f);
  control.verticalBar.SetValue(position);
  control.PlaceRows();
  return chosen;
}

bool LevelList::OpenLevelFile(const Z_String& name, Z_File& file) {
  // Names come from hosts, saves and replays: a bare name, whole, in its own folders.
  if (name.GetLength() > kLongestPath || !IsBareFileName(name)) return false;
  const std::string base = platform::BaseFolder();
  // The order decides between files of the same name: "Levels" hides "Levels\Multiplayer", and
  // both hide the archive. On success the file is left open for the caller to close.
  for (const char* folder : {"Levels\\", "Levels\\Multiplayer\\"}) {
    Z_String path((base + folder).c_str());
    path.Append(name);
    if (file.Open(path)) return true;
  }
  return levelArchive && file.OpenInArchive(name, levelArchive);
}
