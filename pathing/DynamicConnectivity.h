#pragma once
#include <cstdint>

// The table of which metaregions reach which once walkable surfaces and
// roadblocks are counted. Only the two calls the roadblocks make exist so
// far, and they do nothing until the table does.
class DynamicConnectivity {
 public:
  // Links the metaregions an open roadblock joins (a new roadblock registers here).
  static void AddRoadblockLinks(int32_t roadblockId);
  // A roadblock opened or closed: its links follow.
  static void OnRoadblockChanged(int32_t roadblockId);
};
