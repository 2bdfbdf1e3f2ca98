#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIListBox;
class UIWidget;

// Loading during a battle (kind 52), from the in-game menu or the
// end-of-battle screens: the profile's saved games, load and delete.
class InGameLoadScreen : public UIScreen {
 public:
  static constexpr int32_t kList = 835, kLoad = 1401, kDelete = 1402, kBack = 1403;
  static constexpr int32_t kDeleteText = 293;
  // Opened from the end-of-battle screens: back pops it instead of
  // returning to the in-game menu.
  static uint8_t openedFromBattleEnd;

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;

  UIListBox* List() const { return list_; }

 private:
  void LoadSelected();
  void EnableButtons(bool on);
  UIListBox* list_ = nullptr;
  UIWidget* load_ = nullptr;
  UIWidget* delete_ = nullptr;
};
