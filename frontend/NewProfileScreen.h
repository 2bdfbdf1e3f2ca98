#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIWidget;

// Asks for a name when the front end needs a profile (screen kind 32). A new
// name makes a profile and makes it current; an existing name keeps the
// current profile. Either way the pending queued steps run and the flow
// moves on.
class NewProfileScreen : public UIScreen {
 public:
  static constexpr int32_t kOk = 1419, kName = 1732;
  static constexpr int32_t kNameBlankText = 26;

  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEnter(uint32_t modifiers) override;

  // The main menu's profile chooser refill, which the main menu installs.
  static void (*refreshProfiles)();

 private:
  void CreateProfile();
};
