/*
 * Each query goes to the installed service when there is one; without it the setup stays at its
 * defaults, and the slot and hosting questions fall back to the session core.
 */
#include "frontend/StagingLobby.h"

#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"

StagingLobby::Services StagingLobby::services;

StagingLobby::Setup StagingLobby::Read() {
  Setup out;
  if (services.read) services.read(out);
  return out;
}

int32_t StagingLobby::LocalSlot() {
  return services.localSlot ? services.localSlot() : Z_Session::Instance().GetLocalPlayerId();
}

int32_t StagingLobby::HostSlot() {
  return services.hostSlot ? services.hostSlot() : Z_Session::Instance().GetHostPlayerId();
}

bool StagingLobby::Hosting() { return services.hosting ? services.hosting() : MultiplayerSession::Mode() == 1; }
