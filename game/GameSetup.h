#pragma once
#include <cstdint>

#include "foundation/Z_FixedString.h"
#include "net/Z_NetAddress.h"

class Z_ByteReader;
class Z_ByteWriter;

// The one description of the battle about to be played or being played: its
// files, its options and ten player slots. The front end, the command line, the
// session, saved games and replays fill it; the battle loader reads it.
// The map, script and replay paths are bare file names: each is looked up only in
// its own folder (see IsBareFileName).
class GameSetup {
 public:
  static constexpr int kSlotCount = 10;

  struct Slot {
    Z_FixedString<31> name;
    uint8_t freeTestByte = 0;  // tested by AreFirstEightSlotsFree
    uint8_t occupied = 0;
    uint8_t ready = 0;  // a ready player's colour counts as taken
    uint8_t byte4 = 1;
    uint8_t reserved[16] = {};
    uint32_t handicap = 0;  // 0..4, selects the slot's factors
    uint32_t requestedHandicap = 0;
    uint32_t side = 1;  // 1 good, 2 evil
    uint8_t randomSide = 1;
    uint8_t computerOption = 0;  // kept for the computer player added to the slot
    uint8_t defaultByte = 0;  // from the global default at reset
    uint32_t team = 0;        // 0 none; 9, 10 observers
    int32_t colour = -1;
    uint32_t kind = 0;  // 3 human, 1 computer
    uint32_t profileIndex = 0;  // a computer player's profile in the profile list
    int32_t computerDifficulty = -1;  // 0..3 for a computer player
    uint32_t sessionValue = 0;
  };

  GameSetup();

  void Reset();
  void ClearPaths();
  void ClearNames();
  void SetDefaults();
  void ResetSlots();
  // A one-player game: the local player (named, "Player" when the name is
  // empty) in slot 0 on side, the computer player ("AI Player") in slot 1 on
  // computerSide; both ready, no team, no random side.
  void SetLocalAndComputerSlots(const Z_String& playerName, uint32_t side, uint32_t computerSide);
  void ResetSlot(int slot);
  void SetClockSetting(uint32_t value) { clockSetting = value; }

  // The game record: the stored form of the setup in saved games and replays.
  // Replays carry the record's and each slot's version inline; saved games
  // leave them out and take them from the saved game's version table.
  static constexpr uint32_t kRecordVersion = 2;
  static constexpr uint32_t kSlotVersion = 2;
  void Save(Z_ByteWriter& out, bool inlineVersion) const;
  // Reads a record over this setup, all or nothing: a short record, a string
  // too long for its field, a map or script name that is not a bare file name
  // or a value outside the table it indexes fails and changes nothing. The
  // stored replay name is read and dropped. The number of slots stored is the
  // saved game's first capacity value; slots past ten are read and dropped,
  // and with fewer the others keep their values.
  bool Load(Z_ByteReader& in, bool inlineVersion);
  static void SaveSlot(Z_ByteWriter& out, const Slot& slot, bool inlineVersion);
  static bool LoadSlot(Z_ByteReader& in, Slot& slot, bool inlineVersion);

  int CountTakenSlots() const;
  bool IsObserverSlot(int slot) const;
  bool AreFirstEightSlotsFree() const;
  bool SlotHasTeamMate(int slot) const;
  bool AreColoursUnique() const;
  bool HasTwoTeams() const;
  bool IsColourTaken(int32_t colour) const;
  uint32_t ComputeChecksum() const;
  // 1.0 when the game kind is 0 outside replay playback; else the global game
  // parameters' rate factor chosen by the resource-rate setting (1.0 for a
  // setting other than 0, 1, 2 or without the parameters).
  float GetResourceRateFactor() const;

  // True for a name without folder separators, drive, "." or ".." (the only form
  // the three paths may take).
  static bool IsBareFileName(const Z_String& name);

  static GameSetup& Instance();
  // The byte every slot's default byte takes at reset.
  static uint8_t defaultSlotByte;

  Z_FixedString<260> mapPath;
  Z_FixedString<260> scriptPath;
  Z_FixedString<260> replayPath;
  uint32_t seed = 0;
  uint32_t startTurn = 0;  // the turn play began at; 0 until the game starts
  Z_FixedString<31> gameName;  // the first short name
  Z_FixedString<31> secondName;
  uint32_t gameKind = 0;
  uint8_t reserved20[20] = {};
  uint32_t namesWord = 0;
  uint8_t recordReplay = 0;
  uint8_t scriptedResources = 1;  // the script, not the loader, hands out starting resources
  uint32_t clockSetting = 4;
  uint32_t slotCount = 0;  // slots offered in the lobby
  uint32_t gameType = 1;  // the lobby's game type, 0..4
  uint32_t startingResources = 1;
  uint32_t fateAcquisition = 1;
  int16_t timeLimitMinutes = -1;
  uint8_t timeLimitOn = 0;
  // The first four are kept in the game record; the fifth is the tournament flag.
  static constexpr int kAllowHandicap = 0;
  static constexpr int kAlliesNearby = 1;
  static constexpr int kLobbyFlagA = 2;
  static constexpr int kLobbyFlagB = 3;
  static constexpr int kRecordOptionCount = 4;
  uint8_t options[7] = {0, 1, 0, 0, 0, 1, 1};
  uint32_t slotValues[kSlotCount] = {};
  Slot slots[kSlotCount];

  // Kept beside the record: the maximum player count, the count after it, the
  // command-line-read flag, the sync value and the address of the game to join.
  uint32_t maxPlayers = 8;
  uint32_t countAfterMaxPlayers = 0;
  uint8_t commandLineRead = 0;
  uint32_t syncValue = 0;
  Z_NetAddress hostAddress;
  // The password a hosted game asks of joining players (never logged or shown).
  uint8_t passwordRequired = 0;
  Z_FixedString<31> password;
};
