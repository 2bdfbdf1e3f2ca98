#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIWidget;

// The battle's quit menu (screen definition 11, a window of the in-game
// interface): end the battle and see its results, quit the program, or go
// back to the in-game menu. In a local game the battle's sounds stay paused
// while it is up.
class QuitMenuWindow : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 11;
  static constexpr int32_t kEndBattle = 1423, kQuitProgram = 1424, kBack = 1425;

  void OnShow() override;
  void OnHide() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  void EndBattle();
  void QuitProgram();
  void Back();
};
