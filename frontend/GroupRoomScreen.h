#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_String.h"
#include "ui/UIScreen.h"

struct OnlineGroupRoomRecord;
class UIWidget;

// The group room list (kind 39): on the way in when the online service keeps
// its lobbies in group rooms, it asks for the rooms and keeps them, then
// goes on to the hub's lobby or back out of online play.
class GroupRoomScreen : public UIScreen {
 public:
  static constexpr int32_t kContinueButton = 1029, kBackButton = 1030, kRoomView = 784;
  struct Room {
    Z_String name;
    int32_t groupId = 0;
    int32_t counts[4] = {};
  };

  static GroupRoomScreen* Instance();

  void OnShow() override;
  void OnHide() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  static void OnGroupRoom(const OnlineGroupRoomRecord& room, void* user);
  const std::vector<Room>& Rooms() const { return rooms_; }
  // The value the room listener of the current showing carries (tests).
  void* ListenerTicket() const { return reinterpret_cast<void*>(uintptr_t(ticket_)); }

 private:
  void Leave();

  std::vector<Room> rooms_;
  uint32_t ticket_ = 0;
};
