/*
 * Connects the staging room to the game through a table of function pointers. Install fills
 * StagingLobby::services, and calls then run both ways: Read copies the current setup into the
 * lobby's own structure, while the send entries pass the player's choices to GameLobby. Entries
 * whose arguments already fit point straight at GameLobby; the small wrappers here reach
 * singletons or convert arguments. The table has no usable entries from here until Install has
 * run.
 */
#include "game/StagingLobbyHooks.h"

#include "ai/AIProfile.h"
#include "ai/AIProfileList.h"
#include "frontend/StagingLobby.h"
#include "game/GameLobby.h"
#include "game/GameSessionSide.h"
#include "game/GameSetup.h"

namespace staging_hooks {

// Takes a fresh snapshot on each call, so later changes to the setup show only after another Read.
// It has no failure path.
bool Read(StagingLobby::Setup& out) {
  const GameSetup& setup = GameSetup::Instance();
  const GameSessionSide& side = GameSessionSide::Instance();
  for (int32_t i = 0; i < StagingLobby::kSlots; ++i) {
    const GameSetup::Slot& s = setup.slots[i];
    StagingLobby::Slot& v = out.slots[i];
    v.occupied = s.occupied != 0;
    v.kind = s.kind;
    v.name = s.name;
    v.colour = s.colour;
    v.team = s.team;
    v.handicap = s.handicap;
    v.side = s.side;
    v.randomSide = s.randomSide != 0;
    v.ready = s.ready != 0;
    v.profile = int32_t(s.profileIndex);
    const AIProfile* profile = s.kind == 1 ? AIProfileList::Instance().GetProfile(s.profileIndex) : nullptr;
    // A found profile's difficulty wins over the slot's own value. Without one, a
    // computerDifficulty of 2 stays 2, while a negative value such as -1 becomes 0.
    v.difficulty = profile ? profile->difficulty : (s.computerDifficulty >= 0 ? s.computerDifficulty : 0);
    v.anyProfile = s.kind == 1 && s.computerOption != 0;
    // The index test comes first so that awaitingSetup is read only for slots 0 to 7; later slots
    // count as not joining.
    v.joining = i < 8 && side.awaitingSetup[i] != 0;
  }
  out.maxPlayers = setup.slotCount;
  out.gameType = setup.gameType;
  out.startingResources = setup.startingResources;
  out.fateAcquisition = setup.fateAcquisition;
  out.timeLimitMinutes = setup.timeLimitMinutes;
  out.tournament = setup.options[GameSetup::kRecordOptionCount] != 0;
  out.alliesNearby = setup.options[GameSetup::kAlliesNearby] != 0;
  out.allowHandicap = setup.options[GameSetup::kAllowHandicap] != 0;
  out.mapPath = setup.mapPath;
  out.gameName = setup.secondName;
  out.mapPresent = GameLobby::MapPresent();
  out.mapDiffers = GameLobby::MapDiffers();
  out.newSlotOption = GameSetup::defaultSlotByte;
  return true;
}

// Passing the length copies exactly that many characters, without searching for a terminator.
std::u16string Wide(const Z_String& s) { return std::u16string(s.GetWide(), size_t(s.GetLength())); }

void ResetSlots() { GameSetup::Instance().ResetSlots(); }
void ClearJoinAddress() { GameSetup::Instance().hostAddress = Z_NetAddress(); }
void SetClockSetting(uint32_t value) { GameSetup::Instance().SetClockSetting(value); }
// Holds a single handler: setting another replaces the one before.
void SetChatHandler(StagingLobby::Services::ChatHandler handler) { GameLobby::stagingChatHook = handler; }
// The option narrows to a flag, so 1 and 200 send the same thing.
bool SendSlotOption(int32_t slot, uint8_t option) { return GameLobby::SendGroupMovement(slot, option != 0); }
bool SendStart() { return GameLobby::StartReadyRound(); }
bool SendMap(const Z_String& name) { return GameLobby::SendMap(Wide(name)); }

}  // namespace staging_hooks

void StagingLobbyHooks::Install() {
  using namespace staging_hooks;
  // Must stay a reference: a copy would leave the shared table unfilled.
  StagingLobby::Services& s = StagingLobby::services;
  s.read = &Read;
  s.checkOwnMap = &GameLobby::CheckOwnMap;
  s.resetSlots = &ResetSlots;
  s.clearJoinAddress = &ClearJoinAddress;
  s.setClockSetting = &SetClockSetting;
  s.sendChat = &GameLobby::SendStagingChat;
  s.sendReady = &GameLobby::SendReady;
  s.sendHandicap = &GameLobby::SendHandicap;
  s.sendSide = &GameLobby::SendSide;
  s.sendTeam = &GameLobby::SendTeam;
  s.sendColour = &GameLobby::SendColour;
  s.sendSlotState = &GameLobby::SendSlotType;
  s.sendComputer = &GameLobby::SendComputerChoice;
  s.sendSlotOption = &SendSlotOption;
  s.sendStart = &SendStart;
  s.sendTimeLimit = &GameLobby::SendTimeLimit;
  s.sendStartingResources = &GameLobby::SendStartingResources;
  s.sendTournament = &GameLobby::SendTournament;
  s.sendGameType = &GameLobby::SendGameType;
  s.sendFateAcquisition = &GameLobby::SendFateAcquisition;
  s.sendAlliesNearby = &GameLobby::SendAlliesNearby;
  s.sendAllowHandicap = &GameLobby::SendHandicapAllowed;
  s.sendMap = &SendMap;
  s.setChatHandler = &SetChatHandler;
}
