#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_List.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_ValueList.h"
#include "foundation/Z_Vector.h"
#include "pathing/FormationSlot.h"
#include "scene/ObjectHandle.h"

class MoveGroup;
class Path;
class Unit;
struct PathRequest;

// Units of one group move that walk one shared route: every member keeps its
// offset from the formation's centroid, the route's corners are widened to
// the formation's size and each member gets a place at the goal in the
// formation's shape. Records live in the formation pool (500, ids 1..500);
// a member refers to its formation by the record's node in the pool's used
// list (the unit's groupEntry). Lockstep simulation code.
class Formation {
 public:
  using Node = Z_List<Formation>::Node;

  Formation();
  Formation(const Formation&) = delete;
  Formation& operator=(const Formation&) = delete;

  // ---- members ----
  void AddMember(Unit& unit);
  void RemoveMember(Unit& unit);
  // Releases every member that still exists and puts every field to its
  // start value; the shared slot lists are emptied too.
  void Reset();
  void UpdateCentroid();
  void UpdateGroupOffset(MoveGroup* group);
  void UpdateExtents();
  void UpdateSpeed();
  void SetMemberOffsets();
  void Prepare(MoveGroup* group);
  // Keeps only the members still walking with the group and takes the
  // pace of the slowest; a formation left without a counted member resets.
  void Refresh();
  // The unit that still exists and refers to this formation.
  bool IsMember(const Unit& unit) const;

  // ---- the route and the places (FormationRoute.cpp) ----
  // The whole group step of the formation's head: leader route, member
  // routes, places and the members' walking suborders. False when the
  // formation cannot go (no members, goal where the leader stands, goal not
  // passable or not reachable, no route).
  bool MoveMembers(const Z_Vector& goal, uint8_t noAutoEngage, uint8_t run, uint8_t orderArg);
  // The member of the members' common movement class nearest the centroid;
  // the request carries that class and its mask. Null without one.
  Unit* PickLeader(PathRequest& request);
  // The leader's path with every waypoint marked for the members and the
  // corners widened; null without one.
  Path* MakeLeaderRoute(Unit& leader, const Z_Vector& from, const Z_Vector& to);
  void AssignLeaderRoute(Path* route, const Z_Vector& goal);
  void FitMembers(const Z_Vector& goal);
  bool FitMemberRoute(Path* route, const FormationSlot& slot);
  Z_Vector SlotPosition(const Unit& unit, const Z_Vector& goal) const;
  void AssignSlots(const Z_Vector& goal);
  bool IsSlotConnected(const Unit& unit, const Z_Vector& slot, int32_t slotKind);

  // The places of the last AssignSlots, shared by all formations: the
  // candidates and the placed ones by distance from the goal (equal
  // distances in the order computed), the unplaced ones newest first.
  static std::vector<FormationSlot> candidateSlots;
  static std::vector<FormationSlot> placedSlots;
  static std::vector<FormationSlot> unplacedSlots;
  static void ClearSlots();

  Z_Vector spare{0, 0, 0, 1};
  // Where the corner pass over the leader route starts.
  Z_Vector pathCentre{0, 0, 0, 1};
  // Running orientations: while a member's route is bent, along the leader
  // route, and of the slot pattern at the goal.
  Z_Quaternion memberTurn;
  Z_Quaternion routeTurn;
  Z_Quaternion slotOrientation;
  int32_t reserved = 0;
  uint8_t resetMark = 1;
  uint8_t refreshMark = 0;
  int32_t id = 0;
  int32_t spareIndex = -1;
  Z_Vector centroid{0, 0, 0, 1};
  // This formation's centroid less its move group's (zero when far off).
  Z_Vector groupOffset{0, 0, 0, 1};
  Z_ValueList<ObjectHandle> members;
  Node* node = nullptr;
  MoveGroup* moveGroup = nullptr;
  float speed = 0.0f;
  float width = 0.0f;
  float depth = 0.0f;

 private:
  // The speed rule of a counted member.
  void TakeSpeed(const Unit& unit, bool& counted);
};
