/*
 * Keeps one program-wide list of a profile's save files and mirrors it into a list box. Fill
 * clears the old state, walks the profile's folder with its sub-folders, skips temporary files,
 * sorts newest first and adds the rows in record order, so a row index is also a record index;
 * DeleteSelectedRow relies on that. The records and the folder are shared statics, so a later
 * Fill, for whatever list box, replaces what an earlier one left. Saving and loading go through
 * replaceable function pointers with SaveGame as the fallback.
 */
#include "frontend/SavedGameList.h"

#include <algorithm>
#include <clocale>
#include <string>
#include <ctime>

#include "foundation/Z_FileSystem.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "save/PlayerProfile.h"
#include "save/SaveGame.h"
#include "save/ProfileManager.h"
#include "ui/UIListBox.h"
#include "ui/UIListRow.h"
#include "ui/UIScreen.h"

namespace {

// A static inside the function is built on first use, so the order in which source files are
// initialised does not matter.
std::vector<SavedGameList::Record>& TheRecords() {
  static std::vector<SavedGameList::Record> records;
  return records;
}

Z_String& TheFolder() {
  static Z_String folder;
  return folder;
}

struct FoundFile {
  Z_String path;
  bool hasTime = false;
  int64_t lastWriteSeconds = 0;
};

void CollectFile(const Z_String& path, void* context, const Z_FoundEntry& entry) {
  if (entry.isFolder) return;
  static_cast<std::vector<FoundFile>*>(context)->push_back({path, entry.hasTime, entry.lastWriteSeconds});
}

// With b's key on the left the newer record sorts first. Equal stamps give false both ways, so the
// stable sort leaves them in the order the walk found them.
bool Newer(const SavedGameList::Record& a, const SavedGameList::Record& b) {
  const int32_t ka[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const int32_t kb[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
  return std::lexicographical_compare(kb, kb + 6, ka, ka + 6);
}


// The folder part of a path, without its last separator.
Z_String FolderOf(const Z_String& path) {
  Z_String folder;
  GetPathDirectory(path, folder, false);
  return folder;
}

// The two paths name the same folder, separators and a trailing one aside.
bool SameFolder(const Z_String& a, const Z_String& b) {
  return platform::ResolvePath(a.GetNarrow()) == platform::ResolvePath(b.GetNarrow());
}

bool FolderHoldsAnything(const Z_String& folder) {
  std::vector<platform::FolderEntry> entries;
  // A folder that cannot be listed counts as full, so the clean-up in DeleteSelectedRow does not
  // remove it.
  if (!platform::ListFolder(platform::ResolvePath(folder.GetNarrow()), "*", entries)) return true;
  return !entries.empty();
}

// Straight into the new row (finding a row by index walks the rows).
void SetCell(UIListRow& row, uint32_t column, const Z_String& text) {
  if (column < row.cellCount && column < row.cells.size()) row.cells[column].SetText(text);
}

}  // namespace

// Touches only the date and time category: the %x and %X texts of FormatStamp follow it, number
// formatting does not.
void SavedGameList::UseUserTimeLocale() { std::setlocale(LC_TIME, ""); }

bool SavedGameList::IsTemporaryName(const Z_String& fileName) {
  // "<name>.tmp<digits>_<digits>", as the atomic writer names its file.
  const char16_t* t = fileName.GetWide();
  const int32_t n = fileName.GetLength();
  // For "a.tmp12_3" the mark is at 1, the digits start at 5, the underscore is at 7 and the last
  // digit ends the name at 9, so it is temporary. "a.tmp12" and "a.tmp_3" each lack a part and
  // count as ordinary names.
  const int32_t mark = fileName.FindReverse(Z_String(u".tmp"));
  if (mark < 0) return false;
  int32_t at = mark + 4, digits = 0;
  for (; at < n && t[at] >= u'0' && t[at] <= u'9'; ++at) ++digits;
  if (digits == 0 || at >= n || t[at] != u'_') return false;
  int32_t countDigits = 0;
  for (++at; at < n && t[at] >= u'0' && t[at] <= u'9'; ++at) ++countDigits;
  return countDigits > 0 && at == n;
}

void SavedGameList::FormatStamp(Record& r) {
  std::tm when{};
  // std::tm counts years from 1900 and months from 0: year 2005, month 3 becomes 105 and 2.
  when.tm_year = r.year - 1900;
  when.tm_mon = r.month - 1;
  when.tm_mday = r.day;
  when.tm_hour = r.hour;
  when.tm_min = r.minute;
  when.tm_sec = r.second;
  when.tm_isdst = -1;
  char text[64];
  auto put = [&](const char* format, Z_FixedString<15>& out) {
    // strftime returns 0 when the text does not fit and leaves the buffer undefined, so the buffer
    // is read only for a non-zero count. Longer locale texts are cut to the 15 characters the
    // field holds.
    const size_t n = std::strftime(text, sizeof text, format, &when);
    Z_String wide(n ? text : "");
    if (wide.GetLength() > 15) wide.Substring(0, 15);
    out = wide;
  };
  put("%x", r.dateText);
  put("%X", r.timeText);
}

bool SavedGameList::Fill(UIListBox& list, const char16_t* subfolder, float width0, float width1, float width2,
                         const PlayerProfile* profile) {
  list.ClearRows();
  list.SetColumnWidth(0, width0);
  list.SetColumnWidth(1, width1);
  list.SetColumnWidth(2, width2);
  // Cleared before the profile is checked, so a refused profile leaves no earlier record to be
  // matched or deleted.
  std::vector<Record>& records = TheRecords();
  records.clear();
  TheFolder().Clear();
  // The folder saving writes to: the profile's name is a bare file name
  // whenever the profile could be saved at all.
  if (!profile || !IsBareFileName(profile->info.name)) return false;
  Z_String folder(platform::BaseFolder().c_str());
  folder.AppendWide(subfolder);
  folder.Append(profile->info.name);
  folder.AppendWide(u"\\");
  TheFolder() = folder;
  // A profile without a folder simply has no saves: the list stays empty and the result is still
  // true.
  if (!DirectoryExists(folder)) return true;

  // The walk reads each file's time with its kind: no second look per file.
  std::vector<FoundFile> files;
  Z_String pattern(folder);
  pattern.AppendWide(u"*");
  FindFilesTimed(pattern, &CollectFile, &files, kFindRecurse | kFindAbsolute | kFindFiles);
  records.reserve(files.size());
  for (FoundFile& file : files) {
    Z_String fileName;
    file.path.GetFileName(fileName, true);
    if (IsTemporaryName(fileName)) continue;
    Record r;
    file.path.GetFileName(r.name, false);
    // Moves the path out of the found file, so the names had to be read from it before this.
    r.path = std::move(file.path);
    std::tm local{};
    const std::time_t secs = std::time_t(file.lastWriteSeconds);
    // A file without a usable time is listed all the same, with the date fields the record started
    // with.
    if (file.hasTime && localtime_r(&secs, &local)) {
      r.year = local.tm_year + 1900;
      r.month = local.tm_mon + 1;
      r.day = local.tm_mday;
      r.hour = local.tm_hour;
      r.minute = local.tm_min;
      r.second = local.tm_sec;
    }
    FormatStamp(r);
    records.push_back(std::move(r));
  }
  std::stable_sort(records.begin(), records.end(), &Newer);
  // One layout after the last row, not one per row.
  for (const Record& r : records) {
    UIListRow* row = list.AddRow(false);
    if (!row) break;
    SetCell(*row, 0, r.name);
    SetCell(*row, 1, r.dateText);
    SetCell(*row, 2, r.timeText);
  }
  list.FinishAddingRows();
  return true;
}

bool SavedGameList::FillForProfileAt(UIListBox& list, const char16_t* subfolder, float width0, float width1,
                                     float width2, int32_t position) {
  const PlayerProfile* profile = ProfileManager::FirstProfile();
  // Positions count from 0. Running past the last profile ends with null, and a negative position
  // is made null below, so Fill empties the list and returns false.
  for (int32_t i = 0; profile && i < position; ++i) profile = ProfileManager::NextProfile();
  if (position < 0) profile = nullptr;
  return Fill(list, subfolder, width0, width1, width2, profile);
}

bool SavedGameList::DeleteSelectedRow(UIListBox& list) {
  const int32_t row = list.selection;
  if (row < 0 || uint32_t(row) >= list.rowCount) return false;
  Z_String name;
  list.GetCellText(0, uint32_t(row), name);
  std::vector<Record>& records = TheRecords();
  // The row's own record: another file of the same name in another
  // sub-folder is never the one deleted.
  if (uint32_t(row) < records.size() && records[size_t(row)].name.Equals(name)) {
    // A copy, because the erase destroys the record that owns the string while the folder clean-up
    // still needs it.
    const Z_String path = records[size_t(row)].path;
    DeleteDiskFile(path);
    records.erase(records.begin() + row);
    // Emptied folders below the profile's own go; the profile's folder stays
    // for the next save.
    Z_String folder = FolderOf(path);
    // Climbs from the file's folder towards the profile's and stops at the first one that still
    // holds something. With the profile's folder P and a save in P\a\b, b goes first, then a if
    // that left it empty, and P ends the loop. The length test is a second stop, since a path no
    // longer than the profile's cannot lie below it.
    while (!folder.IsEmpty() && !TheFolder().IsEmpty() && !SameFolder(folder, TheFolder()) &&
           folder.GetLength() > TheFolder().GetLength() && !FolderHoldsAnything(folder)) {
      if (!platform::RemoveFolder(platform::ResolvePath(folder.GetNarrow()))) break;
      folder = FolderOf(folder);
    }
  }
  list.RemoveRow(uint32_t(row));
  return true;
}

const std::vector<SavedGameList::Record>& SavedGameList::Records() { return TheRecords(); }

// The pointer is good only until the records next change, through Fill, Clear or a deletion.
const SavedGameList::Record* SavedGameList::RecordAt(int32_t index) {
  const auto& records = TheRecords();
  return index >= 0 && size_t(index) < records.size() ? &records[size_t(index)] : nullptr;
}

const Z_String& SavedGameList::Folder() { return TheFolder(); }

void SavedGameList::Clear() {
  TheRecords().clear();
  TheFolder().Clear();
}

bool (*SavedGameList::saveGame)(const Z_String& path, float fileHeaderVersion) = nullptr;
bool (*SavedGameList::loadGame)(const Z_String& path) = nullptr;

bool SavedGameList::Save(const Z_String& path) {
  return saveGame ? saveGame(path, SaveGame::kFileHeaderVersion) : SaveGame::Save(path, SaveGame::kFileHeaderVersion);
}

bool SavedGameList::Load(const Z_String& path) { return loadGame ? loadGame(path) : SaveGame::Load(path); }

void SavedGameList::ShowLook(UIScreen& screen, bool second) {
  // A look is a position on the screen's timeline: its start, or the next timed entry for the
  // second one. Play, apply and stop follow each other directly, so the position is applied
  // without leaving the timeline running.
  screen.RewindTimeline();
  if (second) screen.SkipToNextTimedEntry();
  screen.PlayTimeline();
  screen.ApplyTimelinePosition();
  screen.StopTimeline();
}
