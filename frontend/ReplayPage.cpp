/*
 * Lists a profile's replay files and plays or deletes the selected one. FillFromFolder writes the
 * list rows and a parallel vector of paths in the same order, so a row index picks the file, and
 * playing and deleting first check the selection against that vector. Showing the page fills the
 * profile chooser and then loads the list, while Update switches the two buttons by the selection.
 */
#include "frontend/ReplayPage.h"

#include <algorithm>
#include <cstring>

#include "foundation/Z_FileSystem.h"
#include "frontend/SavedGameList.h"
#include "frontend/SaveReplayDialog.h"
#include "hud/InGameInterface.h"
#include "platform/FileSystem.h"
#include "save/ReplayFile.h"
#include "ui/UIListBox.h"
#include "ui/UIListRow.h"
#include "ui/UIWidget.h"

void (*ReplayPage::playReplay)(const Z_String& fileName) = nullptr;

namespace {

void CollectReplayFile(const Z_String& path, void* context, bool isFolder) {
  if (isFolder) return;
  static_cast<std::vector<Z_String>*>(context)->push_back(path);
}

bool IsReplayFileName(const Z_String& fileName) {
  const int32_t n = fileName.GetLength();
  // Shorter names cannot hold the extension, and n - 4 would go negative. For "duel.kvp" n is 8,
  // so the tail is the 4 characters from index 4.
  if (n < 4) return false;
  Z_String tail(fileName);
  tail.Substring(n - 4, 4);
  return tail.Compare(Z_String(".kvp"), false) == 0;
}

struct ListedReplay {
  SavedGameList::Record record;
  Z_String path;
};

// The key of b is compared against that of a, which makes the order descending: year 2005, month 1
// goes before year 2004, month 12, because the year decides first.
bool NewerReplay(const ListedReplay& a, const ListedReplay& b) {
  const SavedGameList::Record &x = a.record, &y = b.record;
  const int32_t ka[6] = {x.year, x.month, x.day, x.hour, x.minute, x.second};
  const int32_t kb[6] = {y.year, y.month, y.day, y.hour, y.minute, y.second};
  return std::lexicographical_compare(kb, kb + 6, ka, ka + 6);
}

void ReplayCell(UIListRow& row, uint32_t column, const Z_String& text) {
  if (column < row.cellCount && column < row.cells.size()) row.cells[column].SetText(text);
}

// The yes/no callbacks receive only an integer, so the page that asked is kept here; either answer
// clears it.
ReplayPage* gDeletingPage = nullptr;

void ReplayDeleteYes(int32_t) {
  if (gDeletingPage) gDeletingPage->DeleteSelected();
  gDeletingPage = nullptr;
}
void ReplayDeleteNo(int32_t) { gDeletingPage = nullptr; }

}  // namespace

void ReplayPage::FillFromFolder(UIListBox& list, const Z_String& folder, std::vector<Z_String>& paths) {
  list.ClearRows();
  for (uint32_t c = 0; c < 3; ++c) list.SetColumnWidth(c, kColumnWidths[c]);
  paths.clear();
  // An empty or missing folder leaves both the list and the paths empty, so nothing of an earlier
  // folder can still be picked.
  if (folder.IsEmpty() || !DirectoryExists(folder)) return;
  std::vector<Z_String> found;
  Z_String pattern(folder);
  pattern.AppendWide(u"*");
  FindFiles(pattern, &CollectReplayFile, &found, kFindAbsolute | kFindFiles);
  std::vector<ListedReplay> listed;
  for (const Z_String& path : found) {
    Z_String fileName;
    path.GetFileName(fileName, true);
    if (!IsReplayFileName(fileName) || SavedGameList::IsTemporaryName(fileName)) continue;
    ListedReplay l;
    path.GetFileName(l.record.name, false);
    l.path = path;
    platform::FileTime t;
    // A file whose time cannot be read is still listed, with the date fields the record started
    // with.
    if (platform::GetLastWriteTime(platform::ResolvePath(path.GetNarrow()), t)) {
      l.record.year = t.year;
      l.record.month = t.month;
      l.record.day = t.day;
      l.record.hour = t.hour;
      l.record.minute = t.minute;
      l.record.second = t.second;
    }
    SavedGameList::FormatStamp(l.record);
    listed.push_back(std::move(l));
  }
  std::stable_sort(listed.begin(), listed.end(), &NewerReplay);
  for (const ListedReplay& l : listed) {
    UIListRow* row = list.AddRow(false);
    // Stopping before the path is stored keeps the paths no longer than the list.
    if (!row) break;
    ReplayCell(*row, 0, l.record.name);
    ReplayCell(*row, 1, l.record.dateText);
    ReplayCell(*row, 2, l.record.timeText);
    paths.push_back(l.path);
  }
  list.FinishAddingRows();
}

bool ReplayPage::CreateFromDefinition(uint32_t handle) {
  list_ = nullptr;
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  list_ = dynamic_cast<UIListBox*>(GetControlById(kList));
  return true;
}

void ReplayPage::Release() {
  UIScreen::Release();
  list_ = nullptr;
  paths_.clear();
}

void ReplayPage::OnShow() {
  UIScreen::OnShow();
  // While the flag is up OnControlEvent does nothing beyond its base call, so an event raised by
  // filling the chooser does not count as a choice of the player.
  loading_ = true;
  FillProfileChooser();
  loading_ = false;
  LoadCurrent();
}

void ReplayPage::LoadFromProfile(const PlayerProfile&) {
  if (!list_) return;
  Z_String folder;
  if (!SaveReplayDialog::ProfileReplayFolder(folder)) folder.Clear();
  FillFromFolder(*list_, folder, paths_);
}

void ReplayPage::Update(uint32_t now) {
  UIScreen::Update(now);
  const bool chosen = list_ && list_->rowCount > 0 && list_->selection >= 0 &&
                      uint32_t(list_->selection) < list_->rowCount;
  SetEnabled(GetControlById(kPlay), chosen);
  SetEnabled(GetControlById(kDelete), chosen);
}

bool ReplayPage::Play() {
  if (!list_ || list_->selection < 0 || size_t(list_->selection) >= paths_.size()) return false;
  const Z_String path = paths_[size_t(list_->selection)];
  // Zero means the file can be played; 1 picks the message about another version, any other value
  // the one about an unreadable file.
  const int32_t header = ReplayFile::CheckReplayFileHeader(path);
  if (header != 0) {
    InGameInterface::ShowMessageByTextId(header == 1 ? kOtherVersionText : kUnreadableText, nullptr, false, false,
                                         true);
    return false;
  }
  Z_String fileName;
  path.GetFileName(fileName, true);
  if (playReplay) playReplay(fileName);
  return true;
}

void ReplayPage::AskDelete() {
  if (!list_ || list_->selection < 0 || size_t(list_->selection) >= paths_.size()) return;
  gDeletingPage = this;
  InGameInterface::ShowYesNoByTextId(kDeleteQuestion, &ReplayDeleteYes, &ReplayDeleteNo, false, false, true);
}

void ReplayPage::DeleteSelected() {
  // Checked again, because the selection or the list may have changed since the question was
  // asked.
  if (!list_ || list_->selection < 0 || size_t(list_->selection) >= paths_.size()) return;
  const size_t row = size_t(list_->selection);
  DeleteDiskFile(paths_[row]);
  // The path and its row must go together, or the rows below would point at the wrong files.
  paths_.erase(paths_.begin() + int64_t(row));
  list_->RemoveRow(uint32_t(row));
  if (list_->rowCount == 0) list_->SetSelection(-1);
}

void ReplayPage::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || loading_) return;
  if (kind == kEventDropDownCommitted && widget->id == kChooser) {
    ChooseProfile();
    return;
  }
  if (kind != kEventButtonClicked) return;
  if (widget->id == kPlay) Play();
  else if (widget->id == kDelete) AskDelete();
}
