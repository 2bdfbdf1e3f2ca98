/*
 * Shows objectives, hints and dialogue as three lists in one screen, with one visible at a time.
 * The texts are kept in static vectors that outlive the screen, while the objective tree is read
 * through installed accessors; both are copied into the lists on show and cleared on hide. Each
 * objective row carries its record pointer, which links selection, highlighting and the details
 * text. The opened-from-menu flag must be set before showing: it decides whether sounds are paused
 * and resumed here and where closing leads.
 */
#include "frontend/MissionLogScreen.h"

#include "control/InputContextStack.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/InGameMenus.h"
#include "hud/InGameInterface.h"
#include "ui/UIButton.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

MissionLogScreen::ObjectiveAccess MissionLogScreen::objectives;
std::vector<Z_String> MissionLogScreen::objectiveTitles, MissionLogScreen::objectiveTexts,
    MissionLogScreen::dialogueLines, MissionLogScreen::hintTexts;
uint8_t MissionLogScreen::openedFromMenu = 0;

namespace {

// Indexed by side - 1, like the tab images, so the local side must be 1 or 2.
constexpr int32_t kLogSidePictures[2] = {895, 894};
// Per side: each tab's label image, then its button image.
constexpr int32_t kTabImages[2][3][2] = {{{936, 2}, {933, 935}, {11, 931}}, {{4, 5}, {932, 934}, {10, 930}}};

Z_String ObjectiveText(int32_t id) {
  // A record without a text has a negative id and gives an empty string.
  if (id < 0 || !MissionLogScreen::objectives.text) return Z_String();
  return MissionLogScreen::objectives.text(id);
}

void ShowLogWidget(UIWidget* w, bool on) {
  if (!w) return;
  if (on) {
    w->Show();
    w->Enable();
  } else {
    w->Hide();
    w->Disable();
  }
}

void FillLines(UITextList* list, const std::vector<Z_String>& lines) {
  if (!list) return;
  list->Clear();
  for (const Z_String& line : lines) {
    list->AddItem(line, 0);
    // A blank row follows each line, so three lines fill six rows.
    list->AddItem(Z_String(), 0);
  }
}

// One record and its children: depth is the record's level (1 for the
// root's children); levels past the bound give no rows.
void AddRows(UITextList& list, const void* record, int32_t depth, int32_t& rows) {
  const MissionLogScreen::ObjectiveAccess& a = MissionLogScreen::objectives;
  // This also bounds the recursion, however deep the records are nested.
  if (depth > MissionLogScreen::kMaxTreeDepth) return;
  int32_t textId = -1, detailsId = -1;
  bool done = false, failed = false;
  a.fields(record, textId, detailsId, done, failed);
  Z_String text;
  // Failed is tested first, so a record that is both failed and done shows the failed mark.
  text.AppendChar(failed ? MissionLogScreen::kFailedMark : done ? MissionLogScreen::kDoneMark
                                                                : MissionLogScreen::kOpenMark);
  text.AppendChar(u' ');
  // Three spaces for each level below the first: depth 3 runs twice and indents by six, depth 1
  // not at all.
  for (int32_t level = 2; level <= depth; ++level) text.AppendNarrow("   ");
  if (depth > 1) {
    text.AppendChar(MissionLogScreen::kBullet);
    text.AppendChar(u' ');
  }
  text.Append(ObjectiveText(textId));
  const int32_t row = list.AddItem(text, 0);
  // The row keeps the record's address, not a copy, so the record must live as long as the row.
  // The const is cast away for the list's interface only; this screen just reads through it.
  list.SetItemData(uint32_t(row), const_cast<void*>(record));
  // Top-level rows always get their own colour, with 0.5 as the last component when done. Deeper
  // rows keep the list's colour until they are done.
  if (depth == 1) list.SetItemColor(uint32_t(row), Z_Color(1.0f, 1.0f, 0.0f, done ? 0.5f : 1.0f));
  else if (done) list.SetItemColor(uint32_t(row), Z_Color(1.0f, 1.0f, 1.0f, 0.5f));
  ++rows;
  const uint32_t count = a.childCount(record);
  for (uint32_t i = 0; i < count; ++i)
    if (const void* child = a.child(record, i)) AddRows(list, child, depth + 1, rows);
  // A blank row closes each top-level objective and is counted too: one objective with two
  // childless children makes 1 + 2 + 1 = 4 rows. It gets no record, which is how the selection
  // code recognises it.
  if (depth == 1) {
    list.AddItem(Z_String(), 0);
    ++rows;
  }
}

}  // namespace

bool MissionLogScreen::CreateFromDefinition(uint32_t handle) {
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  if (auto* title = dynamic_cast<UILabel*>(GetControlById(kTitle))) title->SetText(Z_String());
  for (int32_t id : {kDialogueList, kHintsList, kObjectivesList})
    if (UITextList* list = List(id)) list->Clear();
  view_ = kObjectivesView;
  selectedRow_ = 0;
  rowCount_ = 0;
  return true;
}

UITextList* MissionLogScreen::List(int32_t id) const {
  return dynamic_cast<UITextList*>(const_cast<MissionLogScreen*>(this)->GetControlById(id));
}

int32_t MissionLogScreen::BuildObjectiveRows(UITextList& list) {
  // Cleared before the accessors are checked, so a missing accessor or root leaves an empty list
  // and not old rows.
  list.Clear();
  int32_t rows = 0;
  const ObjectiveAccess& a = objectives;
  if (!a.root || !a.childCount || !a.child || !a.fields) return 0;
  const void* root = a.root();
  if (!root) return 0;
  const uint32_t count = a.childCount(root);
  for (uint32_t i = 0; i < count; ++i)
    if (const void* child = a.child(root, i)) AddRows(list, child, 1, rows);
  return rows;
}

void MissionLogScreen::OnShow() {
  UIScreen::OnShow();
  // Paired with the resume in OnHide, which tests the same flag; the flag must not change while
  // the screen is up.
  if (!openedFromMenu) InGameMenus::PauseSounds();
  view_ = kObjectivesView;
  const int32_t side = InGameMenus::LocalSide();
  if (auto* picture = dynamic_cast<UIImage*>(GetControlById(kSidePicture)))
    picture->SetImageIndex(kLogSidePictures[side - 1]);
  const int32_t tabs[3] = {kObjectivesTab, kHintsTab, kDialogueTab};
  for (int i = 0; i < 3; ++i)
    if (auto* tab = dynamic_cast<UILabel*>(GetControlById(tabs[i]))) {
      // A button takes the button image, a label the label image.
      tab->SetImageIndex(kTabImages[side - 1][i][dynamic_cast<UIButton*>(tab) ? 1 : 0]);
    }
  FillLines(List(kDialogueList), dialogueLines);
  FillLines(List(kHintsList), hintTexts);
  UITextList* tree = List(kObjectivesList);
  if (tree) rowCount_ = BuildObjectiveRows(*tree);
  for (int32_t id : {kDialogueList, kHintsList, kObjectivesList})
    if (UITextList* list = List(id)) list->OnScrollBarAction(&list->verticalBar, 2, 0.0f);
  const void* highlighted = objectives.highlighted ? objectives.highlighted() : nullptr;
  // Without a highlighted objective the selection starts at the top. One that is set but not found
  // in the tree leaves the earlier row number in place.
  if (!highlighted) selectedRow_ = 0;
  if (tree) {
    for (uint32_t i = 0; highlighted && i < tree->ItemCount(); ++i) {
      void* data = nullptr;
      if (tree->GetItemData(i, data) && data == highlighted) selectedRow_ = int32_t(i);
    }
    // The row number may come from an earlier, longer tree, so it is checked against the new
    // count.
    if (selectedRow_ >= 0 && uint32_t(selectedRow_) < tree->ItemCount()) {
      tree->SelectRow(uint32_t(selectedRow_));
      void* data = nullptr;
      tree->GetItemData(uint32_t(selectedRow_), data);
      ShowDetails(data);
    } else {
      ShowDetails(nullptr);
    }
  }
}

// A null record empties the details. The control may be a label or a text list, and both are
// served.
void MissionLogScreen::ShowDetails(const void* record) {
  Z_String text;
  if (record && objectives.fields) {
    int32_t textId = -1, detailsId = -1;
    bool done = false, failed = false;
    objectives.fields(record, textId, detailsId, done, failed);
    text = ObjectiveText(detailsId);
  }
  UIWidget* details = GetControlById(kDetails);
  if (auto* label = dynamic_cast<UILabel*>(details)) {
    label->SetText(text);
  } else if (auto* list = dynamic_cast<UITextList*>(details)) {
    list->Clear();
    list->AddItem(text, 0);
  }
}

// Title and visibility are derived from view_ on each update, so a tab click only has to change
// view_.
void MissionLogScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  if (auto* title = dynamic_cast<UILabel*>(GetControlById(kTitle))) {
    Z_String text;
    FrontEndLooks::GetScreenText(this, uint32_t(kTitleTexts[view_]), text);
    title->SetText(text);
  }
  // The order must follow the view values, because the index is compared with view_.
  const int32_t lists[3] = {kObjectivesList, kHintsList, kDialogueList};
  for (int i = 0; i < 3; ++i) ShowLogWidget(GetControlById(lists[i]), i == view_);
  if (UIWidget* details = GetControlById(kDetails)) {
    if (view_ == kObjectivesView) details->Show();
    else details->Hide();
  }
}

void MissionLogScreen::OnHide() {
  UIScreen::OnHide();
  for (int32_t id : {kDialogueList, kHintsList, kObjectivesList})
    if (UITextList* list = List(id)) list->Clear();
  // This class pushes no input context itself, so the pop here relies on one pushed when the log
  // was opened directly.
  if (!openedFromMenu) {
    InGameMenus::ResumeSounds();
    InputContextStack::Pop();
  }
  // The next opening says again where it comes from.
  openedFromMenu = 0;
}

void MissionLogScreen::Close() {
  // Leaving runs OnHide, which forgets where the log came from.
  const bool fromMenu = openedFromMenu != 0;
  if (fromMenu) FrontEndFlow::Switch(FrontEndFlow::kGameMenu);
  else FrontEndFlow::Leave();
  InGameInterface::consoleShown = 1;
}

void MissionLogScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  if (kind == kEventButtonClicked) {
    switch (widget->id) {
      case kObjectivesTab: view_ = kObjectivesView; break;
      case kHintsTab: view_ = kHintsView; break;
      case kDialogueTab: view_ = kDialogueView; break;
      case kClose: Close(); break;
      default: break;
    }
    return;
  }
  if (kind != kEventTextListSelectionChanged || widget->id != kObjectivesList) return;
  auto* tree = dynamic_cast<UITextList*>(widget);
  if (!tree) return;
  const int32_t row = tree->FirstSelected();
  void* data = nullptr;
  // Blank rows carry no record and cannot be chosen; selectedRow_ changes only for a row with one.
  if (row < 0 || !tree->GetItemData(uint32_t(row), data) || !data) {
    // A separator keeps the old selection.
    if (selectedRow_ >= 0 && uint32_t(selectedRow_) < tree->ItemCount()) tree->SelectRow(uint32_t(selectedRow_));
    return;
  }
  selectedRow_ = row;
  ShowDetails(data);
}

void MissionLogScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Close();
}

void MissionLogScreen::AddObjectivesText(const Z_String& title, const Z_String& text) {
  // Title and text are added together, so the same index in both vectors belongs to one objective.
  objectiveTitles.push_back(title);
  objectiveTexts.push_back(text);
}

void MissionLogScreen::AddDialogueText(const Z_String& speaker, const Z_String& line) {
  // Speaker "Scout" with the line "Hold" is stored as "Scout: Hold". A screen already open does
  // not show it, since the lists are filled in OnShow.
  Z_String text(speaker);
  text.AppendNarrow(": ");
  text.Append(line);
  dialogueLines.push_back(text);
}

void MissionLogScreen::AddHintText(const Z_String& text) { hintTexts.push_back(text); }

// Empties the stored texts only; rows already in an open screen's lists stay until it hides or is
// shown again.
void MissionLogScreen::ClearLists() {
  objectiveTitles.clear();
  objectiveTexts.clear();
  dialogueLines.clear();
  hintTexts.clear();
}
