#pragma once
#include <cstdint>

class Z_String;

// What the saved-game file takes from the shell: the game record (the game
// setup and the game mode) read into a scratch copy and committed only when
// the file's whole first part is good, the reload state, the in-game message
// box and the game clock's resume flag. Also the quick-save and quick-load key
// actions, which work only in a battle that is not networked.
class SavedGameHooks {
 public:
  // Installs the services and the quick-save and quick-load key actions' hooks.
  static void Install();

  // The quick-save file of the current profile: its name is text 5999.
  static bool QuickSavePath(Z_String& out);
  // False outside a single-player battle, and when the save or load fails.
  static bool QuickSave();
  static bool QuickLoad();
  // The saved game whose load began last (what a failed reload names).
  static const Z_String& LoadingPath();
  // The reload aid, before the first tick after a load: every block read and
  // the continuity record written again and traced as the same or not.
  static void CompareReloadedBlocks();

  // The text table the quick-save name is read from.
  // The quick save's name is text 5999 of the main menu's definition's
  // table (table 0 when the definition cannot be read).
  static constexpr uint32_t kQuickSaveNameTable = 0;
  static constexpr uint32_t kMainMenuDefinition = 1;
};
