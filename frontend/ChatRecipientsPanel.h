#pragma once
#include <cstdint>
#include <vector>

#include "ui/UIScreen.h"

class UIButton;
class UICheckBox;
class UILabel;

// The chat recipients panel (screen kind 55, definition 71): one row per
// player of the setup with a send toggle (the player receives the local
// player's chat) and a listen toggle (the player's chat is shown), the
// allies / all switch and the chat sound box. It stays on the screen stack
// hidden while not in use and slides in over the HUD in 700 ms when
// unhidden, and out again.
class ChatRecipientsPanel : public UIScreen {
 public:
  static constexpr int32_t kKind = 55, kDefinition = 71;
  static constexpr int32_t kRows = 8;
  static constexpr int32_t kNameLabel = 1708, kSendToggle = 1582, kListenToggle = 2017, kRowControl = 1590;
  static constexpr int32_t kTeamLabels[kRows] = {1717, 1718, 1719, 1720, 1721, 1722, 1724, 1725};
  static constexpr int32_t kChatSoundBox = 1174, kAlliesSwitch = 1175, kAllSwitch = 1176;
  static constexpr int32_t kFrame = 1716, kAnchor = 1598;
  static constexpr uint32_t kSlideMs = 700;
  static constexpr float kAnchorY = 0.7239583f, kRowHeight = 0.03341579f;
  static constexpr float kSlideTop = 0.05569306f, kSlideBottom = 0.17707922f;

  bool Create(int32_t definition) override;
  void Update(uint32_t now) override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // Shows the panel again and starts its slide in.
  void Unhide();
  // atOnce hides it now; otherwise it slides out and hides at the end.
  void StartSlideOut(bool atOnce);
  void SetAlliesMode();
  void SetAllMode();
  // Every control at its designed x and moved up by the fraction f (0
  // hidden below, 1 shown) of the panel's height for the rows in use.
  void LayOut(float f);

  bool Sliding() const { return sliding_; }
  bool SlidingOut() const { return slidingOut_; }
  int32_t RowCount() const { return rowCount_; }
  int32_t RowSlot(int32_t row) const { return row >= 0 && row < rowCount_ ? rowSlot_[row] : -1; }

 private:
  struct Designed {
    UIWidget* widget;
    float x, y;
  };
  UIButton* Toggle(int32_t id) const;
  UICheckBox* Box(int32_t id) const;
  UILabel* Label(int32_t id) const;
  void PutBack();
  float DesignedY(const UIWidget* widget) const;
  void ApplyObserverRule();
  bool RowIsActive(int32_t row) const;
  void StartSlide(bool out);

  std::vector<Designed> designed_;
  int32_t rowCount_ = 0;
  int32_t rowSlot_[kRows] = {-1, -1, -1, -1, -1, -1, -1, -1};
  bool sliding_ = false, slidingOut_ = false;
  uint32_t slideStart_ = 0, slideEnd_ = 0;
};
