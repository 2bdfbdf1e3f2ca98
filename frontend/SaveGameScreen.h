#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "ui/UIScreen.h"

class UIEditBox;
class UIListBox;
class UIWidget;

// Saving during a battle (kind 51): a name typed or taken from the list of
// the profile's saved games; an existing name asks before it is overwritten.
class SaveGameScreen : public UIScreen {
 public:
  static constexpr int32_t kList = 834, kSave = 1399, kCancel = 1400, kName = 768;
  static constexpr int32_t kSavedText = 250, kRefusedText = 251, kFailedText = 252, kOverwriteText = 4900;
  // The longest name kept; a longer one is cut.
  static constexpr int32_t kLongestName = 50, kCutName = 49;

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEnter(uint32_t modifiers) override;

  // Saves under the edit box's name (asking first when it exists); true
  // when a save was made or asked for.
  bool TrySave(bool thenClose);
  UIListBox* List() const { return list_; }
  UIEditBox* NameBox() const { return name_; }

  // A name a save may take: no character of "\"*./:<>?\\|" nor a control
  // character; a name longer than kLongestName is cut to kCutName first.
  static bool AcceptName(Z_String& name);
  // The save itself (over existingPath when given) and the message that
  // tells how it went.
  void SaveNamed(const Z_String& name, const Z_String& existingPath, bool thenClose);

 private:
  UIListBox* list_ = nullptr;
  UIEditBox* name_ = nullptr;
};
