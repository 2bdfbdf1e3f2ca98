#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIDropDownList;
class Z_String;
class UIWidget;

// The top of the front end (kind 7): the profile drop-down, the five menu
// buttons (single player, load game, multiplayer, options, quit) each with a
// pair of description texts shown while the pointer is over it, the new and
// delete profile buttons, the newer-version check and the version label.
// Its dialog texts come from its own text table, so they never collide with
// the message box's captions.
class MainMenuScreen : public UIScreen {
 public:
  static constexpr int32_t kProfiles = 1492, kDeleteProfile = 1421, kNewProfile = 1422;
  static constexpr int32_t kSinglePlayer = 224, kLoadGame = 232, kMultiplayer = 225, kOptions = 230, kQuit = 240;
  static constexpr int32_t kVersionCheck = 2070, kVersionLabel = 1899, kExtra = 231;
  // The description pairs of highlight groups 1..5.
  static constexpr int32_t kDescriptions[5][2] = {{248, 249}, {233, 236}, {250, 251}, {252, 253}, {254, 255}};
  static constexpr const char* kProgramVersion = "1.01.0011";
  static constexpr uint32_t kVersionText = 9999;
  // Dialog texts: no newer version, a newer one (yes updates), a newer one
  // found while a command-line game waits (with and without a connect
  // address, and otherwise), the check running, a blank name, delete this
  // profile?, the name is taken.
  static constexpr uint32_t kNoNewerText = 6, kNewerText = 7, kNewerOptionalText = 8, kCheckingText = 15,
                            kNewerHostText = 16, kNewerJoinText = 17, kBlankNameText = 26,
                            kDeleteProfileText = 410, kNameTakenText = 420;
  // The profile name entry screen and the options frame.
  static constexpr int32_t kNameEntryKind = 30, kOptionsKind = 15, kLoadGameKind = 10, kSinglePlayerKind = 8;

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  // The base hover tracking (the buttons' faces, the open drop-down), then
  // the first enabled menu button under the pointer picks the highlight.
  void OnMouseMove(float x, float y, uint32_t modifiers) override;
  void OnKeyEscape(uint32_t modifiers) override;

  void RefreshProfiles();
  void SetHighlight(int32_t group);
  int32_t Highlight() const { return highlight_; }
  // Queues the action as a pending step; runs it now when a profile exists,
  // else the first-profile screen runs it once a profile is made.
  static void RunWithProfile(void (*action)(void*));
  static void CreateProfileFromName(void* = nullptr);
  void DeleteSelectedProfile();
  static void OnVersionCheckResult(int32_t result);
  static void CancelVersionCheck(int32_t = 0);
  UIDropDownList* Profiles() const { return profiles_; }

  // The current profile's settings applied to the program (volumes, effect
  // mute); the shell installs it.
  static void (*applyProfileSettings)();
  // The text of the profile name entry screen; the shell or the name entry
  // installs it. Missing: empty.
  static bool (*nameEntryText)(Z_String& out);
  // The screen of the registry.
  static MainMenuScreen* Instance();

 private:
  void StartVersionCheck();
  // The check is running: its dialog's button cancels it.
  void ShowChecking(bool singleButton);
  void ShowText(uint32_t textId, bool yesNo, bool modal);

  int32_t highlight_ = -1;
  UIDropDownList* profiles_ = nullptr;
  UIWidget* deleteProfile_ = nullptr;
  UIWidget* buttons_[5] = {};
  UIWidget* descriptions_[5][2] = {};
};
