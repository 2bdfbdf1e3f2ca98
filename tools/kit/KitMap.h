#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/KitCurve.h"
#include "tools/kit/KitWater.h"

class Z_ByteWriter;

namespace kit {

struct TerrainDesc;

// A map (".ksv") as a plain description. BuildMap writes it in the layout of
// any map version 100..125: exactly that version's sections and variants, so
// a field a version lacks is simply not written. Lists are written with their
// presence byte set when they hold something, clear when empty.
using MapVec4 = std::array<float, 4>;

struct MapKeyDesc {  // a time-of-day key (also the key of a map light)
  float keyTime = 0;
  uint32_t colour = 0xFFFFFFFF;
  float range = 8.0f;
  float intensity = 1.0f;
  uint8_t keyFlag = 1;
  float attenuation0 = 0, attenuation1 = 1.0f, attenuation2 = 0;
  uint8_t lightFlag = 0;  // written by map versions 119 and later
};

struct MapPlayerDesc {
  MapVec4 vector{};
  uint32_t slot = 0, setupValue = 0, colour = 0, flag = 0;
  std::array<uint32_t, 10> relations{};
};

struct MapPlacementDesc {
  uint32_t name = 0, kind = 0, type = 0, value12 = 0;
  MapVec4 position{}, scale{1, 1, 1, 1};
  float rotationX = 0, rotationY = 0, rotationZ = 0;
  uint32_t player = 0;
  float value64 = 0;
  uint32_t value68 = 0, value72 = 0;
  uint32_t value96 = 0, value100 = 0;       // 119 and later
  uint8_t value104 = 0, flag76 = 1;         // 122 and later
  uint32_t value80 = 0;                     // 122 and later
  uint8_t value105 = 0;                     // 124 and later
  std::vector<std::array<uint32_t, 2>> pairs;  // 115 and later
};

// A map object placement (kind 2): type, owner, variant (1..10, or -1 to
// draw one), scale, rotations, held resource and name index.
MapPlacementDesc ObjectPlacement(uint32_t type, float x, float y, uint32_t player = 9, int32_t variant = -1,
                                 float scale = 1.0f, float rotationZ = 0.0f, uint32_t resource = 0,
                                 uint32_t name = 0);

struct MapEffectDesc {
  uint32_t value0 = 0, name = 0;
  MapVec4 position{}, vector{};
  float rotationX = 0, rotationY = 0, rotationZ = 0;
  uint32_t type = 0, value64 = 0, value68 = 0, value72 = 0, value76 = 0;
  uint8_t flag = 0;  // versions 100..102 and 124, 125
};

struct MapSoundDesc {
  uint32_t soundId = 0;
  std::array<uint32_t, 5> values{};  // soundValue8 .. soundValue24
  float heightOffset = 0;
  // Version 100 writes only the count; 101..113 write the first point (or
  // zero); 114 and later write them all into the point list.
  std::vector<MapVec4> points;
};

struct MapMarkerDesc {
  uint32_t kind = 1, name = 0;
  std::array<uint32_t, 4> shape{};
  uint32_t paramCount = 0;
  std::array<std::array<uint32_t, 3>, 5> params{};
};

struct MapWaypointDesc {
  uint32_t name = 0;
  MapVec4 position{}, target{};
};

struct MapPathKeyDesc {
  uint32_t name = 0;
  MapVec4 a{}, b{}, rotation{0, 0, 0, 1};
  std::array<uint32_t, 4> values{};
};

struct MapPathDesc {
  uint32_t name = 0;
  uint8_t flagA = 0, flagB = 0;
  uint32_t valueA = 0, valueB = 0;
  PositionCurveDesc curveA;
  RotationCurveDesc rotation;
  PositionCurveDesc curveB;
  std::vector<MapPathKeyDesc> keys;
};

struct MapLightDesc {
  MapVec4 position{};
  uint32_t kind = 0;
  float heightOffset = 0;
  std::vector<MapKeyDesc> keys;
};

struct MapDecalDesc {
  uint32_t value4 = 0, type = 0;
  MapVec4 position{}, size{1, 1, 0, 0};
  float value48 = 0, value52 = 0, angle = 0;
  uint32_t colour = 0xFFFFFFFF;
  float alpha = 1.0f;
  uint8_t layer = 0, additive = 0, flagC = 0;  // flagC: 124 and later
};

struct MapBoundaryDesc {
  uint32_t name = 0;
  std::array<float, 4> margins{};
  std::vector<uint16_t> minimap;  // 128 x 128; missing pixels are written as 0
};

// One ambient-creature area: a circle, its head count and its creature kind
// (an innate battle-gear record, -1 none). Written as five 32-bit words in
// this order (maps of version 116 on).
struct MapCreatureAreaDesc {
  float x = 0.0f;
  float y = 0.0f;
  int32_t headCount = 0;
  float radius = 0.0f;
  int32_t kind = -1;
};

struct MapDesc {
  // Header. headerWord 0 writes the word the version expects.
  uint32_t headerWord = 0;
  std::u16string displayName, secondText;
  uint32_t nameTextId = 0, headerValue = 0;
  std::array<uint16_t, 2> headerPair{};
  uint16_t gameTypeFlags = 0;
  uint32_t playerCount = 2;
  uint8_t headerFlag = 1;
  std::vector<uint16_t> minimap;  // 128 x 128 RGB565; missing pixels are written as 0

  // Terrain and environment. A non-empty terrain block sets hasTerrain and is
  // written as it stands; the 8-byte list follows it in versions 110 and later.
  std::vector<uint8_t> terrainBlock;
  std::vector<std::array<uint8_t, 8>> list8;
  float humidityMin = 0, humidityMax = 100, humidityStart = 50, legacyValue = 100;
  MapVec4 legacyDirection{0.70710677f, 0.70710677f, 0, 0};
  uint32_t weatherRecord = 0, windRecord = 0;
  float windSpeedMin = 0, windSpeedMax = 100, windSpeedStart = 50;
  MapVec4 windDirection{0.70710677f, 0.70710677f, 0, 0};
  float windDirectionSpread = 0;
  std::array<float, 4> cameraBoundary{}, cameraBoundary2{};
  uint8_t cameraBoundaryFlags = 15;
  uint32_t fogColour = 0;
  float fogFactor = 0.3f;
  uint8_t weatherFlagA = 1;

  std::vector<std::u16string> names;  // packed in this order; indices refer to it
  std::vector<MapPlayerDesc> players;
  std::vector<MapPlacementDesc> placements;
  std::vector<MapEffectDesc> effects;
  std::vector<MapSoundDesc> sounds;
  std::vector<MapMarkerDesc> markers;
  // The pathing (C) and water (W) sections as bytes; empty writes a clear
  // presence byte, or for W the bodies below in the version's variant.
  std::vector<uint8_t> pathingSection, waterSection;
  std::vector<WaterBodyDesc> waterBodies;
  std::vector<MapWaypointDesc> waypoints;
  std::vector<MapPathDesc> paths;
  std::vector<float> cameraGrid;  // written as it stands (its size follows the terrain)

  // Time of day: settings 1..5 (sunrise, sunset, day length, start time, fifth).
  uint8_t timeOfDayEnabled = 0;
  uint32_t timeOfDayColour = 0xFFFFFFD4;
  float timeOfDayColourScale = 0.3f;
  std::array<float, 5> timeOfDaySettings{0.25f, 0.75f, 3600.0f, 0.5f, 1.0f};
  std::vector<MapKeyDesc> timeOfDayKeys;

  std::vector<MapLightDesc> lights;

  // Ground cover: uvAnimation, gridSize, five floats, colour, byte. Versions
  // 113 and 114 keep only the first four floats.
  uint32_t groundCoverUvAnimation = 889, groundCoverGridSize = 4;
  std::array<float, 5> groundCoverValues{1, 1, 1, 1, 1};
  uint32_t groundCoverColour = 0xFF00FF00;
  uint8_t groundCoverByte = 1;

  std::vector<MapCreatureAreaDesc> creatureAreas;
  std::vector<MapDecalDesc> decals;
  std::vector<MapBoundaryDesc> boundaries;

  uint8_t useSkyBox = 1;
  uint32_t skyColour = 0xFFFFFFFF;
  std::array<float, 2> skyTextureWrap{16.0f, 16.0f};
  int32_t skyRecord = -1;
};

// The file of the description in the layout of version (100..125; anything
// else writes just the version word).
std::vector<uint8_t> BuildMap(const MapDesc& desc, uint32_t version);

// Where each section of a built map begins, in file order (key and variant),
// for tests that cut or damage a map inside a given section.
struct MapSectionSpan {
  char key = 0;
  uint8_t variant = 0;
  uint64_t offset = 0;
};
std::vector<uint8_t> BuildMap(const MapDesc& desc, uint32_t version, std::vector<MapSectionSpan>* spans);

// A description with something in every list (two players, names, a sky
// record, the default camera boundary): the demo map and the tests' base.
MapDesc DemoMap();
// Gives the terrain cells under a water body the body's id (and the wave
// flag when it has a surface): inside its surface grid, not dry, below its height.
void MarkWaterCells(TerrainDesc& terrain, const WaterBodyDesc& body);
// The demo map's file (version 125): the description above on the demo
// terrain, with its camera grid and its lake. Also kept in the demo's level archive.
std::vector<uint8_t> BuildDemoMap();
// The level list's demo maps: four players and every game type, its name from
// the map-name table ("Levels\Demo4.ksv"); two players and game type 3 only
// ("Levels\Multiplayer\Duel.ksv"); and a map kept only in the level archive.
std::vector<uint8_t> BuildDemoFourMap();
std::vector<uint8_t> BuildDemoDuelMap();
std::vector<uint8_t> BuildDemoCrossingMap();
// Two computer players' battle: four players and four start locations.
// Players 2 and 3 (computer players) each have a base on their own bank, as
// the demo map gives player 1 (fortress, pit, pig farm, pit mine, two
// thralls, a food deposit and an ore vein), their start locations south of
// it; players 0 and 1 have nothing (watchers), theirs by the river's ends.
std::vector<uint8_t> BuildDemoMatchMap();
// Its start locations in list order (x, y), player i's the i-th.
std::array<std::array<float, 2>, 4> DemoMatchStarts();
// The demo map as a mission's level: its player list is 0, 1 and 9.
std::vector<uint8_t> BuildDemoMissionMap();
// The catapult game's demo: the demo map with Nature (player 9) and its
// catapult, a place of power, beside the centre.
std::vector<uint8_t> BuildDemoCatapultMap();
// The demo map on a larger demo terrain (cells x cells, a multiple of 32)
// with objects more map objects (rocks) laid out in rows over the whole
// ground: the battle load's large map.
std::vector<uint8_t> BuildLargeDemoMap(uint32_t cells, uint32_t objects);
// The level behind the menus: the demo ground, lake and weather with one
// player and nothing placed.
std::vector<uint8_t> BuildMenuSceneMap();
// Writes folder/Levels/Demo.ksv (the mission, catapult and match variants,
// and MenuScene.ksv).
bool WriteDemoMap(const std::string& folder, std::string& error);

}  // namespace kit
