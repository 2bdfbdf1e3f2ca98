/*
 * Links a drop-down to the profile manager in both directions: the fill lists the manager's
 * profiles and picks the current one, and the other two methods act on the picked entry. They find
 * the profile by the entry's text, not by its number.
 */
#include "frontend/ProfileLists.h"

#include "foundation/Z_Color.h"
#include "foundation/Z_FileSystem.h"
#include "foundation/Z_String.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UIDropDownList.h"

void ProfileLists::FillProfileList(UIDropDownList& list) {
  list.Clear();
  Z_String current;
  ProfileManager::LoadCurrentProfileName(current);
  int32_t chosen = -1;
  int32_t index = 0;
  // The walk's position is kept by the manager, so nothing inside the loop may start another walk.
  for (PlayerProfile* p = ProfileManager::FirstProfile(); p; p = ProfileManager::NextProfile(), ++index) {
    list.AddItemWithColor(p->info.name, Z_Color(0xFFFFFFFFu), index);
    if (!current.IsEmpty() && p->info.name.Compare(current, false) == 0) chosen = index;
  }
  if (list.ItemCount() == 0) return;
  list.SetSelection(chosen >= 0 ? chosen : 0);
}

bool ProfileLists::DeleteChosenProfile(UIDropDownList& list, Z_String& removed) {
  removed.Clear();
  const int32_t index = list.FirstSelected();
  if (index < 0) return false;
  list.GetItemText(uint32_t(index), removed);
  list.RemoveItem(uint32_t(index));
  if (PlayerProfile* profile = ProfileManager::FindProfile(removed)) {
    Z_String path;
    // The path is worked out while the profile still exists; file and object go once the manager
    // has let it go.
    ProfileManager::ProfilePath(*profile, path);
    if (ProfileManager::RemoveProfile(removed)) {
      DeleteDiskFile(path);
      delete profile;
    }
  }
  const int32_t count = int32_t(list.ItemCount());
  if (count == 0) {
    list.SetSelection(-1);
    return true;
  }
  // With four entries, removing entry 3 leaves three and selects 2; removing entry 1 selects the
  // new entry 1.
  list.SetSelection(index >= count ? count - 1 : index);
  return true;
}

bool ProfileLists::ApplyChosenProfile(UIDropDownList& list) {
  Z_String name;
  if (!list.GetSelectedText(name) || name.IsEmpty()) return false;
  ProfileManager::SetCurrentProfile(name);
  return true;
}
