#pragma once
#include <cstdint>
#include <string>

#include "ui/UIScreen.h"

class UICheckBox;
class UIDropDownList;
class UIEditBox;
class UIWidget;
struct PresenceConnection;

// The multiplayer menu (kind 34): local-network play (after a player name
// when the built-in profile has none) or, once the version check found
// nothing newer, the online login, with a bare nick or with an account whose
// nicks the presence service looks up. A nick in use is retried with a
// growing "{n}" suffix on the open connection. The account's password lives
// only in edit box 512 and, for the one login request, in a string that is
// wiped at once: it is never stored, traced or shown.
class MultiplayerMenuScreen : public UIScreen {
 public:
  static constexpr int32_t kLocalButton = 924, kOnlineButton = 925, kBackButton = 734;
  static constexpr int32_t kPanels[3][2] = {{926, 927}, {928, 929}, {735, 736}};
  static constexpr int32_t kConnectButton = 737, kNameButton = 1024, kNickOnlyBox = 505;
  static constexpr int32_t kNickEdit = 511, kPasswordEdit = 512, kNickList = 1492, kModeCaption = 1737;
  // Captions of the screen's table.
  static constexpr uint32_t kTextLooking = 27, kTextChooseNick = 28, kTextNoNicks = 29;
  static constexpr uint32_t kTextNickOnly = 1303, kTextAccount = 1308;
  // Messages of the message dialog.
  static constexpr int32_t kMsgNewerVersion = 8, kMsgNoNicks = 29, kMsgPresenceFailed = 4000;
  static constexpr int32_t kMsgConnectFailed = 5400, kMsgDisconnected = 5401, kMsgNickInvalid = 5402;
  static constexpr int32_t kMsgLoginNotStarted = 5404, kMsgJoinFailed = 5430;
  static constexpr int32_t kMsgNoPassword = 5460, kMsgNoNick = 5461;
  // The chat service's buffer: 31 characters and the terminator.
  static constexpr uint32_t kNickUnits = 32;
  // The online game's name at the chat and listing services, and the number
  // the connection hands on.
  static constexpr const char* kGameName = "kstv";
  static constexpr int32_t kConnectNumber = 20;
  // The report keys a hosted game adds, registered once by name as 60..64,
  // and every key registered at the login, in order.
  static constexpr const char* kExtraKeyNames[5] = {"alliesnearby", "allowhandicap", "tournament",
                                                    "startingresources", "fateacquisition"};
  static constexpr int32_t kFirstExtraKey = 60;
  static constexpr uint32_t kLoginKeys[7] = {60, 61, 62, 4, 5, 6, 16};
  static constexpr int32_t kGroupRoomKind = 39;

  enum Prompt : int32_t { kNoPrompt = 0, kNamePrompt = 1, kLoginForm = 2 };

  static MultiplayerMenuScreen* Instance();

  // What the menu asks of the game: the message-of-the-day request after an
  // account login (the user id, 0 when none). Missing: nothing is sent.
  struct Services {
    void (*requestMotd)(int32_t userId) = nullptr;
  };
  static Services services;

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnHide() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnMouseMove(float x, float y, uint32_t modifiers) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // The session's notices while the menu is shown: 5 opens the login form,
  // 7 (a newer version) shows the update message.
  static void OnSessionEvent(int32_t kind, int32_t player, int32_t textId, void* user);
  // The online client's status codes and the presence login's results.
  static void OnOnlineStatus(int32_t code, const void* data, void* user);
  // The presence service's answer to a nick lookup.
  static void OnNicksFound(PresenceConnection* connection, const void* argument, void* user);

  // The nick as the chat service takes it: a leading digit or "-" gets "_"
  // in front, characters outside the nick alphabet become "_", and the
  // result holds at most 31 characters; a retry above 0 appends "{retry}",
  // kept whole, the nick before it cut to make room.
  static std::string SanitizeNick(const std::string& nick, int32_t retry = 0);
  // The two alphabets edit box 511 types in.
  static bool NickCharacter(const char16_t* character);
  static bool EmailCharacter(const char16_t* character);

  void SetHighlight(int32_t choice);
  int32_t Highlight() const { return highlight_; }
  int32_t PromptState() const { return prompt_; }
  int32_t RetryCount() const { return retries_; }
  bool ReconnectPending() const { return reconnect_ != 0; }
  bool AccountMode() const;
  bool NickListBusy() const { return lookupBusy_; }
  // The nick the last connect sent (tests).
  const std::string& SentNick() const { return sentNick_; }
  // The value the callbacks of the current request carry (tests).
  void* ListenerTicket() const { return reinterpret_cast<void*>(uintptr_t(ticket_)); }
  // True while no password text is held outside edit box 512 (tests).
  bool PasswordWiped() const { return password_.empty(); }

  // The form's steps (the buttons and the check box run them).
  void OpenLoginForm();
  void LookUpNicks();
  void ConnectPressed();

 private:
  void GoToNetworkGame();
  void ShowPanels();
  void ApplyPromptLook();
  void ConfirmName();
  void SetAccountMode(bool account);
  void Back();
  void CloseForm();
  void ConnectWithNick(const std::string& nick);
  // The message, and one to show when its OK is pressed (-1 none).
  void LoginFailed(int32_t message, int32_t following = -1);
  void LoggedIn();
  void EnterAfterLogin(int32_t kind);
  void PlayAndQueueInput();
  void UnlockNickList();
  void DisconnectPresence();
  void WipePassword();
  void SetListCaption(uint32_t textId);

  UIWidget* buttons_[3] = {};
  UIWidget* panels_[3][2] = {};
  UIWidget* connect_ = nullptr;
  UICheckBox* nickOnly_ = nullptr;
  UIEditBox* nickEdit_ = nullptr;
  UIEditBox* passwordEdit_ = nullptr;
  UIDropDownList* nickList_ = nullptr;
  UIWidget* modeCaption_ = nullptr;

  int32_t highlight_ = 0;
  int32_t prompt_ = kNoPrompt;
  int32_t retries_ = 0;
  uint8_t reconnect_ = 0;
  bool lookupBusy_ = false;
  // Every request hands the callbacks a ticket; answers to an older one
  // (the menu left, the form closed) are dropped.
  uint32_t ticket_ = 0;
  std::string lookedUpEmail_;
  std::string password_;
  std::string nickOrEmail_;
  std::string accountNick_;
  std::string sentNick_;
  static bool keysRegistered_;
};
