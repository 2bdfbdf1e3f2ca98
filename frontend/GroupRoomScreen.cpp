/*
 * Requests the online group rooms when shown and gathers them as the listener delivers them one by
 * one. A counter, passed through the listener's user pointer, ties each answer to the showing that
 * asked for it. Showing, hiding and leaving all advance it, so late answers are dropped instead of
 * mixing into a newer list.
 */
#include "frontend/GroupRoomScreen.h"

#include <cstdint>

#include "frontend/FrontEndFlow.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/ScreenManager.h"
#include "online/OnlineClient.h"
#include "online/PresenceClient.h"
#include "ui/UIWidget.h"

namespace {
constexpr int32_t kKind = 39;
}  // namespace

GroupRoomScreen* GroupRoomScreen::Instance() { return dynamic_cast<GroupRoomScreen*>(ScreenManager::PeekScreen(kKind)); }

void GroupRoomScreen::OnShow() {
  UIScreen::OnShow();
  FrontEndFlow::FadeIn();
  rooms_.clear();
  ++ticket_;
  OnlineClient& client = OnlineClient::Instance();
  client.ClearListeners();
  client.ListGroupRooms(&OnGroupRoom, reinterpret_cast<void*>(uintptr_t(ticket_)));
}

void GroupRoomScreen::OnHide() {
  UIScreen::OnHide();
  // Rooms still arriving belong to a list nobody shows.
  ++ticket_;
}

void GroupRoomScreen::OnGroupRoom(const OnlineGroupRoomRecord& room, void* user) {
  GroupRoomScreen* screen = Instance();
  // With the counter at 1 for the first showing, hiding makes it 2 and showing again 3, so a
  // record still carrying 1 is ignored. Group id 0 is not kept as a room either.
  if (!screen || uint32_t(reinterpret_cast<uintptr_t>(user)) != screen->ticket_ || room.groupId == 0) return;
  Room r;
  r.name = room.name;
  r.groupId = int32_t(room.groupId);
  r.counts[0] = room.numWaiting;
  r.counts[1] = room.maxWaiting;
  r.counts[2] = room.numGames;
  r.counts[3] = room.numPlaying;
  screen->rooms_.push_back(r);
}

void GroupRoomScreen::Leave() {
  // Advanced before the disconnects, so a room delivered while they run is no longer added.
  ++ticket_;
  PresenceClient::Instance().Disconnect();
  OnlineClient::Instance().Shutdown();
  LeaveOnlinePlay::Run();
}

void GroupRoomScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || kind != kEventButtonClicked) return;
  if (widget->id == kContinueButton) {
    OnlineHubScreen::showLobby = 1;
    FrontEndFlow::FadeTo(FrontEndFlow::kOnlineHub);
  } else if (widget->id == kBackButton) {
    Leave();
  }
}

void GroupRoomScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Leave();
}
