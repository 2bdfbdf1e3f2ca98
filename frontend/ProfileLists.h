#pragma once
#include <cstdint>

class UIDropDownList;
class Z_String;

// The profile drop-down the main menu, the profile screens and the options
// frame share: every profile by name in the manager's order, the current one
// chosen.
class ProfileLists {
 public:
  // Refills the list; the entry whose name equals the current profile's,
  // letter case ignored, is chosen (the last such entry), else entry 0.
  static void FillProfileList(UIDropDownList& list);
  // Removes the chosen entry and its profile: the profile's file is deleted
  // and it leaves the manager's list (the built-in profile never does). The
  // choice moves to the entry before when the last was removed, else stays
  // at the same position. False when nothing was chosen; removed names the
  // entry taken out.
  static bool DeleteChosenProfile(UIDropDownList& list, Z_String& removed);
  // The chosen entry's name becomes the current profile; false without a
  // choice or for an empty name.
  static bool ApplyChosenProfile(UIDropDownList& list);
};
