#pragma once
#include <cstdint>

#include "ai/AIPlayer.h"
#include "scene/ObjectHandle.h"

class Building;
class Unit;
class Z_ByteReader;
class Z_ByteWriter;

// Owns the computer players of a battle: hands an AIPlayer to each
// computer-controlled slot, updates one of them per 50 ms of game time in turn,
// carries the script switches, hands unit, order and building events to the
// computer player concerned, feeds the census to their map analyses and
// scales a computer player's economy by its profile's difficulty. It reads no
// clock but the game time, so every machine runs it alike.
class AIManager {
 public:
  static constexpr int32_t kSlotCount = 9;
  static constexpr uint32_t kUpdateInterval = 50;

  // What the census computes for the object being counted.
  struct CensusValues {
    float unitAttack = 0.0f;
    float unitDefence = 0.0f;
    float buildingAttack = 0.0f;
    float buildingDefence = 0.0f;
  };

  // ---- life cycle ----
  // Destroy, then nine free AIPlayer objects.
  static bool Create();
  // False when the player already has one, none is free or its Init fails.
  static bool AddAI(int32_t player);
  // Every AIPlayer reset and freed; the cursor and the last update time 0.
  static void RemoveAll();
  static void Destroy();
  static bool Exists();
  static AIPlayer* GetAIPlayer(int32_t player);
  // The active computer players in order of addition.
  static uint32_t ActiveCount();
  static AIPlayer* ActiveAt(uint32_t index);
  // The slots (0..8, the AIPlayer objects) a saved game keeps in order: the
  // active players' slots in order of addition, and the free slots in the
  // order AddAI takes them; each answers how many.
  static uint32_t ActiveSlots(uint32_t* out, uint32_t capacity);
  static uint32_t FreeSlots(uint32_t* out, uint32_t capacity);
  // AddAI into the given slot; false as AddAI, and when the slot is not free.
  static bool AddAIInSlot(int32_t player, uint32_t slot);
  // The free slots taken in the given order; false (nothing changes) unless
  // it names every free slot once.
  static bool OrderFreeSlots(const uint32_t* slots, uint32_t count);

  // ---- the round robin ----
  // One update per 50 ms of game time elapsed, slots 0..8 in turn.
  static void Update(uint32_t now);
  // Updates the player at once; the cursor stays.
  static void ForceAIUpdate(int32_t player, uint32_t now);
  static int32_t Cursor();
  static uint32_t LastUpdateTime();
  // Saved games: a cursor outside 0..8 is refused.
  static bool SetRoundRobin(int32_t cursor, uint32_t lastUpdateTime);

  // ---- switches (nothing for a player without an AIPlayer) ----
  static void EnableAISwitch(int32_t player, AIPlayer::Switch which, bool enable);
  static bool IsAISwitchOn(int32_t player, AIPlayer::Switch which);
  static void EnableAIBuilding(int32_t player, bool enable) { EnableAISwitch(player, AIPlayer::kBuilding, enable); }
  static void EnableAITraining(int32_t player, bool enable) { EnableAISwitch(player, AIPlayer::kTraining, enable); }
  static void EnableAIHarvesting(int32_t player, bool enable) { EnableAISwitch(player, AIPlayer::kHarvesting, enable); }
  static void EnableAIFighting(int32_t player, bool enable) { EnableAISwitch(player, AIPlayer::kFighting, enable); }
  static void EnableAIWorkerFighting(int32_t player, bool enable) {
    EnableAISwitch(player, AIPlayer::kWorkerFighting, enable);
  }
  static void EnableAIFreeUnitDefense(int32_t player, bool enable) {
    EnableAISwitch(player, AIPlayer::kFreeUnitDefense, enable);
  }
  static void EnableAIBattleGearUsage(int32_t player, bool enable) {
    EnableAISwitch(player, AIPlayer::kBattleGearUsage, enable);
  }
  static void EnableAIExpansion(int32_t player, bool enable) { EnableAISwitch(player, AIPlayer::kExpansion, enable); }
  static void EnableAIArmageddon(int32_t player, bool enable) { EnableAISwitch(player, AIPlayer::kArmageddon, enable); }
  // Player -1: every active computer player.
  static void EnableAIUnitTraining(int32_t player, int32_t unitType, bool enable);
  // The match is over: building, training, harvesting, fighting, free-unit
  // defence, battle-gear use, expansion and armageddon go off for every
  // active computer player 0..8.
  static void SwitchOffBehaviours();

  // ---- events (handles; kNone for no attacker) ----
  // The target's owner (a unit's or a building's; any other kind is ignored).
  static void OnObjectAttacked(ObjectHandle target, ObjectHandle attacker);
  static void OnUnitAlerted(const Unit& unit, ObjectHandle alerting, ObjectHandle threat);
  static bool OnAttackOrderIssued(const Unit& unit, ObjectHandle target);
  static bool OnSpecialAttackHitA(const Unit& unit, ObjectHandle target);
  static bool OnSpecialAttackHitB(const Unit& unit, ObjectHandle target);
  // Ignored unless the amount is above 0.
  static void OnUnitDamaged(const Unit& victim, float amount, ObjectHandle attacker);
  static void OnDamageDealt(const Unit& attacker, float amount, ObjectHandle victim);
  // The unit leaves its owner (a new type or owner).
  static void ReleaseUnit(Unit& unit);

  // ---- census ----
  static void BeginCensus();
  static void CensusUnit(const Unit& unit);
  static void CensusBuilding(const Building& building);
  static const CensusValues& Census();
  // The unit weights of attack, armour and hit points (1 until the unit
  // manager keeps them).
  static void SetUnitWeights(float attack, float armour, float hitPoints);

  // ---- difficulty (the profile's 0..3; any other value leaves the value) ----
  static int32_t Difficulty(int32_t player);
  static float ScaleResourceDrain(int32_t player, float amount);
  static float ScaleDeliveredResource(int32_t player, float amount);
  static void ScaleConstructionCost(int32_t player, uint32_t& food, uint32_t& ore, uint32_t& power);
  static void ScaleProductionCost(int32_t player, uint32_t& food, uint32_t& ore, uint32_t& power);
  static float ScalePowerGain(int32_t player, float gain);
  // The cost factor itself (1 for a human or another difficulty).
  static float CostFactor(int32_t player);

  // ---- saved games (block 7: the profile list, then the computer players) ----
  // The writer; the parse walk into scratch (every check the bytes allow);
  // the restore over freshly created slots; the scratch let go.
  static bool SaveBlock(Z_ByteWriter& out);
  static bool ParseBlock(Z_ByteReader& in);
  static bool RestoreBlock();
  static void DiscardParsedBlock();
  // The slots' and the war parties' orders and what the records do not hold.
  static void RegisterSavedGameContinuity();

  // The computer players' state every machine must agree on; 0 without any.
  static uint64_t StateHash();

  // Told of every update (the shell prints it when tracing).
  static void (*traceUpdate)(const AIPlayer& player, uint32_t now);
};
