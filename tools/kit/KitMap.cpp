#include "tools/kit/KitMap.h"
#include "tools/kit/KitModelDemo.h"

#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_PositionCurve.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_RotationCurve.h"
#include "tools/kit/KitCurve.h"
#include "game/MapSectionOrder.h"
#include "tools/kit/KitDecal.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitFrontEndTexts.h"
#include "tools/kit/KitPathing.h"
#include "tools/kit/KitTerrain.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

namespace {

void WriteVec(Z_ByteWriter& w, const MapVec4& v) {
  for (float f : v) w.WriteF32(f);
}

void WriteText(Z_ByteWriter& w, const std::u16string& s) {
  w.WriteU8(0);  // UTF-16
  if (s.empty()) {
    w.WriteU32(0);
    return;
  }
  w.WriteU32(static_cast<uint32_t>(s.size() + 1));
  w.WriteChar16(s.data(), s.size());
  w.WriteU16(0);
}

void WritePicture(Z_ByteWriter& w, const std::vector<uint16_t>& pixels) {
  for (uint32_t i = 0; i < 128 * 128; ++i) w.WriteU16(i < pixels.size() ? pixels[i] : 0);
}

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

void WriteHeader(Z_ByteWriter& w, const MapDesc& d, uint8_t variant) {
  WriteText(w, d.displayName);
  WriteText(w, d.secondText);
  w.WriteU32(d.nameTextId);
  w.WriteU32(d.headerValue);
  if (variant >= 3) {
    w.WriteU16(d.headerPair[0]);
    w.WriteU16(d.headerPair[1]);
  }
  if (variant >= 2) w.WriteU16(d.gameTypeFlags);
  w.WriteU32(d.playerCount);
  w.WriteU8(d.headerFlag);
  WritePicture(w, d.minimap);
}

void WriteTerrain(Z_ByteWriter& w, const MapDesc& d, uint8_t variant) {
  const bool hasTerrain = !d.terrainBlock.empty();
  w.WriteU8(hasTerrain ? 1 : 0);
  if (hasTerrain) {
    w.WriteBytes(d.terrainBlock.data(), d.terrainBlock.size());
    if (variant >= 5) {
      w.WriteU32(static_cast<uint32_t>(d.list8.size()));
      for (const auto& r : d.list8) w.WriteBytes(r.data(), 8);
    }
  }
  if (variant == 1) {
    w.WriteF32(d.humidityMin);
    w.WriteF32(d.humidityMax);
    w.WriteF32(d.humidityStart);
    w.WriteF32(d.legacyValue);
    WriteVec(w, d.legacyDirection);
    w.WriteU32(d.weatherRecord);
    return;
  }
  w.WriteU32(d.weatherRecord);
  w.WriteU32(d.windRecord);
  for (float f : {d.humidityMin, d.humidityMax, d.humidityStart, d.windSpeedMin, d.windSpeedMax, d.windSpeedStart})
    w.WriteF32(f);
  WriteVec(w, d.windDirection);
  w.WriteF32(d.windDirectionSpread);
  if (variant >= 3)
    for (float f : d.cameraBoundary) w.WriteF32(f);
  if (variant >= 6) {
    for (float f : d.cameraBoundary2) w.WriteF32(f);
    w.WriteU8(d.cameraBoundaryFlags);
  }
  if (variant >= 4) {
    w.WriteU32(d.fogColour);
    w.WriteF32(d.fogFactor);
  }
  if (variant >= 7) w.WriteU8(d.weatherFlagA);
}

// A presence byte (set for a non-empty list) and the count.
template <typename T>
bool WriteListHead(Z_ByteWriter& w, const std::vector<T>& list) {
  w.WriteU8(list.empty() ? 0 : 1);
  if (list.empty()) return false;
  w.WriteU32(static_cast<uint32_t>(list.size()));
  return true;
}

void WritePlayers(Z_ByteWriter& w, const MapDesc& d) {
  if (!WriteListHead(w, d.players)) return;
  for (const MapPlayerDesc& p : d.players) {
    WriteVec(w, p.vector);
    for (uint32_t v : {p.slot, p.setupValue, p.colour, p.flag}) w.WriteU32(v);
    for (uint32_t r : p.relations) w.WriteU32(r);
    w.WriteZeros(8);
  }
}

void WritePlacements(Z_ByteWriter& w, const MapDesc& d, uint8_t variant) {
  if (!WriteListHead(w, d.placements)) return;
  for (const MapPlacementDesc& p : d.placements) {
    for (uint32_t v : {p.name, p.kind, p.type, p.value12}) w.WriteU32(v);
    WriteVec(w, p.position);
    WriteVec(w, p.scale);
    w.WriteF32(p.rotationX);
    w.WriteF32(p.rotationY);
    w.WriteF32(p.rotationZ);
    w.WriteU32(p.player);
    w.WriteF32(p.value64);
    w.WriteU32(p.value68);
    w.WriteU32(p.value72);
    if (variant == 1) {
      w.WriteZeros(4);
      continue;
    }
    w.WriteU32(static_cast<uint32_t>(p.pairs.size()));
    if (variant >= 3) {
      w.WriteU32(p.value96);
      w.WriteU32(p.value100);
    }
    if (variant >= 4) {
      w.WriteU8(p.value104);
      w.WriteU8(p.flag76);
      w.WriteU32(p.value80);
    }
    if (variant >= 5) w.WriteU8(p.value105);
    for (const auto& pair : p.pairs) {
      w.WriteU32(pair[0]);
      w.WriteU32(pair[1]);
    }
  }
}

void WriteEffects(Z_ByteWriter& w, const MapDesc& d, uint8_t variant) {
  if (!WriteListHead(w, d.effects)) return;
  for (const MapEffectDesc& e : d.effects) {
    w.WriteU32(e.value0);
    w.WriteU32(e.name);
    if (variant != 3) w.WriteZeros(8);
    WriteVec(w, e.position);
    WriteVec(w, e.vector);
    w.WriteF32(e.rotationX);
    w.WriteF32(e.rotationY);
    w.WriteF32(e.rotationZ);
    for (uint32_t v : {e.type, e.value64, e.value68, e.value72, e.value76}) w.WriteU32(v);
    if (variant == 2) continue;
    w.WriteU8(e.flag);
    if (variant == 1) w.WriteZeros(15);
  }
}

void WriteSoundRecord(Z_ByteWriter& w, const MapSoundDesc& s) {
  w.WriteU32(s.soundId);
  w.WriteU32(static_cast<uint32_t>(s.points.size()));
  for (uint32_t v : s.values) w.WriteU32(v);
  w.WriteF32(s.heightOffset);
}

void WriteSounds(Z_ByteWriter& w, const MapDesc& d, uint8_t variant) {
  if (WriteListHead(w, d.sounds)) {
    if (variant == 1 || variant == 4) {
      for (const MapSoundDesc& s : d.sounds) WriteSoundRecord(w, s);
      if (variant == 4) {
        uint32_t total = 0;
        for (const MapSoundDesc& s : d.sounds) total += static_cast<uint32_t>(s.points.size());
        w.WriteU32(total);
        for (const MapSoundDesc& s : d.sounds)
          for (const MapVec4& p : s.points) WriteVec(w, p);
      }
    } else {
      for (const MapSoundDesc& s : d.sounds) {
        w.WriteU32(s.soundId);
        w.WriteZeros(12);
        WriteVec(w, s.points.empty() ? MapVec4{} : s.points[0]);
        for (uint32_t v : s.values) w.WriteU32(v);
        w.WriteF32(s.heightOffset);
        w.WriteZeros(8);
      }
    }
  }
  if (variant == 3) w.WriteU8(0);
}

void WriteMarkers(Z_ByteWriter& w, const MapDesc& d) {
  if (!WriteListHead(w, d.markers)) return;
  for (const MapMarkerDesc& m : d.markers) {
    w.WriteU32(m.kind);
    w.WriteU32(m.name);
    w.WriteZeros(8);
    for (uint32_t v : m.shape) w.WriteU32(v);
    w.WriteU32(m.paramCount);
    for (const auto& p : m.params)
      for (uint32_t v : p) w.WriteU32(v);
  }
}

void WriteWaypoints(Z_ByteWriter& w, const MapDesc& d) {
  if (!WriteListHead(w, d.waypoints)) return;
  for (const MapWaypointDesc& k : d.waypoints) {
    w.WriteU32(k.name);
    w.WriteZeros(12);
    WriteVec(w, k.position);
    WriteVec(w, k.target);
  }
}

void WritePaths(Z_ByteWriter& w, const MapDesc& d) {
  if (!WriteListHead(w, d.paths)) return;
  for (const MapPathDesc& p : d.paths) {
    w.WriteU32(p.name);
    w.WriteU8(p.flagA);
    w.WriteU8(p.flagB);
    w.WriteU32(p.valueA);
    w.WriteU32(p.valueB);
    WritePositionCurve(w, p.curveA);
    WriteRotationCurve(w, p.rotation);
    WritePositionCurve(w, p.curveB);
    w.WriteU32(static_cast<uint32_t>(p.keys.size()));
    for (const MapPathKeyDesc& k : p.keys) {
      w.WriteU32(k.name);
      WriteVec(w, k.a);
      WriteVec(w, k.b);
      WriteVec(w, k.rotation);
      for (uint32_t v : k.values) w.WriteU32(v);
    }
  }
}

void WriteKey(Z_ByteWriter& w, const MapKeyDesc& k, bool full, bool lightFlag) {
  w.WriteF32(k.keyTime);
  w.WriteU32(k.colour);
  if (!full) return;
  w.WriteF32(k.range);
  w.WriteF32(k.intensity);
  w.WriteU8(k.keyFlag);
  w.WriteF32(k.attenuation0);
  w.WriteF32(k.attenuation1);
  w.WriteF32(k.attenuation2);
  if (lightFlag) w.WriteU8(k.lightFlag);
}

void WriteTimeOfDay(Z_ByteWriter& w, const MapDesc& d, uint8_t variant) {
  w.WriteU8(d.timeOfDayEnabled);
  w.WriteU32(d.timeOfDayColour);
  w.WriteF32(d.timeOfDayColourScale);
  const auto& s = d.timeOfDaySettings;
  for (float f : {s[0], s[2], s[1], s[3], s[4]}) w.WriteF32(f);
  w.WriteU32(static_cast<uint32_t>(d.timeOfDayKeys.size()));
  for (const MapKeyDesc& k : d.timeOfDayKeys) WriteKey(w, k, variant == 2, false);
}

void WriteLights(Z_ByteWriter& w, const MapDesc& d, uint8_t variant) {
  if (!WriteListHead(w, d.lights)) return;
  for (const MapLightDesc& l : d.lights) {
    WriteVec(w, l.position);
    if (variant == 1) {
      w.WriteU8(0);
      w.WriteU8(0);
      w.WriteU32(l.kind);
      w.WriteZeros(3);
    } else {
      w.WriteU32(l.kind);
    }
    w.WriteF32(l.heightOffset);
    w.WriteU32(static_cast<uint32_t>(l.keys.size()));
    for (const MapKeyDesc& k : l.keys) WriteKey(w, k, variant >= 2, variant == 3);
  }
}

void WriteGroundCover(Z_ByteWriter& w, const MapDesc& d, uint8_t variant) {
  w.WriteU32(d.groundCoverUvAnimation);
  w.WriteU32(d.groundCoverGridSize);
  if (variant == 1) {
    for (int i = 0; i < 4; ++i) w.WriteU32(Bits(d.groundCoverValues[i]));
    return;
  }
  for (float f : d.groundCoverValues) w.WriteF32(f);
  w.WriteU32(d.groundCoverColour);
  w.WriteU8(d.groundCoverByte);
}

void WriteDecals(Z_ByteWriter& w, const MapDesc& d, uint8_t variant) {
  if (!WriteListHead(w, d.decals)) return;
  for (const MapDecalDesc& g : d.decals) {
    w.WriteU32(g.value4);
    w.WriteU32(g.type);
    WriteVec(w, g.position);
    WriteVec(w, g.size);
    w.WriteF32(g.value48);
    w.WriteF32(g.value52);
    w.WriteF32(g.angle);
    w.WriteU32(g.colour);
    w.WriteF32(g.alpha);
    w.WriteU8(g.layer);
    w.WriteU8(g.additive);
    if (variant == 2) w.WriteU8(g.flagC);
  }
}

void WriteBoundaries(Z_ByteWriter& w, const MapDesc& d) {
  w.WriteU32(static_cast<uint32_t>(d.boundaries.size()));
  for (const MapBoundaryDesc& b : d.boundaries) {
    w.WriteU32(b.name);
    for (float f : b.margins) w.WriteF32(f);
    WritePicture(w, b.minimap);
  }
}

void WriteSection(Z_ByteWriter& w, const MapDesc& d, const mapfile::Section& s) {
  switch (s.key) {
    case 'H': WriteHeader(w, d, s.variant); break;
    case 'T': WriteTerrain(w, d, s.variant); break;
    case 'N': {
      std::vector<uint8_t> table = MakeNameTable(d.names);
      w.WriteU32(static_cast<uint32_t>(table.size()));
      w.WriteBytes(table.data(), table.size());
      break;
    }
    case 'P': WritePlayers(w, d); break;
    case 'L': WritePlacements(w, d, s.variant); break;
    case 'E': WriteEffects(w, d, s.variant); break;
    case 'S': WriteSounds(w, d, s.variant); break;
    case 'M': WriteMarkers(w, d); break;
    case 'C':
      if (d.pathingSection.empty()) w.WriteU8(0);
      else w.WriteBytes(d.pathingSection.data(), d.pathingSection.size());
      break;
    case 'W':
      if (!d.waterSection.empty()) {
        w.WriteBytes(d.waterSection.data(), d.waterSection.size());
      } else if (d.waterBodies.empty()) {
        w.WriteU8(0);
      } else {
        WaterSectionDesc water;
        water.bodies = d.waterBodies;
        const std::vector<uint8_t> bytes = BuildWaterSection(water, s.variant);
        w.WriteBytes(bytes.data(), bytes.size());
      }
      break;
    case 'K': WriteWaypoints(w, d); break;
    case 'A': WritePaths(w, d); break;
    case 'G':
      for (float f : d.cameraGrid) w.WriteF32(f);
      break;
    case 'D': WriteTimeOfDay(w, d, s.variant); break;
    case 'I': WriteLights(w, d, s.variant); break;
    case 'R': WriteGroundCover(w, d, s.variant); break;
    case 'X':
      if (WriteListHead(w, d.creatureAreas))
        for (const MapCreatureAreaDesc& a : d.creatureAreas) {
          w.WriteF32(a.x);
          w.WriteF32(a.y);
          w.WriteI32(a.headCount);
          w.WriteF32(a.radius);
          w.WriteI32(a.kind);
        }
      break;
    case 'O': WriteDecals(w, d, s.variant); break;
    case 'B': WriteBoundaries(w, d); break;
    case 'Y':
      w.WriteU8(d.useSkyBox);
      w.WriteU32(d.skyColour);
      w.WriteF32(d.skyTextureWrap[0]);
      w.WriteF32(d.skyTextureWrap[1]);
      w.WriteI32(d.skyRecord);
      break;
    default: break;
  }
}

}  // namespace

std::vector<uint8_t> BuildMap(const MapDesc& desc, uint32_t version) { return BuildMap(desc, version, nullptr); }

std::vector<uint8_t> BuildMap(const MapDesc& desc, uint32_t version, std::vector<MapSectionSpan>* spans) {
  Z_ByteWriter w;
  w.WriteU32(version);
  const char* order = mapfile::SectionOrder(version);
  if (!order) return w.Bytes();
  if (const uint32_t word = mapfile::HeaderWord(version)) w.WriteU32(desc.headerWord ? desc.headerWord : word);
  mapfile::Section s;
  while (mapfile::NextSection(order, s)) {
    if (spans) spans->push_back({s.key, s.variant, w.Size()});
    WriteSection(w, desc, s);
  }
  return w.Bytes();
}

MapPlacementDesc ObjectPlacement(uint32_t type, float x, float y, uint32_t player, int32_t variant, float scale,
                                 float rotationZ, uint32_t resource, uint32_t name) {
  MapPlacementDesc p;
  p.kind = 2;
  p.type = type;
  p.position = {x, y, 0, 1};
  p.player = player;
  p.value12 = static_cast<uint32_t>(variant);
  p.scale = {scale, scale, scale, 1};
  p.rotationZ = rotationZ;
  p.value100 = resource;
  p.name = name;
  return p;
}

namespace {

// A demo camera path through points {x, y, yaw in radians} at 10 units over
// the demo ground, each looking 12 degrees below the horizon in its yaw (the sky above); the
// stored curves are the ones the points make. With timing, its curve eases in.
MapPathDesc DemoCameraPath(uint32_t name, const std::vector<std::array<float, 3>>& points, bool timed) {
  MapPathDesc p;
  p.name = name;
  p.flagA = timed ? 1 : 0;
  p.flagB = 1;
  p.valueA = 1;
  p.valueB = timed ? 6000 : 10000;
  Z_PositionCurve positions;
  Z_RotationCurve turns;
  for (const std::array<float, 3>& at : points) {
    const MapVec4 eye{at[0], at[1], DemoTerrainHeight(at[0], at[1]) + 10.0f, 1};
    Z_Quaternion pitch, turn;
    Z_Quaternion::FromAxisAngle(Z_Vector{1, 0, 0, 0}, pitch, -0.20943951f);
    Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 0}, turn, at[2]);
    Z_Quaternion::PreMultiply(turn, pitch);
    positions.AddKey(Z_Vector{eye[0], eye[1], eye[2], 1});
    turns.AddKey(pitch);
    p.keys.push_back({name, eye, {at[0], at[1] + 20.0f, 0, 1}, {pitch.x, pitch.y, pitch.z, pitch.w}, {}});
  }
  positions.ComputeTangents(false);
  turns.ComputeTangents();
  p.curveA = DescribePositionCurve(positions);
  p.rotation = DescribeRotationCurve(turns);
  if (timed) {
    Z_PositionCurve timing;
    for (const auto& [time, along] : {std::pair{0.0f, 0.0f}, std::pair{0.4f, 0.15f}, std::pair{1.0f, 1.0f}})
      timing.AddKey(Z_Vector{time, along, 0, 1});
    timing.ComputeTangents(false);
    p.curveB = DescribePositionCurve(timing);
  }
  return p;
}

}  // namespace

namespace {

// Player 1's pig farm (building type 22) on its food deposit (object type 2)
// in the battle map, and where the mission moves both.
constexpr uint32_t kPigFarmType = 22, kFoodDepositObject = 2;
constexpr float kPigFarmX = 50.0f, kPigFarmY = 54.0f, kMissionPigFarmX = 57.0f, kMissionPigFarmY = 55.0f;

}  // namespace

MapDesc DemoMap() {
  MapDesc d;
  d.displayName = u"Demo Valley";
  d.secondText = u"Two players, a river ford and a ruined keep.";
  d.playerCount = 2;
  d.gameTypeFlags = 0x1F;
  d.headerPair = {3, 7};
  d.minimap.resize(128 * 128);
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x)
      d.minimap[y * 128 + x] = static_cast<uint16_t>(((x / 4) << 11) | ((y / 2) << 5) | ((x + y) / 8 % 32));
  // The demo database's weather and wind records; humidity wanders 40..80 and
  // the wind 10..60 around a north-easterly with 40 degrees of spread.
  d.weatherRecord = 0;
  d.windRecord = 0;
  d.humidityMin = 40;
  d.humidityMax = 80;
  d.humidityStart = 55;
  d.windSpeedMin = 10;
  d.windSpeedMax = 60;
  d.windSpeedStart = 25;
  d.windDirection = {0.8f, 0.6f, 0, 0};
  d.windDirectionSpread = 40;
  d.cameraBoundary = {4, 4, 4, 4};
  d.cameraBoundary2 = {4, 4, 4, 4};
  d.fogColour = 0x4D408080;
  d.names = {u"DEFAULT_CAMERA_BOUNDARY", u"Keep", u"Ford", u"Intro", u"Gate", u"Captain"};
  for (uint32_t slot = 0; slot < 2; ++slot) {
    MapPlayerDesc p;
    p.slot = slot;
    p.colour = slot;
    p.vector = {slot ? 48.0f : 16.0f, 32.0f, 0, 1};
    p.relations.fill(1);
    p.relations[slot] = 0;
    // Slot 1 is the computer player's.
    p.flag = slot == 1 ? 1 : 0;
    d.players.push_back(p);
  }
  MapPlacementDesc unit;
  unit.position = {16, 30, 0, 1};
  MapPlacementDesc building;
  building.kind = 1;
  building.name = 2;
  // East of the keep's old spot (48, 34): its walls stay beyond the reach of
  // player 0's tower at (24, 36), whose arrows would catch the workers
  // walking round them. Two cells south of where it first stood, its
  // footprint leaves room for the first stockpile between it and the food
  // and ore to its north.
  building.position = {54, 33, 0, 1};
  building.player = 1;
  // Player 1's key building is its side's fortress, which trains thralls.
  building.type = 2;
  building.value68 = 100;
  building.pairs = {{1, 2}};
  // The level's own buildings (demo types 18 barracks, 3 pit, 14 farm, 15
  // tower): a barracks at half its hit points, a burning pit, a farm over
  // 400 food and player 0's tower.
  auto buildingAt = [](uint32_t type, uint32_t player, float x, float y, uint32_t percent, float fire,
                       uint32_t supply) {
    MapPlacementDesc b;
    b.kind = 1;
    b.type = type;
    b.player = player;
    b.position = {x, y, 0, 1};
    b.value68 = percent;
    b.value64 = fire;
    b.value100 = supply;
    return b;
  };
  MapPlacementDesc tree;
  tree.kind = 2;
  tree.value12 = static_cast<uint32_t>(-1);  // a drawn variant
  tree.position = {32, 32, 0, 1};
  tree.scale = {1.5f, 1.5f, 1.5f, 1};
  tree.value100 = 250;
  // The demo objects: a rock, an ore deposit, a tower that can collapse and
  // player 0's beacon, with a drawn variant, a fixed one and a turned one;
  // a banner by player 0's start.
  // A few units per side (demo unit types: 0..2 the first side's, 3..5 the
  // second's), face to face on the west bank so they fight at once;
  // player 0's knight carries a script name.
  auto unitAt = [](uint32_t type, uint32_t player, float x, float y, float turn, uint32_t name = 0) {
    MapPlacementDesc u;
    u.type = type;
    u.player = player;
    u.position = {x, y, 0, 1};
    u.rotationZ = turn;
    u.name = name;
    return u;
  };
  // The bridge stands on the river bed at its centre; its deck reaches up
  // from there to both banks.
  MapPlacementDesc bridge = ObjectPlacement(6, kDemoBridgeX, kDemoBridgeY, 9, 1);
  bridge.position[2] = DemoTerrainHeight(kDemoBridgeX, kDemoBridgeY);
  d.placements = {unit,
                  unitAt(1, 0, 18, 30, 0.5f, 5),
                  unitAt(3, 1, 20, 32, 3.1f),
                  unitAt(4, 1, 20, 30, 3.1f),
                  building,
                  buildingAt(uint32_t(kDemoBarracksType), 0, 12, 24, 50, 0.0f, 0),
                  buildingAt(3, 1, 52, 24, 100, 10.0f, 0),
                  buildingAt(14, 0, 10, 44, 150, 0.0f, 400),
                  buildingAt(15, 0, 24, 36, 100, 0.0f, 0),
                  tree,
                  ObjectPlacement(1, 20, 40, 9, -1, 1.0f, 0.5f),
                  ObjectPlacement(kFoodDepositObject, kPigFarmX, kPigFarmY, 9, 1, 1.0f, 0.0f, 600),
                  ObjectPlacement(3, 44, 20, 1, 1),
                  ObjectPlacement(4, 16, 36, 0),
                  ObjectPlacement(5, 19, 33, 0, -1),
                  bridge,
                  // Each side's healer by its soldiers.
                  unitAt(6, 0, 16, 28, 0.5f),
                  unitAt(7, 1, 48, 29, 3.1f),
                  // Player 1's armed tower on its own bank, south-west of
                  // its pit: its free soldiers hold their post by it, where
                  // player 0's tower cannot reach them, rather than on
                  // player 0's bank, from where they shot down every unit
                  // of player 0.
                  buildingAt(uint32_t(kDemoTowerType), 1, 48, 16, 100, 0.0f, 0),
                  // A standing stone with the shrine (a place of power) by
                  // the east bank's start location.
                  ObjectPlacement(13, 51, 27, 9, 1),
                  // Player 0's wellspring by its start, its healing aura
                  // over the soldiers there.
                  ObjectPlacement(12, 18, 34, 0, -1),
                  // Two quarry stones holding 400 each: player 0's quarry
                  // stands on the east one, the west one is free.
                  ObjectPlacement(uint32_t(kDemoQuarryStoneObject), 20, 52, 9, 1, 1.0f, 0.0f, 400),
                  buildingAt(uint32_t(kDemoQuarryType), 0, 20, 52, 100, 0.0f, 0),
                  ObjectPlacement(uint32_t(kDemoQuarryStoneObject), 10, 56, 9, 1, 1.0f, 0.0f, 400),
                  // A grove tree within the reach of player 1's pit, which
                  // its corruption turns.
                  ObjectPlacement(15, 58, 18, 9, -1),
                  // A -map battle makes no linked objects for the level's
                  // buildings: the farm's field (400 food) is placed under
                  // it and the farm takes it as its own.
                  ObjectPlacement(2, 10, 44, 0, 1, 1.0f, 0.0f, 400),
                  // An ore vein on the east bank by its southern start
                  // location, far enough from the food sources of the west
                  // bank to make a resource site of its own.
                  ObjectPlacement(7, 58, 8, 9, 1, 1.0f, 0.0f, 2000),
                  // Player 1's two thralls beside its fortress.
                  unitAt(3, 1, 49, 34, 3.1f),
                  unitAt(3, 1, 49, 38, 3.1f),
                  // Player 1's pig farm on the food deposit north of its
                  // fortress, beyond the reach of player 0's tower (its
                  // harvesters walk there and back), and its pit mine on
                  // the ore vein east of it: food and ore for the soldiers
                  // of its war parties.
                  buildingAt(kPigFarmType, 1, kPigFarmX, kPigFarmY, 100, 0.0f, 600),
                  buildingAt(21, 1, 58, 48, 100, 0.0f, 1500)};
  // A food deposit and an ore vein east of player 1's fortress, first of the
  // map's objects: the computer player's resource site forms around them,
  // away from player 0's bank.
  d.placements.insert(d.placements.begin(), {ObjectPlacement(2, 56, 42, 9, 1, 1.0f, 0.0f, 600),
                                             ObjectPlacement(7, 58, 48, 9, 1, 1.0f, 0.0f, 1500)});
  // A placement's position is where the object stands: the map objects
  // stand on the ground under them (the bridge's is set above). The quarry
  // stones are sites sunk in the ground, where the quarry's ghost shows.
  for (MapPlacementDesc& p : d.placements)
    if (p.kind == 2 && p.position[2] == 0.0f && p.type != uint32_t(kDemoQuarryStoneObject))
      p.position[2] = DemoTerrainHeight(p.position[0], p.position[1]);
  // Placed effects (types of the demo database): a flame whose night form
  // adds a light, and a fountain that is the same by day and night. The
  // first float after the position is the size, the word after the day type
  // the night type.
  MapEffectDesc placedFlame;
  placedFlame.name = 3;
  // Both stand on the ground there.
  placedFlame.position = {40, 20, DemoTerrainHeight(40, 20), 1};
  placedFlame.vector = {1.5f, 0, 0, 0};
  placedFlame.type = kDemoUnlitFlames;
  placedFlame.value64 = kDemoFlames;
  MapEffectDesc fountain;
  fountain.name = 4;
  fountain.position = {24, 28, DemoTerrainHeight(24, 28), 1};
  fountain.vector = {1, 0, 0, 0};
  fountain.type = fountain.value64 = kDemoFountain;
  d.effects = {placedFlame, fountain};
  // Ambience (sound effects 12 and 13 of the demo database): a stream loops
  // along its four-point course and a bird calls now and then, both within
  // sight of player 0's beacon, since what the player cannot see is silent.
  // Volume, inner and outer distance are kept as float bits; the game camera
  // looks from about 80 away, so the sounds carry that far.
  MapSoundDesc river;
  river.soundId = 1;
  river.values = {12, 0, std::bit_cast<uint32_t>(0.8f), std::bit_cast<uint32_t>(60.0f),
                  std::bit_cast<uint32_t>(140.0f)};
  river.heightOffset = 0.2f;
  river.points = {{8, 34, 0, 1}, {12, 31, 0, 1}, {17, 33, 0, 1}, {22, 31, 0, 1}};
  MapSoundDesc bird;
  bird.soundId = 2;
  bird.values = {13, 0, std::bit_cast<uint32_t>(0.7f), std::bit_cast<uint32_t>(50.0f),
                 std::bit_cast<uint32_t>(120.0f)};
  bird.heightOffset = 3.0f;
  bird.points = {{14, 40, 0, 1}};
  d.sounds = {river, bird};
  MapMarkerDesc gate;
  gate.kind = 3;
  gate.name = 5;
  gate.shape = {30, 30, 4, 4};
  gate.paramCount = 1;
  gate.params[0] = {1, 2, 3};
  // Four start locations (markers of kind 1, their shape the position's
  // floats): the two banks of the ford and two corners away from the river.
  d.markers = {gate};
  for (const MapVec4& at : {MapVec4{16, 32, 0, 1}, MapVec4{48, 32, 0, 1}, MapVec4{16, 54, 0, 1}, MapVec4{48, 10, 0, 1}}) {
    MapMarkerDesc start;
    start.kind = 1;
    for (size_t i = 0; i < 4; ++i) start.shape[i] = std::bit_cast<uint32_t>(at[i]);
    d.markers.push_back(start);
  }
  MapWaypointDesc view;
  view.name = 4;
  view.position = {32, 0, 40, 1};
  view.target = {32, 32, 0, 1};
  d.waypoints = {view};
  // The camera paths: "Intro" sweeps east along the south of the battlefield,
  // looking north over the ford; "Ridge" climbs north along the east bank on a
  // timing curve that starts slowly and speeds up.
  d.names.push_back(u"Ridge");
  d.paths = {DemoCameraPath(3, {{6, 14, 0}, {18, 20, 0.15f}, {32, 22, 0}, {46, 20, -0.15f}, {58, 14, 0}}, false),
             DemoCameraPath(6, {{44, 8, 0.3f}, {50, 24, 0.1f}, {50, 40, -0.1f}, {44, 56, -0.3f}}, true)};
  d.timeOfDayEnabled = 1;
  MapKeyDesc dawn, dusk;
  dawn.keyTime = 0.25f;
  dawn.colour = 0xFFFFC080;
  dusk.keyTime = 0.75f;
  dusk.colour = 0xFF8080FF;
  // A morning sun: warm at dawn, white by mid-morning, blue at dusk.
  MapKeyDesc morning;
  morning.keyTime = 0.375f;
  morning.colour = 0xFFFFF0D8;
  morning.intensity = 1.2f;
  d.timeOfDayKeys = {dawn, morning, dusk};
  d.timeOfDaySettings[3] = 0.35f;
  MapLightDesc torch;
  torch.position = {48, 34, 2, 1};
  torch.heightOffset = 1.5f;
  MapKeyDesc flame;
  flame.colour = 0xFFFF8020;
  flame.range = 6;
  flame.lightFlag = 2;
  torch.keys = {flame};
  // Two lamps by player 0's start.
  MapLightDesc lampA, lampB;
  lampA.position = {18, 34, 2, 1};
  lampB.position = {14, 30, 2, 1};
  MapKeyDesc lamp;
  lamp.colour = 0xFFFFE0A0;
  lamp.range = 5;
  lampA.keys = lampB.keys = {lamp};
  d.lights = {torch, lampA, lampB};
  // Nature's creatures (player 9): two stags grazing on the west bank,
  // three birds circling over the river and a shoal of three fish in the
  // river south of the bridge (innate gear records 0, 1 and 2).
  d.creatureAreas = {{12, 16, 2, 6, 0}, {32, 40, 3, 8, 1}, {32, 14, 3, 3, 2}};
  MapDecalDesc crater;
  crater.position = {24, 24, 0, 1};
  crater.size = {3, 3, 0, 0};
  crater.angle = 45;
  // A ring paved with the overlay texture on the road, a ripple across the
  // river that follows the water, and a scorch on the far bank.
  MapDecalDesc paving;
  paving.type = kDemoDecalOverlay;
  paving.position = {40, 32, 0, 1};
  paving.size = {5, 5, 0, 0};
  MapDecalDesc ripple;
  ripple.type = kDemoDecalWater;
  ripple.position = {32, 44, 0, 1};
  ripple.size = {10, 4, 0, 0};
  ripple.colour = 0xFFA0D0FF;
  MapDecalDesc scorch;
  scorch.position = {44, 20, 0, 1};
  scorch.size = {4, 4, 0, 0};
  scorch.angle = 20;
  // A scorch on the middle of the bridge's deck, at the deck's height.
  MapDecalDesc onBridge;
  onBridge.position = {kDemoBridgeX, kDemoBridgeY, 2.1f, 1};
  onBridge.size = {2, 2, 0, 0};
  onBridge.angle = 30;
  d.decals = {crater, paving, ripple, scorch, onBridge};
  MapBoundaryDesc boundary;
  boundary.name = 0;
  boundary.margins = {4, 4, 4, 4};
  boundary.minimap = d.minimap;
  d.boundaries = {boundary};
  d.useSkyBox = 0;  // the demo sky-dome record
  d.skyRecord = 0;
  d.skyColour = 0xFFC0D0FF;
  // Grass around player 0's start: four tufts per cell along each axis, the
  // default atlas, tinted green.
  d.groundCoverUvAnimation = 0xFFFFFFFFu;
  d.groundCoverGridSize = 4;
  d.groundCoverValues = {1.0f, 1.0f, 1.0f, 1.0f, 0.8f};
  d.groundCoverColour = 0xFF3C9A28u;
  d.groundCoverByte = 1;
  return d;
}

// The terrain cells a water body covers carry its id in their high 16 bits
// (with the wave-surface flag when it has a surface): every vertex inside the
// surface's grid, not dry there, whose ground lies below the body's height.
void MarkWaterCells(TerrainDesc& terrain, const WaterBodyDesc& body) {
  const uint32_t cols = terrain.VertsX(), rows = terrain.VertsY();
  terrain.cellValues.resize(size_t(cols) * rows, 0);
  const WaterDesc& s = body.surface;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const size_t i = size_t(r) * cols + c;
      if (i >= terrain.heights.size() || terrain.heights[i] >= body.surfaceHeight) continue;
      if (body.hasSurface) {
        const float u = (float(c) * terrain.cellSize - s.origin[0]) / s.cellSize;
        const float v = (float(r) * terrain.cellSize - s.origin[1]) / s.cellSize;
        if (u < 0 || v < 0 || u >= float(s.Cols()) || v >= float(s.Rows())) continue;
        const size_t k = size_t(v) * s.Cols() + size_t(u);
        if (k < s.flags.size() && (s.flags[k] & 1u)) continue;  // dry on the surface
      }
      terrain.cellValues[i] = body.id << 16 | (body.hasSurface ? 2u : 0u);
    }
}

namespace {

// The demo terrain, pathing, lake and camera grid under a description.
std::vector<uint8_t> BuildOnDemoTerrain(MapDesc d, uint32_t cells = 128) {
  TerrainDesc terrain = DemoTerrain(cells);
  d.list8 = {{1, 0, 0, 0, 2, 0, 0, 0}};
  d.pathingSection = BuildDemoPathing(terrain);
  // The lake over the river basin, reflecting the sky.
  WaterBodyDesc lake;
  lake.id = 1;
  lake.name = u"Lake";
  lake.surfaceHeight = 1.0f;
  lake.opacity = 0.4f;
  lake.hasSurface = true;
  lake.surface = DemoLake();
  d.waterBodies = {lake};
  MarkWaterCells(terrain, lake);
  d.terrainBlock = BuildTerrainBlock(terrain);
  // One camera height per second vertex of each row and column.
  d.cameraGrid.assign(uint64_t{terrain.VertsX() / 2 + 1} * (terrain.VertsY() / 2 + 1), 12.0f);
  return BuildMap(d, mapfile::kLastVersion);
}

}  // namespace

std::vector<uint8_t> BuildDemoMap() { return BuildOnDemoTerrain(DemoMap()); }

std::vector<uint8_t> BuildDemoCatapultMap() {
  MapDesc d = DemoMap();
  MapPlayerDesc nature;
  nature.slot = 9;
  nature.relations.fill(2);
  d.players.push_back(nature);
  // Nature's catapult (building type 40, a place of power) beside the
  // centre's tree, at full hit points.
  MapPlacementDesc prize;
  prize.kind = 1;
  prize.type = 40;
  prize.player = 9;
  prize.position = {32, 38, 0, 1};
  prize.value68 = 100;
  d.placements.push_back(prize);
  d.displayName = u"Demo Catapult";
  return BuildOnDemoTerrain(d);
}

std::vector<uint8_t> BuildDemoMissionMap() {
  MapDesc d = DemoMap();
  // A mission's player list ends with player 9: the two sides and Nature,
  // the human player's and Nature's neutral toward each other.
  MapPlayerDesc nature;
  nature.slot = 9;
  nature.relations.fill(2);
  d.players[0].setupValue = 1;
  d.players[1].setupValue = 2;
  d.players[1].flag = 1;
  d.players.push_back(nature);
  // The mission's places: a named waypoint by player 0's start, a splash
  // point on the lake, and a second default boundary in lower case (the last
  // default is the active one).
  const uint32_t firstName = static_cast<uint32_t>(d.names.size());
  d.names.push_back(u"default_camera_boundary");
  d.names.push_back(u"Lakeside");
  d.names.push_back(u"LakeSplash");
  MapBoundaryDesc lowerCase = d.boundaries.front();
  lowerCase.name = firstName;
  lowerCase.margins = {6, 6, 6, 6};
  d.boundaries.push_back(lowerCase);
  auto marker = [](uint32_t kind, uint32_t name, float x, float y) {
    MapMarkerDesc m;
    m.kind = kind;
    m.name = name;
    m.shape = {std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), 0, std::bit_cast<uint32_t>(1.0f)};
    return m;
  };
  MapMarkerDesc lakeside = marker(4, firstName + 1, 24, 32);
  lakeside.paramCount = 1;
  lakeside.params[0] = {0, 0, 7};
  // Radius and strength of the splash, floats by their bits.
  MapMarkerDesc splash = marker(5, firstName + 2, 32, 34);
  splash.paramCount = 2;
  splash.params[0] = {0, 0, std::bit_cast<uint32_t>(1.5f)};
  splash.params[1] = {1, 0, std::bit_cast<uint32_t>(0.6f)};
  d.markers.push_back(lakeside);
  d.markers.push_back(splash);
  // The order scene's places: both ends of the bridge, and player 0's tower
  // by its name, which the scene's soldier garrisons.
  d.names.push_back(u"BridgeWest");
  d.names.push_back(u"BridgeEast");
  d.names.push_back(u"WatchTower");
  for (const auto& [name, x] : {std::pair{firstName + 3, 22.0f}, std::pair{firstName + 4, 45.0f}}) {
    MapMarkerDesc end = marker(4, name, x, 26);
    end.paramCount = 1;
    end.params[0] = {0, 0, 0};
    d.markers.push_back(end);
  }
  for (MapPlacementDesc& p : d.placements)
    if (p.kind == 1 && p.type == 15 && p.player == 0) p.name = firstName + 5;
  // The player scene raises its barracks on the field where the battle map
  // keeps player 1's pig farm: in the mission the farm and its deposit
  // stand east of that field.
  for (MapPlacementDesc& p : d.placements) {
    const bool farm = p.kind == 1 && p.type == kPigFarmType && p.player == 1;
    const bool deposit = p.kind == 2 && p.type == kFoodDepositObject && p.position[0] == kPigFarmX &&
                         p.position[1] == kPigFarmY;
    if (!farm && !deposit) continue;
    p.position[0] = kMissionPigFarmX;
    p.position[1] = kMissionPigFarmY;
    if (deposit) p.position[2] = DemoTerrainHeight(kMissionPigFarmX, kMissionPigFarmY);
  }
  // The player scene's place in the south-east corner, away from every unit:
  // its catapult's target and the spot it reveals.
  d.names.push_back(u"Outfield");
  MapMarkerDesc outfield = marker(4, firstName + 6, 58, 62);
  outfield.paramCount = 1;
  outfield.params[0] = {0, 0, 0};
  d.markers.push_back(outfield);
  // The cinematic scene's places: two camera waypoints (the view over the
  // ford toward the hero's bank, and the east bank's view the player is
  // scrolled to) and a tighter boundary the player's camera is kept in after it.
  d.names.push_back(u"FordView");
  d.names.push_back(u"BankView");
  d.names.push_back(u"Riverbank");
  auto view = [](uint32_t name, float x, float y, float tx, float ty) {
    MapWaypointDesc w;
    w.name = name;
    w.position = {x, y, DemoTerrainHeight(x, y) + 9.0f, 1};
    w.target = {tx, ty, DemoTerrainHeight(tx, ty), 1};
    return w;
  };
  d.waypoints.push_back(view(firstName + 7, 30, 16, 24, 32));
  d.waypoints.push_back(view(firstName + 8, 46, 24, 44, 36));
  MapBoundaryDesc riverbank = d.boundaries.front();
  riverbank.name = firstName + 9;
  riverbank.margins = {14, 14, 14, 14};
  d.boundaries.push_back(riverbank);
  // The AI scene's places: the muster point on the east bank south of
  // player 1's fortress, and two named thralls of player 1 between the two,
  // away from the fighting by the river, whom the scene's war party takes.
  d.names.push_back(u"Muster");
  d.names.push_back(u"Raider1");
  d.names.push_back(u"Raider2");
  MapMarkerDesc muster = marker(4, firstName + 10, 53, 52);
  muster.paramCount = 1;
  muster.params[0] = {0, 0, 0};
  d.markers.push_back(muster);
  for (uint32_t i = 0; i < 2; ++i) {
    MapPlacementDesc raider;
    raider.type = 3;
    raider.player = 1;
    raider.position = {52, 40 + 2.0f * float(i), 0, 1};
    raider.rotationZ = 3.1f;
    raider.name = firstName + 11 + i;
    d.placements.push_back(raider);
  }
  d.displayName = u"Demo Mission";
  return BuildOnDemoTerrain(d);
}

std::vector<uint8_t> BuildLargeDemoMap(uint32_t cells, uint32_t objects) {
  MapDesc d = DemoMap();
  d.displayName = u"Demo Plains";
  // Rocks (object type 1) in even rows and columns, a unit in from the edges.
  const TerrainDesc ground = DemoTerrain(cells);
  const float extent = ground.width - 2.0f;
  uint32_t perRow = 1;
  while (perRow * perRow < objects) ++perRow;
  const float step = extent / float(perRow);
  for (uint32_t i = 0; i < objects; ++i) {
    const float x = 1.0f + (float(i % perRow) + 0.5f) * step, y = 1.0f + (float(i / perRow) + 0.5f) * step;
    d.placements.push_back(ObjectPlacement(1, x, y, 9, -1, 1.0f, float(i % 8) * 0.785f));
  }
  return BuildOnDemoTerrain(d, cells);
}

std::vector<uint8_t> BuildMenuSceneMap() {
  MapDesc d = DemoMap();
  // The ground, the lake and the weather, with one player and nothing placed.
  d.players.resize(1);
  d.playerCount = 1;
  d.placements.clear();
  d.creatureAreas.clear();
  d.displayName = u"Menu Scene";
  return BuildOnDemoTerrain(d);
}

static bool WriteDuelMap(const std::filesystem::path& levels, std::string& error) {
  const std::filesystem::path dir = levels / "Multiplayer";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  return WriteBytes((dir / "Duel.ksv").string(), BuildDemoDuelMap(), error);
}

std::vector<uint8_t> BuildDemoFourMap() {
  MapDesc d = DemoMap();
  // Its list name comes from the map-name table; the header's own name shows without it.
  d.displayName = u"Demo Four";
  d.nameTextId = kDemoFourMapNameText;
  d.playerCount = 4;
  d.gameTypeFlags = 0x1F;
  for (uint32_t slot = 2; slot < 4; ++slot) {
    MapPlayerDesc p = d.players[0];
    p.slot = slot;
    p.colour = slot;
    p.flag = 0;
    p.vector = {slot == 2 ? 16.0f : 48.0f, slot == 2 ? 48.0f : 16.0f, 0, 1};
    p.relations.fill(1);
    p.relations[slot] = 0;
    d.players.push_back(p);
  }
  return BuildOnDemoTerrain(d);
}

std::vector<uint8_t> BuildDemoDuelMap() {
  MapDesc d = DemoMap();
  d.displayName = u"Duel";
  d.gameTypeFlags = 1u << 3;
  return BuildOnDemoTerrain(d);
}

std::vector<uint8_t> BuildDemoCrossingMap() {
  MapDesc d = DemoMap();
  d.displayName = u"Crossing";
  return BuildOnDemoTerrain(d);
}

std::array<std::array<float, 2>, 4> DemoMatchStarts() {
  // The watchers' by the river's north and south ends; the computer players'
  // south of their bases (player 2's on the west bank, player 3's on the east),
  // where the stronghold a skirmish start places there neither shuts workers in
  // by the fortress nor pushes the first stockpile out to the map's edge, and
  // the nearest ore is still the player's own.
  return {{{20, 58}, {44, 6}, {8, 18}, {56, 18}}};
}

std::vector<uint8_t> BuildDemoMatchMap() {
  MapDesc d = DemoMap();
  d.displayName = u"Demo Match";
  d.secondText = u"Two computer players, a bank each.";
  d.playerCount = 4;
  // Players 2 and 3 are the computer players; 0 and 1 have nothing (whoever
  // watches).
  d.players.clear();
  for (uint32_t slot = 0; slot < 4; ++slot) {
    MapPlayerDesc p;
    p.slot = slot;
    p.colour = slot;
    const auto at = DemoMatchStarts()[slot];
    p.vector = {at[0], at[1], 0, 1};
    p.relations.fill(1);
    p.relations[slot] = 0;
    p.flag = slot >= 2 ? 1 : 0;
    d.players.push_back(p);
  }
  d.markers.resize(1);  // the gate; the start locations follow
  for (const auto& at : DemoMatchStarts()) {
    MapMarkerDesc start;
    start.kind = 1;
    const MapVec4 v{at[0], at[1], 0, 1};
    for (size_t i = 0; i < 4; ++i) start.shape[i] = std::bit_cast<uint32_t>(v[i]);
    d.markers.push_back(start);
  }
  // Player 3's base on the east bank as the demo map lays out player 1's: its
  // fortress (which trains thralls) with two thralls beside it, a pit (which
  // trains soldiers), a pig farm and a pit mine, and a free food deposit to
  // gather from; player 2's is its mirror across the river. The two players'
  // buildings stand more than 30 apart (beyond the distance at which a
  // building may not be placed near an enemy's), and each bank's food and ore
  // form a resource site of their own.
  d.placements.clear();
  for (const uint32_t player : {2u, 3u}) {
    const bool west = player == 2;
    auto at = [west](float x, float y) { return MapVec4{west ? 64 - x : x, y, 0, 1}; };
    auto building = [&](uint32_t type, float x, float y, uint32_t supply) {
      MapPlacementDesc b;
      b.kind = 1;
      b.type = type;
      b.player = player;
      b.position = at(x, y);
      b.value68 = 100;
      b.value100 = supply;
      return b;
    };
    auto object = [&](uint32_t type, float x, float y, uint32_t amount) {
      const MapVec4 v = at(x, y);
      return ObjectPlacement(type, v[0], v[1], 9, 1, 1.0f, 0.0f, amount);
    };
    MapPlacementDesc thralls[2];
    for (int i = 0; i < 2; ++i) {
      thralls[i].type = 3;
      thralls[i].player = player;
      thralls[i].position = at(49, i == 0 ? 34.0f : 38.0f);
      thralls[i].rotationZ = west ? 0.0f : 3.1f;
    }
    for (const MapPlacementDesc& p :
         {object(kFoodDepositObject, 56, 42, 600), object(7, 58, 48, 1500),
          object(kFoodDepositObject, kPigFarmX, kPigFarmY, 600), building(2, 54, 33, 0), building(3, 52, 24, 0),
          building(kPigFarmType, kPigFarmX, kPigFarmY, 600), building(21, 58, 48, 1500), thralls[0], thralls[1]})
      d.placements.push_back(p);
  }
  MapPlacementDesc bridge = ObjectPlacement(6, kDemoBridgeX, kDemoBridgeY, 9, 1);
  bridge.position[2] = DemoTerrainHeight(kDemoBridgeX, kDemoBridgeY);
  d.placements.push_back(bridge);
  for (MapPlacementDesc& p : d.placements)
    if (p.kind == 2 && p.position[2] == 0.0f) p.position[2] = DemoTerrainHeight(p.position[0], p.position[1]);
  return BuildOnDemoTerrain(d);
}

bool WriteDemoMap(const std::string& folder, std::string& error) {
  const std::filesystem::path dir = std::filesystem::path(folder) / "Levels";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  return WriteBytes((dir / "Demo.ksv").string(), BuildDemoMap(), error) &&
         WriteBytes((dir / "DemoMission.ksv").string(), BuildDemoMissionMap(), error) &&
         WriteBytes((dir / "DemoCatapult.ksv").string(), BuildDemoCatapultMap(), error) &&
         WriteBytes((dir / "MenuScene.ksv").string(), BuildMenuSceneMap(), error) &&
         WriteBytes((dir / "Demo4.ksv").string(), BuildDemoFourMap(), error) &&
         WriteBytes((dir / "DemoMatch.ksv").string(), BuildDemoMatchMap(), error) &&
         WriteDuelMap(dir, error);
}

}  // namespace kit
