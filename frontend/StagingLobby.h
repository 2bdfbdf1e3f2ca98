#pragma once
#include <cstdint>
#include <string>

#include "foundation/Z_String.h"

// What the staging room and the game settings dialog see of the game setup,
// and how their changes leave: every change is a lobby message that each
// machine applies to its own setup, never a local write. The game installs
// the reading and the senders; without them the screens show an empty setup
// and send nothing.
class StagingLobby {
 public:
  static constexpr int32_t kSlots = 10;
  static constexpr int32_t kRows = 8;

  struct Slot {
    bool occupied = false;
    uint32_t kind = 0;  // 0 open, 1 computer, 2 closed, 3 human
    Z_String name;
    int32_t colour = -1;
    uint32_t team = 0;  // 0 none
    uint32_t handicap = 0;
    uint32_t side = 1;  // 1 or 2
    bool randomSide = false;
    bool ready = false;
    int32_t difficulty = 0;
    int32_t profile = 0;
    bool anyProfile = false;  // made from the any-profile choice of its difficulty
    bool joining = false;     // a player is on the way into it
  };
  struct Setup {
    Slot slots[kSlots];
    uint32_t maxPlayers = 0;
    uint32_t gameType = 0;
    uint32_t startingResources = 1;
    uint32_t fateAcquisition = 1;
    int16_t timeLimitMinutes = -1;  // -1 (0xFFFF) none
    bool tournament = false;
    bool alliesNearby = false;
    bool allowHandicap = false;
    Z_String mapPath;
    Z_String gameName;
    bool mapPresent = false;  // the chosen map is here and matches the host's
    bool mapDiffers = false;  // a map of that name is here but is not the host's
    uint8_t newSlotOption = 0;  // the option byte new slots take
  };

  struct Services {
    bool (*read)(Setup& out) = nullptr;
    // The session's view of this machine (defaults: the session core's).
    int32_t (*localSlot)() = nullptr;
    int32_t (*hostSlot)() = nullptr;
    bool (*hosting)() = nullptr;
    // The host's own map, checked against its level list once it shows the room.
    void (*checkOwnMap)() = nullptr;
    // Leaving: the setup's slots reset, the join address cleared, the clock setting.
    void (*resetSlots)() = nullptr;
    void (*clearJoinAddress)() = nullptr;
    void (*setClockSetting)(uint32_t value) = nullptr;
    // One sender per lobby message kind.
    bool (*sendChat)(const std::u16string& text) = nullptr;
    bool (*sendReady)(int32_t slot, bool ready) = nullptr;
    bool (*sendHandicap)(int32_t slot, uint32_t handicap) = nullptr;
    bool (*sendSide)(int32_t slot, uint32_t side, bool randomSide) = nullptr;
    bool (*sendTeam)(int32_t slot, uint32_t team) = nullptr;
    bool (*sendColour)(int32_t slot, int32_t colour) = nullptr;
    bool (*sendSlotState)(int32_t slot, uint32_t state) = nullptr;
    // A computer player for the slot: the profile by its index in the
    // profile list, and whether it came from the any-profile choice.
    bool (*sendComputer)(int32_t slot, int32_t profile, bool anyProfile) = nullptr;
    bool (*sendSlotOption)(int32_t slot, uint8_t option) = nullptr;
    bool (*sendStart)() = nullptr;
    bool (*sendTimeLimit)(int16_t minutes) = nullptr;
    bool (*sendStartingResources)(uint32_t value) = nullptr;
    bool (*sendTournament)(bool on) = nullptr;
    bool (*sendGameType)(uint32_t type) = nullptr;
    bool (*sendFateAcquisition)(uint32_t value) = nullptr;
    bool (*sendAlliesNearby)(bool on) = nullptr;
    bool (*sendAllowHandicap)(bool on) = nullptr;
    bool (*sendMap)(const Z_String& fileName) = nullptr;
    // The staging chat's incoming lines: (text, sender's name, kind 0 or 2).
    using ChatHandler = void (*)(const std::u16string& text, const std::u16string& name, int32_t kind);
    void (*setChatHandler)(ChatHandler handler) = nullptr;
  };
  static Services services;

  // The setup now (an empty one without the reading).
  static Setup Read();
  static int32_t LocalSlot();
  static int32_t HostSlot();
  static bool Hosting();
};
