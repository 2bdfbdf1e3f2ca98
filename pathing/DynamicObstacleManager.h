#pragma once
#include <cstdint>

class Building;
class ObstacleGroup;
class SceneObject;
class Unit;
class Z_ByteReader;
class Z_ByteWriter;
struct ObstacleFootprint;
struct Z_OrientedBox;
struct Z_Rect;

// The battle's obstacle groups and their member footprints: fixed pools of
// 800 groups (ids 1..800) and 1000 footprints made once at start-up, reset
// between battles. Units join a group when they register a footprint and
// leave it when they unregister; each building stands in a group of its own
// from its placement to its removal. When a member leaves, the group is
// re-formed into its connected parts and groups that no longer hold a fight
// are cleaned up. Lockstep simulation code on the main thread; the scratch
// lists make it non-re-entrant.
class DynamicObstacleManager {
 public:
  static constexpr uint32_t kGroupCount = 800;
  static constexpr uint32_t kFootprintCount = 1000;
  static constexpr uint32_t kBuildingSlots = 500;

  // A building's collision box in the world; false when it has none (such a
  // building is no obstacle and gets no footprint).
  using CollisionBoxSource = bool (*)(Building& building, Z_OrientedBox& out);

  static bool Init();
  static void Shutdown();
  static bool IsInitialised();
  // Every used group reset and freed; allocation then hands out ids 1, 2, 3 ...
  static void LevelReset();
  static void SetCollisionBoxSource(CollisionBoxSource source);
  static bool GetCollisionBox(Building& building, Z_OrientedBox& out);

  // ---- pools (null when used up or, for an id, not free) ----
  static ObstacleGroup* AllocateGroup();
  static ObstacleGroup* AllocateGroupWithId(int32_t id);
  static ObstacleGroup* FindGroup(int32_t id);
  static void FreeGroup(ObstacleGroup* group);
  static ObstacleFootprint* AllocateFootprint();
  static void FreeFootprint(ObstacleFootprint* record);
  static ObstacleFootprint* FindFootprintByHandle(int32_t handle);
  static uint32_t UsedGroupCount();
  static uint32_t UsedFootprintCount();
  // Where the record stands in the pool (0-based); the pool's size for a
  // record not of the pool. A read-out for tests: the order members are put
  // in decides which records they get.
  static uint32_t RecordNumber(const ObstacleFootprint* record);
  // The used groups in list order (null at the end).
  static ObstacleGroup* FirstUsedGroup();
  static ObstacleGroup* NextUsedGroup(const ObstacleGroup* group);
  // The used footprints in list order (null at the end).
  static ObstacleFootprint* FirstUsedFootprint();
  static ObstacleFootprint* NextUsedFootprint(const ObstacleFootprint* record);
  // The free groups' ids, the next to be handed out first, and that order
  // put back (false, nothing changed, unless they are exactly the free
  // groups').
  static uint32_t FreeGroupIds(uint32_t* out, uint32_t capacity);
  static bool OrderFreeGroups(const uint32_t* ids, uint32_t count);

  // ---- saved games ----
  // The footprints in list order, then the groups in list order with their
  // members' owner handles. Parse reads one stored form into scratch;
  // Restore resets as the level reset does and takes every stored id, each
  // key attaching the first footprint with that owner handle.
  static void Save(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void DiscardParsed();
  // What the stored records leave out (the continuity record's section):
  // each footprint's open sides and corners, each group's bounds and centre.
  static void SaveRest(Z_ByteWriter& out);
  static bool ParseRest(Z_ByteReader& in);
  static bool RestoreRest();

  // ---- membership ----
  // The object's footprint in the group; the caller sets its group pointer.
  // Null when the pool is used up or a building has no collision box.
  static ObstacleFootprint* CreateFootprint(ObstacleGroup& group, Unit& unit);
  static ObstacleFootprint* CreateFootprint(ObstacleGroup& group, Building& building);
  // Nothing for an object that is not a member.
  static void RemoveFootprint(ObstacleGroup& group, uint32_t handle, int32_t kind);
  static ObstacleFootprint* FindObjectFootprint(const ObstacleGroup& group, uint32_t handle, int32_t kind);
  // One new group holding every member of the groups (by id, in that order):
  // their units, then their buildings. Null when no group could be had.
  // (The list walk below also makes its bounds after every member.)
  static ObstacleGroup* MergeGroups(const int32_t* ids, uint32_t count);
  // Splits the group (which a member has left) into its connected parts,
  // frees it, then cleans up every group that no longer holds a fight.
  static void ReformGroup(ObstacleGroup* group);
  // With on, re-forming takes the plain walk of the member lists (every
  // lookup a list walk, the bounds after every member): the reference the
  // quicker walk is tested against. Off until set; Shutdown turns it off.
  static void UseListWalkReform(bool on);

  // ---- the members' side ----
  // A unit whose avoidance disc is set joins the group of the neighbours its
  // disc meets (merging theirs, or a new group). Without a group to be had
  // the unit withdraws its disc.
  static void JoinUnit(Unit& unit);
  // The unit (its disc already withdrawn) leaves its group, which re-forms
  // unless a lone building is left.
  static void LeaveUnit(Unit& unit);
  // A placed building gets a group and footprint of its own; a removed one
  // leaves its group (re-formed, or freed when empty).
  static void PlaceBuilding(Building& building);
  static void RemoveBuilding(Building& building);
  // A saved game's unit footprints come back without their scene object:
  // once the units are back, each takes its unit's avoidance disc again (the
  // outline and corner passes read the footprint rectangles through it). A
  // footprint whose unit is not back keeps none.
  static void TieRestoredUnitFootprints();
  // A building's footprint scene object (its collision box's ground
  // rectangle), by building slot; null past the pool.
  static SceneObject* BuildingFootprintObject(uint32_t slot);

  // The member objects that the indexes report, with their group.
  static Unit* UnitAtIndexValue(uint32_t value);
  static Building* BuildingAtIndexValue(uint32_t value);
  static ObstacleGroup* GroupOf(const Unit& unit);
  static ObstacleGroup* GroupOf(const Building& building);
  // The footprint rectangle of a member (the bounds of its source).
  static void SourceRect(const ObstacleFootprint& record, Z_Rect& out);
  static void SourceRect(const SceneObject& source, Z_Rect& out);
};
