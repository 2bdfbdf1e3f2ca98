/*
 * Lists the profile's saved games over a running battle and loads or deletes the selected one.
 * Picking a row enables the two buttons, and activating a row loads it just as the load button
 * does. Deleting goes through a yes/no box whose callbacks carry no screen, so they look it up
 * again by its kind.
 */
#include "frontend/InGameLoadScreen.h"

#include "control/InputContextStack.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/InGameMenus.h"
#include "frontend/SavedGameList.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "save/ProfileManager.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

uint8_t InGameLoadScreen::openedFromBattleEnd = 0;

namespace {

void DeleteYes(int32_t) {
  // The screen may be gone by the time the answer comes. The input context is popped and the box
  // hidden in either case, as for a No.
  if (auto* screen = dynamic_cast<InGameLoadScreen*>(ScreenManager::PeekScreen(52)); screen && screen->List())
    SavedGameList::DeleteSelectedRow(*screen->List());
  InputContextStack::Pop();
  InGameInterface::HideMessageBox();
}

void DeleteNo(int32_t) {
  InputContextStack::Pop();
  InGameInterface::HideMessageBox();
}

}  // namespace

bool InGameLoadScreen::CreateFromDefinition(uint32_t handle) {
  // Cleared before the base call, so a failed creation leaves no pointers from an earlier one.
  list_ = nullptr;
  load_ = delete_ = nullptr;
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  list_ = dynamic_cast<UIListBox*>(GetControlById(kList));
  load_ = GetControlById(kLoad);
  delete_ = GetControlById(kDelete);
  return true;
}

void InGameLoadScreen::Release() {
  UIScreen::Release();
  list_ = nullptr;
  load_ = delete_ = nullptr;
}

void InGameLoadScreen::EnableButtons(bool on) {
  for (UIWidget* w : {load_, delete_}) {
    if (!w) continue;
    if (on) w->Enable();
    else w->Disable();
  }
}

void InGameLoadScreen::OnShow() {
  UIScreen::OnShow();
  SavedGameList::ShowLook(*this, InGameMenus::LocalSide() == 1);
  if (list_)
    SavedGameList::Fill(*list_, SavedGameList::kSavesFolder, 0.38f, 0.11f, 0.11f, ProfileManager::GetCurrentProfile());
  // Load and delete wait for a picked row.
  EnableButtons(false);
}

void InGameLoadScreen::LoadSelected() {
  if (!list_ || list_->selection < 0) return;
  const SavedGameList::Record* r = SavedGameList::RecordAt(list_->selection);
  if (!r) return;
  // The whole path, however long: a copy, as the listing may change.
  const Z_String path(r->path);
  if (!SavedGameList::Load(path)) return;
  // Closes the screen only if it is still on top after the load, so that a different screen is not
  // left by mistake. A failed load returns earlier and keeps the list open.
  if (UIManager::GetTopScreen() == this) {
    FrontEndFlow::Leave();
    InGameInterface::consoleShown = 1;
    InputContextStack::Pop();
  }
}

void InGameLoadScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  if (widget->id == kList) {
    if (kind == kEventListBoxRowPicked) EnableButtons(true);
    else if (kind == kEventListBoxActivated) LoadSelected();
    return;
  }
  if (kind != kEventButtonClicked) return;
  switch (widget->id) {
    case kLoad: LoadSelected(); break;
    case kDelete:
      // Nothing is asked without a selected row. The row itself is not passed on: DeleteYes acts
      // on the one selected when the answer arrives.
      if (list_ && list_->selection >= 0)
        InGameInterface::ShowYesNoByTextId(kDeleteText, &DeleteYes, &DeleteNo, true, false, true);
      break;
    case kBack:
      // From the battle's end the screen is popped together with one input context; the way back
      // to the game menu switches screens and leaves the input stack alone.
      if (openedFromBattleEnd) {
        UIManager::PopScreen();
        InputContextStack::Pop();
      } else {
        FrontEndFlow::Switch(FrontEndFlow::kGameMenu);
      }
      break;
    default: break;
  }
}
