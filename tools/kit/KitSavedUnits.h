#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/kit/KitSceneObject.h"
#include "tools/kit/KitUnitOrders.h"

namespace kit {

// One unit's record as block 12 of a saved game stores it (behind its
// handle), written from plain values in any record version (1..23, motion
// 1..2, movement state 1..3) so that old and damaged forms can be made. The
// fields not named here are written as a freshly made unit holds them.
struct UnitRecordDesc {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  uint32_t version = 24, motion = 2, movement = 3;
  GameObjectRecordDesc object;  // object.scene.handle: the unit's own handle
  int32_t type = 0, owner = 0;
  std::vector<uint32_t> meleeAttackers;
  std::vector<std::array<float, 4>> patrol;
  int32_t patrolCurrent = -1;  // written only with patrol points
  UnitOrdersDesc orders;       // its versions are the table's order words
  uint32_t lastAttackTarget = kNone;  // from version 18
  float drawAlpha = 1.0f, health = 100.0f;
  uint32_t decal = 0xFFFFFFFFu;  // the ground decal's handle (kind 6), none
  float experience = 0.0f;
  int32_t level = 1, kills = 0;
  float damageBonus = 0.0f;  // from version 4
  std::vector<int32_t> gear;
  int32_t activeGear = -1, meleeOverride = -1, missileOverride = -1;
  float damageMultiplier = 1.0f, shield = 0.0f;
  std::vector<int32_t> techniques, instances;
  struct Effect {
    int32_t type = 0;
    uint32_t start = 0, lastTick = 0;
    uint32_t attacker = kNone;  // these three from version 11
    int32_t player = -1;
    std::array<float, 4> at = {0, 0, 0, 1};
    float rate = 1.0f;  // from version 24
  };
  std::vector<Effect> effects;
  uint8_t onSurface = 0;
  uint32_t surfaceSet = kNone, surfaceEntry = 0;
  int32_t surfaceRegion = -1;  // written while on a surface
  uint32_t carriedUnit = kNone;
  // Damaged forms: counts written in place of the sizes (-1: the size).
  int64_t meleeCount = -1, patrolCount = -1, gearCount = -1, techniqueCount = -1, instanceCount = -1,
          effectCount = -1;
};
std::vector<uint8_t> UnitRecord(const UnitRecordDesc& d);

}  // namespace kit
