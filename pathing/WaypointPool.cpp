#include "pathing/WaypointPool.h"

#include "pathing/PathWaypoint.h"

WaypointPool::~WaypointPool() { Destroy(); }

bool WaypointPool::Init(uint32_t capacity) {
  Destroy();
  if (capacity == 0) return false;
  capacity_ = capacity;
  records_ = new PathWaypoint[capacity];
  freeWaypoints_.Init(capacity, 0);
  usedWaypoints_.Init(capacity, 0);
  for (uint32_t i = 0; i < capacity; ++i) {
    records_[i].Reset();
    freeWaypoints_.Add(&records_[i]);
  }
  initialised_ = 1;
  return true;
}

void WaypointPool::Reset() {
  // Back to the state Init left: every record free, in record order. Free
  // records were cleared when they were given back (and are again when
  // taken): only the ones in use need it.
  for (auto* n = usedWaypoints_.Head(); n; n = n->next) {
    n->value->poolNode = nullptr;
    n->value->Reset();
  }
  usedWaypoints_.RemoveAll();
  freeWaypoints_.RemoveAll();
  for (uint32_t i = 0; i < capacity_; ++i) freeWaypoints_.Add(&records_[i]);
}

void WaypointPool::Destroy() {
  freeWaypoints_.Clear();
  usedWaypoints_.Clear();
  delete[] records_;
  records_ = nullptr;
  capacity_ = 0;
  initialised_ = 0;
}

PathWaypoint* WaypointPool::Allocate() {
  PathWaypoint* w = freeWaypoints_.First();
  if (!w) return nullptr;
  Z_List<PathWaypoint>::Node* node = usedWaypoints_.PushFront(w);
  if (!node) return nullptr;
  freeWaypoints_.Remove(freeWaypoints_.Head());
  w->Reset();
  w->poolNode = node;
  return w;
}

void WaypointPool::Free(PathWaypoint* waypoint) {
  if (!waypoint || !waypoint->poolNode) return;
  usedWaypoints_.Remove(waypoint->poolNode);
  waypoint->poolNode = nullptr;
  waypoint->Reset();
  freeWaypoints_.PushFront(waypoint);
}
