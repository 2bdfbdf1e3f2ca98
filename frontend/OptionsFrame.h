#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIWidget;

// The front end's options (screen kind 15): tabs, new and delete profile and
// Done around one option page at a time (the profile page first). Every
// button saves the shown page into the current profile first. Done saves the
// profiles and applies the current one; the cancel key leaves without either.
class OptionsFrame : public UIScreen {
 public:
  static constexpr int32_t kProfileTab = 533, kKeysTab = 534, kSoundTab = 535, kMusicTab = 536, kReplaysTab = 1044,
                           kCreditsTab = 1989, kDone = 524, kNewProfile = 1051, kDeleteProfile = 1052;
  static constexpr int32_t kProfilePage = 18, kKeysPage = 16, kSoundPage = 14, kMusicPage = 17, kReplayPage = 31,
                           kCreditsPage = 19, kNameDialog = 30, kConfirmDialog = 12;
  // Messages for a name in use and a name of blanks only.
  static constexpr int32_t kNameTakenText = 420, kNameBlankText = 26;

  bool CreateFromDefinition(uint32_t handle) override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // The cancel key, also from the page over the frame: back to the main
  // menu without saving or applying (nothing when the frame is not shown).
  static void Cancel();

  // The page kind shown in the frame.
  static int32_t currentPage;
  // The frame's delete button (when the frame is built).
  static void EnableDelete(bool on);
  static void RefreshDelete();
  // The credits screen's mode, set to 0 before its tab shows it.
  static void (*setCreditsMode)(int32_t mode);

  // The queued steps the two dialogs run: a new profile named by the name
  // dialog, and the deletion of the page chooser's entry.
  static void CreateProfileStep(void* = nullptr);
  static void DeleteProfileStep(void* = nullptr);

 private:
  void RefreshTabs();
  static void SaveShownPage();
};
