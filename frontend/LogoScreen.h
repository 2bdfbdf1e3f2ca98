#pragma once
#include "ui/UIScreen.h"

// The logo between the intro and the menus (screen kind 64): it stands
// still (its timeline never advances) while the front-end flow fades it in
// from black and out again; a left click, Space, Enter or Escape goes on at
// once. The middle and right buttons only reach its controls.
class LogoScreen : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 27;
  void Update(uint32_t) override {}
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;
  void OnChar(uint32_t character) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnKeyEscape(uint32_t modifiers) override;
};
