#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"

struct ObstacleFootprint;

// A clump of members (units locked in melee, the buildings they fight at)
// that other movers walk around as one obstacle. Members are kept sorted by
// (handle as unsigned, kind); the signature is a checksum of that member set,
// so a detour laid around the group can tell when the group has changed.
// Records come from the obstacle manager's pool of 800 with ids 1..800 that
// never change. Lockstep simulation code: every walk goes in list order.
class ObstacleGroup {
 public:
  ObstacleGroup();
  ObstacleGroup(const ObstacleGroup&) = delete;
  ObstacleGroup& operator=(const ObstacleGroup&) = delete;

  // Every member record unlinked, opened and returned to the manager's pool.
  // The members' own group pointers are left as they are.
  void Reset();
  // Links the record before the first member greater in (handle, kind) order.
  void InsertSorted(ObstacleFootprint* record);
  // Bounds, centre and signature from the members (at least one).
  void UpdateBounds();

  ObstacleFootprint* FindMember(uint32_t handle, int32_t kind) const;
  // Position in the member list of the member with the record's handle and
  // kind; -1 when there is none.
  int32_t IndexOf(const ObstacleFootprint& record) const;
  uint32_t CountBuildings() const;
  uint32_t MemberCount() const { return members.Count(); }

  // Some unit member's front suborder strikes a unit or a building.
  bool HasStrikingUnit() const;
  bool HasBuilding() const;
  // Two members (at least two) whose owners are enemies.
  bool HasEnemyPair() const;
  // Unlinks and frees every member; unit members forget the group and, with
  // clearDiscs, withdraw their avoidance discs.
  void ReleaseMembers(bool clearDiscs);
  // Removes every unit member (group forgotten, disc withdrawn); buildings stay.
  void DropUnitMembers();

  // Which sides and corners of each member lie on the group's outline. A
  // group whose inputs (members, their rectangles, corners and boxes, their
  // entries in the obstacle indexes) are word for word those of its last
  // pass gets that pass's flags back without asking the indexes.
  void UpdateOpenFlags();
  // The same flags always worked out afresh from the indexes.
  void ComputeOpenFlags();
  // The same pass as first written (every neighbour's rectangle read on each
  // visit, every entry visited): the reference ComputeOpenFlags must match.
  void ComputeOpenFlagsByWalk();
  // No member's rectangle (unit) or collision box (building) holds the point.
  bool IsPointOutside(float x, float y) const;
  // The ground leg is walkable and meets no member of this group.
  bool IsSegmentClear(const Z_Vector& a, const Z_Vector& b) const;
  // The first open, passable corner seen from `from`: the preferred record's
  // corners first, then every member's in list order. Null (corner -1) when none.
  ObstacleFootprint* FindOpenCorner(const Z_Vector& from, ObstacleFootprint* preferred, int32_t& corner);

  int32_t id = 0;
  Z_List<ObstacleFootprint> members;
  uint32_t signature = 0;
  float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  // The record's node in the manager's free or used list, and which one.
  Z_List<ObstacleGroup>::Node* poolNode = nullptr;
  uint8_t inUse = 0;
};
