/*
 * Splits a group's units into formations and keeps those formations up to date. BuildFormations
 * makes one formation when all units are close and compatible, and otherwise clusters them by
 * distance; both ways end in MakeFormation, which draws from the shared pool. Update then
 * refreshes the formations, gives back those that have shrunk too far, and at intervals lets
 * DropStragglers send far-off members on their own way. Formations belong to the pool, so they are
 * released to it rather than deleted.
 */
#include "pathing/MoveGroup.h"

#include "pathing/Formation.h"
#include "pathing/FormationPool.h"
#include "pathing/MovementClassTable.h"
#include "pathing/Path.h"
#include "pathing/UnitGroup.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"

namespace {

// The most units one pass of the clustering takes.
constexpr uint32_t kPassUnits = 31;

float PlanarSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

MoveGroup::MoveGroup() {
  formations.Init(8, 4);
  stragglers.Init(8, 4);
}

void MoveGroup::Release() {
  FormationPool* pool = UnitGroup::GetFormationPool();
  while (Formation* f = formations.RemoveHead())
    if (pool) pool->Release(f->node);
  stragglers.RemoveAll();
  centroid = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  tick = 0;
}

void MoveGroup::BuildFormations(Z_List<Unit>& units, const Z_Vector& /*target*/) {
  const Unit* reference = units.Head() ? units.Head()->value : nullptr;
  if (!reference) return;
  bool together = units.Count() <= kMaxFormationUnits;
  std::vector<ObjectHandle> handles;
  for (auto* n = units.Head(); n; n = n->next) {
    const Unit& u = *n->value;
    // Measured from the group's centroid, which must be set before this call. One unit that fails
    // is enough to send the whole group to clustering.
    if (PlanarSquared(u.position, centroid) > kCloseSquared ||
        u.pathRequest.pathingCategory != reference->pathRequest.pathingCategory ||
        MovementClassTable::CommonClass(u.pathRequest.movementClass, reference->pathRequest.movementClass) < 0)
      together = false;
    handles.push_back(u.GetHandle());
  }
  if (together) {
    if (Formation* f = MakeFormation(handles)) formations.Add(f);
    return;
  }
  // One set of units that can share a route: those whose movement classes
  // meet the first unit's (and each other's). The rest get no formation.
  std::vector<ObjectHandle> set;
  int32_t setClass = -1;
  for (ObjectHandle h : handles) {
    const Unit* u = GetUnitByHandle(h);
    if (!u) continue;
    if (set.empty()) {
      set.push_back(h);
      setClass = u->pathRequest.movementClass;
      continue;
    }
    // The class narrows as units join, so each newcomer is held against what all earlier ones
    // share, and the order of the units can decide who gets in.
    const int32_t common = MovementClassTable::CommonClass(setClass, u->pathRequest.movementClass);
    if (common < 0) continue;
    set.push_back(h);
    setClass = common;
  }
  // Clusters grow from a seed by passes of near units; the seed follows the
  // cluster's mean until the cluster spreads too far or is full.
  while (!set.empty()) {
    std::vector<ObjectHandle> cluster;
    const Unit* first = GetUnitByHandle(set.front());
    Z_Vector seed = first ? first->position : Z_Vector{};
    for (;;) {
      std::vector<ObjectHandle> pass, rest;
      for (ObjectHandle h : set) {
        const Unit* u = GetUnitByHandle(h);
        // The seed starts on the first unit, at distance 0, so while that unit exists the first
        // pass takes at least it and the set shrinks.
        if (u && pass.size() < kPassUnits && PlanarSquared(u->position, seed) < kCloseSquared) pass.push_back(h);
        else rest.push_back(h);
      }
      // Nobody left is near the moved seed: the cluster is complete.
      if (pass.empty()) break;
      set.swap(rest);
      cluster.insert(cluster.end(), pass.begin(), pass.end());
      float x = 0.0f, y = 0.0f, z = 0.0f;
      for (ObjectHandle h : cluster) {
        const Unit* u = GetUnitByHandle(h);
        x += u->position.x;
        y += u->position.y;
        z += u->position.z;
      }
      const float c = static_cast<float>(cluster.size());
      seed = Z_Vector{x / c, y / c, z / c, 1.0f};
      bool spread = cluster.size() >= kMaxFormationUnits;
      for (size_t i = 0; i < cluster.size() && !spread; ++i)
        spread = PlanarSquared(GetUnitByHandle(cluster[i])->position, seed) > kCloseSquared;
      if (spread) break;
    }
    // A seed that no longer exists takes nobody: it is dropped.
    if (cluster.empty()) {
      set.erase(set.begin());
      continue;
    }
    if (Formation* f = MakeFormation(cluster)) formations.Add(f);
  }
}

// Null without a pool or a free node; the units then stay without a formation. Handles that no
// longer resolve are skipped, so the head is the first unit still found, not always the first
// handle.
Formation* MoveGroup::MakeFormation(const std::vector<ObjectHandle>& handles) {
  FormationPool* pool = UnitGroup::GetFormationPool();
  Formation::Node* node = pool ? pool->Allocate() : nullptr;
  if (!node) return nullptr;
  Formation* f = node->value;
  bool head = true;
  for (ObjectHandle h : handles) {
    Unit* u = GetUnitByHandle(h);
    if (!u) continue;
    f->AddMember(*u);
    u->formationHead = head ? 1 : 0;
    head = false;
  }
  f->Prepare(this);
  f->SetMemberOffsets();
  f->memberTurn = Z_Quaternion{};
  f->reserved = 0;
  return f;
}

void MoveGroup::Update() {
  FormationPool* pool = UnitGroup::GetFormationPool();
  for (auto* n = formations.Head(); n;) {
    // Read before the node may be removed below.
    auto* next = n->next;
    Formation* f = n->value;
    f->Refresh();
    if (f->members.Count() < 2) {
      formations.Remove(n);
      if (pool) pool->Release(f->node);
    }
    n = next;
  }
  // Runs 1, 2, 3, 4, 0, so stragglers are dropped on every fifth update.
  tick = tick < 4 ? tick + 1 : 0;
  if (tick == 0) DropStragglers();
}

// Gathers first and removes afterwards, because RemoveMember would change the member list while it
// is being walked. A formation left with fewer than two members goes at the next Update.
void MoveGroup::DropStragglers() {
  for (auto* n = formations.Head(); n; n = n->next) {
    Formation* f = n->value;
    for (auto* m = f->members.Head(); m; m = m->next) {
      Unit* u = GetUnitByHandle(m->value);
      if (u && !u->IsDeadOrDying() && f->IsMember(*u) && PlanarSquared(u->position, f->centroid) > kStragglerSquared)
        stragglers.Add(u);
    }
  }
  for (auto* n = stragglers.Head(); n; n = n->next) {
    Unit* u = n->value;
    if (Formation* f = UnitGroup::GetEntryObject(u->groupEntry)) f->RemoveMember(*u);
    if (u->path && !u->path->IsEmpty()) {
      // Copied before the path is released, so the unit can ask for a way of its own to the same
      // end.
      const Z_Vector end = u->path->GetEndPosition();
      u->ReleasePath();
      u->RequestPathIfNone(end);
    }
  }
  stragglers.RemoveAll();
}
