#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UICheckBox;
class UIDropDownList;
class UIEditBox;
class Z_Random;

// The quick host dialog of online play (kind 38): a name, an optional
// password and a number of players; Create draws a level for that many
// players (or the next larger number that has one) and creates a staging
// room of the online service.
class QuickHostScreen : public UIScreen {
 public:
  static constexpr int32_t kKind = 38;
  static constexpr int32_t kName = 769, kPasswordOn = 1177, kPassword = 1186, kPlayers = 1487, kCancel = 1412,
                           kCreate = 1413;

  static QuickHostScreen* Instance();

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  void CreateGame();
  // The level's draw: the dialog's own generator, never a synchronised one
  // (the chosen level travels in the setup).
  static Z_Random& LocalRandom();

 private:
  UIEditBox* name_ = nullptr;
  UIEditBox* password_ = nullptr;
  UICheckBox* passwordOn_ = nullptr;
  UIDropDownList* players_ = nullptr;
};
