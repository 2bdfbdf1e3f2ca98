#pragma once
#include <cstdint>

#include "foundation/Z_List.h"

class PathWaypoint;

// The game's 20000 waypoint records, made once and handed out from a free
// list. Running out is answered with null, never with a record in use.
class WaypointPool {
 public:
  static constexpr uint32_t kCapacity = 20000;

  WaypointPool() = default;
  ~WaypointPool();
  WaypointPool(const WaypointPool&) = delete;
  WaypointPool& operator=(const WaypointPool&) = delete;

  // Creates and resets the records on the free list (capacity for tests).
  bool Init(uint32_t capacity = kCapacity);
  // Every used record back to the free list.
  void Reset();
  void Destroy();

  // The head of the free list, reset and moved to the used list; null when
  // every record is in use.
  PathWaypoint* Allocate();
  // Back to the head of the free list, reset. Nothing for null or for a
  // record that is not in use.
  void Free(PathWaypoint* waypoint);

  uint32_t FreeCount() const { return freeWaypoints_.Count(); }
  uint32_t UsedCount() const { return usedWaypoints_.Count(); }
  bool IsInitialised() const { return initialised_ != 0; }

 private:
  Z_List<PathWaypoint> freeWaypoints_;
  Z_List<PathWaypoint> usedWaypoints_;
  PathWaypoint* records_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t initialised_ = 0;
};
