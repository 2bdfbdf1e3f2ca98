#pragma once
#include <cstdint>
#include <vector>

class Building;
class Unit;
struct TechniqueTypeRecord;

// Who holds which technique. A player holds one once a grant record with that
// technique and player is active; grants come from finished research, scripts
// and the start grants of each battle, and are never taken back during it.
// Every unit and building of the holder whose type the technique applies to
// carries it, now and when it appears later; the unit or building applies the
// technique's effects itself.
//
// Lockstep: grants are kept in the order they were made, and every walk (the
// hand-out to units and buildings, the creation hooks) follows that order.
// There is no per-tick work.
class TechniqueManager {
 public:
  static constexpr int32_t kTechniqueCount = 70;
  static constexpr int32_t kPlayerCount = 10;
  static constexpr uint32_t kPoolSize = 700;

  // Builds the 700 records (all free) and clears the disabled set. Clear runs
  // first, so Init may be called again.
  static bool Init();
  static void Clear();
  // Every grant returned to the free list in index order; then each present
  // technique marked granted at start goes, with the player's researched bit,
  // to every active player; finally nothing is disabled.
  static void Reset();
  static bool IsInitialised();

  // A technique outside 0..69 or without a present record, a player outside
  // 0..9, or an exhausted pool grants nothing.
  static void Grant(int32_t technique, int32_t player);
  static bool PlayerHasTechnique(int32_t technique, int32_t player);
  static uint32_t ActiveGrantCount();
  // Saved games: the grants in use in list order (pool index, technique,
  // player); every grant back to the pool with nothing else changed; and a
  // grant taken back by its pool index, again with nothing applied to units or
  // buildings (they kept what it gave). False for an index past the pool or in
  // use, a technique without its record or a player outside 0..9.
  struct GrantView {
    int32_t index, technique, player;
  };
  static std::vector<GrantView> ActiveGrants();
  static void ReturnAllGrants();
  static bool TakeGrantAtIndex(int32_t index, int32_t technique, int32_t player);
  // Saved games' continuity: the grants in use and the free ones in list
  // order, and the free order put back (false, nothing changed, when the
  // indices are not the free set).
  static uint32_t ActiveOrder(uint32_t* out, uint32_t capacity);
  static uint32_t FreeOrder(uint32_t* out, uint32_t capacity);
  static bool OrderFree(const uint32_t* order, uint32_t count);

  // New, re-typed or morphed units and new buildings receive what their
  // players hold (flag is passed on to the unit).
  static void OnUnitCreated(Unit& unit, int32_t flag);
  static void OnBuildingCreated(Building& building);

  // The research switch of the scripts; techniques outside 0..69 change
  // nothing and are never disabled.
  static void EnableTechnique(int32_t technique, bool enable);
  static bool IsResearchDisabled(int32_t technique);
};

// The present record of a technique in 0..69, else null.
const TechniqueTypeRecord* TechniqueRecord(int32_t technique);

// Whether the technique applies to the type; false for -1 or an unknown index.
bool TechniqueAppliesToUnitType(int32_t unitType, int32_t technique);
bool TechniqueAppliesToBuildingType(int32_t buildingType, int32_t technique);

// Following the next (or previous) level links from the technique, whether
// other is met. The walk stops at a link outside 0..69 and after 70 steps, so
// a cycle in the database ends it.
bool TechniqueHasLaterLevel(int32_t technique, int32_t other);
bool TechniqueHasEarlierLevel(int32_t technique, int32_t other);

// Over held techniques in order: true as soon as one has the technique among
// its earlier levels; false as soon as one is itself an earlier level of it.
bool HoldsHigherLevel(const int32_t* held, int32_t count, int32_t technique);

// The research cost for the player: the record's cost times the player's
// research factor of the places of power, truncated and kept in 0..UINT32_MAX
// (a negative or non-finite product costs 0). 0 for an unknown technique.
uint32_t GetTechniqueFoodCost(int32_t technique, int32_t player);
uint32_t GetTechniqueOreCost(int32_t technique, int32_t player);
uint32_t GetTechniquePowerCost(int32_t technique, int32_t player);
// The clamp behind them.
uint32_t ScaledTechniqueCost(int32_t cost, float factor);
