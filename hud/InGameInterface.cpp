#include "hud/InGameInterface.h"

#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/InputContexts.h"
#include "hud/FireAlerts.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/ScreenPrimitive.h"
#include "ui/StatusBarOverlay.h"

uint8_t InGameInterface::userControl = 0;
int32_t InGameInterface::catapultCountdown = -1;
uint8_t InGameInterface::catapultReadyNotice = 0;
uint8_t InGameInterface::shown = 0;
uint8_t InGameInterface::timeLimitShown = 0;
uint8_t InGameInterface::messageShown = 0;
int32_t InGameInterface::lastMessage = 0;
uint8_t InGameInterface::messageBoxAvailable = 0;
std::u16string InGameInterface::lastMessageArgument;
int32_t InGameInterface::moveQueueUnitType = -1;
uint8_t InGameInterface::showAllBars = 0;
std::vector<InGameInterface::OverheadBar> InGameInterface::frameBars;
std::vector<InGameInterface::UnitIcon> InGameInterface::frameIcons;
std::vector<InGameInterface::BuildingBar> InGameInterface::frameBuildingBars;
uint8_t InGameInterface::noticesOff = 0;
std::vector<InGameInterface::Alert> InGameInterface::alerts;
uint32_t InGameInterface::frameTime = 0;

namespace {
// One frame never draws more bars than there are unit slots.
constexpr size_t kMaxFrameEntries = 1000;
}  // namespace

MessageDialogWindow* (*InGameInterface::makeMessageDialog)() = nullptr;

namespace {
MessageDialogWindow* gMessageDialog = nullptr;
}  // namespace

bool InGameInterface::Init() { return true; }
void InGameInterface::Shutdown() {
  shown = 0;
  messageShown = 0;
  if (gMessageDialog) {
    HideMessageBox();
    delete gMessageDialog;
    gMessageDialog = nullptr;
  }
}

void InGameInterface::ShowScreen(UIScreen* screen, bool reset) {
  if (!screen || UIManager::IsScreenShown(screen)) return;
  screen->EnsureCreated();
  if (reset) {
    // From the first frame of its timeline.
    screen->RewindTimeline();
    screen->PlayTimeline();
    screen->ApplyTimelinePosition();
    screen->StopTimeline();
  }
  UIManager::PushScreen(screen);
}

MessageDialogWindow* InGameInterface::MessageDialog() {
  if (!gMessageDialog && makeMessageDialog) gMessageDialog = makeMessageDialog();
  return gMessageDialog;
}

namespace {

bool ShowDialog(const std::u16string* text, int32_t textId, int32_t mode, MessageDialogWindow::Callback first,
                MessageDialogWindow::Callback second, bool sideSkin, bool showExtra, bool modal) {
  MessageDialogWindow* dialog = InGameInterface::MessageDialog();
  if (!dialog || !dialog->Screen()) return false;
  InGameInterface::ShowScreen(dialog->Screen(), true);
  dialog->SetMode(mode);
  dialog->SetText(text ? *text : dialog->TextOf(textId));
  dialog->SetCallbacks(first, second);
  dialog->SetSideLook(sideSkin);
  dialog->ShowExtra(showExtra);
  dialog->SetModal(modal);
  return true;
}

}  // namespace

bool InGameInterface::ShowMessage(const std::u16string& text, DialogCallback onOk, bool sideSkin, bool showExtra,
                                  bool modal) {
  return ShowDialog(&text, -1, MessageDialogWindow::kOk, onOk, nullptr, sideSkin, showExtra, modal);
}
bool InGameInterface::ShowMessageByTextId(int32_t textId, DialogCallback onOk, bool sideSkin, bool showExtra,
                                          bool modal) {
  return ShowDialog(nullptr, textId, MessageDialogWindow::kOk, onOk, nullptr, sideSkin, showExtra, modal);
}
bool InGameInterface::ShowYesNo(const std::u16string& text, DialogCallback onYes, DialogCallback onNo, bool sideSkin,
                                bool showExtra, bool modal) {
  return ShowDialog(&text, -1, MessageDialogWindow::kYesNo, onYes, onNo, sideSkin, showExtra, modal);
}
bool InGameInterface::ShowYesNoByTextId(int32_t textId, DialogCallback onYes, DialogCallback onNo, bool sideSkin,
                                        bool showExtra, bool modal) {
  return ShowDialog(nullptr, textId, MessageDialogWindow::kYesNo, onYes, onNo, sideSkin, showExtra, modal);
}
bool InGameInterface::ShowNotice(const std::u16string& text, DialogCallback onButton, bool sideSkin, bool showExtra,
                                 bool modal) {
  return ShowDialog(&text, -1, MessageDialogWindow::kSingle, nullptr, onButton, sideSkin, showExtra, modal);
}
bool InGameInterface::ShowNoticeByTextId(int32_t textId, DialogCallback onButton, bool sideSkin, bool showExtra,
                                         bool modal) {
  return ShowDialog(nullptr, textId, MessageDialogWindow::kSingle, nullptr, onButton, sideSkin, showExtra, modal);
}

void InGameInterface::HideMessageBox() {
  if (!gMessageDialog) return;
  UIScreen* screen = gMessageDialog->Screen();
  if (UIManager::IsScreenShown(screen)) UIManager::RemoveScreen(screen);
}

bool InGameInterface::IsMessageBoxShown() {
  return gMessageDialog && UIManager::IsScreenShown(gMessageDialog->Screen());
}
void InGameInterface::FrameStep(uint32_t time) { frameTime = time; }

void InGameInterface::AlertAt(float x, float y, float z) {
  if (alerts.size() >= kAlertCount) alerts.erase(alerts.begin());
  alerts.push_back({x, y, z, frameTime});
}

void InGameInterface::BeginFrameOverlays() {
  frameBars.clear();
  frameIcons.clear();
  frameBuildingBars.clear();
}

// The bars reach the status-bar overlay here, in screen space: a unit's bar
// stands on the top edge of its overhead box, centred over it; a building's
// hangs under its rectangle. The bars are opaque; a unit under damage over
// time gets the pulsing highlighted fill; a building's running production is
// its second bar.
namespace {
void ScreenRect(float left, float top, float right, float bottom, int32_t rect[4]) {
  rect[0] = ScreenPrimitive::TruncPixel(left);
  rect[1] = ScreenPrimitive::TruncPixel(top);
  rect[2] = ScreenPrimitive::TruncPixel(right);
  rect[3] = ScreenPrimitive::TruncPixel(bottom);
}
}  // namespace

void InGameInterface::DrawBuildingBar(float left, float top, float right, float bottom, float health, float progress,
                                      bool withProgress, float highlight) {
  if (frameBuildingBars.size() < kMaxFrameEntries)
    frameBuildingBars.push_back({left, top, right, bottom, health, progress, withProgress, highlight});
  int32_t rect[4];
  ScreenRect(left, top, right, bottom, rect);
  float x = 0.0f, y = 0.0f;
  StatusBarOverlay& bars = StatusBarOverlay::Global();
  if (withProgress) bars.DrawBuildingDoubleBarInRect(rect, health, progress, x, y, false, 1.0f);
  else bars.DrawBuildingBarInRect(rect, health, x, y, false, 1.0f);
}

void InGameInterface::DrawOverheadBar(float left, float top, float right, float bottom, float health,
                                      bool damageOverTime, float highlight) {
  if (frameBars.size() < kMaxFrameEntries)
    frameBars.push_back({left, top, right, bottom, health, 0.0f, damageOverTime, highlight, false});
  StatusBarOverlay& bars = StatusBarOverlay::Global();
  bars.DrawUnitBarAt((left + right) * 0.5f, top - bars.unitBarOffset, health, damageOverTime, 1.0f);
}

void InGameInterface::DrawWorkerOverheadBar(float left, float top, float right, float bottom, float health,
                                            float cargo, bool damageOverTime, float highlight) {
  if (frameBars.size() < kMaxFrameEntries)
    frameBars.push_back({left, top, right, bottom, health, cargo, damageOverTime, highlight, true});
  StatusBarOverlay& bars = StatusBarOverlay::Global();
  bars.DrawUnitDoubleBarAt((left + right) * 0.5f, top - bars.unitBarOffset, health, cargo, damageOverTime, 1.0f);
}

// The icon stands centred on the point, its bottom edge on it.
void InGameInterface::DrawUnitIcon(float x, float y, int32_t icon) {
  if (frameIcons.size() < kMaxFrameEntries) frameIcons.push_back({x, y, icon});
  StatusBarOverlay& bars = StatusBarOverlay::Global();
  bars.DrawIcon(x - bars.iconWidth * 0.5f, y - bars.iconHeight, icon, 1.0f);
}
void InGameInterface::PrepareForBattle() {
  messageShown = 0;
  messageBoxAvailable = 1;
}
void InGameInterface::LeaveBattle() {
  FireAlerts::Clear();
  alerts.clear();
  shown = 0;
  messageShown = 0;
  messageBoxAvailable = 0;
  catapultCountdown = -1;
  catapultReadyNotice = 0;
  heroPortraits.clear();
  countdownStartPlayer = countdownReminderSeconds = -1;
}
void InGameInterface::ShowMessage(int32_t textId) {
  messageShown = 1;
  lastMessage = textId;
}
void InGameInterface::ShowResultScreen(bool victory) {
  messageShown = 1;
  lastMessage = victory ? 1 : 2;
}
void InGameInterface::ShowPanels() { shown = 1; }
int32_t InGameInterface::lastNotice = 0;
std::u16string InGameInterface::lastNoticeArgument;
uint32_t InGameInterface::noticeCount = 0;
std::vector<int32_t> InGameInterface::recentNotices;

void InGameInterface::ShowNotice(int32_t notice, const std::u16string& name) {
  lastNotice = notice;
  lastNoticeArgument = name;
  ++noticeCount;
  if (recentNotices.size() < 32) recentNotices.push_back(notice);
}

void InGameInterface::ShowMessageWithName(int32_t textId, const std::u16string& name) {
  ShowMessage(textId);
  lastMessageArgument = name;
}

std::vector<std::u16string> InGameInterface::chatLines;
uint16_t InGameInterface::mutedSlots = 0;
uint8_t InGameInterface::chatSound = 1;

void InGameInterface::AddChatLine(const std::u16string& line) {
  if (chatLines.size() >= kChatLines) chatLines.erase(chatLines.begin());
  chatLines.push_back(line);
}

void InGameInterface::ClearChat() { chatLines.clear(); }

bool InGameInterface::IsMuted(int32_t slot) { return slot >= 0 && slot < 10 && (mutedSlots >> slot & 1u) != 0; }

void InGameInterface::SetMuted(int32_t slot, bool muted) {
  if (slot < 0 || slot >= 10) return;
  if (muted) mutedSlots = uint16_t(mutedSlots | 1u << slot);
  else mutedSlots = uint16_t(mutedSlots & ~(1u << slot));
}

std::vector<int32_t> InGameInterface::heroPortraits;
int32_t InGameInterface::countdownStartPlayer = -1;
int32_t InGameInterface::countdownReminderSeconds = -1;

void InGameInterface::AddHeroPortrait(int32_t unitType) {
  if (unitType < 0 || heroPortraits.size() >= kHeroPortraits) return;
  heroPortraits.push_back(unitType);
}

void InGameInterface::RemoveHeroPortrait(int32_t unitType) {
  for (auto it = heroPortraits.begin(); it != heroPortraits.end(); ++it)
    if (*it == unitType) {
      heroPortraits.erase(it);
      return;
    }
}

void InGameInterface::OnKey(uint32_t key, bool pressed, uint32_t modifiers, void*) {
  // The contexts bind each key under the modifiers it takes: only the key
  // and the edge choose the route here.
  if (!pressed) {
    if (key == 0x1C) UIManager::KeyEnterUp();
    return;
  }
  switch (key) {
    case 0x0E: UIManager::KeyBackspace(modifiers); break;
    case 0xD3: UIManager::KeyDelete(modifiers); break;
    case 0xC7: UIManager::KeyHome(modifiers); break;
    case 0xCF: UIManager::KeyEnd(modifiers); break;
    case 0xD2: UIManager::KeyInsert(modifiers); break;
    case 0x1C: UIManager::KeyEnter(modifiers); break;
    case 0x01: UIManager::KeyEscape(modifiers); break;
    case 0x0F: UIManager::KeyTab(modifiers); break;
    case 0xCB: UIManager::KeyLeft(modifiers); break;
    case 0xCD: UIManager::KeyRight(modifiers); break;
    case 0xC8: UIManager::KeyUp(modifiers); break;
    case 0xD0: UIManager::KeyDown(modifiers); break;
    case 0x2D: UIManager::Cut(); break;
    case 0x2E: UIManager::Copy(); break;
    case 0x2F: UIManager::Paste(); break;
    case 0x1E: UIManager::SelectAll(); break;
    default: break;
  }
}

void InGameInterface::OnChar(char16_t character, void*) { UIManager::Char(character); }

void InGameInterface::OnMouseMove(int32_t x, int32_t y, uint32_t modifiers, void*) {
  GameMouse::MouseMoved(x, y);
  UIManager::MouseMove(x, y, modifiers);
}

void InGameInterface::OnMouseButton(int32_t button, int32_t action, int32_t x, int32_t y, uint32_t m, void*) {
  if (button < 0 || button > 2 || action < 0 || action > 2) return;
  using Route = void (*)(int32_t, int32_t, uint32_t);
  // Indexed by button: 0 left, 1 middle, 2 right.
  static const Route kDown[3] = {UIManager::LButtonDown, UIManager::MButtonDown, UIManager::RButtonDown};
  static const Route kUp[3] = {UIManager::LButtonUp, UIManager::MButtonUp, UIManager::RButtonUp};
  static const Route kDouble[3] = {UIManager::LDoubleClick, UIManager::MDoubleClick, UIManager::RDoubleClick};
  if (button == 0 && action != 2) GameMouse::LeftButton(action == 1, x, y, m, UIManager::ScreenAtPixel(x, y) != nullptr);
  (action == 1 ? kDown : action == 0 ? kUp : kDouble)[button](x, y, m);
}

void InGameInterface::OnMouseWheel(int32_t notches, int32_t x, int32_t y, uint32_t, void*) {
  UIManager::MouseWheel(notches);
  // Over the battle each notch zooms the game camera, positive ones in (ten
  // notches cover the whole zoom).
  if (UIManager::ScreenAtPixel(x, y) != nullptr) return;
  GameCamera& camera = GameCamera::Instance();
  for (int32_t n = 0; n < notches && n < 10; ++n) camera.ZoomInStep();
  for (int32_t n = 0; n > notches && n > -10; --n) camera.ZoomOutStep();
}

void InGameInterface::InstallInputHandlers() {
  InputContexts::InterfaceHandlers& h = InputContexts::interfaceHandlers;
  h.key = &OnKey;
  h.character = &OnChar;
  h.mouseMove = &OnMouseMove;
  h.mouseButton = &OnMouseButton;
  h.mouseWheel = &OnMouseWheel;
  // The interface is all static: its handlers need no object.
  h.data = nullptr;
}
