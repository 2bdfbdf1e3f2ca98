#pragma once
#include <cstdint>

class PlayerProfile;
class Z_String;

// The player profiles of this machine: every ".kvf" file of "PlayerProfiles"
// under the base folder, read at start-up into a list sorted by id, and
// "profiles.dat" beside them naming the current one. A profile that cannot be
// read or is not valid is set aside as "<file>.damaged" (never deleted) and
// the player keeps a usable profile; when none is current, a built-in
// "Default" profile serves and is never written.
class ProfileManager {
 public:
  // Shown when profiles were set aside (the shell shows it only in a window).
  using MessageHook = void (*)(const char16_t* caption, const char16_t* text);
  static void SetMessageHook(MessageHook hook);

  // Start-up: reads every profile, sets the bad ones aside, writes back the
  // ones that changed while being read, builds the built-in profile. The
  // listing is made by path; the current folder never moves.
  static bool LoadAllProfiles();
  static void FreeAllProfiles();

  // A new profile with defaults, the next id and a fresh GUID, appended to the
  // list (not saved).
  static PlayerProfile* CreateProfile();
  // The first profile whose display name equals name, letter case ignored.
  static PlayerProfile* FindProfile(const Z_String& name);
  // Takes the profile of that name off the list (the caller deletes its file
  // and object); false for an empty name or when none has it.
  static bool RemoveProfile(const Z_String& name);
  static PlayerProfile* FirstProfile();
  static PlayerProfile* NextProfile();

  // Writes the profile's file whole, or leaves the old one as it was.
  static bool SavePlayerProfile(PlayerProfile* profile);
  // Writes every profile marked changed and clears the mark.
  static bool SaveChangedProfiles();

  // Makes the profile of that name current and names it in "profiles.dat";
  // nothing happens when no profile has the name.
  static void SetCurrentProfile(const Z_String& name);
  // The first call reads "profiles.dat"; a name that matches no profile (or a
  // missing file) leaves the current name empty. Copies the current name.
  static void LoadCurrentProfileName(Z_String& out);
  // The current profile, else the built-in one (null only before start-up).
  static PlayerProfile* GetCurrentProfile();
  // The online name when set, else the display name.
  static void GetCurrentPlayerName(Z_String& out);
  // The file name when set, else the display name.
  static void GetReplayProfileName(Z_String& out);

  // Whether a name can become a profile: not empty, none of " * . / : < > ? \ |
  // nor control characters, not all spaces, and a trial file of that name can
  // be made in the base folder (it is removed again).
  static bool ProbeProfileName(const Z_String& name);
  static bool HasVisibleCharacter(const Z_String& name);
  // The text after the last "." is exactly "kvf".
  static bool HasProfileExtension(const Z_String& path);

  // The engine path of a profile's file and of "profiles.dat".
  static void ProfilePath(const PlayerProfile& profile, Z_String& out);
  static void CurrentProfileFilePath(Z_String& out);

  static constexpr const char16_t* kErrorCaption = u"Player Profile Error";
  static constexpr const char16_t* kErrorText =
      u"Non-fatal error: One or more of your player profiles are either corrupted, or obsolete. These files have "
      u"been set aside with the extension .damaged and all your settings have been reset.";
};
