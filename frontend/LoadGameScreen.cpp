/*
 * Finds the saved-game list and its two buttons when the screen is created, fills the list each
 * time it is shown, and turns clicks and Escape into loads, deletes or a fade to the main menu. A
 * delete takes two steps: the click queues the row and opens screen 13, and DeleteRow, registered
 * with FrontEndFlow by OnShow, removes that row later. Update enables the buttons only while a row
 * is selected.
 */
#include "frontend/LoadGameScreen.h"

#include "frontend/FrontEndFlow.h"
#include "frontend/SavedGameList.h"
#include "frontend/ScreenManager.h"
#include "save/ProfileManager.h"
#include "ui/UIListBox.h"
#include "ui/UIWidget.h"

bool LoadGameScreen::CreateFromDefinition(uint32_t handle) {
  // Cleared before the base class creates its controls, so a failed creation leaves null pointers,
  // which the other methods test for.
  list_ = nullptr;
  load_ = delete_ = nullptr;
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  list_ = dynamic_cast<UIListBox*>(GetControlById(kList));
  load_ = GetControlById(kLoad);
  delete_ = GetControlById(kDelete);
  return true;
}

void LoadGameScreen::Release() {
  UIScreen::Release();
  list_ = nullptr;
  load_ = delete_ = nullptr;
}

void LoadGameScreen::OnShow() {
  UIScreen::OnShow();
  FrontEndFlow::services.deleteSavedGame = &LoadGameScreen::DeleteRow;
  FrontEndFlow::FadeIn();
  if (list_)
    SavedGameList::Fill(*list_, SavedGameList::kSavesFolder, 0.53f, 0.14f, 0.12f, ProfileManager::GetCurrentProfile());
}

void LoadGameScreen::Update(uint32_t now) {
  // A selection index alone is not enough: over an empty list it would enable buttons that have no
  // game to act on.
  const bool chosen = list_ && list_->rowCount > 0 && list_->selection >= 0;
  for (UIWidget* w : {load_, delete_}) {
    if (!w) continue;
    if (chosen) w->Enable();
    else w->Disable();
  }
  // UIScreen::Update is not called here, so each control gets its update from this loop.
  for (ControlNode* n = controls.Head(); n; n = n->next)
    if (n->value) n->value->Update(now);
}

void LoadGameScreen::LoadSelected() {
  if (!list_ || list_->selection < 0) return;
  if (const SavedGameList::Record* r = SavedGameList::RecordAt(list_->selection)) SavedGameList::Load(r->path);
}

void LoadGameScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  if (kind == kEventListBoxActivated && widget->id == kList) {
    LoadSelected();
    return;
  }
  if (kind != kEventButtonClicked) return;
  switch (widget->id) {
    case kLoad: LoadSelected(); break;
    case kDelete:
      if (list_ && list_->selection >= 0) {
        FrontEndFlow::Payload payload;
        // The payload's kind field carries the row, fixed at the click, so a later change of
        // selection does not change what is deleted.
        payload.kind = list_->selection;
        FrontEndFlow::QueueScreenMessage(payload, FrontEndFlow::kDeleteSavedGame, FrontEndFlow::kPending);
        FrontEndFlow::GoTo(13);
      }
      break;
    case kBack: FrontEndFlow::FadeTo(FrontEndFlow::kMainMenu); break;
    default: break;
  }
}

void LoadGameScreen::OnKeyEscape(uint32_t modifiers) {
  if (!IsInputEnabled()) return;
  UIScreen::OnKeyEscape(modifiers);
  FrontEndFlow::FadeTo(FrontEndFlow::kMainMenu);
}

void LoadGameScreen::DeleteRow(int32_t row) {
  auto* screen = dynamic_cast<LoadGameScreen*>(ScreenManager::PeekScreen(10));
  // DeleteSelectedRow works on the selection, so the queued row is selected again first; a row
  // that SetSelection refuses deletes nothing.
  if (!screen || !screen->list_ || !screen->list_->SetSelection(row)) return;
  SavedGameList::DeleteSelectedRow(*screen->list_);
}
