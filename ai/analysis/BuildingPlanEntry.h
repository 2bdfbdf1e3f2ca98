#pragma once
#include <cstdint>
#include <vector>

// One building of a production plan: an existing or planned building of a
// type, when it exists (ready time) and when it has finished what is planned
// for it (free time), both in milliseconds from now.
struct BuildingPlanEntry {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  int32_t buildingType = -1;
  uint32_t plannedCount = 0;
  uint32_t freeTime = 0;
  uint32_t readyTime = 0;
  // 0 when a planned upgrade consumes this building.
  uint8_t available = 1;
  std::vector<int32_t> plannedUnits;
};

using BuildingPlan = std::vector<BuildingPlanEntry>;
