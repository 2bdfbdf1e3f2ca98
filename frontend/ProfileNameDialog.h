#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class PlayerProfile;
class UIWidget;
class Z_String;

// The modal dialog that names a new profile (screen kind 30). It does not act
// itself: OK (or Enter with a name) runs the front end's pending queued
// steps, cancel throws them away and closes the dialog.
class ProfileNameDialog : public UIScreen {
 public:
  static constexpr int32_t kName = 481, kOk = 499, kCancel = 500;
  // The profile's name fields hold this many characters.
  static constexpr int32_t kLongestName = 31;

  void OnShow() override;
  void OnHide() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // The text typed into the dialog (empty when it is not built).
  static void TypedName(Z_String& out);
  // White space off both ends, then cut to the name fields' length.
  static void TrimName(Z_String& name);
  // A new profile of that name, current and marked changed: its name and
  // player name are the name; its file name too when the name can be one,
  // else the text of its GUID. Null when the name is empty.
  static PlayerProfile* CreateNamedProfile(const Z_String& name);
  // Runs the pending steps when the trimmed name is not empty.
  static void Confirm();
  // Drops the pending steps and closes the top dialog.
  static void Cancel();
};
