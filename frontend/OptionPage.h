#pragma once
#include <cstdint>
#include <string>

#include "ui/UIScreen.h"

class PlayerProfile;
class UIDropDownList;
class UIWidget;

// A page of the options frame: a screen that fills its controls from a
// profile and writes them back, with a profile chooser of its own. Choosing
// a profile there saves the page into the current profile first, then makes
// the chosen one current and loads the page from it.
class OptionPage : public UIScreen {
 public:
  virtual void LoadFromProfile(const PlayerProfile&) {}
  virtual void SaveToProfile(PlayerProfile&) {}
  // The cancel key leaves the options frame.
  void OnKeyEscape(uint32_t modifiers) override;

  // The page's chooser: every profile by name, the current one chosen
  // (letter case ignored), else entry 0.
  void FillProfileChooser();
  // The chooser's entry becomes the current profile (see above); an entry
  // without a profile, or an emptied chooser, switches nothing.
  void ChooseProfile();
  UIDropDownList* Chooser();
  int32_t ChooserId() const { return chooserId_; }

  // The registry page of a kind (14, 16, 17, 18, 31), null for a kind whose
  // page is not one.
  static OptionPage* PageOfKind(int32_t kind);
  // The current profile (the options' service first), null before start-up.
  static PlayerProfile* Current();
  // The game's INI file (host path) the low-quality movie switch goes to;
  // the shell sets it.
  static std::string iniPath;

  // Control helpers the pages share. A slider of fewer than two steps
  // stands at 0 and stores 0; a drop-down without a choice answers -1 and
  // an index outside its entries chooses nothing.
  static uint8_t ByteOfPosition(uint32_t position, uint32_t steps);
  static uint32_t PositionOfByte(uint8_t value, uint32_t steps);
  static int32_t DropIndex(UIWidget* list);
  static void SetDrop(UIWidget* list, int32_t index);
  static bool Checked(UIWidget* box);
  static void SetChecked(UIWidget* box, bool on);
  static void SetEnabled(UIWidget* widget, bool on);

 protected:
  explicit OptionPage(int32_t chooserId) : chooserId_(chooserId) {}
  // Loads the current profile into the page after clamping it.
  void LoadCurrent();
  // Set while the page fills its controls: their change reports act not.
  bool loading_ = false;

 private:
  int32_t chooserId_;
};
