#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "ui/UIScreen.h"

class UITextList;
class UIWidget;

// The online hub (kind 35): while the player is online the lobby and the
// private chat window (kind 33) are both on the stack, and the hub switches
// between them by hiding one and showing the other. It keeps up to eleven
// private conversations, one per partner, each with a chat log of its own
// (twelve logs, reused as conversations close), behind a row of tabs.
class OnlineHubScreen : public UIScreen {
 public:
  static constexpr int32_t kReturnButton = 740;
  static constexpr int32_t kTabs[12] = {741, 742, 743, 744, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009};
  static constexpr int32_t kFrames[3] = {492, 493, 494};
  static constexpr int32_t kFrameOrders[3] = {1, 100, 98};
  static constexpr int32_t kMaxConversations = 11;
  static constexpr int32_t kLogCount = 12;
  static constexpr uint32_t kTitleText = 2905;
  static constexpr int32_t kChatKind = 33, kLobbyKind = 42, kNetworkGameKind = 36;
  static constexpr int32_t kLobbyEntry = 761;

  // Set by every screen that goes to the hub; never cleared.
  static int32_t showLobby;

  static OnlineHubScreen* Instance();

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;

  void OpenConversation(const Z_String& nick);
  void ReceivePrivateMessage(const Z_String& text, const Z_String& nick);
  void SendPrivateMessage(const Z_String& text);
  void SelectConversation(int32_t index);
  void CloseConversation(const Z_String& nick);
  void ReturnToLobby();

  int32_t ConversationCount() const { return count_; }
  int32_t Selected() const { return selected_; }
  bool ChatViewActive() const { return chatView_; }
  const Z_String& Partner(int32_t index) const;
  // The log of conversation index (null outside the list).
  UITextList* LogOf(int32_t index);
  int32_t LogIndexOf(int32_t index) const;
  const Z_String& OwnNick() const { return ownNick_; }

 private:
  struct Conversation {
    Z_String nick;
    int32_t log = -1;
  };
  int32_t Find(const Z_String& nick) const;
  int32_t FreeLog() const;
  void ResetTabs();
  void RefreshTabs();
  void ShowChatView();
  void ShowLobbyView();

  UIWidget* tabs_[12] = {};
  UIWidget* return_ = nullptr;
  Conversation conversations_[kMaxConversations];
  int32_t count_ = 0;
  int32_t selected_ = -1;
  bool chatView_ = false;
  Z_String ownNick_;
};
