#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// What one player did and suffered in one battle: 36 u32 counters that the
// unit, building, spell and battle-gear code raise as things happen and the
// in-game panels and end-of-battle screens read. Every player record begins
// with one; the player setup clears it for each battle. Counters without a
// name yet are reached by their index.
class PlayerStatistics {
 public:
  static constexpr uint32_t kCounterCount = 36;
  static constexpr int32_t kPlayerCount = 10;
  enum Counter : uint32_t {
    // What the player earned: food and ore gathered, whole power units gained.
    kFoodGathered = 0,
    kOreGathered = 1,
    kPowerGained = 2,
    // Units trained: workers, other units, heroes (besides their other count).
    kWorkersTrained = 3,
    kUnitsTrained = 4,
    kHeroesTrained = 5,
    kEnemyUnitsKilled = 6,
    kUnitsLost = 7,
    kUnitsLostToPlayer = 8,  // 8..17, by the killing player's index
    // 18: not named yet.
    kHeroesLost = 19,
    kHeroesKilled = 20,
    kArmedBuildingsBuilt = 21,
    kBuildingsLost = 22,
    kBuildingsBuilt = 23,
    kBuildingsLostToPlayer = 24,  // 24..33, by the destroying player's index
    kBuildingsDestroyed = 34,
    kSpellsCast = 35,  // global spells this player cast
  };

  PlayerStatistics() { Reset(); }

  void Reset();
  // The counter at index; 0 for an index of 36 or more.
  uint32_t Get(uint32_t index) const { return index < kCounterCount ? counters_[index] : 0; }
  // Adds one to the counter at index (nothing for an index of 36 or more).
  void Add(uint32_t index) {
    if (index < kCounterCount) ++counters_[index];
  }
  // Adds an amount, wrapping like the counter it is.
  void AddTo(uint32_t index, uint32_t amount) {
    if (index < kCounterCount) counters_[index] += amount;
  }

  uint32_t EnemyUnitsKilled() const { return counters_[kEnemyUnitsKilled]; }
  uint32_t UnitsLost() const { return counters_[kUnitsLost]; }
  uint32_t HeroesLost() const { return counters_[kHeroesLost]; }
  uint32_t HeroesKilled() const { return counters_[kHeroesKilled]; }
  uint32_t BuildingsLost() const { return counters_[kBuildingsLost]; }
  uint32_t BuildingsBuilt() const { return counters_[kBuildingsBuilt]; }
  uint32_t BuildingsDestroyed() const { return counters_[kBuildingsDestroyed]; }
  // This player's units (buildings) that player killed (destroyed); 0 outside 0..9.
  uint32_t GetUnitsLostTo(int32_t player) const;
  uint32_t GetBuildingsLostTo(int32_t player) const;
  // One more unit (building) of this player lost to that player; an index
  // outside 0..9 is ignored.
  void AddLossToPlayer(int32_t player);
  void AddBuildingLostTo(int32_t player);

  // The events that feed the counters, on the player records of PlayerManager;
  // indices outside 0..9 are ignored on their side.
  // A unit of victimOwner killed by a unit or building of killerOwner.
  static void CountUnitKilled(int32_t victimOwner, int32_t killerOwner, bool hero);
  // A building of owner destroyed by player destroyer.
  static void CountBuildingDestroyed(int32_t owner, int32_t destroyer);
  // A building created for owner.
  static void CountBuildingBuilt(int32_t owner);

  // Stored form (a player record of a saved game), u32 each: counters 0..7,
  // buildings built, buildings lost, buildings destroyed, the last counter,
  // counters 18..21, then the two per-player tables (units lost, buildings
  // lost), each of as many words as the saved game has player slots.
  void Save(Z_ByteWriter& out) const;
  // slots words per table: 10 are read in place; of more, the first 10 are
  // kept and the rest read and dropped; fewer leave the tables' other words 0.
  // False (the record as it was) when the bytes left are too few.
  bool Load(Z_ByteReader& in, uint32_t slots);

 private:
  static bool IsPlayer(int32_t player) { return player >= 0 && player < kPlayerCount; }
  uint32_t counters_[kCounterCount];
};
