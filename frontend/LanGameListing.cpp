#include "frontend/LanGameListing.h"

#include "frontend/LanGameSink.h"
#include "net/GameListing.h"
#include "net/MultiplayerSession.h"

namespace {

void OnGameFound(const MultiplayerSession::FoundGame& game, void* user) {
  LanGameListing::Accept(game.listing, game.address, static_cast<LanGameSink*>(user));
}

}  // namespace

bool LanGameListing::OnGameListed(const std::u16string& listing, const Z_NetAddress& sender, LanGameSink* sink) {
  GameListing g;
  return MultiplayerSession::ParseGameListing(listing, g) && Accept(g, sender, sink);
}

bool LanGameListing::Accept(const GameListing& g, const Z_NetAddress& sender, LanGameSink* sink) {
  // The protocol must match whole: a prefix or a longer number is another program.
  if (!sink || g.protocol != GameListing::kProtocol) return false;
  // Open for joining, at least one slot, and a free one: a count above the
  // maximum is as full as one equal to it.
  if (!g.localNetwork || g.offeredSlots == 0 || !(g.occupiedSlots < g.offeredSlots)) return false;
  LanGameRecord r;
  r.gameName = g.gameName;
  r.levelPath = g.mapName;
  r.players = g.occupiedSlots;
  r.maxPlayers = g.offeredSlots;
  r.reserved = 0;
  r.host = sender;
  r.alliesNearby = g.alliesNearby;
  r.allowHandicap = g.handicapAllowed;
  r.tournament = g.tournament;
  r.gameType = g.gameType;
  r.startingResources = g.startingResources;
  r.fateAcquisition = g.fateAcquisition;
  r.passwordRequired = g.passwordRequired;
  r.timeLimit = g.timeLimit;
  sink->OnLanGame(r);
  return true;
}

void LanGameListing::Search(LanGameSink* sink) { MultiplayerSession::FindSessions(&OnGameFound, sink); }
