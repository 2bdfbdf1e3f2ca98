#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace kit {

struct SavedGameDesc;

// One live projectile record of block 3, preceded by its slot key.
struct ProjectileRecordDesc {
  uint32_t key = 0;
  uint32_t engineId = 0xFFFFFFFFu;  // none
  uint32_t slot = 0;
  int32_t type = 0;  // the weapon type it was fired with
  int32_t player = 0;
  uint32_t source = 0xFFFFFFFFu;
  uint16_t sourceKind = 0xFFFFu;
  float damage = 10.0f;   // first launch value
  uint32_t elapsed = 0;   // third launch value
  uint8_t flag = 0;
  float splash = 0.0f;    // second launch value, from record version 2
};

// One pending chained launch of block 3. The second damage value comes with
// manager version 4, the own-type flag with version 3.
struct ChainLaunchDesc {
  int32_t type = 0;
  uint32_t startUnit = 0xFFFFFFFFu;
  std::array<float, 4> position = {0.0f, 0.0f, 0.0f, 1.0f};
  int32_t player = 0;
  uint32_t nextTarget = 0xFFFFFFFFu;
  float damage = 5.0f, splash = 0.0f;
  uint32_t elapsed = 0, jumps = 1;
  uint32_t shooter = 0xFFFFFFFFu;
  std::vector<uint32_t> hits;
  uint8_t ownType = 0;
  int64_t hitCount = -1;  // written in place of the list's size when set
};

// The body of block 3. The versions are the table's words 1 (projectile)
// and 2 (manager): a file that holds this block sets them to the same
// (SetProjectileVersions). engine is the engine's stored form; empty writes
// the form without projectiles.
struct ProjectileBlockDesc {
  uint32_t version = 2, managerVersion = 4;
  std::vector<uint8_t> engine;
  uint32_t engineNextId = 0;
  std::vector<ProjectileRecordDesc> records;
  uint32_t current = 0xFFFFFFFFu;
  uint32_t target = 0xFFFFFFFFu;
  std::array<float, 3> targetPosition = {};
  std::vector<ChainLaunchDesc> pending;  // from manager version 2
  // Damaged forms: counts written in place of the sizes (-1: the size).
  int64_t count = -1, pendingCount = -1;
};
std::vector<uint8_t> ProjectileBlock(const ProjectileBlockDesc& d);
void SetProjectileVersions(SavedGameDesc& d, const ProjectileBlockDesc& block);

// One waypoint: six vectors (the position first; the sixth an orientation
// stored w, x, y, z), six words, two flags.
struct WaypointDesc {
  std::array<std::array<float, 4>, 6> vectors = {{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
                                                  {0, 0, 0, 1}, {1, 0, 0, 0}}};
  std::array<int32_t, 6> words = {-1, 1, -1, -1, -1, 0};
  std::array<uint8_t, 2> flags = {};
};
struct PathDesc {
  uint32_t key = 0;
  std::vector<WaypointDesc> waypoints;
  WaypointDesc current;
  uint8_t hasCurrent = 0;
  uint32_t id = 0;
  float length = 0.0f;
  uint8_t avoidance = 0;
  int64_t waypointCount = -1;
};
// A group entry (formation): five vectors (the last three orientations, w
// first), u32, two u8, its id, u32, two vectors, the member handles, three
// values.
struct FormationDesc {
  uint32_t key = 1;
  std::array<std::array<float, 4>, 5> vectors = {{{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}};
  int32_t reserved = 0;
  std::array<uint8_t, 2> marks = {1, 0};
  int32_t id = 1;
  int32_t spareIndex = -1;
  std::array<float, 4> centroid = {0, 0, 0, 1}, offset = {0, 0, 0, 1};
  std::vector<uint32_t> members;
  std::array<float, 3> values = {};  // speed, width, depth
  int64_t memberCount = -1;
};
struct MoveGroupDesc {
  uint32_t id = 1;
  std::array<float, 4> goal = {0, 0, 0, 1};
  uint32_t tick = 0;
  std::vector<uint32_t> formations;
  int64_t formationCount = -1;
};
// A footprint: owner handle and kind, position, the padded and the plain
// rectangle (four x, y corners each), the oriented box (half extents,
// centre, orientation w x y z).
struct FootprintDesc {
  int32_t handle = 0, kind = 0;
  std::array<float, 4> position = {0, 0, 0, 1};
  std::array<float, 8> outer = {}, inner = {};
  std::array<float, 12> box = {1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0};
};
struct ObstacleGroupDesc {
  uint32_t key = 1;
  int32_t id = 1;
  std::vector<int32_t> keys;
  uint32_t signature = 0;
  int64_t keyCount = -1;
};
// The body of block 4: paths, the unit-group record (its version is the
// table's word 14; version 1 has no switch at its end), the obstacles and
// the roadblocks (id, blocked).
struct PathingBlockDesc {
  uint32_t groupVersion = 2;
  std::vector<PathDesc> paths;
  std::vector<FormationDesc> formations;
  std::vector<MoveGroupDesc> groups;
  uint8_t groupSwitch = 1;
  std::vector<FootprintDesc> footprints;
  std::vector<ObstacleGroupDesc> obstacleGroups;
  std::vector<std::pair<int32_t, uint32_t>> roadblocks;
  // Damaged forms: counts written in place of the sizes (-1: the size).
  int64_t pathCount = -1, formationCount = -1, groupCount = -1, footprintCount = -1, obstacleGroupCount = -1,
          roadblockCount = -1;
};
std::vector<uint8_t> PathingBlock(const PathingBlockDesc& d);
void SetPathingVersions(SavedGameDesc& d, const PathingBlockDesc& block);

// The body of block 12, the units: the manager record (the version is the
// table's word 34, the per-player parts as many as slots, the file's first
// capacity value), the model attachments and, for files of save version 7
// and later, the creature areas. Unit records are given as their stored
// bytes, each behind its handle.
struct UnitsBlockDesc {
  uint32_t managerVersion = 3, slots = 10;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> live, limbo;
  // The unit-type arrays: the global one, then one per slot, 85 bits all set.
  uint32_t typeBits = 85;
  // Per array (the global one first), a type whose bit is clear (-1: none).
  std::vector<int32_t> clearedTypes;
  uint8_t silhouettes = 1, damage = 1;
  float rate = 0.0f;
  uint32_t rateTime = 0;
  std::array<uint8_t, 4> reserved = {};
  // Per slot (missing ones empty): records of eight words in file order
  // (type, experience, level, damage bonus, health bonus, level start, next
  // level, kills; floats as their bits).
  std::vector<std::vector<std::array<uint32_t, 8>>> veterancy;
  std::vector<uint8_t> playerBytes;  // per slot, 0 past the given ones
  struct Area {
    uint16_t index = 0;
    int32_t kind = -1;
    uint32_t target = 0, placed = 0, previous = 0, lastChange = 0;
    std::array<float, 4> centre = {0, 0, 0, 1};
    float radius = 0.0f;
  };
  bool withAreas = true;
  std::vector<Area> areas;
  // Damaged forms: counts written in place of the sizes (-1: the size).
  int64_t liveCount = -1, limboCount = -1, areaCount = -1, attachmentCount = 0;
};
std::vector<uint8_t> UnitsBlock(const UnitsBlockDesc& d);

}  // namespace kit
