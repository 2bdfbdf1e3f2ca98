/*
 * Keeps the member list of a formation and derives from the members' current positions the
 * centroid, extents, pace and offsets that its movement works with. Members are stored as handles
 * and looked up on every pass, so a unit that no longer exists is skipped. Membership is
 * two-sided: the list holds the handle and the unit's groupEntry points back at the formation's
 * node. Prepare computes the figures in one go, while Refresh later drops members that no longer
 * take part and resets the formation when nobody is left.
 */
#include "pathing/Formation.h"

#include <limits>

#include "pathing/MoveGroup.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderController.h"

namespace {

constexpr int32_t kGroupMoveOrder = 29;
constexpr int32_t kMoveInFormationSuborder = 25;
constexpr int32_t kWalkAnimation = 96;
constexpr int32_t kRunAnimation = 87;
// A member slower than this cannot keep up and walks on its own.
constexpr float kSlowestMember = 0.8f;
// The largest float, so the first runner's speed normally replaces it; it also marks that no pace
// has been taken.
constexpr float kNoSpeed = std::numeric_limits<float>::max();

}  // namespace

std::vector<FormationSlot> Formation::candidateSlots;
std::vector<FormationSlot> Formation::placedSlots;
std::vector<FormationSlot> Formation::unplacedSlots;

Formation::Formation() { members.Init(8, 4); }

void Formation::ClearSlots() {
  candidateSlots.clear();
  placedSlots.clear();
  unplacedSlots.clear();
}

// The node must already be set, because it is what IsMember compares with.
void Formation::AddMember(Unit& unit) {
  members.AddTail(unit.GetHandle());
  unit.groupEntry = node;
}

void Formation::RemoveMember(Unit& unit) {
  members.RemoveValue(unit.GetHandle());
  unit.groupEntry = nullptr;
  unit.formationOffset = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
}

// Without the null test, a formation lacking a node would claim every unit that is in no
// formation.
bool Formation::IsMember(const Unit& unit) const { return node && unit.groupEntry == node; }

// The id and node stay as they are, so the record keeps its identity.
void Formation::Reset() {
  for (auto* n = members.Head(); n; n = n->next) {
    Unit* u = GetUnitByHandle(n->value);
    // A unit that has joined another formation since keeps that one.
    if (u && node && u->groupEntry == node) u->groupEntry = nullptr;
  }
  members.RemoveAll();
  spare = pathCentre = centroid = groupOffset = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  memberTurn = routeTurn = slotOrientation = Z_Quaternion{};
  reserved = 0;
  resetMark = 1;
  refreshMark = 0;
  spareIndex = -1;
  moveGroup = nullptr;
  speed = width = depth = 0.0f;
  ClearSlots();
}

void Formation::UpdateCentroid() {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  uint32_t count = 0;
  for (auto* n = members.Head(); n; n = n->next) {
    const Unit* u = GetUnitByHandle(n->value);
    if (!u) continue;
    x += u->position.x;
    y += u->position.y;
    z += u->position.z;
    ++count;
  }
  // With nobody found the previous centroid stands, which also avoids dividing by zero.
  if (count == 0) return;
  const float c = static_cast<float>(count);
  centroid = Z_Vector{x / c, y / c, z / c, 1.0f};
}

void Formation::UpdateGroupOffset(MoveGroup* group) {
  moveGroup = group;
  // Without a group the earlier groupOffset is left unchanged.
  if (!group) return;
  const float dx = centroid.x - group->centroid.x, dy = centroid.y - group->centroid.y;
  groupOffset = dx * dx + dy * dy > MoveGroup::kStragglerSquared ? Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}
                                                                   : Z_Vector{dx, dy, 0.0f, 1.0f};
}

void Formation::UpdateExtents() {
  // The bounds start just around the centroid, so width and depth never reach zero: a lone member
  // gives about 0.02, while members at x offsets -3 and 5 give a width of 8.
  float minX = -0.01f, maxX = 0.01f, minY = -0.01f, maxY = 0.01f;
  for (auto* n = members.Head(); n; n = n->next) {
    const Unit* u = GetUnitByHandle(n->value);
    if (!u) continue;
    const float x = u->position.x - centroid.x, y = u->position.y - centroid.y;
    if (x < minX) minX = x;
    else if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    else if (y > maxY) maxY = y;
  }
  width = maxX - minX;
  depth = maxY - minY;
}

// A running member sets the pace when it is the slowest runner; a walking
// one only while no pace has been taken yet.
void Formation::TakeSpeed(const Unit& unit, bool& counted) {
  counted = true;
  if (unit.orderController.HasRunFlag()) {
    // Runners at 4 and then 3 leave a pace of 3, and a walker after them changes nothing.
    const float run = UnitManager::GetTypeAnimationSpeed(unit.typeId, kRunAnimation);
    if (run < speed) speed = run;
  } else if (speed == kNoSpeed) {
    speed = UnitManager::GetTypeAnimationSpeed(unit.typeId, kWalkAnimation);
  }
}

void Formation::UpdateSpeed() {
  speed = kNoSpeed;
  bool counted = false;
  for (auto* n = members.Head(); n; n = n->next)
    if (const Unit* u = GetUnitByHandle(n->value)) TakeSpeed(*u, counted);
}

// Offsets are flat and relative to the stored centroid, so that must be current first.
void Formation::SetMemberOffsets() {
  for (auto* n = members.Head(); n; n = n->next)
    if (Unit* u = GetUnitByHandle(n->value))
      u->formationOffset = Z_Vector{u->position.x - centroid.x, u->position.y - centroid.y, 0.0f, 1.0f};
}

void Formation::Prepare(MoveGroup* group) {
  // The centroid comes first because the group offset and the extents are both measured from it.
  UpdateCentroid();
  UpdateGroupOffset(group);
  UpdateExtents();
  UpdateSpeed();
}

void Formation::Refresh() {
  speed = kNoSpeed;
  bool counted = false;
  for (auto* n = members.Head(); n;) {
    // Taken before the node may be removed below.
    auto* next = n->next;
    Unit* u = GetUnitByHandle(n->value);
    bool keep = false;
    if (u) {
      const UnitOrderController& c = u->orderController;
      const bool own = IsMember(*u);
      // The empty branches drop the member: here for being dead, in another formation or too slow,
      // next for having neither the group order nor the formation suborder in front.
      if (u->IsDeadOrDying() || !own || u->steer.maxSpeed < kSlowestMember) {
      } else if (!c.HasOrderOfType(kGroupMoveOrder) && c.GetFrontSuborderType() != kMoveInFormationSuborder) {
      } else if (u->movedThisTick || c.GetFrontOrderType() == kGroupMoveOrder) {
        TakeSpeed(*u, counted);
        keep = true;
      }
      // A unit that now belongs elsewhere keeps its new entry and only leaves this list.
      if (!keep && own) u->groupEntry = nullptr;
    }
    if (!keep) members.Remove(n);
    n = next;
  }
  UpdateCentroid();
  refreshMark = 0;
  if (!counted) Reset();
}
