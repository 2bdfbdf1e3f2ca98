/*
 * Leaves online play in a fixed order: the online services stop first, then the session and clock
 * are reset, and the screen change is queued last.
 */
#include "frontend/LeaveOnlinePlay.h"

#include "frontend/FrontEndFlow.h"
#include "net/MultiplayerSession.h"
#include "online/OnlineClient.h"
#include "online/PresenceClient.h"

LeaveOnlinePlay::Services LeaveOnlinePlay::services;
uint8_t LeaveOnlinePlay::online = 0;

void LeaveOnlinePlay::Run() {
  // Clearing the flag lets a second call skip the service shutdown while still repeating the
  // resets below.
  if (online) {
    OnlineClient::Instance().Shutdown();
    online = 0;
    PresenceClient::Instance().Disconnect();
  }
  // A battle that ends after this goes back to the menus, not to the hub.
  FrontEndFlow::returnToOnline = 0;
  // An uninstalled step is skipped and the rest still runs.
  if (services.resetSlots) services.resetSlots();
  MultiplayerSession::ClearHandlers();
  if (services.setClockSetting) services.setClockSetting(kLocalClockSetting);
  if (services.stampRestart) services.stampRestart();
  MultiplayerSession::SetMode(0, false);
  if (services.returnToLocalGame) services.returnToLocalGame();
  FrontEndFlow::FadeTo(kReturnKind);
  FrontEndFlow::Payload leave;
  leave.condition = &FrontEndFlow::NoFadeRunning;
  // The same payload is queued twice, giving two leave messages under one condition.
  for (int i = 0; i < 2; ++i) FrontEndFlow::QueueScreenMessage(leave, FrontEndFlow::kLeaveKind, FrontEndFlow::kDerive);
}
