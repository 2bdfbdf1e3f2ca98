// Damaged and cut maps: each fails cleanly with a reason, reads nothing past
// its end and allocates nothing a count merely claims.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "game/World.h"
#include "tools/kit/KitMap.h"

namespace {

uint64_t SectionAt(const std::vector<kit::MapSectionSpan>& spans, char key) {
  for (const kit::MapSectionSpan& s : spans)
    if (s.key == key) return s.offset;
  ADD_FAILURE() << "no section " << key;
  return 0;
}

void PutU32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
void PutU8(std::vector<uint8_t>& bytes, uint64_t at, uint8_t v) { bytes[at] = v; }

struct Damage {
  const char* what;
  uint32_t version;
  char section;
  uint64_t offset;  // from the section's start
  uint32_t value;
  bool byte;
  const char* reason;  // a word the failure names
};

}  // namespace

// Where the demo map's first camera path ("Intro", five points) keeps its key
// count: presence, count, the path's fields, its position curve (22 bytes and
// 84 a key), its rotation curve (16 and 96 a key) and its empty timing curve.
constexpr uint64_t kFirstPathKeyCount = 1 + 4 + 14 + (22 + 5 * 84) + (16 + 5 * 96) + 22;

TEST(WorldMapFaults, EachDamageFailsTheLoadWithItsReason) {
  const kit::MapDesc d = kit::DemoMap();
  const Damage cases[] = {
      {"player slot above 9", 125, 'P', 1 + 4 + 16, 10, false, "slot"},
      {"six marker parameters", 125, 'M', 1 + 4 + 32, 6, false, "parameters"},
      {"sound points past the list", 125, 'S', 1 + 4 + 4, 5, false, "point"},
      {"placement count past the file", 125, 'L', 1, 0xFFFFFFFF, false, "placements"},
      {"effect count past the file", 100, 'E', 1, 0x40000000, false, "effects"},
      {"boundary count past the file", 125, 'B', 0, 0x20000, false, "boundaries"},
      {"pair count past the file", 125, 'L', 1 + 4 + 76, 0x7FFFFFFF, false, "placements"},
      {"name table bytes past the file", 125, 'N', 0, 0xFFFFFFF0, false, "name"},
      {"name table counting more names than bytes", 125, 'N', 4, 1000, false, "name"},
      {"time-of-day key count past the file", 125, 'D', 1 + 4 + 4 + 20, 0x10000000, false, "time of day"},
      {"light key count past the file", 125, 'I', 1 + 4 + 16 + 4 + 4, 0x10000000, false, "lights"},
      {"camera path key count past the file", 110, 'A', kFirstPathKeyCount, 0x10000000, false, "camera"},
      {"position curve of another version", 125, 'A', 1 + 4 + 14, 100, false, "curve"},
      {"a terrain in the map", 125, 'T', 0, 1, true, "terrain"},
      {"pathing data in the map", 119, 'C', 0, 1, true, "pathing"},
      {"water bodies in the map", 100, 'W', 0, 1, true, "water"},
  };
  for (const Damage& c : cases) {
    std::vector<kit::MapSectionSpan> spans;
    std::vector<uint8_t> bytes = kit::BuildMap(d, c.version, &spans);
    const uint64_t at = SectionAt(spans, c.section) + c.offset;
    ASSERT_LE(at + (c.byte ? 1 : 4), bytes.size()) << c.what;
    if (c.byte) PutU8(bytes, at, static_cast<uint8_t>(c.value));
    else PutU32(bytes, at, c.value);
    World w;
    EXPECT_FALSE(w.LoadFromMemory(bytes.data(), bytes.size())) << c.what;
    EXPECT_NE(std::string(w.LoadFailure()).find(c.reason), std::string::npos) << c.what << ": " << w.LoadFailure();
  }
}

TEST(WorldMapFaults, TheFirstCameraPathKeyCountIsWhereTheTableSaysItIs) {
  // Guards the offset the table above damages: the demo path's key count.
  std::vector<kit::MapSectionSpan> spans;
  const std::vector<uint8_t> bytes = kit::BuildMap(kit::DemoMap(), 110, &spans);
  uint32_t keys = 0;
  std::memcpy(&keys, bytes.data() + SectionAt(spans, 'A') + kFirstPathKeyCount, 4);
  EXPECT_EQ(keys, 5u);
}

TEST(WorldMapFaults, SoftCasesReadAsNeutralValues) {
  kit::MapDesc d = kit::DemoMap();
  d.placements[0].name = 999;  // past the name table
  d.sounds[0].points.resize(3);
  std::vector<kit::MapSectionSpan> spans;
  const std::vector<uint8_t> bytes = kit::BuildMap(d, 100, &spans);
  World w;
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size())) << w.LoadFailure();
  EXPECT_TRUE(w.Name(w.placements[0].name).IsEmpty());
  EXPECT_FALSE(w.Name(1).IsEmpty());
  // The oldest sounds carry a point count but never the points.
  ASSERT_EQ(w.sounds.size(), 2u);
  EXPECT_EQ(w.sounds[0].pointCount, 0u);
  EXPECT_TRUE(w.soundPoints.empty());
  // No terrain: no camera grid, whatever the version.
  EXPECT_TRUE(w.cameraGrid.empty());
}

TEST(WorldMapFaults, AFailedListKeepsOnlyItsWholeRecords) {
  kit::MapDesc d = kit::DemoMap();
  std::vector<kit::MapSectionSpan> spans;
  std::vector<uint8_t> bytes = kit::BuildMap(d, 115, &spans);
  // Placement 2 of 3 (L2 records are 80 bytes plus 8 per pair; the first has
  // none) claims more pairs than the file holds.
  const uint64_t second = SectionAt(spans, 'L') + 1 + 4 + 80;
  PutU32(bytes, second + 76, 0x01000000);
  World w;
  EXPECT_FALSE(w.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(w.placements.size(), 1u);
  EXPECT_EQ(w.players.size(), 2u);  // read before the failure: kept until the next release
  w.ReleaseMapData();
  EXPECT_TRUE(w.players.empty());
  EXPECT_EQ(w.names.GetCount(), 0u);
}

TEST(WorldMapFaults, MapsCutAtAnyByteFail) {
  const kit::MapDesc d = kit::DemoMap();
  for (uint32_t version : {100u, 119u, 125u}) {
    std::vector<kit::MapSectionSpan> spans;
    const std::vector<uint8_t> bytes = kit::BuildMap(d, version, &spans);
    // Inside the 32768-byte pictures only their ends are cut: the bytes in
    // between are read in one piece.
    std::vector<std::pair<uint64_t, uint64_t>> pictures;
    const uint64_t headerEnd = spans[1].offset;
    pictures.push_back({headerEnd - 32768 + 8, headerEnd - 8});
    for (const kit::MapSectionSpan& s : spans)
      if (s.key == 'B') pictures.push_back({s.offset + 4 + 20 + 8, s.offset + 4 + 20 + 32768 - 8});
    World w;
    uint64_t cuts = 0;
    for (uint64_t size = 0; size < bytes.size(); ++size) {
      bool skip = false;
      for (const auto& p : pictures) skip = skip || (size > p.first && size < p.second);
      if (skip) continue;
      ++cuts;
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);  // exact size: ASan sees any overrun
      ASSERT_FALSE(w.LoadFromMemory(cut.data(), cut.size())) << version << " cut at " << size;
      ASSERT_NE(*w.LoadFailure(), 0) << version << " cut at " << size;
    }
    EXPECT_GT(cuts, 500u);
    ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size())) << w.LoadFailure();
  }
}
