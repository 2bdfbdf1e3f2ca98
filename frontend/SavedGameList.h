#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_FixedString.h"
#include "foundation/Z_String.h"

class PlayerProfile;
class UIListBox;
class UIScreen;

// The saved games (or replays) of one profile as the list screens show them:
// every file below "<base>\<subfolder><profile>\", sub-folders included,
// one record per file, newest first. The records of the last listing serve
// every screen, so a row's index is its record's index.
class SavedGameList {
 public:
  struct Record {
    Z_String name;  // the file name without its extension
    Z_String path;  // absolute, never cut
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    Z_FixedString<15> dateText, timeText;
  };

  // The save screens' sub-folder of the base folder.
  static constexpr const char16_t* kSavesFolder = u"Saves\\";

  // Lists the profile's folder into the list (three columns: name, date,
  // time, with the given widths) and the record list. A missing folder lists
  // empty and nothing is created; links are not followed; temporary files of
  // saves in progress (or left by a crash) are not listed. A file whose time
  // cannot be read lists with a time of 0, last. The process's folder is
  // never changed. False only without a profile (the list is then empty).
  static bool Fill(UIListBox& list, const char16_t* subfolder, float width0, float width1, float width2,
                   const PlayerProfile* profile);
  // The same for the profile at a position of the profile manager's list.
  static bool FillForProfileAt(UIListBox& list, const char16_t* subfolder, float width0, float width1,
                               float width2, int32_t position);
  // Deletes the file of the list's selected row: the record at the row's
  // index when its name still matches the row, else only the row goes. A
  // sub-folder the delete leaves empty is removed; the profile's own folder
  // stays. False when no row is selected.
  static bool DeleteSelectedRow(UIListBox& list);

  // The records of the last listing, in row order.
  static const std::vector<Record>& Records();
  static const Record* RecordAt(int32_t index);
  // The profile's folder the last listing read ("" without one).
  static const Z_String& Folder();
  // Drops the records (the front end's teardown).
  static void Clear();

  // A temporary file a save writes before it takes the saved game's place.
  static bool IsTemporaryName(const Z_String& fileName);
  // The time stamp as the user's locale writes a date and a time, cut to 15
  // characters (the program sets the user's time locale once at start-up).
  static void FormatStamp(Record& record);
  // Sets the user's time locale for the stamps (start-up).
  static void UseUserTimeLocale();

  // What the screens call to save and load; the shell installs its own
  // (which trace and remember the path). Null: the saved-game file's own.
  static bool (*saveGame)(const Z_String& path, float fileHeaderVersion);
  static bool (*loadGame)(const Z_String& path);
  static bool Save(const Z_String& path);
  static bool Load(const Z_String& path);

  // A screen whose timeline holds two looks shows the first or the second.
  static void ShowLook(UIScreen& screen, bool second);
};
