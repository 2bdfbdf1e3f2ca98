#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIEditBox;

// The password dialog (kind 47) before a game is joined, on the local
// network or online. The password is never checked here (the host's session
// takes or refuses the join), never shown (the box masks it and copies
// nothing) and the box is emptied on confirm and on cancel.
class PasswordScreen : public UIScreen {
 public:
  static constexpr int32_t kKind = 47;
  static constexpr int32_t kOk = 1060, kCancel = 1061, kPassword = 767, kEffect = 1325;
  // The online lobby's join button.
  static constexpr int32_t kLobbyKind = 42, kLobbyJoin = 1032;

  static PasswordScreen* Instance();

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEnter(uint32_t modifiers) override;

  void Confirm();
  void Cancel();
  UIEditBox* PasswordBox() const { return password_; }

  // The online lobby's part: its selected game's staging room joined with
  // the password (false when the lobby has no selected game, or is not
  // built). Missing: no game is selected.
  static bool (*joinSelectedOnline)(const char* password);

 private:
  UIEditBox* password_ = nullptr;
};
