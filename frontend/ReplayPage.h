#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_String.h"
#include "frontend/OptionPage.h"

class UIListBox;
class UIWidget;

// The options frame's replay page (kind 31): the replays saved in the chosen
// profile's replay folder, newest first, to play or delete. Reached only by
// going to its kind: the frame's tab for it stays off.
class ReplayPage : public OptionPage {
 public:
  static constexpr int32_t kChooser = 848, kList = 833, kPlay = 1044, kDelete = 1045;
  static constexpr int32_t kDeleteQuestion = 411, kUnreadableText = 4353, kOtherVersionText = 4354;
  static constexpr float kColumnWidths[3] = {0.45071167f, 0.13628533f, 0.13628533f};

  ReplayPage() : OptionPage(kChooser) {}
  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void Update(uint32_t now) override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  // Lists the current profile's replays (the profile given is the current one).
  void LoadFromProfile(const PlayerProfile& profile) override;

  // Plays the selected row's replay; false when none is selected or the file
  // is refused (its message shown).
  bool Play();
  // Asks, then deletes the selected row's replay.
  void AskDelete();
  void DeleteSelected();
  // The listed files, in row order.
  const std::vector<Z_String>& Paths() const { return paths_; }
  UIListBox* List() const { return list_; }

  // The battle start of a replay: the setup names the replay file (a bare
  // name, looked up in the profile's replay folder), the menus and their
  // level go and the battle starts. The shell installs it.
  static void (*playReplay)(const Z_String& fileName);
  // The fill of a list from a folder's replays, on its own for the tests:
  // the folder's own ".kvp" files (letter case ignored, no temporary files,
  // no sub-folders), newest first; their paths in row order.
  static void FillFromFolder(UIListBox& list, const Z_String& folder, std::vector<Z_String>& paths);

 private:
  UIListBox* list_ = nullptr;
  std::vector<Z_String> paths_;
};
