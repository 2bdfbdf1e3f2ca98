#pragma once
#include <cstdint>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_ValueList.h"
#include "scene/ObjectHandle.h"

class Unit;
class Z_ByteReader;
class Z_ByteWriter;

// A spawn point that mission scripts set up: it keeps units of one type and
// owner alive at a map point, making a new one each interval while too few
// remain, and gives each unit it makes a standing task (walk a route, defend
// a point, attack a player). Pooled by UnitGeneratorPool; lockstep state.
class UnitGenerator {
 public:
  enum Mode : int32_t {
    kNoMode = -1,
    kMoveAlongWaypoints = 0,
    kAttackPlayerUnits = 1,
    kAttackPlayerBuildings = 2,
    kAttackPlayer = 3,  // units, else buildings
    kDefendWaypoint = 4,
  };
  static constexpr uint32_t kIdleClock = 0xFFFFFFFFu;
  // Units are placed within this distance of the spawn point.
  static constexpr float kPlacementRadius = 20.0f;
  // The unit list's node blocks hold at most this many handles.
  static constexpr uint32_t kMaxBlock = 1000;

  struct RoutePoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint8_t secondFlag = 0;
    uint8_t firstFlag = 0;
  };

  Z_Matrix transform;  // identity turned to the spawn point
  uint32_t owner = 0;
  uint32_t unitType = 0;
  uint32_t extraValue = 0;
  // Spawn tries in one update at most: the unit slots.
  static constexpr uint32_t kMaxSpawnTries = 1000;
  uint32_t interval = 0;  // ms between two spawns
  uint32_t refillThreshold = 0;
  uint32_t maxUnits = 0;
  uint8_t active = 0;
  uint8_t spawning = 0;
  uint32_t spawnClock = kIdleClock;
  Z_ValueList<ObjectHandle> units;
  int32_t mode = kNoMode;
  int32_t targetPlayer = -1;
  float defendRadius = 0.0f;
  uint8_t orderFlagB = 0;  // the second flag of every order issued
  uint8_t orderFlagA = 0;  // the first flag
  Z_ValueList<RoutePoint> waypoints;

  UnitGenerator();
  // Back to a free record's values.
  void Reset();
  // The settings of a new generator: stopped, no mode, no units.
  void Set(const Z_Vector& spawnPoint, uint32_t owner, uint32_t unitType, uint32_t extraValue, float seconds,
           uint32_t refillThreshold, uint32_t maxUnits);
  void Start();
  // Keeps the settings, forgets the units (they stay on the map).
  void Stop();

  void SetModeMoveWaypoint(const Z_Vector& point, uint8_t flagB, uint8_t flagA, bool append);
  void SetModeAttack(int32_t mode, int32_t player, uint8_t flagB, uint8_t flagA);
  void SetModeDefendWaypoint(const Z_Vector& point, float radius, uint8_t flagB, uint8_t flagA);
  void ClearMode();

  void Update(uint32_t now);
  void SpawnUnit();
  void SendAlongWaypoints(Unit& unit) const;

  Z_Vector SpawnPoint() const;
  // The refill target, with the unit list's node blocks sized to it.
  void SetMaxUnits(uint32_t count);

 private:
  void ApplyAttackMode();
  void ApplyDefendMode();
};
