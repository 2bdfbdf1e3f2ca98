#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/KitDecal.h"
#include "tools/kit/KitSceneObject.h"

namespace kit {

struct SavedGameDesc;

// A game light's record: the engine light's form (137 bytes: form version 1,
// enabled, priority, intensity, type, three colours of 20 bytes, position,
// direction, seven floats), then the scene-object record.
struct LightRecordDesc {
  uint32_t formVersion = 1;
  uint8_t enabled = 1;
  uint32_t priority = 0;
  float intensity = 1;
  uint32_t type = 1;
  float colours[3][4] = {{1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};  // diffuse, specular, ambient (r, g, b, a)
  float position[4] = {0, 0, 0, 1}, direction[4] = {0, 1, 0, 0};
  float range = 10, attenuation[3] = {0, 1, 0}, inner = 0.19634955f, outer = 0.3926991f, falloff = 1;
  SceneObjectRecordDesc scene;
};
void WriteLightRecord(Z_ByteWriter& out, const LightRecordDesc& d);

// The time-of-day record of version 1 (123 bytes) or 2 (207 bytes).
struct TimeOfDayRecordDesc {
  uint32_t version = 2;
  uint32_t shadowColour = 0x88000000u;
  uint8_t shadows = 1;
  float sunPosition[4] = {0, 0, 0, 1}, sunDirection[4] = {0, 0, -1, 0};
  uint32_t diffuseColour = 0xFFFFFFFFu;
  float diffuseIntensity = 1;
  uint8_t enabled = 0, changeRunning = 0;
  // The time, the fifth setting, sunset and sunrise windows, the day length, five spare words.
  float times[9] = {0.5f, 0, 0.74583334f, 0.75f, 0.75416666f, 0.24583334f, 0.25f, 0.25416666f, 3600};
  uint32_t spare[5] = {};
  uint32_t duration = 0;
  float ambientIntensity = 1;
  uint32_t ambientColour = 0xFFFFFFFFu, changeStart = 0, lastStep = 0;
  // From version 2: start and target intensities (ambient, diffuse) and
  // colours (ambient, diffuse; r, g, b, a), then the remaining time.
  float startIntensity[2] = {}, startColours[2][4] = {};
  float targetIntensity[2] = {}, targetColours[2][4] = {};
  uint32_t remaining = 0;
};

// One ring effect of an epicentre.
struct RingEffectDesc {
  int32_t type = -1;
  float x = 0, y = 0, centreX = 0, centreY = 0, angle = 0, radius = 0;
  uint8_t moving = 0;
};
// One epicentre: 14 words (id, x, y as f32 bits, then the spreading state),
// the two sources, as many rings as the file's ring capacity (missing ones
// are written as none), the state.
struct EpicentreDesc {
  uint32_t words[14] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t building = 0, object = 0;
  std::vector<RingEffectDesc> rings;
  int32_t state = 1;
};
// One cleansing wave (26 bytes).
struct WaveDesc {
  uint32_t id = 1;
  float x = 0, y = 0;
  uint8_t active = 1, done = 0;
  uint32_t start = 0, lastUpdate = 0;
  float radius = 16;
};

// The body of block 1: the world record with its lights, the time-of-day
// record and the corruption record. Counts are the lists' sizes unless given.
struct WorldBlockDesc {
  float cloudSpeed = 0, skyColour[4] = {0, 0, 0, 0}, cloudOffset[2] = {0, 0};
  uint32_t skyWord = 0, lastCloudMove = 0, cloudInterval = 30;
  uint8_t skyFlag = 1;
  float skyValue = 50, secondSkyColour[4] = {0, 0, 0, 0};
  uint8_t skyByte = 15;
  std::vector<LightRecordDesc> lights;
  int64_t lightCount = -1;
  TimeOfDayRecordDesc timeOfDay;
  std::vector<uint32_t> grid;
  int64_t cellCount = -1;
  uint32_t ringCapacity = 64;  // the file's third capacity value
  std::vector<EpicentreDesc> epicentres;
  int64_t epicentreCount = -1;
  std::vector<WaveDesc> waves;
  int64_t waveCount = -1;
};
std::vector<uint8_t> WorldBlock(const WorldBlockDesc& d);

// The body of block 2: the decal count, then per decal its slot and its
// ground-decal record. The count is the list's size unless given.
struct DecalBlockDesc {
  struct Decal {
    uint32_t slot = 0;
    GroundDecalRecordDesc record;
  };
  std::vector<Decal> decals;
  int64_t count = -1;
};
std::vector<uint8_t> DecalBlock(const DecalBlockDesc& d);
// Block 2 of a whole-file fixture: two lasting plain decals in slots 0 and 2
// (handles of kind 6), their scene objects in the file's scene-object version.
DecalBlockDesc FixtureDecals(uint32_t sceneVersion);
void AddDecalBlock(SavedGameDesc& d);

// A file's version-table words of the time-of-day record (105) and the
// scene-object record (130), and its ring capacity, for the two blocks.
void SetWorldVersions(SavedGameDesc& d, const WorldBlockDesc& world, uint32_t sceneVersion);

}  // namespace kit
