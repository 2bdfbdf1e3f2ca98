#pragma once
#include <cstdint>
#include <string>

#include "buildings/PlayerStatistics.h"

// The player records the match-end rules read: who plays, who is beaten, teams,
// alliances, scores and results. Players get their units and buildings with the
// battle loader; until then a record carries only these fields.
struct PlayerRecord {
  // The battle's counters come first in every player record.
  PlayerStatistics statistics;
  uint8_t exists = 0;    // a record for this index
  uint8_t active = 0;
  uint8_t defeated = 0;
  uint8_t computer = 0;  // computer controlled
  int32_t team = -1;     // -1 none
  int32_t score = 0;
  int32_t result = 0;
  uint32_t buildings = 0;  // live buildings whose kind is not 1
  uint32_t units = 0;      // live units that keep the player in the match
  int32_t state = 0;       // 2: revealed to everybody (its reveal countdown ran out)
  uint32_t allianceMask = 0;  // bit b: allied with player b
  int32_t slotKind = 0;    // the setup slot's kind; 10 sees every object
  // Lockstep turns: turn packets whose sync word differed from ours, the turn
  // at which the player is dropped for them (-1 none), and the name shown then.
  uint32_t badPackets = 0;
  int32_t dropTurn = -1;
  std::u16string name;
  // What the battle loader gives a player: its side (1 good, 2 evil), its start
  // resources and start position, and whom it is neutral with (bit b: player b).
  int32_t side = 1;
  float food = 0, ore = 0;
  uint8_t hasStart = 0;
  float startX = 0, startY = 0;
  uint32_t neutralMask = 0;

  // Population books: the units' population and the raw housing never fall
  // below 0; the cap is the raw housing held to the game's population limit.
  int32_t populationUsed = 0;
  int32_t housingRaw = 0;
  int32_t populationCap = 0;
  uint32_t trainedWorkers = 0, trainedUnits = 0, trainedHeroes = 0;
};

class PlayerManager {
 public:
  static constexpr int kPlayerCount = 10;
  static PlayerRecord players[kPlayerCount];

  static void Reset();
  static void LevelInit() {}
  static PlayerRecord* Get(int32_t index);
  // Players are allied with themselves, with players of the same team, and
  // when each has the other in its alliance mask.
  static bool AreAllied(int32_t a, int32_t b);
  // Never for the same player, allied players, or when player 9 is involved.
  static bool AreEnemies(int32_t a, int32_t b);
  static int32_t GetPlayerTeam(int32_t index);
  static bool IsPlayerActive(int32_t index);
  static void SetAlliedWith(int32_t index, int32_t other);
  static void SetNotAlliedWith(int32_t index, int32_t other);
  static void DefeatPlayer(int32_t index);
  static void SetNeutralWith(int32_t index, int32_t other);
  static void SetNotNeutralWith(int32_t index, int32_t other);
  // Population and housing grow by an amount (shrink for a negative one);
  // kind 0 counts a trained worker, 1 another unit, 2 a hero.
  static void AddPopulation(int32_t index, int32_t amount);
  static void AddHousing(int32_t index, int32_t amount, int32_t populationLimit);
  static void CountTrained(int32_t index, int32_t kind);
  // The player this machine plays (8 while a replay plays back).
  static int32_t GetLocalPlayerIndex() { return localPlayer; }
  static void SetLocalPlayerIndex(int32_t index) { localPlayer = index; }
  static int32_t localPlayer;
};
