#include "pathing/DynamicObstacleManager.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "buildings/Building.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_Geometry.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Point2D.h"
#include "foundation/Z_Rect.h"
#include "pathing/ObstacleFootprint.h"
#include "pathing/ObstacleGroup.h"
#include "pathing/ObstacleIndexWalk.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitMarker.h"

namespace {

constexpr float kCornerPadding = 0.05f;
constexpr float kEdgeTolerance = 0.005f;
constexpr uint32_t kMaxNeighbourUnits = 16;

// A member object while groups are taken apart and put together.
struct Member {
  int32_t kind = ObstacleFootprint::kUnit;
  Unit* unit = nullptr;
  Building* building = nullptr;
  bool operator==(const Member& o) const { return kind == o.kind && unit == o.unit && building == o.building; }
};

struct State {
  std::unique_ptr<ObstacleGroup[]> groups;
  std::unique_ptr<ObstacleFootprint[]> footprints;
  Z_List<ObstacleGroup> freeGroups, usedGroups;
  Z_List<ObstacleFootprint> freeFootprints, usedFootprints;
  // The ground rectangles of the buildings' collision boxes, by slot, in the
  // building-obstacle index.
  std::unique_ptr<UnitMarker[]> buildingObjects;
  DynamicObstacleManager::CollisionBoxSource boxes = nullptr;
  bool initialised = false;
  // Scratch of re-forming: search queue, visited and assigned objects.
  std::vector<Member> queue, visited, assigned, units, buildings;
  // The members of the group being re-formed, as a table of its records:
  // each object's footprint found by its slot or a binary search instead of
  // a walk of the list, and a mark per record for "queued or visited by a
  // search" (the union of the assigned, queued and visited lists of the
  // plain walk).
  struct OldMember {
    uint32_t handle;
    int32_t kind;
    const ObstacleFootprint* footprint;
    bool taken;
  };
  std::vector<OldMember> old;
  bool oldSorted = true;
  // By unit slot: the first unit record of the table with that slot, valid
  // while its stamp is the table's.
  struct SlotRecord {
    uint32_t stamp;
    int32_t record;
  };
  std::vector<SlotRecord> unitSlots;
  uint32_t tableStamp = 0;
  // The queue's building records, beside the queue (null for units).
  std::vector<const ObstacleFootprint*> queueRecords;
  // The objects one query of the search would queue, with their places in
  // the index's order.
  struct Found {
    ObjectIntervalIndex::Rank rank;
    int32_t record;
    Member member;
    const ObstacleFootprint* footprint;
  };
  std::vector<Found> found;
  bool plainReform = false;
};

State& S() {
  static State s;
  return s;
}

bool Contains(const std::vector<Member>& list, const Member& m) {
  for (const Member& x : list)
    if (x == m) return true;
  return false;
}

Member MemberOf(const ObstacleFootprint& f) {
  Member m;
  m.kind = f.kind;
  if (f.kind == ObstacleFootprint::kUnit) m.unit = GetUnitByHandle(ObjectHandle(f.handle));
  else m.building = GetBuildingByHandle(ObjectHandle(f.handle));
  return m;
}

ObstacleGroup*& GroupField(const Member& m) { return m.unit ? m.unit->obstacleGroup : m.building->obstacleGroup; }
bool Valid(const Member& m) { return m.unit || m.building; }

// A unit's box about its position from its disc rectangle.
Z_OrientedBox UnitBox(const Unit& u) {
  Z_Rect r;
  DynamicObstacleManager::SourceRect(u.avoidanceDisc, r);
  Z_OrientedBox box;
  const float hx = r.maxX - u.position.x, hy = r.minY - u.position.y;
  box.halfExtents = Z_Vector{hx < 0.0f ? -hx : hx, hy < 0.0f ? -hy : hy, 1.0f, 1.0f};
  box.centre = u.position;
  return box;
}

ObstacleFootprint* Create(ObstacleGroup& g, const Member& m) {
  return m.unit ? DynamicObstacleManager::CreateFootprint(g, *m.unit)
                : DynamicObstacleManager::CreateFootprint(g, *m.building);
}

// A member's record made and linked into the group, its bounds and signature
// left for the caller (they follow from the whole member list, so a group
// filled member by member needs them once, at the end).
ObstacleFootprint* UnitFootprint(ObstacleGroup& group, Unit& unit) {
  ObstacleFootprint* f = DynamicObstacleManager::AllocateFootprint();
  if (!f) return nullptr;
  f->handle = int32_t(unit.GetHandle());
  f->kind = ObstacleFootprint::kUnit;
  f->OpenAll();
  f->position = Z_Vector{unit.position.x, unit.position.y, 0.0f, 1.0f};
  f->source = &unit.avoidanceDisc;
  Z_Rect r;
  DynamicObstacleManager::SourceRect(unit.avoidanceDisc, r);
  const float p = kCornerPadding;
  const float outer[4][2] = {{r.minX - p, r.minY - p}, {r.maxX + p, r.minY - p}, {r.maxX + p, r.maxY + p},
                             {r.minX - p, r.maxY + p}};
  const float inner[4][2] = {{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}};
  for (int i = 0; i < 4; ++i) {
    f->corners[i] = Z_Vector{outer[i][0], outer[i][1], 0.0f, 1.0f};
    f->innerCorners[i] = Z_Vector{inner[i][0], inner[i][1], 0.0f, 1.0f};
  }
  f->box = UnitBox(unit);
  f->box.centre = f->position;
  group.InsertSorted(f);
  return f;
}

// The building footprint object of a slot spans the rectangle in the index,
// and the record takes it as its source.
void PlaceFootprintObject(ObstacleFootprint& f, uint32_t slot, const Z_Rect& r) {
  UnitMarker& o = S().buildingObjects[slot];
  o.position = Z_Vector{(r.minX + r.maxX) * 0.5f, (r.minY + r.maxY) * 0.5f, 0.0f, 1.0f};
  o.footprintHalfExtents = Z_Vector{(r.maxX - r.minX) * 0.5f, (r.maxY - r.minY) * 0.5f, 1.0f, 1.0f};
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kBuildingObstacles);
  if (o.spatialIndexEntry == SceneObject::kNoIndexEntry) index.Insert(o, slot);
  else index.Update(o);
  f.source = &o;
}

// A stored building footprint's object again, over its stored rectangle.
void TieBuildingFootprint(ObstacleFootprint& f) {
  const uint32_t slot = object_handle::SlotOf(uint32_t(f.handle));
  if (slot >= DynamicObstacleManager::kBuildingSlots || !S().buildingObjects) return;
  Z_Rect r(f.innerCorners[0].x, f.innerCorners[0].y, f.innerCorners[0].x, f.innerCorners[0].y);
  for (int i = 1; i < 4; ++i) {
    if (f.innerCorners[i].x < r.minX) r.minX = f.innerCorners[i].x;
    if (f.innerCorners[i].y < r.minY) r.minY = f.innerCorners[i].y;
    if (f.innerCorners[i].x > r.maxX) r.maxX = f.innerCorners[i].x;
    if (f.innerCorners[i].y > r.maxY) r.maxY = f.innerCorners[i].y;
  }
  PlaceFootprintObject(f, slot, r);
}

ObstacleFootprint* BuildingFootprint(ObstacleGroup& group, Building& building) {
  State& s = S();
  const uint32_t slot = object_handle::SlotOf(building.GetHandle());
  Z_OrientedBox box;
  if (slot >= DynamicObstacleManager::kBuildingSlots || !s.buildingObjects ||
      !DynamicObstacleManager::GetCollisionBox(building, box))
    return nullptr;
  ObstacleFootprint* f = DynamicObstacleManager::AllocateFootprint();
  if (!f) return nullptr;
  f->handle = int32_t(building.GetHandle());
  f->kind = ObstacleFootprint::kBuilding;
  f->OpenAll();
  f->box = box;
  f->position = Z_Vector{box.centre.x, box.centre.y, 0.0f, 1.0f};
  Z_Vector outer[4], inner[4];
  box.GetFootprintCorners(kCornerPadding, outer);
  box.GetFootprintCorners(0.0f, inner);
  Z_Rect r(inner[0].x, inner[0].y, inner[0].x, inner[0].y);
  for (int i = 0; i < 4; ++i) {
    f->corners[i] = Z_Vector{outer[i].x, outer[i].y, 0.0f, 1.0f};
    f->innerCorners[i] = Z_Vector{inner[i].x, inner[i].y, 0.0f, 1.0f};
    if (inner[i].x < r.minX) r.minX = inner[i].x;
    if (inner[i].y < r.minY) r.minY = inner[i].y;
    if (inner[i].x > r.maxX) r.maxX = inner[i].x;
    if (inner[i].y > r.maxY) r.maxY = inner[i].y;
  }
  PlaceFootprintObject(*f, slot, r);
  group.InsertSorted(f);
  return f;
}

// Puts the object in the group as Enter does, the bounds left for Settle.
void Put(ObstacleGroup* g, const Member& m) {
  if (g && (m.unit ? UnitFootprint(*g, *m.unit) : BuildingFootprint(*g, *m.building))) {
    GroupField(m) = g;
    return;
  }
  GroupField(m) = nullptr;
  if (m.unit) m.unit->ClearAvoidanceDisc();
}

// A part filled by Put: freed when nothing went in, else its bounds and
// signature from its members.
void Settle(ObstacleGroup* part) {
  if (!part) return;
  if (part->members.IsEmpty()) DynamicObstacleManager::FreeGroup(part);
  else part->UpdateBounds();
}

// Puts the object in the group; without a record it stays out of every group
// (a unit then withdraws its disc, so no mover sees an obstacle no group holds).
void Enter(ObstacleGroup* g, const Member& m) {
  if (g && Create(*g, m)) {
    GroupField(m) = g;
    return;
  }
  GroupField(m) = nullptr;
  if (m.unit) m.unit->ClearAvoidanceDisc();
}

bool IsUsed(const ObstacleGroup* g) { return g && g->inUse; }

// ---- the table of the re-formed group's records ----

bool RecordLess(const State::OldMember& a, const State::OldMember& b) {
  return ObstacleFootprint::Less(a.handle, a.kind, b.handle, b.kind);
}

void TakeRecords(const ObstacleGroup& g) {
  State& s = S();
  s.old.clear();
  s.oldSorted = true;
  if (s.unitSlots.empty()) s.unitSlots.assign(object_handle::PoolLimit(object_handle::kUnit), State::SlotRecord{0, -1});
  if (++s.tableStamp == 0) {
    for (State::SlotRecord& e : s.unitSlots) e.stamp = 0;
    s.tableStamp = 1;
  }
  for (auto* n = g.members.Head(); n; n = n->next) {
    const State::OldMember m{uint32_t(n->value->handle), n->value->kind, n->value, false};
    if (!s.old.empty() && RecordLess(m, s.old.back())) s.oldSorted = false;
    const uint32_t slot = object_handle::SlotOf(m.handle);
    if (m.kind == ObstacleFootprint::kUnit && slot < s.unitSlots.size() && s.unitSlots[slot].stamp != s.tableStamp)
      s.unitSlots[slot] = State::SlotRecord{s.tableStamp, int32_t(s.old.size())};
    s.old.push_back(m);
  }
}

// The table position of the record FindMember answers (the first one with
// the handle and kind); -1 for none. A list out of order (never made by
// InsertSorted) is asked itself.
int32_t RecordIndex(const ObstacleGroup& g, uint32_t handle, int32_t kind) {
  const State& s = S();
  if (s.oldSorted) {
    // A unit: the first record with the handle's slot is the first with the
    // handle when it holds that handle; no record with the slot, none with
    // the handle. A record of another generation there: the search decides.
    const uint32_t slot = object_handle::SlotOf(handle);
    if (kind == ObstacleFootprint::kUnit && slot < s.unitSlots.size()) {
      const State::SlotRecord& e = s.unitSlots[slot];
      if (e.stamp != s.tableStamp) return -1;
      if (s.old[size_t(e.record)].handle == handle) return e.record;
    }
    const State::OldMember key{handle, kind, nullptr, false};
    const auto at = std::lower_bound(s.old.begin(), s.old.end(), key, RecordLess);
    return at != s.old.end() && at->handle == handle && at->kind == kind ? int32_t(at - s.old.begin()) : -1;
  }
  const ObstacleFootprint* f = g.FindMember(handle, kind);
  for (size_t i = 0; f && i < s.old.size(); ++i)
    if (s.old[i].footprint == f) return int32_t(i);
  return -1;
}

// The objects one query found queued in the index's order, each record once.
void QueueFound() {
  State& s = S();
  if (s.found.size() > 1)
    std::sort(s.found.begin(), s.found.end(),
              [](const State::Found& a, const State::Found& b) { return a.rank < b.rank; });
  for (const State::Found& f : s.found) {
    if (s.old[size_t(f.record)].taken) continue;
    s.old[size_t(f.record)].taken = true;
    s.queue.push_back(f.member);
    s.queueRecords.push_back(f.footprint);
  }
}

// Where a member looks for its neighbours: a unit from its disc, a building
// from its record in the old group (false without one).
bool MemberShape(const Member& m, const ObstacleFootprint* record, Z_Rect& r, Z_OrientedBox& box) {
  if (m.unit) {
    DynamicObstacleManager::SourceRect(m.unit->avoidanceDisc, r);
    box = UnitBox(*m.unit);
    return true;
  }
  if (!record) return false;
  DynamicObstacleManager::SourceRect(*record, r);
  box = record->box;
  return true;
}

// Breadth-first over the members of `old` that touch, starting at `start`
// (its record at `startRecord`, not yet taken); the connected set ends in the
// visited list in the plain walk's order, each of them marked taken. An
// object's record stands for the object: a live object has one handle, and
// the record is the one found by that handle.
void CollectConnected(const Member& start, int32_t startRecord, const ObstacleGroup& old) {
  State& s = S();
  s.visited.clear();
  s.queue.clear();
  s.queueRecords.clear();
  s.old[size_t(startRecord)].taken = true;
  size_t head = 0;
  Member current = start;
  const ObstacleFootprint* record = s.old[size_t(startRecord)].footprint;
  for (bool first = true; first || head < s.queue.size(); first = false) {
    if (!first) {
      record = s.queueRecords[head];
      current = s.queue[head++];
    }
    // Only what no list holds is queued, so nothing is visited twice.
    s.visited.push_back(current);
    Z_Rect r;
    Z_OrientedBox box;
    if (!MemberShape(current, record, r, box)) continue;
    // The index hands the entries out in no set order, with their places in
    // its own; what passes is queued in that order. Only records taken
    // before this query are turned away at once: a second entry of one
    // record finds it taken when the passing ones are queued.
    s.found.clear();
    obstacle_index::InRectRanked(SpatialIndexes::kUnitObstacles, r, [&](uint32_t value, ObjectIntervalIndex::Rank rank) {
      Unit* u = DynamicObstacleManager::UnitAtIndexValue(value);
      if (!u || u->IsDeadOrDying()) return;
      const int32_t at = RecordIndex(old, u->GetHandle(), ObstacleFootprint::kUnit);
      if (at < 0 || s.old[size_t(at)].taken) return;
      // From a building a unit counts only where its box meets the building's.
      if (current.building && !Z_OrientedBox::Intersects2D(UnitBox(*u), box, false)) return;
      Member m;
      m.unit = u;
      s.found.push_back(State::Found{rank, at, m, nullptr});
    });
    QueueFound();
    if (!current.unit) continue;  // two buildings meet only through units
    obstacle_index::InRectRanked(SpatialIndexes::kBuildingObstacles, r, [&](uint32_t value, ObjectIntervalIndex::Rank rank) {
      Building* b = DynamicObstacleManager::BuildingAtIndexValue(value);
      if (!b) return;
      const int32_t at = RecordIndex(old, b->GetHandle(), ObstacleFootprint::kBuilding);
      if (at < 0 || s.old[size_t(at)].taken) return;
      const ObstacleFootprint* f = s.old[size_t(at)].footprint;
      if (!Z_OrientedBox::Intersects2D(f->box, box, false)) return;
      Member m;
      m.kind = ObstacleFootprint::kBuilding;
      m.building = b;
      s.found.push_back(State::Found{rank, at, m, f});
    });
    QueueFound();
  }
}

// The plain walk of the re-forming search: every lookup a walk of a list.
// Breadth-first over the members of `old` that touch, starting at `start`;
// the connected set ends in the visited list.
void CollectConnectedByListWalk(const Member& start, const ObstacleGroup& old) {
  State& s = S();
  s.visited.clear();
  s.queue.clear();
  size_t head = 0;
  auto wanted = [&](const Member& m) {
    return !Contains(s.assigned, m) && !Contains(s.queue, m) && !Contains(s.visited, m);
  };
  Member current = start;
  for (bool first = true; first || head < s.queue.size(); first = false) {
    if (!first) current = s.queue[head++];
    if (!Contains(s.visited, current)) s.visited.push_back(current);
    Z_Rect r;
    Z_OrientedBox box;
    const ObstacleFootprint* record =
        current.unit ? nullptr
                     : DynamicObstacleManager::FindObjectFootprint(old, current.building->GetHandle(),
                                                                   ObstacleFootprint::kBuilding);
    if (!MemberShape(current, record, r, box)) continue;
    obstacle_index::InRect(SpatialIndexes::kUnitObstacles, r, [&](uint32_t value) {
      Unit* u = DynamicObstacleManager::UnitAtIndexValue(value);
      if (!u || u->IsDeadOrDying()) return true;
      if (!DynamicObstacleManager::FindObjectFootprint(old, u->GetHandle(), ObstacleFootprint::kUnit)) return true;
      Member m;
      m.unit = u;
      if (!wanted(m)) return true;
      // From a building a unit counts only where its box meets the building's.
      if (current.building && !Z_OrientedBox::Intersects2D(UnitBox(*u), box, false)) return true;
      s.queue.push_back(m);
      return true;
    });
    if (!current.unit) continue;  // two buildings meet only through units
    obstacle_index::InRect(SpatialIndexes::kBuildingObstacles, r, [&](uint32_t value) {
      Building* b = DynamicObstacleManager::BuildingAtIndexValue(value);
      if (!b) return true;
      const ObstacleFootprint* f =
          DynamicObstacleManager::FindObjectFootprint(old, b->GetHandle(), ObstacleFootprint::kBuilding);
      if (!f) return true;
      Member m;
      m.kind = ObstacleFootprint::kBuilding;
      m.building = b;
      if (!wanted(m) || !Z_OrientedBox::Intersects2D(f->box, box, false)) return true;
      s.queue.push_back(m);
      return true;
    });
  }
}

// Each building of the group into a group of its own; the old one freed.
void SeparateBuildings(ObstacleGroup* g) {
  State& s = S();
  s.buildings.clear();
  for (auto* n = g->members.Head(); n; n = n->next)
    if (n->value->kind == ObstacleFootprint::kBuilding) s.buildings.push_back(MemberOf(*n->value));
  for (const Member& m : s.buildings) {
    if (!m.building) continue;
    ObstacleGroup* own = DynamicObstacleManager::AllocateGroup();
    Enter(own, m);
    if (own && own->members.IsEmpty()) DynamicObstacleManager::FreeGroup(own);
  }
  DynamicObstacleManager::FreeGroup(g);
}

bool Stays(const ObstacleGroup& g) {
  const uint32_t count = g.MemberCount();
  if (count == 0) return true;
  if (count == 1) return g.HasBuilding() || g.HasStrikingUnit();
  return g.HasEnemyPair() || g.HasStrikingUnit();
}

// Frees the groups that no longer hold a fight: lone idle units, and clumps
// with no enemy pair and no striking unit (their buildings kept, alone).
void CleanUp() {
  State& s = S();
  ObstacleGroup* lastStayed = nullptr;
  auto* n = s.usedGroups.Head();
  while (n) {
    ObstacleGroup* g = n->value;
    if (Stays(*g)) {
      lastStayed = g;
      n = n->next;
      continue;
    }
    bool freed = true;
    if (g->HasBuilding()) {
      g->DropUnitMembers();
      if (g->MemberCount() >= 2) SeparateBuildings(g);
      else freed = false;
    } else {
      g->ReleaseMembers(true);
      DynamicObstacleManager::FreeGroup(g);
    }
    if (!freed) {
      lastStayed = g;
      n = n->next;
      continue;
    }
    n = lastStayed ? lastStayed->poolNode->next : s.usedGroups.Head();
  }
}

// Re-forming as first written: the plain walk that ReformGroup's table walk
// must match, kept as its reference.
void ReformByListWalk(ObstacleGroup* group) {
  State& s = S();
  for (auto* n = group->members.Head(); n; n = n->next) {
    const Member m = MemberOf(*n->value);
    if (Valid(m)) GroupField(m) = nullptr;
  }
  s.assigned.clear();
  for (auto* n = group->members.Head(); n; n = n->next) {
    const Member m = MemberOf(*n->value);
    if (!Valid(m) || GroupField(m) || Contains(s.assigned, m)) continue;
    CollectConnectedByListWalk(m, *group);
    if (s.visited.empty()) continue;
    ObstacleGroup* part = DynamicObstacleManager::AllocateGroup();
    for (const Member& v : s.visited) {
      s.assigned.push_back(v);
      Enter(part, v);
    }
    if (part && part->members.IsEmpty()) DynamicObstacleManager::FreeGroup(part);
  }
  DynamicObstacleManager::FreeGroup(group);
  CleanUp();
}

}  // namespace

bool DynamicObstacleManager::Init() {
  State& s = S();
  if (s.initialised) return true;
  s.groups = std::make_unique<ObstacleGroup[]>(kGroupCount);
  s.footprints = std::make_unique<ObstacleFootprint[]>(kFootprintCount);
  s.buildingObjects = std::make_unique<UnitMarker[]>(kBuildingSlots);
  s.freeGroups.Init(kGroupCount, 0);
  s.usedGroups.Init(kGroupCount, 0);
  s.freeFootprints.Init(kFootprintCount, 0);
  s.usedFootprints.Init(kFootprintCount, 0);
  for (uint32_t i = 0; i < kGroupCount; ++i) {
    s.groups[i].id = int32_t(i + 1);
    s.groups[i].poolNode = s.freeGroups.Add(&s.groups[i]);
  }
  for (uint32_t i = 0; i < kFootprintCount; ++i) s.footprints[i].poolNode = s.freeFootprints.Add(&s.footprints[i]);
  for (std::vector<Member>* v : {&s.queue, &s.visited, &s.assigned, &s.units, &s.buildings}) v->reserve(kFootprintCount);
  s.old.reserve(kFootprintCount);
  s.queueRecords.reserve(kFootprintCount);
  s.found.reserve(kFootprintCount);
  s.initialised = true;
  return true;
}

void DynamicObstacleManager::Shutdown() {
  State& s = S();
  if (!s.initialised) return;
  for (auto* n = s.usedGroups.Head(); n; n = n->next)
    for (auto* m = n->value->members.Head(); m; m = m->next)
      if (m->value->kind == ObstacleFootprint::kUnit)
        if (Unit* u = GetUnitByHandle(ObjectHandle(m->value->handle))) u->obstacleGroup = nullptr;
  LevelReset();
  s.freeGroups.FreeAll();
  s.usedGroups.FreeAll();
  s.freeFootprints.FreeAll();
  s.usedFootprints.FreeAll();
  s.groups.reset();
  s.footprints.reset();
  s.buildingObjects.reset();
  s.plainReform = false;
  s.initialised = false;
}

bool DynamicObstacleManager::IsInitialised() { return S().initialised; }

void DynamicObstacleManager::LevelReset() {
  State& s = S();
  if (!s.initialised) return;
  while (auto* n = s.usedGroups.Head()) FreeGroup(n->value);
  // Free groups back in ascending id order: the next battle starts at id 1.
  s.freeGroups.Init(kGroupCount, 0);
  for (uint32_t i = 0; i < kGroupCount; ++i) s.groups[i].poolNode = s.freeGroups.Add(&s.groups[i]);
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kBuildingObstacles);
  for (uint32_t i = 0; i < kBuildingSlots; ++i) {
    UnitMarker& o = s.buildingObjects[i];
    if (o.spatialIndexEntry != SceneObject::kNoIndexEntry && index.IsSetUp()) index.Remove(o);
    o.spatialIndexEntry = SceneObject::kNoIndexEntry;
  }
}

void DynamicObstacleManager::SetCollisionBoxSource(CollisionBoxSource source) { S().boxes = source; }

bool DynamicObstacleManager::GetCollisionBox(Building& building, Z_OrientedBox& out) {
  return S().boxes && S().boxes(building, out);
}

// ---- pools ----

ObstacleGroup* DynamicObstacleManager::AllocateGroup() {
  State& s = S();
  auto* n = s.initialised ? s.freeGroups.Head() : nullptr;
  if (!n) return nullptr;
  ObstacleGroup* g = n->value;
  s.freeGroups.Remove(n);
  g->poolNode = s.usedGroups.PushFront(g);
  g->inUse = 1;
  g->Reset();
  return g;
}

ObstacleGroup* DynamicObstacleManager::AllocateGroupWithId(int32_t id) {
  State& s = S();
  if (!s.initialised || id < 1 || id > int32_t(kGroupCount)) return nullptr;
  ObstacleGroup* g = &s.groups[id - 1];
  if (g->inUse) return nullptr;
  s.freeGroups.Remove(g->poolNode);
  g->poolNode = s.usedGroups.PushFront(g);
  g->inUse = 1;
  return g;
}

ObstacleGroup* DynamicObstacleManager::FindGroup(int32_t id) {
  for (auto* n = S().usedGroups.Head(); n; n = n->next)
    if (n->value->id == id) return n->value;
  return nullptr;
}

void DynamicObstacleManager::FreeGroup(ObstacleGroup* group) {
  State& s = S();
  if (!IsUsed(group)) return;
  group->Reset();
  s.usedGroups.Remove(group->poolNode);
  group->poolNode = s.freeGroups.PushFront(group);
  group->inUse = 0;
}

ObstacleFootprint* DynamicObstacleManager::AllocateFootprint() {
  State& s = S();
  auto* n = s.initialised ? s.freeFootprints.Head() : nullptr;
  if (!n) return nullptr;
  ObstacleFootprint* f = n->value;
  s.freeFootprints.Remove(n);
  f->poolNode = s.usedFootprints.PushFront(f);
  f->inUse = 1;
  return f;
}

void DynamicObstacleManager::FreeFootprint(ObstacleFootprint* record) {
  State& s = S();
  if (!record || !record->inUse) return;
  record->OpenAll();
  record->source = nullptr;
  record->inUse = 0;
  s.usedFootprints.Remove(record->poolNode);
  record->poolNode = s.freeFootprints.PushFront(record);
}

ObstacleFootprint* DynamicObstacleManager::FindFootprintByHandle(int32_t handle) {
  for (auto* n = S().usedFootprints.Head(); n; n = n->next)
    if (n->value->handle == handle) return n->value;
  return nullptr;
}

uint32_t DynamicObstacleManager::UsedGroupCount() { return S().usedGroups.Count(); }
uint32_t DynamicObstacleManager::UsedFootprintCount() { return S().usedFootprints.Count(); }
uint32_t DynamicObstacleManager::RecordNumber(const ObstacleFootprint* record) {
  const ObstacleFootprint* first = S().footprints.get();
  for (uint32_t i = 0; first && i < kFootprintCount; ++i)
    if (&first[i] == record) return i;
  return kFootprintCount;
}
ObstacleGroup* DynamicObstacleManager::FirstUsedGroup() {
  auto* n = S().usedGroups.Head();
  return n ? n->value : nullptr;
}
ObstacleGroup* DynamicObstacleManager::NextUsedGroup(const ObstacleGroup* group) {
  auto* n = IsUsed(group) ? group->poolNode->next : nullptr;
  return n ? n->value : nullptr;
}

ObstacleFootprint* DynamicObstacleManager::FirstUsedFootprint() {
  auto* n = S().initialised ? S().usedFootprints.Head() : nullptr;
  return n ? n->value : nullptr;
}

ObstacleFootprint* DynamicObstacleManager::NextUsedFootprint(const ObstacleFootprint* record) {
  auto* n = record && record->inUse && record->poolNode ? record->poolNode->next : nullptr;
  return n ? n->value : nullptr;
}

uint32_t DynamicObstacleManager::FreeGroupIds(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (auto* f = S().freeGroups.Head(); f && n < capacity; f = f->next) out[n++] = uint32_t(f->value->id);
  return n;
}

bool DynamicObstacleManager::OrderFreeGroups(const uint32_t* ids, uint32_t count) {
  State& s = S();
  if (!s.initialised || count != s.freeGroups.Count()) return false;
  std::vector<uint8_t> seen(kGroupCount, 0);
  for (uint32_t i = 0; i < count; ++i) {
    if (ids[i] < 1 || ids[i] > kGroupCount || seen[ids[i] - 1] || s.groups[ids[i] - 1].inUse) return false;
    seen[ids[i] - 1] = 1;
  }
  s.freeGroups.RemoveAll();
  for (uint32_t i = 0; i < count; ++i) s.groups[ids[i] - 1].poolNode = s.freeGroups.Add(&s.groups[ids[i] - 1]);
  return true;
}

// ---- membership ----

ObstacleFootprint* DynamicObstacleManager::CreateFootprint(ObstacleGroup& group, Unit& unit) {
  ObstacleFootprint* f = UnitFootprint(group, unit);
  if (f) group.UpdateBounds();
  return f;
}

ObstacleFootprint* DynamicObstacleManager::CreateFootprint(ObstacleGroup& group, Building& building) {
  ObstacleFootprint* f = BuildingFootprint(group, building);
  if (f) group.UpdateBounds();
  return f;
}

void DynamicObstacleManager::RemoveFootprint(ObstacleGroup& group, uint32_t handle, int32_t kind) {
  for (auto* n = group.members.Head(); n; n = n->next) {
    if (uint32_t(n->value->handle) != handle || n->value->kind != kind) continue;
    ObstacleFootprint* f = n->value;
    group.members.Remove(n);
    FreeFootprint(f);
    if (!group.members.IsEmpty()) group.UpdateBounds();
    return;
  }
}

ObstacleFootprint* DynamicObstacleManager::FindObjectFootprint(const ObstacleGroup& group, uint32_t handle,
                                                               int32_t kind) {
  return group.FindMember(handle, kind);
}

ObstacleGroup* DynamicObstacleManager::MergeGroups(const int32_t* ids, uint32_t count) {
  State& s = S();
  s.units.clear();
  s.buildings.clear();
  for (uint32_t i = 0; i < count; ++i) {
    ObstacleGroup* g = FindGroup(ids[i]);
    if (!g) continue;
    for (auto* n = g->members.Head(); n; n = n->next) {
      const Member m = MemberOf(*n->value);
      if (!Valid(m)) continue;
      (m.unit ? s.units : s.buildings).push_back(m);
    }
    g->ReleaseMembers(false);
    FreeGroup(g);
  }
  ObstacleGroup* merged = AllocateGroup();
  if (s.plainReform) {
    for (const Member& m : s.units) Enter(merged, m);
    for (const Member& m : s.buildings) Enter(merged, m);
    return merged;
  }
  for (const Member& m : s.units) Put(merged, m);
  for (const Member& m : s.buildings) Put(merged, m);
  if (merged && !merged->members.IsEmpty()) merged->UpdateBounds();
  return merged;
}

void DynamicObstacleManager::ReformGroup(ObstacleGroup* group) {
  State& s = S();
  if (!IsUsed(group)) return;
  if (s.plainReform) {
    ReformByListWalk(group);
    return;
  }
  for (auto* n = group->members.Head(); n; n = n->next) {
    const Member m = MemberOf(*n->value);
    if (Valid(m)) GroupField(m) = nullptr;
  }
  TakeRecords(*group);
  for (auto* n = group->members.Head(); n; n = n->next) {
    const Member m = MemberOf(*n->value);
    if (!Valid(m) || GroupField(m)) continue;
    const int32_t at = RecordIndex(*group, uint32_t(n->value->handle), n->value->kind);
    if (at < 0 || s.old[size_t(at)].taken) continue;
    CollectConnected(m, at, *group);
    if (s.visited.empty()) continue;
    ObstacleGroup* part = AllocateGroup();
    for (const Member& v : s.visited) Put(part, v);
    Settle(part);
  }
  FreeGroup(group);
  CleanUp();
}

void DynamicObstacleManager::UseListWalkReform(bool on) { S().plainReform = on; }

// ---- the members' side ----

void DynamicObstacleManager::JoinUnit(Unit& unit) {
  if (unit.obstacleGroup || !S().initialised) return;
  Z_Rect square;
  SourceRect(unit.avoidanceDisc, square);
  int32_t ids[kMaxNeighbourUnits + DynamicObstacleManager::kBuildingSlots];
  uint32_t idCount = 0;
  auto note = [&](const ObstacleGroup* g) {
    if (!IsUsed(g)) return;
    for (uint32_t i = 0; i < idCount; ++i)
      if (ids[i] == g->id) return;
    ids[idCount++] = g->id;
  };
  uint32_t units = 0;
  obstacle_index::InRect(SpatialIndexes::kUnitObstacles, square, [&](uint32_t value) {
    Unit* u = UnitAtIndexValue(value);
    if (!u || u == &unit) return true;
    note(u->obstacleGroup);
    return ++units < kMaxNeighbourUnits;
  });
  const Z_Vector c[4] = {{square.minX, square.minY, 0, 1}, {square.maxX, square.minY, 0, 1},
                         {square.maxX, square.maxY, 0, 1}, {square.minX, square.maxY, 0, 1}};
  obstacle_index::InRect(SpatialIndexes::kBuildingObstacles, square, [&](uint32_t value) {
    Building* b = BuildingAtIndexValue(value);
    const ObstacleGroup* g = b ? b->obstacleGroup : nullptr;
    const ObstacleFootprint* f = IsUsed(g) ? g->FindMember(b->GetHandle(), ObstacleFootprint::kBuilding) : nullptr;
    if (!f) return true;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        bool parallel = false;
        Z_Point2D at;
        const Z_Segment2D edge(f->innerCorners[i].x, f->innerCorners[i].y, f->innerCorners[(i + 1) & 3].x,
                               f->innerCorners[(i + 1) & 3].y);
        const Z_Segment2D side(c[j].x, c[j].y, c[(j + 1) & 3].x, c[(j + 1) & 3].y);
        if (IntersectSegments2D(edge, side, parallel, kEdgeTolerance, at)) {
          note(g);
          return true;
        }
      }
    return true;
  });
  ObstacleGroup* g = idCount == 0 ? AllocateGroup() : idCount == 1 ? FindGroup(ids[0]) : MergeGroups(ids, idCount);
  Member self;
  self.unit = &unit;
  Enter(g, self);
  if (g && g->members.IsEmpty()) FreeGroup(g);
}

void DynamicObstacleManager::LeaveUnit(Unit& unit) {
  ObstacleGroup* g = unit.obstacleGroup;
  unit.obstacleGroup = nullptr;
  if (!IsUsed(g) || !g->FindMember(unit.GetHandle(), ObstacleFootprint::kUnit)) return;
  RemoveFootprint(*g, unit.GetHandle(), ObstacleFootprint::kUnit);
  if (g->MemberCount() == 1 && g->HasBuilding()) return;
  ReformGroup(g);
}

void DynamicObstacleManager::PlaceBuilding(Building& building) {
  if (!S().initialised) return;
  if (GroupOf(building) && building.obstacleGroup->FindMember(building.GetHandle(), ObstacleFootprint::kBuilding))
    return;
  // A footprint of this building already stands in a group (a battle put
  // back from a saved game): the building takes it back, with its footprint
  // object over the stored rectangle, rather than a second one.
  for (auto* n = S().usedGroups.Head(); n; n = n->next)
    if (ObstacleFootprint* f = n->value->FindMember(building.GetHandle(), ObstacleFootprint::kBuilding)) {
      TieBuildingFootprint(*f);
      building.obstacleGroup = n->value;
      return;
    }
  ObstacleGroup* g = AllocateGroup();
  if (!g) return;
  if (!CreateFootprint(*g, building)) {
    FreeGroup(g);
    return;
  }
  building.obstacleGroup = g;
}

void DynamicObstacleManager::TieRestoredUnitFootprints() {
  for (auto* n = S().usedGroups.Head(); n; n = n->next)
    for (auto* m = n->value->members.Head(); m; m = m->next) {
      ObstacleFootprint& f = *m->value;
      if (f.kind != ObstacleFootprint::kUnit || f.source) continue;
      if (Unit* u = GetUnitByHandle(ObjectHandle(uint32_t(f.handle)))) f.source = &u->avoidanceDisc;
    }
}

void DynamicObstacleManager::RemoveBuilding(Building& building) {
  State& s = S();
  ObstacleGroup* g = building.obstacleGroup;
  building.obstacleGroup = nullptr;
  if (IsUsed(g) && g->FindMember(building.GetHandle(), ObstacleFootprint::kBuilding)) {
    RemoveFootprint(*g, building.GetHandle(), ObstacleFootprint::kBuilding);
    if (g->members.IsEmpty()) FreeGroup(g);
    else ReformGroup(g);
  }
  const uint32_t slot = object_handle::SlotOf(building.GetHandle());
  if (s.buildingObjects && slot < kBuildingSlots) {
    UnitMarker& o = s.buildingObjects[slot];
    if (o.spatialIndexEntry != SceneObject::kNoIndexEntry) SpatialIndexes::Get(SpatialIndexes::kBuildingObstacles).Remove(o);
    o.spatialIndexEntry = SceneObject::kNoIndexEntry;
  }
}

SceneObject* DynamicObstacleManager::BuildingFootprintObject(uint32_t slot) {
  return S().buildingObjects && slot < kBuildingSlots ? &S().buildingObjects[slot] : nullptr;
}

Unit* DynamicObstacleManager::UnitAtIndexValue(uint32_t value) {
  Unit* u = GetUnitSlotByHandle(ObjectHandle(value & object_handle::kSlotMask));
  return u && !object_handle::IsInactive(u->GetHandle()) ? u : nullptr;
}

Building* DynamicObstacleManager::BuildingAtIndexValue(uint32_t value) {
  Building* b = GetBuildingSlotByHandle((value & object_handle::kSlotMask) |
                                        (object_handle::kBuilding << object_handle::kKindShift));
  return b && !object_handle::IsInactive(b->GetHandle()) ? b : nullptr;
}

ObstacleGroup* DynamicObstacleManager::GroupOf(const Unit& unit) {
  return IsUsed(unit.obstacleGroup) ? unit.obstacleGroup : nullptr;
}
ObstacleGroup* DynamicObstacleManager::GroupOf(const Building& building) {
  return IsUsed(building.obstacleGroup) ? building.obstacleGroup : nullptr;
}

void DynamicObstacleManager::SourceRect(const ObstacleFootprint& record, Z_Rect& out) {
  if (record.source) SourceRect(*record.source, out);
  else out.SetZero();
}

void DynamicObstacleManager::SourceRect(const SceneObject& source, Z_Rect& out) {
  Z_AxisBox b;
  source.GetBounds(b);
  out.Set(b.centre.x - b.halfExtents.x, b.centre.y - b.halfExtents.y, b.centre.x + b.halfExtents.x,
          b.centre.y + b.halfExtents.y);
}
