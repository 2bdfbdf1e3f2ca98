/*
 * Keeps the player profiles in one file-wide list that owns the objects, and remembers the current
 * one by name, not by pointer. LoadAllProfiles has to run first: it fills the list and builds the
 * fallback profile, which stays outside the list and so is not reached by a search or a save.
 * LoadCurrentProfileName then takes the remembered name from disk, unless SetCurrentProfile has
 * already chosen one. GetCurrentProfile looks that name up afresh at each call, so a removed
 * profile gives way to the fallback instead of leaving a dangling pointer.
 */
#include "save/ProfileManager.h"

#include <string>
#include <vector>

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileSystem.h"
#include "foundation/Z_FixedString.h"
#include "foundation/Z_List.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "save/PlayerProfile.h"
#include "save/ProfileLevels.h"

namespace {

Z_List<PlayerProfile> g_profiles;
PlayerProfile* g_builtIn = nullptr;
// The highest id read or handed out so far; with ids 3 and 7 loaded, the next CreateProfile gives
// 8.
uint32_t g_highestId = 0;
Z_FixedString<31> g_currentName;
bool g_readCurrentFile = true;  // the first LoadCurrentProfileName reads "profiles.dat"
ProfileManager::MessageHook g_messageHook = nullptr;

constexpr const char* kFolder = "PlayerProfiles";
// Set-aside names tried before a damaged file is left where it is.
constexpr int kSetAsideTries = 100;

std::string FolderHostPath() { return platform::ResolvePath(platform::BaseFolder() + kFolder); }

// The engine path of a file in the profile folder.
Z_String FolderPath(const Z_String& fileName) {
  Z_String path((platform::BaseFolder() + kFolder + "\\").c_str());
  path.Append(fileName);
  return path;
}

// Compares instead of subtracting, so ids far apart cannot overflow into the wrong sign.
int CompareIds(const PlayerProfile* a, const PlayerProfile* b) { return a->id < b->id ? -1 : a->id > b->id ? 1 : 0; }

void FreeList() {
  for (PlayerProfile* p = g_profiles.First(); p; p = g_profiles.Next()) delete p;
  g_profiles.Clear();
}

// "<file>.damaged", or "<file>.damaged2" and on when that is taken.
bool SetAside(const std::string& hostPath) {
  // The first try adds no number and the second adds 2, so the names run ".damaged", ".damaged2",
  // ".damaged3". None of them ends in ".kvf", so the next load passes them over.
  for (int n = 1; n <= kSetAsideTries; ++n) {
    const std::string target = hostPath + ".damaged" + (n == 1 ? std::string() : std::to_string(n));
    if (platform::KindOf(target) != platform::EntryKind::Missing) continue;
    return platform::RenameEntry(hostPath, target);
  }
  return false;
}

// A profile read and validated from one file, or null.
PlayerProfile* ReadProfileFile(const Z_String& path) {
  // The caller owns the returned object. Defaults go in before the read, so a field that Read
  // leaves alone still has a value.
  PlayerProfile* profile = new PlayerProfile;
  profile->SetDefaults();
  Z_File file;
  bool ok = file.Open(path) && profile->Read(file);
  file.Close();
  ok = ok && profile->Validate();
  if (ok) return profile;
  delete profile;
  return nullptr;
}

// Writes bytes as the whole file at path, or leaves the old file as it was.
bool WriteWholeFile(const Z_String& path, const Z_ByteWriter& bytes) {
  Z_File file;
  if (!file.Create(path)) return false;
  if (!file.Write(bytes.Data(), 1, uint32_t(bytes.Size()))) {
    file.Discard();
    return false;
  }
  // The result of Close is the result of the save: a write that succeeded is not enough.
  return file.Close();
}

bool IsForbiddenNameCharacter(char16_t c) {
  for (const char16_t* f = u"\"*./:<>?\\|"; *f; ++f)
    if (c == *f) return true;
  return c < 0x20;
}

}  // namespace

void ProfileManager::SetMessageHook(MessageHook hook) { g_messageHook = hook; }

bool ProfileManager::LoadAllProfiles() {
  g_highestId = 0;
  // Must come before Init, while the list still holds the profiles of an earlier load to be
  // deleted. It also makes the next LoadCurrentProfileName read the file again.
  FreeAllProfiles();
  g_profiles.Init(16, 16);
  g_profiles.SetCompare(&CompareIds);
  ProfileLevels::Refresh();

  const std::string folder = FolderHostPath();
  std::vector<platform::FolderEntry> entries;
  bool setAside = false;
  if (platform::ListFolder(folder, "*", entries)) {
    for (const platform::FolderEntry& e : entries) {
      if (e.isFolder) continue;
      const Z_String name(e.name.c_str());
      if (!HasProfileExtension(name)) continue;
      PlayerProfile* profile = ReadProfileFile(FolderPath(name));
      if (!profile) {
        SetAside(folder + "/" + e.name);
        setAside = true;
        continue;
      }
      // A last level that is no longer listed is replaced by the first one; without hooks the name
      // becomes empty.
      if (ProfileLevels::IndexOf(profile->setup.lastLevel) < 0) ProfileLevels::GetFirst(profile->setup.lastLevel);
      if (profile->id > g_highestId) g_highestId = profile->id;
      g_profiles.Add(profile);
    }
    if (setAside) platform::ForgetListing(folder);
  }
  if (setAside && g_messageHook) g_messageHook(kErrorCaption, kErrorText);
  // Runs before the fallback profile exists, and after the bad files have been moved out of the
  // way.
  SaveChangedProfiles();

  g_builtIn = new PlayerProfile;
  g_builtIn->SetDefaults();
  g_builtIn->info.name = "Default";
  g_profiles.Sort(true);
  return true;
}

void ProfileManager::FreeAllProfiles() {
  FreeList();
  g_currentName.Clear();
  g_readCurrentFile = true;
  delete g_builtIn;
  g_builtIn = nullptr;
}

// The list owns the new profile; the returned pointer is for filling it in. The display name is
// not checked for duplicates here.
PlayerProfile* ProfileManager::CreateProfile() {
  PlayerProfile* profile = new PlayerProfile;
  profile->SetDefaults();
  profile->id = ++g_highestId;
  profile->NewGuid();
  g_profiles.Add(profile);
  return profile;
}

PlayerProfile* ProfileManager::FindProfile(const Z_String& name) {
  // Walks the nodes directly instead of using First and Next, so a caller in the middle of a
  // FirstProfile/NextProfile loop keeps its place.
  for (auto* n = g_profiles.Head(); n; n = n->next)
    if (n->value->info.name.Compare(name, false) == 0) return n->value;
  return nullptr;
}

bool ProfileManager::RemoveProfile(const Z_String& name) {
  if (name.IsEmpty()) return false;
  PlayerProfile* profile = FindProfile(name);
  if (!profile) return false;
  // The object stays alive but is no longer reachable through the list, so the caller must have
  // fetched its pointer with FindProfile beforehand.
  g_profiles.RemoveValue(profile);
  return true;
}

// The position lives in the shared list, so two such loops cannot be nested.
PlayerProfile* ProfileManager::FirstProfile() { return g_profiles.First(); }
PlayerProfile* ProfileManager::NextProfile() { return g_profiles.Next(); }

void ProfileManager::ProfilePath(const PlayerProfile& profile, Z_String& out) {
  // A file name of "Ann" gives "profileAnn.kvf". Two profiles with the same file name would write
  // to the same file.
  Z_String name(u"profile");
  name.Append(profile.info.fileName);
  name.AppendWide(u".kvf");
  out = FolderPath(name);
}

void ProfileManager::CurrentProfileFilePath(Z_String& out) { out = FolderPath(Z_String(u"profiles.dat")); }

bool ProfileManager::SavePlayerProfile(PlayerProfile* profile) {
  if (!profile) return false;
  Z_String path;
  ProfilePath(*profile, path);
  Z_ByteWriter bytes;
  profile->Write(bytes);
  return WriteWholeFile(path, bytes);
}

bool ProfileManager::SaveChangedProfiles() {
  for (auto* n = g_profiles.Head(); n; n = n->next) {
    if (!n->value->changed) continue;
    SavePlayerProfile(n->value);
    n->value->changed = 0;
  }
  return true;
}

void ProfileManager::SetCurrentProfile(const Z_String& name) {
  PlayerProfile* profile = FindProfile(name);
  if (!profile) return;
  g_currentName = name;
  // From here on the choice made in memory counts; a later LoadCurrentProfileName must not replace
  // it with what the file says.
  g_readCurrentFile = false;
  // Marks the profile so that the next SaveChangedProfiles writes it too.
  profile->changed = 1;
  Z_String path;
  CurrentProfileFilePath(path);
  Z_ByteWriter bytes;
  g_currentName.Save(bytes);
  WriteWholeFile(path, bytes);
}

void ProfileManager::LoadCurrentProfileName(Z_String& out) {
  if (g_readCurrentFile) {
    g_readCurrentFile = false;
    Z_String path;
    CurrentProfileFilePath(path);
    Z_File file;
    Z_FixedString<31> name;
    const bool read = file.Open(path) && name.Load(file);
    file.Close();
    // Needs the profiles loaded already, since a name is accepted only if it is in the list.
    if (read && FindProfile(name)) g_currentName = name;
    else g_currentName.Clear();
  }
  out = g_currentName;
}

PlayerProfile* ProfileManager::GetCurrentProfile() {
  if (!g_currentName.IsEmpty())
    if (PlayerProfile* p = FindProfile(g_currentName)) return p;
  return g_builtIn;
}

void ProfileManager::GetCurrentPlayerName(Z_String& out) {
  const PlayerProfile* p = GetCurrentProfile();
  if (!p) {
    out.Clear();
    return;
  }
  out = p->info.onlineName.IsEmpty() ? p->info.name : p->info.onlineName;
}

void ProfileManager::GetReplayProfileName(Z_String& out) {
  const PlayerProfile* p = GetCurrentProfile();
  if (!p) {
    out.Clear();
    return;
  }
  if (p->info.fileName.IsEmpty()) out = p->info.name;
  else out = p->info.fileName;
}

bool ProfileManager::HasVisibleCharacter(const Z_String& name) {
  for (int32_t i = 0; i < name.GetLength(); ++i)
    if (name.GetWide()[i] != u' ') return true;
  return false;
}

// The character tests come first, so a name with a path separator never becomes part of the trial
// path. Whether a profile already has the name is not checked.
bool ProfileManager::ProbeProfileName(const Z_String& name) {
  if (name.IsEmpty()) return false;
  for (int32_t i = 0; i < name.GetLength(); ++i)
    if (IsForbiddenNameCharacter(name.GetWide()[i])) return false;
  if (!HasVisibleCharacter(name)) return false;
  Z_String path(platform::BaseFolder().c_str());
  path.AddTrailingBackslash();
  path.AppendWide(u"test~~~");
  path.Append(name);
  path.AppendWide(u".kvf");
  Z_File file;
  if (!file.Create(path) || !file.Close()) return false;
  DeleteDiskFile(path);
  return true;
}

bool ProfileManager::HasProfileExtension(const Z_String& path) {
  const int32_t dot = path.FindCharReverse(u'.');
  if (dot < 0) return false;
  // For "a.kvf" the length is 5 and the dot is at 1, so 5 - 1 - 1 = 3 characters follow. Letter
  // case counts: "a.KVF" is not taken as a profile.
  return path.GetLength() - dot - 1 == 3 && Z_String(path.GetWide() + dot + 1).Compare(Z_String(u"kvf"), true) == 0;
}
