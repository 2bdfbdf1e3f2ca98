#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "scene/ObjectHandle.h"

class Building;
class Unit;
struct Z_Quaternion;
struct Z_Rect;
struct Z_Vector;

// The battle's buildings: a fixed pool of 500 (handle kind 1) with a free
// list, the live list updated in order of last production, one list per player,
// per player and type a bucket of the finished buildings, the computer
// players' building limits and the special unit slots. It creates, morphs and
// removes buildings, runs their tick and frame steps and answers the counts
// and searches of the interface, the production rules, the scripts and the
// computer players.
//
// Everything here that changes simulation state runs in the tick, in list
// order, so every peer walks the same buildings in the same order.
class BuildingManager {
 public:
  static constexpr int kPlayerCount = 10;
  static constexpr int32_t kTypeCount = 41;
  static constexpr uint32_t kPoolSize = 500;
  static constexpr uint32_t kSyncTickPhase = 20;
  static constexpr uint32_t kSyncTickPeriod = 40;
  static constexpr int32_t kSlotKinds = 2;
  using Cursor = Z_List<Building>::Node*;

  // ---- life cycle ----
  // Sets the pool up (once), registers its handles, fills the free list and
  // resets the limits; false when the pool cannot be had.
  static bool Create();
  static void Destroy();
  static bool IsSetUp();
  // Every building removed, the free list back to all 500 slots in index
  // order with fresh handles (battle end and before loading).
  static void ResetLevel();
  static bool Init() { return Create(); }
  static void Shutdown() { Destroy(); }
  static void Reset() { ResetLevel(); }

  // ---- creation and removal ----
  // Null (nothing changed) for an owner outside 0..9, a type outside 0..40 or
  // without a record, a position or orientation that is not finite, a full
  // pool, or a handle whose slot is not free. With handle kNone the first
  // free slot is taken. The caller adds the housing of a complete building.
  static Building* CreateBuilding(int32_t type, int32_t owner, const Z_Vector& position,
                                  const Z_Quaternion& orientation, ObjectHandle handle, bool startComplete);
  static Building* CreateBuilding(int32_t type, int32_t owner, const Z_Vector& position,
                                  const Z_Quaternion& orientation, bool startComplete) {
    return CreateBuilding(type, owner, position, orientation, object_handle::kNone, startComplete);
  }
  // Takes the building out of the pool now, skipping the destroyed states.
  static void DeleteBuilding(Building* building);
  // A new type and/or owner; without keepPopulation the housing moves with it.
  // Null for a missing or dead building or a type or owner out of range.
  static Building* MorphBuilding(Building* building, int32_t type, int32_t owner, bool keepPopulation);
  // Every building of the player dies through its hit points.
  static void DestroyAllOfPlayer(int32_t player);
  // A unit being destroyed out of the world leaves the garrison or the
  // gatherers of whichever building holds it.
  static void DropLimboUnit(const Unit* unit);
  // Saved-game load: the slot of the handle leaves the free list for the live one.
  static Building* RestoreSlot(ObjectHandle handle);
  static void AddToPlayerList(int32_t player, Building* building);
  // Saved games: the manager's own values (the largest radii of the types
  // created so far, the frame step and its time).
  static uint32_t LastFrameTime();
  // The live slots in list order, and the free ones; answer how many.
  static uint32_t LiveSlotOrder(uint32_t* out, uint32_t capacity);
  static uint32_t FreeSlotOrder(uint32_t* out, uint32_t capacity);
  // The free list in the given order, each slot's handle the given word;
  // false (nothing changed) unless slots is the free set, each slot once and
  // each word a building handle of its slot.
  static bool OrderFreeSlots(const uint32_t* slots, const uint32_t* words, uint32_t count);
  static void RestoreFigures(float largestRadius, float largestBuildRadius, float frameStep, uint32_t lastFrameTime);
  // The battle's switch of building damage (on after a level reset): while
  // it is off a building's hit points do not change. Mission scripts turn it
  // off and on; saved games keep it.
  static void SetDamageEnabled(bool on);
  static bool IsDamageEnabled();

  // ---- tick and frame ----
  static void UpdateAll(uint32_t now, uint32_t tickCount);
  static void FrameUpdate(uint32_t now);
  static void FrameUpdateAll(uint32_t now, uint32_t elapsedMs);
  static void PlayAnimationAll(int32_t index);
  // The step of the selection highlight, (now - last frame) / 150.
  static float FrameStep();

  // ---- lookups ----
  static uint32_t LiveCount();
  // The slot's building, live or free; null past the pool.
  static Building* Slot(uint32_t i);
  static Building* GetBuildingAt(uint32_t slot) { return Slot(slot); }
  static uint32_t FreeCount();
  // Into the list of building->owner (0..9; others are ignored), once.
  static void AddPlayerBuilding(Building* building);
  static void RemovePlayerBuilding(Building* building);
  static void ClearPlayerLists();
  // Null for a player outside 0..9 or at the end of the list.
  static Building* FirstBuildingOfPlayer(int32_t player, Cursor& cursor);
  static Building* NextBuildingOfPlayer(int32_t player, Cursor& cursor);
  static uint32_t CountBuildingsOfPlayer(int32_t player);
  static void MarkSeen(const Building* building);
  static bool IsSeen(uint32_t slot);
  static float LargestRadius();
  // The largest build radius of any building created in the level (0 at level start).
  static float LargestBuildRadius();

  // ---- type and chain queries (the chain of t: t and the types it upgrades
  // to, at most 41 of them) ----
  static bool PlayerHasFinishedOfType(int32_t type, int32_t player);
  static bool PlayerHasBuildingOfType(int32_t player, int32_t type);
  static bool PlayerHasHigherOfChain(int32_t player, int32_t type);
  static uint32_t CountFinishedOfTypeChain(int32_t player, int32_t type);
  static bool HasUnfinishedOfType(int32_t player, int32_t type);
  static uint32_t CountUnfinishedOfType(int32_t player, int32_t type);
  static uint32_t CountUnfinishedOfTypeChain(int32_t player, int32_t type);
  static Building* FirstUnfinishedOfType(int32_t player, int32_t type, Cursor& cursor);
  static Building* NextUnfinishedOfType(int32_t player, int32_t type, Cursor& cursor);
  // The computer players' variants counting only buildings with the group tag.
  static uint32_t CountWithGroupTag(int32_t player, int32_t tag, bool onlyComplete);
  static bool BucketHasGroupTag(int32_t player, int32_t type, int32_t tag);
  static bool PlayerHasBuildingOfTypeWithTag(int32_t player, int32_t type, int32_t tag);
  static uint32_t CountFinishedOfTypeChainWithTag(int32_t player, int32_t type, int32_t tag);
  static uint32_t CountUnfinishedOfTypeChainWithTag(int32_t player, int32_t type, int32_t tag);

  // ---- production ----
  static uint32_t CountUnitsInTraining(int32_t unitType, int32_t player);
  static uint32_t CountTechniquesInResearch(int32_t technique, int32_t player);
  static bool IsUnitInTraining(int32_t player, int32_t unitType);
  // What the first entries of the player's training and research queues paid.
  static void SumFirstEntryCosts(int32_t player, uint32_t& food, uint32_t& ore, uint32_t& power);

  // ---- limits (a computer player's most buildings of a type) ----
  static void ResetBuildingLimits(int32_t player);
  static int32_t GetBuildingLimit(int32_t player, int32_t type);
  static void SetBuildingLimit(int32_t player, int32_t type, int32_t limit);
  // The stored limit for a computer player, -1 (none) for any other.
  static int32_t GetBuildingLimitFor(int32_t player, int32_t type);
  static bool CanBuildMore(int32_t player, int32_t type);

  // ---- buckets of finished buildings ----
  static void AddToBucket(Building* building, bool notify);
  static void RemoveFromBucket(Building* building);
  static uint32_t BucketCount(int32_t player, int32_t type);
  static Building* BucketFirst(int32_t player, int32_t type);

  // ---- special unit slots: how many more units of each slot kind a player
  // may field, recomputed every tick ----
  static int32_t GetSpecialSlots(int32_t player, int32_t kind);
  static void RecomputeSpecialSlots();
  // A building of the pool changed its last production time: the copy the
  // tick's sort reads (beside the pool, so the sort touches no building).
  static void NoteProductionTime(const Building& b);

  // ---- burning buildings (the interface cycles through them) ----
  static Building* FirstBurningOfPlayer(int32_t player);
  static Building* NextBurningOfPlayer(int32_t player);

  // ---- space ----
  static Building* BuildingAtPoint(float x, float y);
  static Building* NearestBuildingOfPlayer(const Z_Vector& position, int32_t player, int32_t type, float halfSize);
  static bool ReleaseGarrisonedUnit(Unit* unit);

  // ---- the cursor ----
  // The first live building the ray hits (deep: its inner boxes too).
  static Building* FirstHitByRay(const Z_Vector& origin, const Z_Vector& direction, bool deep);
  // Every live building the ray hits is hovered (none while the cursor is
  // blocked); the others lose their hover.
  static void HoverByRay(const Z_Vector& origin, const Z_Vector& direction, bool cursorBlocked);
  // With a shift key held and a building selected nothing changes; otherwise
  // the selection goes to the first live building the local player sees
  // that the ray hits (or to none).
  static Building* SelectByRay(const Z_Vector& origin, const Z_Vector& direction, bool shiftHeld);
  // The same shift rule; the selection goes to the last live building the
  // local player sees with a pick box inside the screen rectangle (or none).
  static Building* SelectByRect(const Z_Rect& screen, bool shiftHeld);
  // Every live building the local player sees with a pick box inside the
  // rectangle from the two corners (any order) is hovered; the others lose
  // their hover.
  static void HoverByRect(float x0, float y0, float x1, float y1);
  // The last live building the local player sees with a pick box inside the
  // screen rectangle; nothing changes.
  static Building* LastSeenInScreenRect(const Z_Rect& screen);
  static Building* GetSelected();

  // ---- type averages the computer players rate buildings by ----
  static float AttackWeight();
  static float DefenceWeight();
  static float HitPointWeight();
};
