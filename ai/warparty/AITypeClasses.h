#pragma once
#include <cstdint>

// What the computer player reads of the database's building, unit and battle
// gear types. A type without a record (or outside its table) is in no class.
class AITypeClasses {
 public:
  static bool IsDropOffType(int32_t buildingType);
  // One of its six trainable unit types is a worker type.
  static bool IsTrainsWorkersType(int32_t buildingType);
  // One of them is set and not a worker type.
  static bool IsTrainsSoldiersType(int32_t buildingType);
  // One of its four researchable techniques is set.
  static bool IsResearchesType(int32_t buildingType);
  // One of its three weapons is set.
  static bool IsArmedType(int32_t buildingType);
  static bool IsWorkerType(int32_t unitType);
  // The first hero type (in type order) one of whose four innate battle gear
  // types is the gear; -1 when none.
  static int32_t FindHeroWithGear(int32_t gearType);
  // Orders two battle gear types by the rank their rank records give: 0 when
  // the ids are equal; -1 when b is -1 (or has no rank record) and a is not;
  // 1 when a is -1 (or has no rank record); else 1 when a ranks below b, -1
  // when above, 0 when level.
  static int32_t CompareGearRank(int32_t a, int32_t b);
};
