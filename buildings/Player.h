#pragma once
#include <cstdint>

#include "buildings/PlayerStatistics.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"

class BuildingPlacementValidator;
class Z_ByteReader;
class Z_ByteWriter;

// One of the ten player records of a battle: who the player is, its food, ore
// and power with their caps, its population, income histories, techniques,
// relations and the no-key-buildings countdown. PlayerManager owns the ten
// records; everything else reads and changes them through the operations
// below. Resources clamp instead of failing: a spend larger than the holding
// takes what there is, an add beyond the cap is cut to the room.
class Player {
 public:
  static constexpr int32_t kPlayerCount = 10;
  static constexpr uint32_t kHistorySize = 30;
  static constexpr uint32_t kTechniqueCount = 70;
  static constexpr uint32_t kBattleGearTypeCount = 61;
  static constexpr int32_t kUnitTypeCount = 85;
  static constexpr int32_t kMapPointCount = 9;

  struct Income {
    uint32_t amount = 0;
    uint32_t time = 0;
  };
  // The last 30 incomes as a ring: newest, oldest, count and the sum of the
  // amounts the ring holds now.
  struct IncomeHistory {
    Income slots[kHistorySize];
    uint32_t newest = 0, oldest = 0, count = 0, sum = 0;
    void Push(uint32_t amount, uint32_t time);
    void Clear() { *this = IncomeHistory{}; }
  };
  struct MapPoint {
    float x = 0, y = 0, z = 0;
    uint32_t word = 0;
  };

  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Every field back to its fresh value (index -1, colour opaque black,
  // technique level, team, side, countdown and outcome -1, the rest zero).
  void Clear();
  void Setup(int32_t index, const Z_String& name, int32_t side);
  void Reset();

  // ---- relations (j outside 0..9 changes nothing and is never set) ----
  void SetNeutralWith(int32_t j);
  void SetNotNeutralWith(int32_t j);
  bool IsNeutralWith(int32_t j) const;
  void SetAlliedWith(int32_t j);
  void SetNotAlliedWith(int32_t j);
  bool IsAlliedWith(int32_t j) const;
  void SetSide(int32_t s) { side = s; }

  // ---- food and ore ----
  void SetFood(uint32_t n);
  void SetOre(uint32_t n);
  void AddFood(uint32_t n, bool countAsGathered);
  void AddOre(uint32_t n, bool countAsGathered);
  void SpendFood(uint32_t n);
  void SpendOre(uint32_t n);
  uint32_t FoodRoom() const { return food < foodCap ? foodCap - food : 0; }
  uint32_t OreRoom() const { return ore < oreCap ? oreCap - ore : 0; }

  // ---- power: a store in store units, whole units = store / power scale ----
  void SetPower(uint32_t units);
  void AddPower(uint32_t units);
  void SpendPower(uint32_t units);
  void SetPowerStore(float x);
  void AddPowerStore(float x);
  void SubtractPowerStore(float x);
  void UpdatePowerUnits();
  void AddPowerFromDamage(float amount, const Z_Vector& position);
  void AddPowerFromCorruption(uint32_t gameTime);

  // ---- population ----
  void SetPopulationCap(uint32_t n);
  void AddPopulationCap(uint32_t n);
  void RemovePopulationCap(uint32_t n);
  void ReleasePopulation(uint32_t n);
  uint32_t PopulationRoom() const { return populationCapEffective > populationUsed ? populationCapEffective - populationUsed : 0; }

  // False for t outside 0..69.
  bool HasTechnique(int32_t t) const;
  void UpdateAreaCentre();
  float AreaPowerFactor(const Z_Vector& p) const;
  void CountPause();
  // Unit types outside 0..84 and points outside 0..8 change nothing.
  void SetRetrainTime(int32_t unitType, uint32_t gameTime);
  void SetMapPoint(int32_t index, const Z_Vector& point);

  // The countdown step of one tick (see PlayerManager::UpdateAll).
  void UpdateCountdown(uint32_t now);

  // ---- the player record of saved games ----
  // Versions 1..10: 2 adds countdown enabled, 3 the place-of-power score, 4
  // drops two old lists after the second technique bits, 5 adds the raw
  // population cap, 6 the place-of-power flag, 7 the group-movement option,
  // 8 the index copy and the created flag, 9 the team, 10 the pauses used.
  static constexpr uint32_t kSavedVersion = 10;
  // The bit counts of the three technique bit arrays of the record; this
  // record keeps the first (researched techniques) and writes the other two
  // clear.
  static constexpr uint32_t kSavedTechniqueBits[3] = {70, 70, 500};
  static constexpr uint32_t kTechniqueWords = (kTechniqueCount + 31) / 32;
  // A record as read: what a record takes when the load goes on. A field the
  // version lacks keeps the value of a cleared record.
  struct Saved {
    PlayerStatistics statistics;
    int32_t index = -1, indexCopy = -1;
    uint32_t neutralMask = 0, allianceMask = 0;
    uint8_t active = 0, created = 0, computer = 0, defeated = 0;
    uint32_t colour = 0xFF000000u;
    int32_t team = -1, side = -1;
    Z_Vector startPosition{0, 0, 0, 0};
    Z_String name;
    uint8_t hadBuilding = 0, hasBuildingNow = 0, hasUnitNow = 0;
    int32_t techniqueLevel = -1, countdownState = 0, countdownRemaining = -1;
    uint32_t lastUpdateTime = 0, powerUnits = 0;
    float powerStore = 0.0f;
    uint32_t food = 0, ore = 0, foodCap = 0, oreCap = 0;
    uint32_t populationCapRaw = 0, populationCapEffective = 0, populationUsed = 0;
    float areaRadius = 0.0f;
    Z_Vector areaCentre{0, 0, 0, 0};
    IncomeHistory foodHistory, oreHistory;
    uint32_t techniques[kTechniqueWords] = {};
    uint32_t pausesUsed = 0;
    int32_t placeOfPowerScore = 0;
    MapPoint mapPoints[kMapPointCount];
    uint8_t hasArea = 0, countdownEnabled = 0, ownsPlaceOfPower = 0, groupMovementOption = 1;
  };
  // The record of this program's version (per-player tables 10 wide).
  void Save(Z_ByteWriter& out) const;
  // A record of the given version with per-player tables slots wide. On
  // failure check names what is wrong (the reader may stand inside it).
  static bool Parse(Z_ByteReader& in, uint32_t version, uint32_t slots, Saved& out, const char*& check);
  // The record cleared, then given the saved fields; the technique bits at
  // their count and the placement validator made afresh for the index.
  void Restore(const Saved& saved);

  // 1. The battle's counters come first in every player record.
  PlayerStatistics statistics;
  int32_t index = -1;       // 2. 0..9, -1 empty
  int32_t indexCopy = -1;   // 3.
  uint32_t neutralMask = 0;   // 4. bit j: neutral toward player j
  uint32_t allianceMask = 0;  // 5. bit j: counts player j as an ally
  uint8_t active = 0;         // 6. takes part in the battle
  uint8_t created = 0;        // 7. filled by CreatePlayers
  uint8_t computer = 0;       // 8.
  uint8_t defeated = 0;       // 9.
  uint32_t colour = 0xFF000000u;  // 10. packed ARGB
  int32_t team = -1;          // 11. -1 none; 10 once defeated
  int32_t side = -1;          // 12. 1 good, 2 evil
  Z_Vector startPosition{0, 0, 0, 0};  // 13. w = 1 once a location was assigned
  Z_String name;              // 14.
  uint8_t hadBuilding = 0;     // 15.
  uint8_t hasBuildingNow = 0;  // 16.
  uint8_t hasUnitNow = 0;      // 17.
  int32_t techniqueLevel = -1;     // 18.
  int32_t countdownState = 0;      // 19. 0 idle, 1 counting, 2 expired
  int32_t countdownRemaining = -1; // 20. ms
  uint32_t countdownNoticeAccumulator = 0;  // 21. ms since the last reminder
  uint32_t lastUpdateTime = 0;     // 22.
  uint32_t powerUnits = 0;         // 23.
  float powerStore = 0.0f;         // 24.
  uint32_t food = 0;               // 25.
  uint32_t ore = 0;                // 26.
  uint32_t foodCap = 0;            // 27.
  uint32_t oreCap = 0;             // 28.
  uint32_t populationCapRaw = 0;        // 29.
  uint32_t populationCapEffective = 0;  // 30.
  uint32_t populationUsed = 0;          // 31.
  float areaRadius = 0.0f;              // 32.
  Z_Vector areaCentre{0, 0, 0, 0};      // 33.
  IncomeHistory foodHistory;            // 34. and 36.
  IncomeHistory oreHistory;             // 35. and 36.
  Z_BitArray researchedTechniques;      // 37.
  Z_BitArray purchasedBattleGear;       // 38.
  uint32_t pausesUsed = 0;              // 39.
  BuildingPlacementValidator* placementValidator = nullptr;  // 40.
  int32_t placeOfPowerScore = 0;        // 41.
  MapPoint mapPoints[kMapPointCount];   // 42.
  uint32_t retrainTime[kUnitTypeCount] = {};  // 43.
  uint8_t hasArea = 0;                  // 44.
  uint8_t countdownEnabled = 0;         // 45.
  // 46. Kept by the network session: the turn at which the player is dropped
  // (-1 none) and how many of its turn packets stalled on a bad sync word.
  int32_t turnDeadline = -1;
  uint32_t stallCount = 0;
  uint8_t ownsPlaceOfPower = 0;         // 47.
  uint8_t groupMovementOption = 1;      // 48.
  int32_t matchOutcome = -1;            // 49. 1 won, 2 a team mate won, 0 lost
};
