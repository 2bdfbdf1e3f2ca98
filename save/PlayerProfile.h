#pragma once
#include <cstdint>
#include <vector>

#include "control/KeyBindings.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_FixedString.h"

class Z_ByteReader;
class Z_ByteWriter;
class Z_File;

// Identity and game options of a profile.
struct ProfileInfo {
  Z_FixedString<31> name;        // the display name
  Z_FixedString<31> onlineName;  // shown to other players when not empty
  Z_FixedString<260> fileName;   // makes the profile's file name
  Z_FixedString<31> firstLogin;
  // The presence account's password. It is never written: every file holds
  // the empty string here, and one read from an older file is dropped.
  Z_FixedString<31> secondLogin;
  Z_FixedString<31> thirdLogin;
  int32_t gamePrefs[4] = {};  // copied into the local player's slot: 0..2, 0..9, 0..4, 0..2
  // Side (0, 1; 2 side 1 at random), colour, handicap and the default chat
  // target (0 the own team, 1 and 2 everybody).
  static constexpr int kSide = 0, kColour = 1, kHandicap = 2, kChatTarget = 3;
  // The option bytes: the per-player group option for new games (stored
  // inverted: 1, its default, leaves the setup slots' default off),
  // maturity, narrator reminders.
  static constexpr int kNewGameGroupOption = 0, kMaturityOption = 1, kNarratorOption = 2;
  // The fourth is read by the per-type hotkey actions; the fifth switches the
  // command preferences on and the sixth is the flag-B preference.
  uint8_t options[6] = {};
  uint8_t orderQueueOption = 0;
  uint8_t extraOption = 0;  // the flag-A preference of the commands
  uint8_t cameraOption = 0;
};

// Preferences of the online and game-setup screens.
struct ProfileSetupPrefs {
  // The skirmish game type, fate acquisition, starting resources and the
  // campaign and computer-player difficulty.
  static constexpr int kGameType = 0, kFate = 1, kResources = 2, kDifficulty = 3;
  // The skirmish switches: allies nearby, allow handicap, tournament.
  static constexpr int kAlliesNearby = 0, kAllowHandicap = 1, kTournament = 2;
  int32_t values[4] = {};  // 0..4, 0..2, 0..2, 0..2
  float sliders[2] = {};   // 0..1
  uint8_t bytes[3] = {};
  Z_FixedString<63> lastLevel;  // a name of the level list
};

// Two music playlists of theme numbers; the second plays when player slot 0's
// side is 1, the first otherwise.
struct ProfileMusicPlaylists {
  static constexpr uint32_t kCapacity = 32;
  // Counts from this on make a profile unusable; counts above the capacity
  // below it are cut to the capacity.
  static constexpr uint32_t kDamagedCount = 512;
  uint8_t themes[2][kCapacity] = {};
  uint32_t counts[2] = {};
  uint8_t shuffle = 0;
};

struct ProfileDisplaySettings {
  static constexpr int kRipples = 0, kReflections = 1, kStencilShadows = 2, kTerrainFogAveraging = 3,
                       kObjectFogAveraging = 4, kGrass = 5, kCloth = 6, kSwayingTrees = 7;
  uint16_t width = 0, height = 0;
  uint8_t colourDepth = 0;
  uint8_t mode = 0;     // the detail level 0..2
  uint8_t quality = 0;  // 1..8
  uint8_t level = 0;
  uint8_t switches[9] = {};
};

// Eight bytes; volumes are 0..255 and reach the audio system as value / 255.
struct ProfileAudioSettings {
  static constexpr int kMasterMute = 0;
  static constexpr int kDialogueMute = 3;
  static constexpr int kMusicOn = 1;        // toggled by a hotkey, handed to the music
  static constexpr int kEffectsMute = 2;    // handed to the sound-effect mute at battle load
  static constexpr int kMasterVolume = 4;   // two key actions move it by 25
  static constexpr int kMusicVolume = 5;
  // The last two bytes carry no name of their own; in the loader's order of
  // the system volumes (master, sound effects, music, dialogue) they are the
  // sound-effect and dialogue volumes.
  static constexpr int kEffectsVolume = 6;
  static constexpr int kDialogueVolume = 7;
  uint8_t values[8] = {};
};

// A record the unit manager hands over at the end of a campaign mission,
// keyed by its first value.
struct CarriedRecord {
  uint32_t values[8] = {};
  bool operator==(const CarriedRecord&) const = default;
};

// Everything that belongs to one person at this machine: names, options,
// screen preferences, music playlists, key bindings, display and audio
// settings, campaign progress and the GUID that ties saved games to it.
// Stored as one "PLRP" file; the reader accepts layout versions 1.0 to 1.8,
// the writer always writes 1.8 whole.
class PlayerProfile {
 public:
  static constexpr uint32_t kTag = 0x50524C50u;  // "PLRP"
  static constexpr float kVersion = 1.8f;
  static constexpr float kOldestVersion = 1.0f;
  static constexpr uint32_t kMissionCount = 25;
  static constexpr uint32_t kCarriedRecordVersion = 1;
  // A profile file is a few kilobytes; anything far larger is not one.
  static constexpr uint64_t kMaxFileSize = 4u << 20;
  // The second option byte's default, the "AllowMaturity" setting start-up reads.
  static uint8_t maturityDefault;
  // The option bytes the command builders take their preferences from.
  static constexpr int kCommandSwitchOption = 4;
  static constexpr int kFlagBOption = 5;

  // Strings empty, the key table unbound, 25 mission bits, no GUID.
  PlayerProfile();
  PlayerProfile(const PlayerProfile&) = delete;
  PlayerProfile& operator=(const PlayerProfile&) = delete;

  // Every default; the last chosen level is the level list's first.
  void SetDefaults();
  // A full copy of another profile, every field and bit array included.
  void Assign(const PlayerProfile& other);
  // A new profile holding a full copy (the caller frees it with Destroy).
  static PlayerProfile* CopyFrom(const PlayerProfile& other);
  static void Destroy(PlayerProfile* copy);

  // The whole 1.8 layout.
  void Write(Z_ByteWriter& out) const;
  bool Write(Z_File& file) const;
  // Any version from 1.0 to 1.8. Fields an older version lacks take their
  // fill-ins (a new GUID marks the profile changed, as does dropping a stored
  // password); the mission bits end at 25 bits, added bits set.
  bool Read(Z_ByteReader& in);
  // The rest of the file, through Read above.
  bool Read(Z_File& file);
  // Brings ranged fields back to their defaults and clamps the sliders; false
  // for a playlist count of 512 or more and for names unfit to be paths (an
  // empty display name, or a display or file name that is not a bare file name).
  bool Validate();

  bool IsProgressBitSet(int32_t mission) const;
  // 25 cleared mission bits; no carried bits or records.
  void ResetProgress();
  void GetCarriedBits(Z_BitArray& out) const;
  void SetCarriedBits(const Z_BitArray& bits);
  // Replaces the record with the same first value or appends it.
  void StoreCarriedRecord(const CarriedRecord& record);
  // A won campaign mission: its progress bit set, the battle gear and the
  // hero records carried on, the profile marked changed. Nothing (false)
  // for a mission outside 0..24 or one already recorded.
  bool RecordCompletedMission(int32_t mission, const Z_BitArray& carriedGear,
                              const std::vector<CarriedRecord>& heroes);
  // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (Data1, Data2, Data3, Data4).
  void FormatGuid(Z_String& out) const;
  // A fresh random GUID.
  void NewGuid();

  uint32_t id = 0;
  ProfileInfo info;
  ProfileSetupPrefs setup;
  ProfileMusicPlaylists playlists;
  KeyBindings keys;
  ProfileDisplaySettings display;
  ProfileAudioSettings audio;
  uint8_t changed = 0;  // written by SaveChangedProfiles; not stored
  uint8_t guid[16] = {};
  Z_BitArray missionBits;
  Z_BitArray carriedBits;
  std::vector<CarriedRecord> carriedRecords;
  uint8_t profileScreenByte = 0;  // stored from 1.4
  uint8_t unlocks[2] = {};        // stored from 1.5: entries of kind 1 and 2 shown
};
