/*
 * Gathers units in one shared list and turns that list into a move group taken from a fixed pool,
 * whose formations then receive the move orders. MoveSelection fills the list from a player's
 * selection, while FormFromUnits and MoveTo work on what the caller has put there through Units. A
 * group sits on either the free or the used list, and its node is set only while it is used.
 * Update returns groups whose formations have run out. Init has to come first, since the pools do
 * not exist before it.
 */
#include "pathing/UnitGroup.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "pathing/Formation.h"
#include "pathing/FormationPool.h"
#include "pathing/MoveGroup.h"
#include "pathing/PlacementSearch.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitOrderPool.h"

namespace {

// Placement flags of the free point a unit without a formation walks to:
// buildings, units, objects and the movement goals of others.
constexpr uint32_t kGoalFlags = 0x27;
constexpr float kFreeSearchRadius = 35.0f;

struct State {
  std::unique_ptr<MoveGroup[]> groups;
  Z_List<MoveGroup> freeMoveGroups;
  Z_List<MoveGroup> usedMoveGroups;
  Z_List<Unit> units;
  std::unique_ptr<FormationPool> formationPool;
  uint8_t initialised = 0;
  uint8_t enabled = 0;
  UnitGroup::SelectedUnitSource selection = nullptr;
};

State& S() {
  static State s;
  return s;
}

int CompareIds(const MoveGroup* a, const MoveGroup* b) { return a->id < b->id ? -1 : (a->id > b->id ? 1 : 0); }

bool Walking(const Unit& u) { return !u.IsDeadOrDying() && !object_handle::IsInactive(u.GetHandle()); }

bool GroupMovementOn(int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  return p && p->groupMovementOption != 0;
}

float PlanarSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

void ClearFormation(Unit& u) {
  u.groupEntry = nullptr;
  u.formationOffset = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
}

// RemoveValue takes the group from anywhere in the free list, as AllocateMoveGroupWithId may pick
// one from its middle. The node kept here is what FreeMoveGroup removes the group by and what
// OrderFreeMoveGroups reads as a sign that it is in use.
MoveGroup* TakeGroup(MoveGroup* g) {
  State& s = S();
  s.freeMoveGroups.RemoveValue(g);
  g->node = s.usedMoveGroups.PushFront(g);
  return g;
}

}  // namespace

void UnitGroup::SetSelectionSource(SelectedUnitSource source) { S().selection = source; }

bool UnitGroup::Init() {
  State& s = S();
  // A repeated call succeeds and leaves groups in use untouched.
  if (s.initialised) return true;
  s.freeMoveGroups.Init(kMoveGroupCount, kMoveGroupCount);
  s.usedMoveGroups.Init(kMoveGroupCount, kMoveGroupCount);
  s.freeMoveGroups.SetCompare(CompareIds);
  s.units.Init(8, 4);
  s.groups = std::make_unique<MoveGroup[]>(kMoveGroupCount);
  for (uint32_t i = 0; i < kMoveGroupCount; ++i) {
    // Ids are the array index plus one, so the group of an id is groups[id - 1];
    // OrderFreeMoveGroups relies on this.
    s.groups[i].id = i + 1;
    s.freeMoveGroups.Add(&s.groups[i]);
  }
  s.formationPool = std::make_unique<FormationPool>();
  if (!s.formationPool->Init()) return false;
  s.enabled = 1;
  s.initialised = 1;
  return true;
}

bool UnitGroup::LevelReset() {
  State& s = S();
  if (!s.initialised) return false;
  while (MoveGroup* g = s.usedMoveGroups.RemoveHead()) {
    g->Release();
    g->node = nullptr;
    s.freeMoveGroups.PushFront(g);
  }
  // Groups went back in whatever order the battle left them. Sorting by id makes the order in
  // which they are handed out independent of that history, which lockstep play needs.
  s.freeMoveGroups.Sort(true);
  s.units.RemoveAll();
  s.formationPool->Reset();
  return true;
}

bool UnitGroup::Shutdown() {
  State& s = S();
  if (!s.initialised) return false;
  // The lists hold pointers into the groups array, so they are emptied before the array goes.
  s.usedMoveGroups.FreeAll();
  s.freeMoveGroups.FreeAll();
  s.units.FreeAll();
  s.groups.reset();
  s.formationPool.reset();
  s.initialised = 0;
  return true;
}

bool UnitGroup::IsInitialised() { return S().initialised != 0; }

void UnitGroup::MoveSelection(int32_t player, bool keepMembership, const Z_Vector& target) {
  State& s = S();
  if (!s.initialised || !GroupMovementOn(player) || !s.selection) return;
  float x = 0.0f, y = 0.0f;
  uint32_t selected = 0, summed = 0;
  for (uint32_t i = 0;; ++i) {
    const ObjectHandle h = s.selection(player, i);
    if (h == object_handle::kNone) break;
    ++selected;
    Unit* u = GetUnitByHandle(h);
    if (!u) continue;
    // Done before the Walking test, so dying and inactive units lose their formation as well.
    if (!keepMembership) u->groupEntry = nullptr;
    if (!Walking(*u)) continue;
    x += u->position.x;
    y += u->position.y;
    ++summed;
  }
  // Only the units summed make the centre: a dying unit in the selection
  // must not pull it towards the map's origin.
  if (selected < 2 || summed == 0) return;
  const Z_Vector centre{x / float(summed), y / float(summed), 0.0f, 1.0f};
  s.units.RemoveAll();
  for (uint32_t i = 0; i < selected; ++i) {
    Unit* u = GetUnitByHandle(s.selection(player, i));
    // With keepMembership set, units that still belong to a formation are left out here. PushFront
    // makes the list run opposite to the selection order.
    if (u && Walking(*u) && !u->groupEntry) s.units.PushFront(u);
  }
  // A goal inside the group's own spread: the units go one by one.
  float spread = 0.0f;
  // The spread is the squared distance of the farthest unit from the centre, so no root is needed.
  // Units at (0, 0) and (6, 0) give centre (3, 0) and spread 9: a target at (3, 2) is 4 away
  // squared and splits them up, one at (3, 4) is 16 away and lets a group form.
  for (auto* n = s.units.Head(); n; n = n->next) {
    const float d = PlanarSquared(n->value->position, centre);
    if (d > spread) spread = d;
  }
  if (PlanarSquared(target, centre) <= spread) {
    for (auto* n = s.units.Head(); n; n = n->next) ClearFormation(*n->value);
    s.units.RemoveAll();
    return;
  }
  // With keepMembership set no group is made, but the gathered units stay in the list.
  if (!keepMembership && s.units.Count() > 1) MakeMoveGroup(target);
}

void UnitGroup::FormFromUnits() {
  State& s = S();
  const Unit* first = s.units.Head() ? s.units.Head()->value : nullptr;
  // The count is tested before first is used, so an empty list never reaches the null pointer.
  if (!s.initialised || s.units.Count() < 2 || !GroupMovementOn(first->GetOwner())) return;
  MakeMoveGroup(first->position);
}

void UnitGroup::MoveTo(const Z_Vector& target, uint32_t queueMode, uint8_t noAutoEngage, uint8_t flag, uint8_t run) {
  State& s = S();
  if (s.units.IsEmpty()) return;
  const uint8_t scriptOrder = flag ? 0 : 1;
  // A single unit gets no group and is sent to the exact target, without a search for a free
  // point.
  if (s.units.Count() == 1) {
    Unit* u = s.units.Head()->value;
    if (Walking(*u)) UnitOrderPool::IssueMoveAt(u, target, noAutoEngage, run, queueMode, scriptOrder);
    return;
  }
  // Null when the manager is not set up or every group is taken; the loop at the end then serves
  // the units that have no formation.
  MoveGroup* group = s.initialised ? MakeMoveGroup(target) : nullptr;
  if (group) {
    for (auto* f = group->formations.Head(); f; f = f->next)
      for (auto* m = f->value->members.Head(); m; m = m->next) {
        Unit* u = GetUnitByHandle(m->value);
        if (u && u->groupEntry && !u->IsDeadOrDying())
          UnitOrderPool::IssueGroupMoveAt(u, target, noAutoEngage, run, queueMode, scriptOrder);
      }
  }
  // Units left out of every formation (no room in the pools, or no class
  // shared with the others) walk to a free point near the goal alone.
  for (auto* n = s.units.Head(); n; n = n->next) {
    Unit* u = n->value;
    // A set groupEntry means a formation holds the unit, so this test keeps it from getting a
    // second order.
    if (u->groupEntry || !Walking(*u)) continue;
    Z_Vector spot;
    if (PlacementSearch::FindFreePositionNear(target, u->footprintRadius, spot, kFreeSearchRadius,
                                              u->pathRequest.movementMask, u, kGoalFlags, false, true, nullptr,
                                              false))
      UnitOrderPool::IssueMoveAt(u, spot, noAutoEngage, run, queueMode, scriptOrder);
  }
}

// Takes the head of the free list and leaves the gathered units in place for the caller. The group
// counts as used even if BuildFormations makes no formation; the next Update then frees it.
MoveGroup* UnitGroup::MakeMoveGroup(const Z_Vector& target) {
  State& s = S();
  if (!s.initialised || !s.freeMoveGroups.Head()) return nullptr;
  MoveGroup* g = TakeGroup(s.freeMoveGroups.Head()->value);
  float x = 0.0f, y = 0.0f;
  for (auto* n = s.units.Head(); n; n = n->next) {
    x += n->value->position.x;
    y += n->value->position.y;
  }
  // Dividing by 1 for an empty list gives a centroid at the origin instead of 0 / 0.
  const float c = s.units.IsEmpty() ? 1.0f : float(s.units.Count());
  g->centroid = Z_Vector{x / c, y / c, 0.0f, 1.0f};
  g->BuildFormations(s.units, target);
  return g;
}

// The reference is a list node, and it counts only while the formation it holds names that same
// node as its own. A node without a value, or one its formation no longer uses, gives null.
Formation* UnitGroup::GetEntryObject(const void* reference) {
  if (!reference) return nullptr;
  const auto* node = static_cast<const Formation::Node*>(reference);
  Formation* f = node->value;
  return f && f->node == node ? f : nullptr;
}

void UnitGroup::Update() {
  State& s = S();
  for (auto* n = s.usedMoveGroups.Head(); n;) {
    // Read before the group is updated, because FreeMoveGroup takes the current node out of the
    // list.
    auto* next = n->next;
    MoveGroup* g = n->value;
    g->Update();
    if (g->formations.IsEmpty()) FreeMoveGroup(g);
    n = next;
  }
}

MoveGroup* UnitGroup::AllocateMoveGroupWithId(uint32_t id) {
  State& s = S();
  for (auto* n = s.freeMoveGroups.Head(); n; n = n->next)
    if (n->value->id == id) return TakeGroup(n->value);
  return nullptr;
}

// A group that is not on the used list is left alone, so freeing one twice has no effect. The
// freed group goes to the front and is the next one MakeMoveGroup hands out.
void UnitGroup::FreeMoveGroup(MoveGroup* group) {
  State& s = S();
  if (!group || !s.usedMoveGroups.ContainsNode(group->node)) return;
  group->Release();
  s.usedMoveGroups.Remove(group->node);
  group->node = nullptr;
  s.freeMoveGroups.PushFront(group);
}

uint32_t UnitGroup::FreeMoveGroupIds(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (auto* f = S().freeMoveGroups.Head(); f && n < capacity; f = f->next) out[n++] = f->value->id;
  return n;
}

bool UnitGroup::OrderFreeMoveGroups(const uint32_t* ids, uint32_t count) {
  State& s = S();
  if (!s.initialised || count != s.freeMoveGroups.Count()) return false;
  bool seen[kMoveGroupCount] = {};
  for (uint32_t i = 0; i < count; ++i) {
    // Every id is checked before the list is touched. Distinct ids of unused groups, as many as
    // are free, can only be the free set: with 1 and 3 free, {3, 1} passes, {3, 3} fails as a
    // repeat and {3, 2} fails because group 2 has a node.
    if (ids[i] < 1 || ids[i] > kMoveGroupCount || seen[ids[i] - 1] || s.groups[ids[i] - 1].node) return false;
    seen[ids[i] - 1] = true;
  }
  s.freeMoveGroups.RemoveAll();
  for (uint32_t i = 0; i < count; ++i) s.freeMoveGroups.Add(&s.groups[ids[i] - 1]);
  return true;
}

uint8_t UnitGroup::Enabled() { return S().enabled; }

void UnitGroup::SetEnabled(uint8_t on) { S().enabled = on; }

Z_List<Unit>& UnitGroup::Units() { return S().units; }
FormationPool* UnitGroup::GetFormationPool() { return S().formationPool.get(); }
uint32_t UnitGroup::FreeMoveGroupCount() { return S().freeMoveGroups.Count(); }
uint32_t UnitGroup::UsedMoveGroupCount() { return S().usedMoveGroups.Count(); }
const Z_List<MoveGroup>& UnitGroup::UsedMoveGroups() { return S().usedMoveGroups; }
