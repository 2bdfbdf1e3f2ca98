/*
 * Hands out path records from one fixed array and waypoints from one pool, both created by Init
 * and reused until Shutdown. Each record sits in either the free or the used list, and its
 * poolNode, set only while used, tells which and lets it be unlinked without a search. Allocation
 * moves a record from free to used, and FreePath moves it back. LevelReset rebuilds both lists
 * without allocating the records again.
 */
#include "pathing/PathManager.h"

#include <vector>

#include "foundation/Z_List.h"
#include "pathing/Path.h"
#include "pathing/PathWaypoint.h"
#include "pathing/WaypointPool.h"

namespace {
Z_List<Path> g_freePaths;
Z_List<Path> g_usedPaths;
// Owns the records; both lists hold only pointers into this array, so they are emptied before it
// is deleted.
Path* g_records = nullptr;
uint32_t g_pathCount = 0;
WaypointPool* g_waypoints = nullptr;
// Set only once both pools exist, so a failed Init leaves the allocators answering null.
uint8_t g_initialised = 0;
}  // namespace

bool PathManager::Init(uint32_t pathCount, uint32_t waypointCount) {
  Shutdown();
  if (pathCount == 0) return false;
  g_freePaths.Init(pathCount, 0);
  g_usedPaths.Init(pathCount, 0);
  g_records = new Path[pathCount];
  g_pathCount = pathCount;
  for (uint32_t i = 0; i < pathCount; ++i) {
    // The id equals the array index, which OrderFreePaths relies on when it looks up a record by
    // id.
    g_records[i].id = i;
    g_freePaths.Add(&g_records[i]);
  }
  g_waypoints = new WaypointPool;
  if (!g_waypoints->Init(waypointCount)) {
    Shutdown();
    return false;
  }
  g_initialised = 1;
  return true;
}

bool PathManager::LevelReset() {
  if (!g_initialised) return false;
  for (uint32_t i = 0; i < g_pathCount; ++i) {
    g_records[i].waypoints.RemoveAll();  // their records come back with the pool below
    g_records[i].Clear();
    // Marks the record as free again; a stale node here would make FreePath unlink it from a list
    // that no longer holds it.
    g_records[i].poolNode = nullptr;
  }
  g_waypoints->Reset();
  g_usedPaths.RemoveAll();
  g_freePaths.RemoveAll();
  // Adding in index order makes id 0 the next record handed out.
  for (uint32_t i = 0; i < g_pathCount; ++i) g_freePaths.Add(&g_records[i]);
  return true;
}

bool PathManager::Shutdown() {
  const bool was = g_initialised != 0;
  g_freePaths.Clear();
  g_usedPaths.Clear();
  if (g_records) {
    // The records' lists hold waypoints of the pool freed below: drop the links first.
    for (uint32_t i = 0; i < g_pathCount; ++i) g_records[i].waypoints.RemoveAll();
  }
  delete[] g_records;
  g_records = nullptr;
  g_pathCount = 0;
  delete g_waypoints;
  g_waypoints = nullptr;
  g_initialised = 0;
  return was;
}

bool PathManager::IsInitialised() { return g_initialised != 0; }

Path* PathManager::AllocatePath() {
  if (!g_initialised) return nullptr;
  Path* p = g_freePaths.First();
  if (!p) return nullptr;
  g_freePaths.Remove(g_freePaths.Head());
  // The new used node is kept in the record; a non-null poolNode is what marks the path as in use.
  p->poolNode = g_usedPaths.PushFront(p);
  p->Clear();
  return p;
}

Path* PathManager::AllocatePathWithId(uint32_t id) {
  if (!g_initialised) return nullptr;
  for (Z_List<Path>::Node* n = g_freePaths.Head(); n; n = n->next) {
    if (n->value->id != id) continue;
    Path* p = n->value;
    // Removing the node inside the walk is fine because the loop returns before reading n->next
    // again.
    g_freePaths.Remove(n);
    p->poolNode = g_usedPaths.PushFront(p);
    p->Clear();
    return p;
  }
  return nullptr;
}

Path* PathManager::FindPathById(uint32_t id) {
  for (Z_List<Path>::Node* n = g_usedPaths.Head(); n; n = n->next)
    if (n->value->id == id) return n->value;
  return nullptr;
}

void PathManager::FreePath(Path* path) {
  if (!path || !path->poolNode) return;
  // Clear runs while the path is still in the used list, and the next line relies on it leaving
  // poolNode alone.
  path->Clear();
  g_usedPaths.Remove(path->poolNode);
  path->poolNode = nullptr;
  g_freePaths.PushFront(path);
}

Path* PathManager::ClonePath(const Path& source) {
  Path* copy = AllocatePath();
  if (!copy) return nullptr;
  for (Z_List<PathWaypoint>::Node* n = source.waypoints.Head(); n; n = n->next) {
    PathWaypoint* w = AllocateWaypoint();
    if (!w) {
      FreePath(copy);
      return nullptr;
    }
    w->CopyFrom(*n->value);
    if (!copy->PushBack(w)) {
      // The refused waypoint is not in the copy's list, so it goes back by itself before the copy
      // is freed.
      FreeWaypoint(w);
      FreePath(copy);
      return nullptr;
    }
  }
  copy->length = source.length;
  copy->hasAvoidance = source.hasAvoidance;
  return copy;
}

WaypointPool* PathManager::GetWaypointPool() { return g_waypoints; }

PathWaypoint* PathManager::AllocateWaypoint() { return g_waypoints ? g_waypoints->Allocate() : nullptr; }

void PathManager::FreeWaypoint(PathWaypoint* waypoint) {
  if (g_waypoints) g_waypoints->Free(waypoint);
}

Path* PathManager::FirstUsedPath() { return g_usedPaths.Head() ? g_usedPaths.Head()->value : nullptr; }

// Read the successor before freeing a path: FreePath clears poolNode, and the walk would then end
// early with null.
Path* PathManager::NextUsedPath(const Path* path) {
  return path && path->poolNode && path->poolNode->next ? path->poolNode->next->value : nullptr;
}

uint32_t PathManager::FreePathIds(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (Z_List<Path>::Node* f = g_freePaths.Head(); f && n < capacity; f = f->next) out[n++] = f->value->id;
  return n;
}

bool PathManager::OrderFreePaths(const uint32_t* ids, uint32_t count) {
  // With the count equal to the free list's, distinct ids of free records must cover the whole
  // list. For free ids 0, 2 and 3, the order 3, 0, 2 passes, while 3, 3, 0 fails at the second 3.
  if (!g_initialised || count != g_freePaths.Count()) return false;
  std::vector<uint8_t> seen(g_pathCount, 0);
  for (uint32_t i = 0; i < count; ++i) {
    // The range test comes first because it guards both array reads after it.
    if (ids[i] >= g_pathCount || seen[ids[i]] || g_records[ids[i]].poolNode) return false;
    seen[ids[i]] = 1;
  }
  g_freePaths.RemoveAll();
  for (uint32_t i = 0; i < count; ++i) g_freePaths.Add(&g_records[ids[i]]);
  return true;
}

uint32_t PathManager::FreePathCount() { return g_freePaths.Count(); }
uint32_t PathManager::UsedPathCount() { return g_usedPaths.Count(); }
