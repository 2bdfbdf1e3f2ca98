#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "ui/UIScreen.h"

class UIEditBox;
class UIWidget;

// Saving the battle's recording under a name (kind 60), from the results:
// the recording is copied into the profile's replay folder and the results
// stop offering to save it. A name that cannot be a file name is refused
// and the dialog stays.
class SaveReplayDialog : public UIScreen {
 public:
  static constexpr int32_t kName = 1607, kSave = 1429, kCancel = 1428, kLookedUp = 1187;
  static constexpr int32_t kSavedText = 4351, kRefusedText = 4352;
  static constexpr int32_t kKind = 60;

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEnter(uint32_t modifiers) override;

  // Saves under the typed name; false (message 4352, the dialog up) when the
  // name is refused or the copy failed.
  bool Save();
  void Cancel();
  // The replay file a typed name gives ("x" gives "x.kvp"; a name already
  // ending in ".kvp", in any case, stays); false for a name that is not bare.
  static bool ReplayFileName(const Z_String& typed, Z_String& out);
  // The current profile's replay folder, with its closing backslash.
  static bool ProfileReplayFolder(Z_String& out);
  // The copy of the recording (the disk copy, which replaces the target only
  // when the whole file was written); tests put a failing one in.
  static bool (*copyFile)(const Z_String& from, const Z_String& to);
  UIEditBox* NameBox() const { return name_; }

 private:
  void Leave();
  UIEditBox* name_ = nullptr;
  bool contextPushed_ = false;
};
