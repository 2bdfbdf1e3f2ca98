/*
 * Runs the menu over a battle: it keeps pointers to its buttons, switches them on or off by game
 * state, and turns clicks into screen changes, a restart question, the quit menu or a return to
 * the battle. OnShow sets the side's colours and first states, and Update refreshes most of the
 * states and polls Escape. Leaving depends on order, since the screen flow, the input context
 * stack and the InGameInterface flags are shared with the rest of the game. The callbacks in
 * InGameMenus::services that are used here are optional and tested before each call.
 */
#include "frontend/GameMenuScreen.h"

#include "control/InputContextStack.h"
#include "control/Z_Input.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/InGameMenus.h"
#include "frontend/MissionLogScreen.h"
#include "frontend/PlainScreen.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "ui/UIButton.h"
#include "ui/UIImage.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

namespace {

constexpr uint32_t kEscapeKey = 0x01;

// A screen of its own stands behind the kind (not a stand-in that would
// leave the player without a way back).
bool KindHasScreen(int32_t kind) {
  UIScreen* screen = ScreenManager::PeekScreen(kind);
  return screen && !dynamic_cast<PlainScreen*>(screen);
}

// A callback that isn't installed counts as "not ended" or "no replay", so saving is refused only
// when one of them reports true.
bool SaveAllowedNow() {
  const auto& s = InGameMenus::services;
  const bool ended = s.battleEnded && s.battleEnded();
  const bool replay = s.replayPlaying && s.replayPlaying();
  return !ended && !replay;
}

bool SaveLoadAllowed() {
  const auto& s = InGameMenus::services;
  return !s.saveLoadAllowed || s.saveLoadAllowed();
}

// The restart's answers. Yes takes the dialog down, and the menu only when
// it is still up (the flow left it before the question), then the same
// setup starts again.
void RestartYes(int32_t) {
  InGameInterface::HideMessageBox();
  if (UIScreen* menu = ScreenManager::PeekScreen(FrontEndFlow::kGameMenu); menu && UIManager::IsScreenShown(menu))
    UIManager::RemoveScreen(menu);
  InGameInterface::inputEnabled = 0;
  if (InGameMenus::services.restartBattle) InGameMenus::services.restartBattle();
}

// The click handler left the flow before asking, so No has to go to the menu again rather than
// just uncover it.
void RestartNo(int32_t) {
  InGameInterface::HideMessageBox();
  InputContextStack::Pop();
  FrontEndFlow::GoTo(FrontEndFlow::kGameMenu);
}

// The quit menu comes once no registry screen is current any more.
bool NoKindCurrent(void*) { return FrontEndFlow::CurrentKind() == FrontEndFlow::kNone; }

// Runs as a queued step. The input context is pushed only once the window is known to exist, so a
// missing window leaves no push without its pop.
void ShowQuitMenuStep(void*) {
  UIScreen* window = InGameInterface::GetWindow(InGameInterface::kQuitMenu);
  if (!window) return;
  window->ClearFocus();
  InputContextStack::Push(InputContextStack::kMenus);
  InGameInterface::ShowScreen(window, true);
}

}  // namespace

bool GameMenuScreen::CreateFromDefinition(uint32_t handle) {
  // Cleared before the base call, so a failed create leaves no pointers to earlier controls.
  for (UIWidget*& b : buttons_) b = nullptr;
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  // Slot i belongs to kButtons[i]; Control() relies on the two arrays having the same order.
  for (int i = 0; i < 8; ++i) buttons_[i] = GetControlById(kButtons[i]);
  return true;
}

void GameMenuScreen::Release() {
  UIScreen::Release();
  for (UIWidget*& b : buttons_) b = nullptr;
}

// Null both for an id outside kButtons and for a button the definition lacks; Enable() ignores
// either.
UIWidget* GameMenuScreen::Control(int32_t id) const {
  for (int i = 0; i < 8; ++i)
    if (kButtons[i] == id) return buttons_[i];
  return nullptr;
}

void GameMenuScreen::Enable(int32_t id, bool on) {
  UIWidget* w = Control(id);
  if (!w) return;
  if (on) w->Enable();
  else w->Disable();
}

void GameMenuScreen::OnShow() {
  UIScreen::OnShow();
  const bool network = InGameMenus::NetworkGame();
  for (int32_t id : {kRestart, kMissionLog, kLoad, kSave}) Enable(id, !network);
  // Must follow the loop, which would otherwise switch Save on again in a local game whose battle
  // has ended.
  if (!SaveAllowedNow()) Enable(kSave, false);
  // The side has to be 1 or 2, because side - 1 indexes the two-entry arrays: side 1 takes picture
  // 897, side 2 picture 896.
  const int32_t side = InGameMenus::LocalSide();
  if (auto* picture = dynamic_cast<UIImage*>(GetControlById(kSidePicture)))
    picture->SetImageIndex(kSidePictures[side - 1]);
  textColor_ = Z_Color(kSideColors[side - 1]);
  if (UIWidget* title = GetControlById(kTitle)) {
    if (side == 1) title->SetPosition(0.37688988f, 0.16885969f);
    else title->SetPosition(0.37544993f, 0.18003849f);
  }
  for (UIWidget* b : buttons_)
    if (auto* button = dynamic_cast<UIButton*>(b)) button->SetTextColor(textColor_);
  if (!network) InGameMenus::PauseSounds();
  InGameInterface::fullScreenMenuUp = 1;
  // An Escape still held from opening the menu must not close it, so the key has to be seen up
  // first.
  escapeSeenUp_ = false;
}

void GameMenuScreen::Update(uint32_t now) {
  const auto& s = InGameMenus::services;
  const bool network = InGameMenus::NetworkGame();
  // Mode 2 has no mission log; without a gameMode callback the mode counts as another one. Restart
  // isn't refreshed here and keeps the state OnShow gave it.
  Enable(kMissionLog, !network && !(s.gameMode && s.gameMode() == 2));
  // Save and load lead to screens of their own; without them the buttons
  // stay off.
  const bool saveLoad = !network && SaveLoadAllowed();
  Enable(kLoad, saveLoad && KindHasScreen(52));
  Enable(kSave, saveLoad && SaveAllowedNow() && KindHasScreen(51));
  // The controls are updated directly and UIScreen::Update isn't called, which keeps the timeline
  // still.
  for (ControlNode* n = controls.Head(); n; n = n->next)
    if (n->value) n->value->Update(now);

  // Escape counts only while input is off and this menu is both current and on top. Otherwise the
  // flag is dropped, so a press meant for another screen can't close the menu once it is back on
  // top.
  if (InGameInterface::inputEnabled || FrontEndFlow::CurrentKind() != FrontEndFlow::kGameMenu ||
      UIManager::GetTopScreen() != this) {
    escapeSeenUp_ = false;
    return;
  }
  bool down = false;
  uint32_t modifiers = 0;
  Z_Input::IsKeyDown(kEscapeKey, down, modifiers);
  if (!down) {
    escapeSeenUp_ = true;
    return;
  }
  // A key held since opening stops here. Its release sets the flag, and the next press gets
  // through and resumes once.
  if (!escapeSeenUp_) return;
  escapeSeenUp_ = false;
  Resume();
  // Resume() leaves this flag alone. Input was off on this path, as the test above requires, so it
  // is switched back on here.
  InGameInterface::inputEnabled = 1;
}

void GameMenuScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  auto* button = dynamic_cast<UIButton*>(widget);
  if (kind == kEventButtonMouseEnter && button) {
    button->SetTextColor(Z_Color(kHoverColor));
    return;
  }
  if (kind == kEventButtonMouseLeave && button) {
    button->SetTextColor(textColor_);
    return;
  }
  if (kind != kEventButtonClicked) return;
  switch (widget->id) {
    case kOptions: FrontEndFlow::TransitionTo(54); break;
    case kLoad: FrontEndFlow::TransitionTo(52); break;
    case kSave: FrontEndFlow::TransitionTo(51); break;
    case kHelp:
      // Set before the transition, so the flag already holds when the next screen comes up.
      InGameMenus::openedFromGameMenu = 1;
      FrontEndFlow::TransitionTo(53);
      break;
    case kMissionLog:
      MissionLogScreen::openedFromMenu = 1;
      FrontEndFlow::Switch(FrontEndFlow::kMissionLog);
      break;
    case kRestart:
      // The flow is left before the question is shown; RestartYes and RestartNo both count on
      // that.
      FrontEndFlow::Leave();
      InGameInterface::ShowYesNoByTextId(kRestartText, &RestartYes, &RestartNo, true, true, false);
      break;
    case kQuit: ShowQuitMenu(); break;
    case kResume: Resume(); break;
    default: break;
  }
}

// The quit window isn't opened at once: closing may take time, so the step is queued with
// NoKindCurrent as its condition.
void GameMenuScreen::ShowQuitMenu() {
  FrontEndFlow::CloseCurrentScreen();
  FrontEndFlow::QueueAction(&ShowQuitMenuStep, &NoKindCurrent, FrontEndFlow::kDerive);
}

void GameMenuScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  // The base handler runs first and may change the flow. Testing the kind afterwards keeps
  // Resume() from popping an input context that isn't the menu's.
  if (FrontEndFlow::CurrentKind() == FrontEndFlow::kGameMenu) Resume();
}

// Works on shared state only and pops one input context unconditionally, so call it once per
// opening, while the menu is current.
void GameMenuScreen::Resume() {
  FrontEndFlow::Leave();
  InputContextStack::Pop();
  InGameMenus::ResumeSounds();
  InGameInterface::consoleShown = 1;
  InGameInterface::fullScreenMenuUp = 0;
}
