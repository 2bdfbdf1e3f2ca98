#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIListBox;
class UIWidget;

// The front end's saved-game screen (kind 10): the current profile's saved
// games newest first; load runs the chosen one, delete asks first (kind 13).
class LoadGameScreen : public UIScreen {
 public:
  static constexpr int32_t kList = 551, kLoad = 352, kDelete = 354, kBack = 356;

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  // The buttons follow the selection; the timeline stands still.
  void Update(uint32_t now) override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  UIListBox* List() const { return list_; }
  // The confirmed delete of a row queued before the question.
  static void DeleteRow(int32_t row);

 private:
  void LoadSelected();
  UIListBox* list_ = nullptr;
  UIWidget* load_ = nullptr;
  UIWidget* delete_ = nullptr;
};
