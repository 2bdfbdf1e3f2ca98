// The world's map reader against maps the content kit writes: every version's
// sections read back, the header-only read, damaged and cut maps, and where
// maps are looked up.
#include <gtest/gtest.h>

#include <array>
#include <bit>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "game/MapSectionOrder.h"
#include "game/World.h"
#include "platform/BaseFolder.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/QvxWriter.h"

namespace {

// The demo map with every field set apart from its default, so a field read
// into the wrong place or not read at all shows.
kit::MapDesc DistinctMap() {
  // Starting from the demo map keeps each list populated with linked records. The counts and
  // literals expected further down, such as three sounds or three keys in the second camera path,
  // depend on the demo's contents too, so a change there can break the checks here.
  kit::MapDesc d = kit::DemoMap();
  d.nameTextId = 77;
  d.headerValue = 0x12345678;
  // The two halves differ from each other and from gameTypeFlags, so a header read with the wrong
  // layout cannot match by chance.
  d.headerPair = {0x1111, 0x2222};
  d.gameTypeFlags = 0x0A5A;
  d.playerCount = 4;
  d.headerFlag = 0;
  d.humidityMin = 11;
  d.humidityMax = 88;
  d.humidityStart = 33;
  d.legacyValue = 7;
  d.legacyDirection = {0, 1, 0, 0};
  d.weatherRecord = 5;
  d.windRecord = 6;
  d.windSpeedMin = 12;
  d.windSpeedMax = 80;
  d.windSpeedStart = 40;
  // Differs from legacyDirection above, because both can end up in the world's one windDirection
  // field and the check must tell which was read.
  d.windDirection = {-1, 0, 0, 0};
  d.windDirectionSpread = 0.25f;
  d.cameraBoundary = {1, 2, 3, 4};
  d.cameraBoundary2 = {5, 6, 7, 8};
  d.cameraBoundaryFlags = 3;
  d.fogColour = 0x11223344;
  d.fogFactor = 0.6f;
  d.weatherFlagA = 0;
  d.placements[0].value96 = 96;
  d.placements[0].value100 = 100;
  d.placements[0].value104 = 104;
  d.placements[0].flag76 = 0;
  d.placements[0].value80 = 80;
  d.placements[0].value105 = 105;
  // Two pairs make the first placement longer than its neighbours. The checks on placements 1 and
  // 2 then also show that the reader stepped over exactly the pairs it counted.
  d.placements[0].pairs = {{1, 2}, {3, 4}};
  d.effects[0].flag = 9;
  d.effects[0].value0 = 3;
  d.effects[0].value76 = 76;
  // A third sound after the demo's two. Its single point goes last in the world's shared point
  // list, where soundPoints.back() finds it.
  d.sounds.push_back({8, {1, 2, 3, 4, 5}, 0.5f, {{1, 1, 1, 1}}});
  d.timeOfDayColour = 0xFF102030;
  d.timeOfDayColourScale = 0.7f;
  d.timeOfDaySettings = {0.2f, 0.8f, 1800.0f, 0.4f, 2.0f};
  d.timeOfDayKeys[0].range = 3;
  d.timeOfDayKeys[0].intensity = 0.5f;
  d.timeOfDayKeys[0].keyFlag = 0;
  d.timeOfDayKeys[0].attenuation2 = 0.125f;
  d.lights[0].kind = 4;
  d.lights[0].keys[0].intensity = 2;
  d.groundCoverUvAnimation = 5;
  d.groundCoverGridSize = 8;
  d.groundCoverValues = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
  d.groundCoverColour = 0xFF112233;
  d.groundCoverByte = 0;
  d.decals[0].flagC = 1;
  d.decals[0].value4 = 4;
  d.useSkyBox = 0;
  d.skyTextureWrap = {2, 3};
  d.skyRecord = 12;
  return d;
}

// The variant of a section in a version, 0 when the version has no such section
// (1 for a section that has only one form).
uint8_t Variant(uint32_t version, char key) {
  const char* order = mapfile::SectionOrder(version);
  mapfile::Section s;
  // NextSection moves order along as it hands out sections. A version without an order gives a
  // null pointer, which skips the loop and falls through to 0.
  while (order && mapfile::NextSection(order, s))
    if (s.key == key) return s.variant ? s.variant : 1;
  return 0;
}

// Compares all four components exactly, without a tolerance, so a value that comes back rounded or
// in a neighbouring component fails.
bool Same(const Z_Vector& v, const kit::MapVec4& d) { return v.x == d[0] && v.y == d[1] && v.z == d[2] && v.w == d[3]; }

std::u16string Text(const Z_String& s) { return std::u16string(s.GetWide(), s.GetLength()); }

// Serves both time-of-day and light keys, which load into the same type. With full false, only
// time and colour come from the file and the next four fields must hold the defaults of an
// untouched MapKeyDesc. The light flag is judged separately, since a key can be full and still
// lack it.
void ExpectKey(const World::TimeOfDayKey& k, const kit::MapKeyDesc& d, bool full, bool lightFlag) {
  const kit::MapKeyDesc def;
  EXPECT_EQ(k.keyTime, d.keyTime);
  EXPECT_EQ(k.colour, d.colour);
  EXPECT_EQ(k.range, full ? d.range : def.range);
  EXPECT_EQ(k.intensity, full ? d.intensity : def.intensity);
  EXPECT_EQ(k.keyFlag, full ? d.keyFlag : def.keyFlag);
  EXPECT_EQ(k.attenuation2, full ? d.attenuation2 : def.attenuation2);
  EXPECT_EQ(k.lightFlag, lightFlag ? d.lightFlag : 0);
}

// Every field of the description as the version carries it, defaults elsewhere.
void ExpectWorldMatches(const World& w, const kit::MapDesc& d, uint32_t v) {
  // A world that has loaded nothing supplies the expected value for several fields the version
  // leaves out, so their defaults are not repeated here.
  const World fresh;
  SCOPED_TRACE(testing::Message() << "version " << v);
  // Header.
  const uint8_t h = Variant(v, 'H');
  EXPECT_EQ(Text(w.displayName), d.displayName);
  EXPECT_EQ(Text(w.secondText), d.secondText);
  EXPECT_EQ(w.nameTextId, d.nameTextId);
  EXPECT_EQ(w.headerValue, d.headerValue);
  // Only variant 3 of the header carries the pair, while the game type flags on the next line
  // start with variant 2. A variant 2 map must therefore give flags 0x0A5A with a zero pair.
  EXPECT_EQ(w.headerPair[0], h == 3 ? d.headerPair[0] : 0);
  EXPECT_EQ(w.gameTypeFlags, h >= 2 ? d.gameTypeFlags : 0);
  EXPECT_EQ(w.playerCount, d.playerCount);
  EXPECT_EQ(w.headerFlag, d.headerFlag);
  EXPECT_EQ(w.minimapImage, d.minimap);
  // Terrain and environment.
  const uint8_t t = Variant(v, 'T');
  EXPECT_EQ(w.terrainShadingMode, 0u);
  EXPECT_EQ(w.humidityMin, d.humidityMin);
  EXPECT_EQ(w.humidityStart, d.humidityStart);
  EXPECT_EQ(w.weatherRecord, d.weatherRecord);
  EXPECT_EQ(w.legacyValue, t == 1 ? d.legacyValue : fresh.legacyValue);
  // Variant 1 has no wind section of its own: record, top speed and spread take fixed values, and
  // the direction comes from the legacy vector, (0, 1, 0, 0) instead of (-1, 0, 0, 0).
  EXPECT_EQ(w.windRecord, t == 1 ? 0u : d.windRecord);
  EXPECT_EQ(w.windSpeedMax, t == 1 ? 100.0f : d.windSpeedMax);
  EXPECT_EQ(w.windDirectionSpread, t == 1 ? 0.0f : d.windDirectionSpread);
  EXPECT_TRUE(Same(w.windDirection, t == 1 ? d.legacyDirection : d.windDirection));
  EXPECT_EQ(w.cameraBoundary[2], t >= 3 ? d.cameraBoundary[2] : 0.0f);
  // Variant 5 stores one boundary and the reader copies it into the second. Element 1 is then 2,
  // from {1, 2, 3, 4}, where variants 6 and 7 read 6 from {5, 6, 7, 8}. Below variant 5 it stays
  // 0.
  EXPECT_EQ(w.cameraBoundary2[1], t >= 6 ? d.cameraBoundary2[1] : t == 5 ? d.cameraBoundary[1] : 0.0f);
  EXPECT_EQ(w.cameraBoundaryFlags, t >= 6 ? d.cameraBoundaryFlags : 15);
  EXPECT_EQ(w.fogColour, t >= 4 ? d.fogColour : fresh.fogColour);
  EXPECT_EQ(w.fogFactor, t >= 4 ? d.fogFactor : fresh.fogFactor);
  EXPECT_EQ(w.weatherFlagA, t == 7 ? d.weatherFlagA : 1);
  // Names and players.
  ASSERT_EQ(w.names.GetCount(), d.names.size());
  EXPECT_EQ(Text(w.Name(1)), d.names[1]);
  // Sizes are asserted before elements are indexed. A failed ASSERT leaves only this function, so
  // the caller still goes on to its header checks and the next version.
  ASSERT_EQ(w.players.size(), d.players.size());
  EXPECT_EQ(w.players[1].playerSlot, d.players[1].slot);
  EXPECT_EQ(w.players[1].relations[0], d.players[1].relations[0]);
  EXPECT_TRUE(Same(w.players[1].vector, d.players[1].vector));
  // Placements.
  const uint8_t l = Variant(v, 'L');
  ASSERT_EQ(w.placements.size(), d.placements.size());
  const World::Placement& p = w.placements[0];
  const kit::MapPlacementDesc& pd = d.placements[0];
  EXPECT_TRUE(Same(p.position, pd.position));
  EXPECT_TRUE(Same(w.placements[2].scale, d.placements[2].scale));
  EXPECT_EQ(w.placements[1].placementValue68, d.placements[1].value68);
  EXPECT_EQ(w.placements[1].name, d.placements[1].name);
  EXPECT_EQ(p.pairFirst.size(), l >= 2 ? pd.pairs.size() : 0u);
  if (l >= 2) {
    EXPECT_EQ(p.pairSecond[1], pd.pairs[1][1]);
  }
  // The placement fields arrived in steps: value100 with variant 3, flag76 and value80 with 4,
  // value105 with 5. A new variant has to be added to the exact test for 5 as well as to the
  // ranges.
  EXPECT_EQ(p.placementValue100, l >= 3 ? pd.value100 : 0u);
  EXPECT_EQ(p.placementFlag76, l >= 4 ? pd.flag76 : 1);
  EXPECT_EQ(p.placementValue80, l >= 4 ? pd.value80 : 0u);
  EXPECT_EQ(p.placementValue105, l == 5 ? pd.value105 : 0);
  // Effects.
  const uint8_t e = Variant(v, 'E');
  ASSERT_EQ(w.effects.size(), d.effects.size());
  EXPECT_EQ(w.effects[0].effectValue0, d.effects[0].value0);
  EXPECT_EQ(w.effects[0].name, d.effects[0].name);
  EXPECT_EQ(w.effects[0].effectValue76, d.effects[0].value76);
  EXPECT_TRUE(Same(w.effects[0].effectVector, d.effects[0].vector));
  // Not a threshold: variant 2 alone lacks the flag and gives 0, while the variants on either side
  // of it give 9.
  EXPECT_EQ(w.effects[0].effectFlag, e == 2 ? 0 : d.effects[0].flag);
  // Sounds.
  const uint8_t s = Variant(v, 'S');
  ASSERT_EQ(w.sounds.size(), 3u);
  EXPECT_EQ(w.sounds[2].soundId, 8u);
  EXPECT_EQ(w.sounds[2].soundValue24, 5u);
  EXPECT_EQ(w.sounds[2].soundHeightOffset, 0.5f);
  // Variant 1 keeps no points, the middle variants keep one per sound, and variant 4 keeps them
  // all. For the three sounds that makes 0, then 1 + 1 + 1 = 3, then 4 + 1 + 1 = 6 entries in the
  // shared list.
  EXPECT_EQ(w.sounds[0].pointCount, s == 1 ? 0u : s == 4 ? 4u : 1u);
  EXPECT_EQ(w.soundPoints.size(), s == 1 ? 0u : s == 4 ? 6u : 3u);
  if (s != 1) {
    EXPECT_TRUE(Same(w.soundPoints.back(), {1, 1, 1, 1}));
  }
  // Markers, waypoints, paths.
  ASSERT_EQ(w.scriptMarkers.size(), d.markers.size());
  EXPECT_EQ(w.scriptMarkers[0].name, d.markers[0].name);
  EXPECT_EQ(w.scriptMarkers[0].params[0].paramB, 3u);
  const bool camera = v >= 102;
  ASSERT_EQ(w.cameraWaypoints.size(), camera ? 1u : 0u);
  ASSERT_EQ(w.cameraPaths.size(), camera ? d.paths.size() : 0u);
  if (camera) {
    EXPECT_TRUE(Same(w.cameraWaypoints[0].waypointTarget, d.waypoints[0].target));
    // A path's keys are held both as a list and inside its curves, so both counts are compared
    // with the same description.
    EXPECT_EQ(w.cameraPaths[0]->curveA.KeyCount(), d.paths[0].keys.size());
    ASSERT_EQ(w.cameraPaths[0]->keys.size(), d.paths[0].keys.size());
    EXPECT_EQ(w.cameraPaths[1]->curveB.KeyCount(), 3u);
    EXPECT_TRUE(Same(w.cameraPaths[0]->keys[0].a, d.paths[0].keys[0].a));
  }
  EXPECT_TRUE(w.cameraGrid.empty());
  // Time of day.
  const uint8_t dv = Variant(v, 'D');
  EXPECT_EQ(w.timeOfDayEnabled, dv ? d.timeOfDayEnabled : 0);
  EXPECT_EQ(w.timeOfDayColour, dv ? d.timeOfDayColour : fresh.timeOfDayColour);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w.timeOfDaySettings[i], dv ? d.timeOfDaySettings[i] : fresh.timeOfDaySettings[i]);
  ASSERT_EQ(w.timeOfDayKeys.size(), dv ? d.timeOfDayKeys.size() : 0u);
  if (dv) {
    // Time-of-day keys have no light flag in either variant, hence the fixed false, which makes
    // ExpectKey demand 0.
    ExpectKey(w.timeOfDayKeys[0], d.timeOfDayKeys[0], dv == 2, false);
  }
  // Lights.
  const uint8_t iv = Variant(v, 'I');
  ASSERT_EQ(w.mapLights.size(), iv ? d.lights.size() : 0u);
  if (iv) {
    EXPECT_EQ(w.mapLights[0].lightKind, 4u);
    EXPECT_EQ(w.mapLights[0].heightOffset, d.lights[0].heightOffset);
    ASSERT_EQ(w.mapLights[0].keys.size(), 1u);
    // Light keys gain the full fields with variant 2 and the light flag only with variant 3.
    ExpectKey(w.mapLights[0].keys[0], d.lights[0].keys[0], iv >= 2, iv == 3);
  }
  // Ground cover.
  const uint8_t r = Variant(v, 'R');
  EXPECT_EQ(w.groundCoverUvAnimation, r ? d.groundCoverUvAnimation : 889u);
  EXPECT_EQ(w.groundCoverValues[3], r ? d.groundCoverValues[3] : 1.0f);
  EXPECT_EQ(w.groundCoverValues[4], r == 2 ? d.groundCoverValues[4] : 1.0f);
  // Three outcomes: variant 2 reads the colour, variant 1 has none and the reader sets white, and
  // a map without the section keeps the initial 0xFF00FF00.
  EXPECT_EQ(w.groundCoverColour, r == 2 ? d.groundCoverColour : r == 1 ? 0xFFFFFFFFu : 0xFF00FF00u);
  EXPECT_EQ(w.groundCoverByte, r == 2 ? d.groundCoverByte : 1);
  // The late lists.
  // The creature areas: centre x and y, head count, radius and kind, as written.
  ASSERT_EQ(w.list20.size(), v >= 116 ? d.creatureAreas.size() : 0u);
  for (size_t i = 0; i < w.list20.size(); ++i) {
    const kit::MapCreatureAreaDesc& a = d.creatureAreas[i];
    // The world keeps these records as raw 32-bit words, so the floats are compared by bit
    // pattern, not converted: 1.0f is expected as 0x3F800000, not as 1.
    EXPECT_EQ(w.list20[i], (std::array<uint32_t, 5>{std::bit_cast<uint32_t>(a.x), std::bit_cast<uint32_t>(a.y),
                                                     uint32_t(a.headCount), std::bit_cast<uint32_t>(a.radius),
                                                     uint32_t(a.kind)}));
  }
  ASSERT_EQ(w.groundDecals.size(), v >= 119 ? d.decals.size() : 0u);
  if (v >= 119) {
    EXPECT_EQ(w.groundDecals[0].decalAngle, 45.0f);
    EXPECT_EQ(w.groundDecals[0].decalValue4, 4u);
    // Decals exist from version 119 but carry this flag only from 124, so versions 119 to 123 must
    // give 0 although the description says 1.
    EXPECT_EQ(w.groundDecals[0].decalFlagC, v >= 124 ? 1 : 0);
  }
  ASSERT_EQ(w.cameraBoundaries.size(), v >= 123 ? 1u : 0u);
  if (v >= 123) {
    EXPECT_EQ(Text(w.Name(w.cameraBoundaries[0].name)), u"DEFAULT_CAMERA_BOUNDARY");
    EXPECT_EQ(w.cameraBoundaries[0].minimap, d.boundaries[0].minimap);
  }
  // The sky settings belong to version 125 alone. Each described value differs from its default (0
  // against 1, 3 against 16, 12 against -1), so a skipped read shows.
  EXPECT_EQ(w.useSkyBox, v == 125 ? 0 : 1);
  EXPECT_EQ(w.skyTextureWrap[1], v == 125 ? 3.0f : 16.0f);
  EXPECT_EQ(w.skyRecord, v == 125 ? 12 : -1);
}

}  // namespace

TEST(WorldMap, EveryVersionReadsBackItsDescription) {
  const kit::MapDesc d = DistinctMap();
  for (uint32_t v = mapfile::kFirstVersion; v <= mapfile::kLastVersion; ++v) {
    const std::vector<uint8_t> bytes = kit::BuildMap(d, v);
    // A new world for each version, so a value left from the previous load cannot pass for one
    // that was read.
    World w;
    ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size())) << v << ": " << w.LoadFailure();
    ExpectWorldMatches(w, d, v);

    // A second world that has had no full load: its empty player list shows that the header read
    // stops before the map's sections.
    World header;
    ASSERT_TRUE(header.LoadHeaderFromMemory(bytes.data(), bytes.size())) << v;
    EXPECT_EQ(Text(header.displayName), d.displayName);
    EXPECT_EQ(header.playerCount, d.playerCount);
    EXPECT_EQ(header.gameTypeFlags, v >= 121 ? d.gameTypeFlags : 0);
    EXPECT_TRUE(header.players.empty());
  }
}

TEST(WorldMap, VersionsOutsideTheTableFailAndTheHeaderWordPicksTheHeaderOnlyForTheHeaderRead) {
  const kit::MapDesc d = DistinctMap();
  for (uint32_t v : {99u, 126u, 0u}) {
    std::vector<uint8_t> bytes = kit::BuildMap(d, 125);
    // The version is the first four bytes. The rest stays a valid version 125 map, so the changed
    // number alone makes the load fail.
    std::memcpy(bytes.data(), &v, 4);
    World w;
    EXPECT_FALSE(w.LoadFromMemory(bytes.data(), bytes.size())) << v;
  }
  // A version below the table still has its header read by the header read.
  std::vector<uint8_t> old = kit::BuildMap(d, 100);
  const uint32_t v99 = 99;
  std::memcpy(old.data(), &v99, 4);
  World header;
  EXPECT_TRUE(header.LoadHeaderFromMemory(old.data(), old.size()));
  EXPECT_EQ(Text(header.displayName), d.displayName);

  // Version 121 with the word of the later header: the full read keeps its own
  // header layout; the header read follows the word.
  kit::MapDesc d121 = d;
  d121.headerWord = 102;
  const std::vector<uint8_t> bytes = kit::BuildMap(d121, 121);
  World full;
  ASSERT_TRUE(full.LoadFromMemory(bytes.data(), bytes.size())) << full.LoadFailure();
  EXPECT_EQ(full.gameTypeFlags, d.gameTypeFlags);
  EXPECT_EQ(full.headerPair[0], 0);
  World h;
  ASSERT_TRUE(h.LoadHeaderFromMemory(bytes.data(), bytes.size()));
  // The later layout puts the pair ahead of the game type flags, so its first half picks up the
  // flags' bytes, 0x0A5A. The fields behind it shift as well, which is why the player count no
  // longer matches.
  EXPECT_EQ(h.headerPair[0], d.gameTypeFlags);
  EXPECT_NE(h.playerCount, d.playerCount);

  kit::MapDesc bad = d;
  // One above the word 102 used before: the header read has no layout for it and must refuse the
  // map.
  bad.headerWord = 103;
  const std::vector<uint8_t> b = kit::BuildMap(bad, 124);
  World hb;
  EXPECT_FALSE(hb.LoadHeaderFromMemory(b.data(), b.size()));
  World fb;
  EXPECT_TRUE(fb.LoadFromMemory(b.data(), b.size()));  // the full read ignores the word
}
