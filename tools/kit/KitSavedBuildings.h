#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/kit/KitSceneObject.h"

namespace kit {

struct SavedGameDesc;

// Block 13 of a saved game, the buildings, written from plain values in any
// of its record versions (building 1..6, production entry 1..2, ghost 1..2,
// catapult and catapult manager 1..2, visual 1..2), so that old and damaged
// forms can be made. Models are written as a blank instance. Floats are
// written as given, so values that are not finite can be.
struct SavedBuildingWeaponDesc {
  uint32_t id = 0;
  int32_t type = 0;
  uint32_t building = 0xFFFFFFFFu, idleTurn = 0;
  uint32_t forced = 0xFFFFFFFFu;
  uint8_t firing = 0;
  float aim[2] = {0.0f, -1.0f};
  uint32_t lastShot = 0;
  uint32_t current = 0xFFFFFFFFu;
  uint8_t secondFlag = 0;
  float facing[2] = {0.0f, -1.0f};
  uint32_t lastTurn = 0;
};

struct SavedCatapultDesc {
  uint32_t key = 0, id = 0;  // the entry's id, then the record's own
  uint32_t building = 0xFFFFFFFFu, fireTime = 0, readinessStart = 0;
  float target[4] = {0, 0, 0, 1};
  uint8_t flags[5] = {};
  uint32_t phase1Start = 0;
  uint8_t marker = 0;
  uint32_t flightWaitStart = 0, phase2Start = 0, lastMedium = 0;
  uint8_t flag16 = 0;
  uint32_t lastLight = 0;
  uint8_t flag18 = 0;
  int32_t medium = 0, light = 0, heavy = 0, shooter = -1;
  uint32_t cueStart = 0;
  int32_t readiness = 0, phase = -1;
  uint32_t decal = 0xFFFFFFFFu;
  bool hasShot = false;
  uint32_t shot = 0;
  uint32_t aimHash = 0;  // from version 2
};

struct SavedGhostDesc {
  uint32_t handle = 7u << 21;
  SceneObjectRecordDesc scene;  // scene.handle should be handle
  int32_t type = 0, player = 0, site = 0, state = 0;
  uint32_t decal = 0xFFFFFFFFu;
  // Flash count, colour, period, start, intensity and strength (float
  // bits), fade start, waiting since.
  std::array<uint32_t, 8> words = {0, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0};
};

struct ProductionEntryDesc {
  int32_t kind = 0, id = -1;
  std::array<uint32_t, 3> words = {};  // from entry version 2
};

struct SavedBuildingDesc {
  uint32_t handle = 1u << 21;
  ObjectBaseRecordDesc base;  // base.base.scene.handle should be handle
  int32_t type = 0, state = 1;
  uint32_t stateTime = 0, word5 = 0;
  int32_t owner = 0;
  float startHitPoints = 0.0f, hitPoints = 1000.0f;
  std::vector<uint32_t> garrison, inside;
  uint32_t lastProduction = 0, linkedObject = 0xFFFFFFFFu;
  bool hasCatapult = false;
  int32_t catapult = 0;
  std::vector<uint32_t> techniques, gear;
  int32_t localGroup = -1, group = -1;
  struct Slot {
    float at[4] = {0, 0, 0, 1};
    uint32_t occupant = 0xFFFFFFFFu;
  };
  std::vector<Slot> slots;
  uint8_t hovered = 0, selected = 0;
  int32_t word23 = 0;
  struct Rally {
    float at[4] = {0, 0, 0, 1};
    uint8_t a = 0, b = 0;
    uint32_t target = 0xFFFFFFFFu;
  };
  std::vector<Rally> rally;
  // Version 1's one rally point: set flag, two coordinates, two flags.
  uint8_t oldRallySet = 0;
  uint32_t oldRally[2] = {0, 0};
  uint8_t oldRallyFlags[2] = {0, 0};
  uint32_t region = 0xFFFF;
  std::vector<uint32_t> thirdList;
  uint8_t flag27 = 0;
  int32_t obstacle = -1;
  SceneObjectRecordDesc placement;
  uint32_t placementWords[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  uint8_t invulnerable = 0;
  int32_t word31 = 0, word32 = -1, damageLevel = 3;
  uint8_t queueRunning = 0;
  uint32_t queueStart = 0, queueBuildTime = 1, queueWord = 0;
  std::vector<ProductionEntryDesc> queue;
  ProductionEntryDesc lastCompleted;
  std::vector<uint32_t> weapons, firstValues, secondValues;
  uint32_t oldWord = 0;  // versions 1..3
  std::vector<uint32_t> techniqueTypes;
  float radiusMultiplier = 1.0f, hitPointMultiplier = 1.0f;
  int32_t weaponOverride = -1;
  int32_t originId = -1;       // from version 3
  int32_t originalOwner = 0;   // from version 5
  uint32_t creationTime = 0;   // from version 6
  // Damaged forms: counts written in place of the sizes (-1: the size).
  int64_t garrisonCount = -1, slotCount = -1, rallyCount = -1, queueCount = -1, weaponCount = -1;
};

struct SavedVisualBuildingDesc {
  uint32_t handle = 4u << 21;
  SceneObjectRecordDesc scene;
  int32_t type = 0, owner = 0, state = 1;
  uint32_t building = 0xFFFFFFFFu;
  uint32_t decals[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  uint8_t flags[3] = {};
  uint32_t word13 = 0;
  int32_t word14 = 0;
  uint8_t flags2[2] = {};
  // Flash colour, period, start, intensity, strength and alpha (float bits).
  std::array<uint32_t, 6> words = {0xFFFFFFFFu, 0, 0, 0x3F800000u, 0x3F800000u, 0x3F800000u};
};

struct BuildingsBlockDesc {
  uint32_t buildingVersion = 6, entryVersion = 2, ghostVersion = 2, catapultVersion = 2, catapultManagerVersion = 2,
           visualVersion = 2;
  uint32_t slots = 10;  // per-player rows: the file's first capacity value
  std::vector<SavedBuildingWeaponDesc> weapons;
  uint8_t cinematic = 0, slowMotion = 0, noWait = 0;
  std::vector<SavedCatapultDesc> catapults;
  std::vector<SavedGhostDesc> ghosts;
  std::vector<uint32_t> ghostLists[2];
  std::vector<SavedBuildingDesc> buildings;
  uint32_t managerWord = 0;
  uint32_t typeCount = 41;
  uint32_t perPlayerValue = 0;  // every word of the per-player rows
  uint8_t damageEnabled = 1;
  float largestFigure = 0.0f, rate = 0.0f;
  uint32_t rateTime = 0;
  std::vector<SavedVisualBuildingDesc> visuals;
  std::vector<uint32_t> visualLists[2];
  uint8_t visualFlag = 0;
  // Damaged forms: counts written in place of the sizes (-1: the size).
  int64_t weaponCount = -1, catapultCount = -1, ghostCount = -1, buildingCount = -1, visualCount = -1;
  int64_t typeCountField = -1;  // the type count written, the tables as typeCount
};
std::vector<uint8_t> BuildingsBlock(const BuildingsBlockDesc& d);
// A block with one building of type 39 in slot 4 (a queue of three, rally
// points, work slots, a garrison, a weapon, a catapult with its shot, a
// technique type), a ghost and a visual of that building: in this program's
// versions, or in the oldest of every record.
BuildingsBlockDesc BattleBuildingsBlock(bool oldest);
// One building record as the block stores it behind its handle.
std::vector<uint8_t> BuildingRecord(const SavedBuildingDesc& d, uint32_t version = 6, uint32_t entryVersion = 2);
// The version-table words 80, 86, 87, 89, 90 and 91 and the first capacity
// value of a file that holds the block.
void SetBuildingsVersions(SavedGameDesc& d, const BuildingsBlockDesc& block);
// Block 13 of the file is the block (empty unless given), with its versions
// and as many per-player rows as the file's first capacity value.
void AddBuildingsBlock(SavedGameDesc& d, const BuildingsBlockDesc& block = {});

}  // namespace kit
