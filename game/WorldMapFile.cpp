// Finding and opening a map, the version table and the header-only read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"
#include "foundation/Z_PositionCurve.h"
#include "game/GameSetup.h"
#include "game/MapSectionOrder.h"
#include "game/Trace.h"
#include "game/World.h"
#include "platform/BaseFolder.h"

// Null while there is no level archive; OpenMap then searches the folders alone.
Z_Archive* World::levelArchive = nullptr;

namespace {

// The most a map's version, header word and header can take, rounded up.
constexpr uint64_t kHeaderReadBytes = 64 << 10;

// Gives the generic failure text for a section key. The results are string literals, so Fail can
// keep the pointer without copying.
const char* SectionName(char key) {
  switch (key) {
    case 'H': return "header: the file ends inside it";
    case 'T': return "terrain block: the file ends inside it";
    case 'N': return "name table: the file ends inside it";
    case 'P': return "players: the file ends inside them or their count is too large";
    case 'L': return "placements: the file ends inside them or a count is too large";
    case 'E': return "effects: the file ends inside them or their count is too large";
    case 'S': return "sounds: the file ends inside them or a count is too large";
    case 'M': return "script markers: the file ends inside them or their count is too large";
    case 'C': return "pathing section: the file ends inside it";
    case 'W': return "water section: the file ends inside it";
    case 'K': return "camera waypoints: the file ends inside them or their count is too large";
    case 'A': return "camera paths: the file ends inside them or a count is too large";
    case 'G': return "camera grid: the file ends inside it";
    case 'D': return "time of day: the file ends inside it or its key count is too large";
    case 'I': return "map lights: the file ends inside them or a count is too large";
    case 'R': return "ground cover: the file ends inside it";
    case 'X': return "20-byte list: the file ends inside it or its count is too large";
    case 'O': return "ground decals: the file ends inside them or their count is too large";
    case 'B': return "camera boundaries: the file ends inside them or their count is too large";
    case 'Y': return "sky settings: the file ends inside them";
    default: return "unknown section";
  }
}

}  // namespace

// Keeps the pointer, not a copy, so the text must outlive failure_; literals do. The constant
// false lets callers write "return Fail(...)".
bool World::Fail(const char* why) {
  failure_ = why;
  return false;
}

// For texts put together at run time: they are joined in the member buffer, cut off if too long,
// and failure_ points there. The next FailWith overwrites the text.
bool World::FailWith(const char* what, const char* why) {
  std::snprintf(failureText_, sizeof failureText_, "%s%s", what, why);
  failure_ = failureText_;
  return false;
}

// Maps a section key to its reader. The variant is passed where a section has several layouts; an
// unknown key fails, and ReadVersion then reports it as "unknown section".
bool World::ReadSection(char key, uint8_t variant, Z_ByteReader& in) {
  switch (key) {
    case 'H': return ReadHeader(in, variant);
    case 'T': return ReadTerrainBlock(in, variant);
    case 'N': return ReadNameTable(in);
    case 'P': return ReadPlayers(in);
    case 'L': return ReadPlacements(in, variant);
    case 'E': return ReadEffects(in, variant);
    case 'S': return ReadSounds(in, variant);
    case 'M': return ReadScriptMarkers(in);
    case 'C': return ReadPathCategories(in, variant);
    case 'W': return ReadWaterBodies(in, variant);
    case 'K': return ReadCameraWaypoints(in);
    case 'A': return ReadCameraPaths(in);
    case 'G': return ReadCameraGrid(in);
    case 'D': return ReadTimeOfDay(in, variant);
    case 'I': return ReadMapLights(in, variant);
    case 'R': return ReadGroundCover(in, variant);
    case 'X': return ReadList20(in);
    case 'O': return ReadGroundDecals(in, variant);
    case 'B': return ReadCameraBoundaries(in);
    case 'Y': return ReadSky(in);
    default: return false;
  }
}

// Walks the version's section list, with each reader starting where the one before stopped. The
// sections carry no lengths here to resynchronise by, so a reader that takes one byte too many or
// too few shifts everything after it. The first failure ends the load.
bool World::ReadVersion(uint32_t version, Z_ByteReader& in) {
  const char* order = mapfile::SectionOrder(version);
  if (!order) return Fail("not a map version this program reads (100..125)");
  uint32_t headerWord = 0;
  // The header word is read and not used: each version has its own header layout.
  if (version >= mapfile::kFirstHeaderWordVersion && !in.ReadU32(headerWord)) return Fail(SectionName('H'));
  mapfile::Section s;
  while (mapfile::NextSection(order, s)) {
    // Cleared before each section so that a text found after a failure is the reader's own. A
    // reader that fails without one gets the generic text for its key.
    failure_ = "";
    if (!ReadSection(s.key, s.variant, in)) {
      if (!*failure_) failure_ = SectionName(s.key);
      return false;
    }
  }
  failure_ = "";
  return true;
}

bool World::ReadMap(Z_ByteReader& in) {
  uint32_t version = 0;
  if (!in.ReadU32(version)) return Fail("the file is too short for a map version");
  if (!ReadVersion(version, in)) return false;
  if (trace::Enabled()) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "version %u players %zu placements %zu effects %zu sounds %zu markers %zu lights %zu decals %zu "
                  "boundaries %zu",
                  version, players.size(), placements.size(), effects.size(), sounds.size(), scriptMarkers.size(),
                  mapLights.size(), groundDecals.size(), cameraBoundaries.size());
    trace::Line("map", text);
  }
  return true;
}

// Reads the start of a map without the section list, so the header's variant has to come from the
// header word: 101 gives variant 2, 102 gives variant 3, and a version too old to have the word
// gives variant 1. Unlike ReadVersion, this refuses other words, because the layout depends on it.
bool World::ReadHeaderOnly(Z_ByteReader& in) {
  uint32_t version = 0;
  if (!in.ReadU32(version)) return Fail("the file is too short for a map version");
  uint8_t variant = 1;
  if (version >= mapfile::kFirstHeaderWordVersion) {
    uint32_t word = 0;
    if (!in.ReadU32(word)) return Fail(SectionName('H'));
    if (word != 101 && word != 102) return Fail("header: an unknown header version");
    variant = word == 101 ? 2 : 3;
  }
  if (!ReadHeader(in, variant)) return Fail(SectionName('H'));
  failure_ = "";
  return true;
}

// The first hit wins: Levels, then Levels\Multiplayer, then the archive. A map in a folder
// therefore hides one of the same name in the archive. On true the file is open and the caller
// closes it.
bool World::OpenMap(const Z_String& name, Z_File& file) {
  // Map names come from setups, saves and peers: a bare file name only, looked
  // up in its own folders and the level archive.
  if (!GameSetup::IsBareFileName(name)) return Fail("the map name is not a bare file name");
  const std::string base = platform::BaseFolder();
  for (const char* folder : {"Levels\\", "Levels\\Multiplayer\\"}) {
    Z_String path((base + folder).c_str());
    path.Append(name);
    if (file.Open(path)) return true;
  }
  if (levelArchive && file.OpenInArchive(name, levelArchive)) return true;
  return Fail("the map is in neither map folder nor the level archive");
}

// The whole file in one read: the section readers then work from memory.
bool World::ReadMapFile(const Z_String& name, std::vector<uint8_t>& bytes) {
  Z_File file;
  if (!OpenMap(name, file)) return false;
  uint64_t start = 0;
  const bool read = ReadRestOfFile(file, bytes, start);
  file.Close();
  return read || Fail("the map file cannot be read");
}

// The old map is released before the new file is looked for, so a failed load does not bring the
// previous map back. Path categories are set up before parsing, ahead of the section that may read
// them.
bool World::Load(const Z_String& name) {
  ReleaseMapData();
  InitPathCategories();
  std::vector<uint8_t> bytes;
  if (!ReadMapFile(name, bytes)) return false;
  // Set before parsing, so the name is known even when the contents turn out to be damaged.
  name.GetFileName(mapFileName, false);
  Z_ByteReader in(bytes.data(), bytes.size());
  return ReadMap(in);
}

// Opens and closes the file without touching the loaded map data. A failed search does replace
// failure_, while an empty name returns before that.
bool World::HasMap(const Z_String& name) {
  Z_File file;
  if (name.IsEmpty() || !OpenMap(name, file)) return false;
  file.Close();
  return true;
}

// The same steps as Load without the file: mapFileName is not set here, and the data must stay
// valid until the call returns.
bool World::LoadFromMemory(const uint8_t* data, uint64_t size) {
  ReleaseMapData();
  InitPathCategories();
  Z_ByteReader in(data, size);
  return ReadMap(in);
}

// Path categories are not set up as in Load, since no section beyond the header is read.
bool World::LoadHeader(const Z_String& name) {
  ReleaseMapData();
  if (name.IsEmpty()) return Fail("no map name");
  Z_File file;
  if (!OpenMap(name, file)) return false;
  uint64_t size = 0;
  if (!file.GetSize(size)) {
    file.Close();
    return Fail("the map file cannot be read");
  }
  // Only the leading bytes a header can take: its two texts at their longest
  // (4,096 characters each) and the minimap picture come to under 49 KB.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(size, kHeaderReadBytes)));
  // A 200,000-byte map is read up to 65,536 bytes, a 10,000-byte one whole. An empty file skips
  // the read and fails in ReadHeaderOnly as too short for a version.
  const bool read = bytes.empty() || file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), 1);
  file.Close();
  if (!read) return Fail("the map file cannot be read");
  Z_ByteReader in(bytes.data(), bytes.size());
  return ReadHeaderOnly(in);
}

bool World::LoadHeaderFromMemory(const uint8_t* data, uint64_t size) {
  ReleaseMapData();
  Z_ByteReader in(data, size);
  return ReadHeaderOnly(in);
}
