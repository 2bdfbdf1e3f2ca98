#pragma once
#include <cstdint>
#include <vector>

#include "buildings/Player.h"
#include "foundation/Z_List.h"

struct GameParametersRecord;
struct Z_Vector;

// What the player records ask of the layers above them: the clock, sounds and
// notices, the world's size and corruption, the computer players' difficulty
// and the places of power. The shell installs the answers at start-up; until
// then, and in tests, each call does nothing and each question answers the
// default noted beside it.
struct PlayerServices {
  uint32_t (*gameTime)() = nullptr;                        // 0
  void (*playSound)(int32_t soundId) = nullptr;
  void (*countdownStarted)(int32_t player) = nullptr;      // the interface's notice
  void (*countdownReminder)(int32_t seconds) = nullptr;
  void (*setLocalOutcome)(int32_t outcome) = nullptr;      // the battle's local outcome word
  void (*mapSize)(float& width, float& height) = nullptr;  // 0, 0
  uint32_t (*corruptedArea)(int32_t player) = nullptr;     // 0: no corruption sources
  float (*corruptionAreaFactor)() = nullptr;               // 0
  // A place-of-power factor of the player by effect kind (1.0: none held).
  float (*placeOfPowerFactor)(int32_t player, int32_t effectKind) = nullptr;
  // A computer player's difficulty scaling of a power gain (unchanged).
  float (*scalePowerGain)(int32_t player, float gain) = nullptr;
  // The power costs of the first queue entries of the player's training and
  // research buildings (0).
  uint32_t (*queuedPowerCosts)(int32_t player) = nullptr;
  // Marks in a player's purchased set the battle gear types that need no
  // purchase (none: every type starts unbought).
  void (*fillFreeGearTypes)(Z_BitArray& set) = nullptr;

  static PlayerServices& Get();
  static void Reset();
};

// How a battle's players come to be: the ten setup slots, the level's player
// list, the session's modes and the setup's options that the player rules read.
struct PlayerCreation {
  struct Slot {
    uint8_t used = 0;
    Z_String name;
    int32_t team = 0;
    int32_t colour = 0;       // index into the 8-colour palette
    uint32_t kind = 0;        // 1 computer, 3 human
    uint8_t groupMovement = 1;
    int32_t techniqueLevel = -1;
  };
  // One entry of the level's player list: relation 0 allied, 1 enemy, 2 neutral.
  struct LevelPlayer {
    uint32_t index = 0;
    int32_t side = 0;
    uint32_t colour = 0;      // a player colour record
    uint32_t computer = 0;
    uint32_t relations[Player::kPlayerCount] = {};
  };
  uint32_t networkMode = 0;   // 0 local
  uint32_t gameMode = 0;      // 0 and 1 missions, 2 replay playback
  uint32_t gameType = 0;      // 1: no key-building countdown
  float powerRateFactor = 1.0f;
  uint8_t placeOfPowerOn = 0;
  uint32_t placeOfPowerMinutes = 0;
  uint8_t defaultGroupMovement = 1;
  Slot slots[Player::kPlayerCount];
  std::vector<LevelPlayer> levelPlayers;
  bool hasLevelPlayers = false;
  // Null: every parameter reads 0 (a battle never starts without them).
  const GameParametersRecord* parameters = nullptr;
};

// The ten player records of the running battle, the list of those taking part,
// the relation tests every combat and script rule asks, and the players' step
// of each tick. A static singleton: its records are built by CreatePlayers at
// battle start and emptied by DestroyPlayers. Every lookup by index answers
// null, false or nothing for an index outside 0..9 or an empty record.
class PlayerManager {
 public:
  static constexpr int32_t kPlayerCount = Player::kPlayerCount;
  static constexpr int32_t kNature = 9;
  static constexpr int32_t kReplayPlayer = 8;
  // The front end's eight player colours, by setup colour index.
  static const uint32_t kPalette[8];

  static void CreatePlayers(const PlayerCreation& creation);
  static void DestroyPlayers();
  static Player* SetupPlayer(int32_t index, const Z_String& name, int32_t side);
  static Player* AddToActiveList(int32_t index);

  static Player* GetPlayer(int32_t index);
  static Player* GetLocalPlayer() { return GetPlayer(localPlayer); }
  static int32_t GetPlayerTeam(int32_t index);
  static bool IsPlayerActive(int32_t index);
  static void SetPlayerActive(int32_t index, bool flag);
  static bool IsComputerPlayer(int32_t index);
  static bool HadBuilding(int32_t index);
  static bool HasBuildingNow(int32_t index);
  static void SetHasBuildingNow(int32_t index);
  static void SetHasUnitNow(int32_t index);
  static void ClearHasBuildingNow();
  static void ClearHasUnitNow();

  static bool AreAllied(int32_t a, int32_t b);
  static bool AreAlliedAndUndefeated(int32_t a, int32_t b);
  static bool AreEnemies(int32_t a, int32_t b);
  static bool AreNeutral(int32_t a, int32_t b);

  static void DefeatPlayer(int32_t index);
  static void UpdateAll(uint32_t gameTime, uint32_t tickCount);
  // Each player's place-of-power flag: whether it owns a place whose carrier
  // still stands. The tick sets it after the places' capture step; a loaded
  // battle sets it again once the carriers are back (the places' block comes
  // before them, so it can judge by owners alone).
  static void RefreshPlaceOfPowerFlags();
  static void UpdatePlaceOfPowerTarget();
  static uint32_t PlaceOfPowerPoints(uint32_t seconds);
  // Enemy health factors of the difficulty records; a zero old factor skips.
  static void RescaleForDifficulty(int32_t localPlayer, int32_t oldLevel, int32_t newLevel);
  // Campaign starts: the profile's purchased battle gear into player 0's.
  static void ApplyProfileToPlayer(const Z_BitArray& purchasedGear, int32_t player);

  // The match outcome of every active player but 9, when the battle ends.
  static void SetMatchOutcomes(const int32_t setupTeams[kPlayerCount]);

  // The player this machine plays (8 while a replay plays back).
  static int32_t GetLocalPlayerIndex() { return localPlayer; }
  static void SetLocalPlayerIndex(int32_t index) { localPlayer = index; }

  // ---- the players' block of saved games ----
  // The manager's versions: 2 adds the place-of-power target after the local
  // player. The record's versions are the player record's (Player::Save).
  static constexpr uint32_t kSavedVersion = 2;
  // The players of the active list in list order (u32 count, then each
  // index and record), the local player, the place-of-power target.
  static void Save(Z_ByteWriter& out);
  // The block into scratch, with the saved game's versions and slot count;
  // the running players are untouched.
  static bool Parse(Z_ByteReader& in);
  // The scratch replaces every record and the active list (the game setup's
  // values of the battle stay); the local player is the file's. The scratch
  // stays for SettleRestored (or until the next parse).
  static bool Restore();
  // The scratch restored once more and then let go: the battle loader's step
  // after the map's placed things, which count for their owners again.
  static void SettleRestored();
  static void DiscardParsed();
  // What the record does not hold of the players, for the saved game's
  // continuity record: per listed player its notice accumulator, purchased
  // battle gear, retrain times, session words and match outcome; the
  // requirement-check and fate-accumulation switches.
  static void SaveRest(Z_ByteWriter& out);
  static bool ParseRest(Z_ByteReader& in);
  static bool RestoreRest();

  // Game parameters the records read; each reads 0 without the record.
  static uint32_t FoodCap();
  static uint32_t OreCap();
  static uint32_t StartingPopulationCap();
  static uint32_t StartingFood();
  static uint32_t StartingOre();
  static uint32_t PopulationLimit();
  static uint32_t CountdownSeconds();
  static uint32_t MaximumPauses();
  static uint32_t MaximumPowerUnits();
  // Store units per whole unit; a scale of 0 counts as 1.
  static uint32_t PowerScale();
  static float AreaPowerFactorParameter();
  static float DamagePowerDivisor();
  static float CorruptionPowerFactor();

  static Player players[kPlayerCount];
  static Z_List<Player> activeList;
  static int32_t localPlayer;
  static int32_t placeOfPowerTarget;
  static uint8_t requirementChecks;
  // Power from damage and corruption accrues only while this is set.
  static uint8_t fateAccumulation;
  // The battle's rules, from the creation.
  static uint32_t networkMode, gameMode, gameType;
  static float powerRateFactor;
  static uint8_t placeOfPowerOn;
  static uint32_t placeOfPowerMinutes;
  static int32_t slotTeams[kPlayerCount];
  static int32_t slotTechniqueLevels[kPlayerCount];
  static const GameParametersRecord* parameters;
};
