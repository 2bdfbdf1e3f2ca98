/*
 * Holds the in-game interface as static state and functions: it builds, shows and destroys the
 * battle and end windows, routes keys and mouse to the interface or the game, draws the bars over
 * units and buildings, and puts up messages. PrepareForBattle resets the state and builds the
 * windows, Update advances them in a fixed order, and LeaveBattle or Shutdown takes them down. The
 * windows array holds what is built, while the console fades move shown panels between the UI
 * manager's stack and hiddenPanels. A mouse press goes to the interface first and on to the game
 * if no window covers it; pressToGame keeps that choice for the release. The shell is reached
 * through services, whose entries are tested before use and may be missing.
 */
#include "hud/InGameInterface.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "control/GameCamera.h"
#include "control/CursorSet.h"
#include "control/GameMouse.h"
#include "control/InputContexts.h"
#include "control/Z_Input.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_Timer.h"
#include "hud/CinematicWindow.h"
#include "hud/HudAlerts.h"
#include "hud/HeroPortraitPanel.h"
#include "hud/HintPanel.h"
#include "hud/LoadingScreen.h"
#include "hud/MainHud.h"
#include "hud/Minimap.h"
#include "hud/PlayersPanel.h"
#include "hud/TextLineArea.h"
#include "hud/TooltipWindow.h"
#include "render/Z_CameraSetup.h"
#include "render/Z_Rasterizer.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/ScreenPrimitive.h"
#include "ui/ScreenQuadBatch.h"
#include "ui/StatusBarOverlay.h"

int32_t InGameInterface::moveQueueUnitType = -1;
uint8_t InGameInterface::showAllBars = 0;
std::vector<InGameInterface::OverheadBar> InGameInterface::frameBars;
std::vector<InGameInterface::UnitIcon> InGameInterface::frameIcons;
std::vector<InGameInterface::BuildingBar> InGameInterface::frameBuildingBars;
uint8_t InGameInterface::noticesOff = 0;
uint32_t InGameInterface::frameTime = 0;

namespace {
// One frame never draws more bars than there are unit slots.
constexpr size_t kMaxFrameEntries = 1000;
}  // namespace

void InGameInterface::FrameStep(uint32_t time) { frameTime = time; }

// Has to run before a frame's bars and icons are drawn. Without it the three lists would fill up
// to kMaxFrameEntries and then stop recording, although the drawing itself would go on.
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
// The overlay takes a building's rectangle in whole pixels, so each edge goes through the same
// truncation as other screen primitives.
void ScreenRect(float left, float top, float right, float bottom, int32_t rect[4]) {
  rect[0] = ScreenPrimitive::TruncPixel(left);
  rect[1] = ScreenPrimitive::TruncPixel(top);
  rect[2] = ScreenPrimitive::TruncPixel(right);
  rect[3] = ScreenPrimitive::TruncPixel(bottom);
}
}  // namespace

void InGameInterface::DrawBuildingBar(float left, float top, float right, float bottom, float health, float progress,
                                      bool withProgress, float highlight) {
  // The cap limits the record only: past kMaxFrameEntries the bar is still drawn below. The
  // highlight value goes into the record and is not handed to the overlay.
  if (frameBuildingBars.size() < kMaxFrameEntries)
    frameBuildingBars.push_back({left, top, right, bottom, health, progress, withProgress, highlight});
  int32_t rect[4];
  ScreenRect(left, top, right, bottom, rect);
  float x = 0.0f, y = 0.0f;
  StatusBarOverlay& bars = StatusBarOverlay::Global();
  // The progress value is drawn only in the double bar; without withProgress it is merely
  // recorded.
  if (withProgress) bars.DrawBuildingDoubleBarInRect(rect, health, progress, x, y, false, 1.0f);
  else bars.DrawBuildingBarInRect(rect, health, x, y, false, 1.0f);
}

void InGameInterface::DrawOverheadBar(float left, float top, float right, float bottom, float health,
                                      bool damageOverTime, float highlight) {
  // A plain unit is recorded with cargo 0 and a false last field; DrawWorkerOverheadBar sets that
  // field to true, which tells an empty-handed worker from a unit that carries nothing.
  if (frameBars.size() < kMaxFrameEntries)
    frameBars.push_back({left, top, right, bottom, health, 0.0f, damageOverTime, highlight, false});
  StatusBarOverlay& bars = StatusBarOverlay::Global();
  // The bar is anchored at the middle of the box, unitBarOffset above its top: a box from 100 to
  // 140 across puts the anchor at x 120. The right and bottom edges have no other part in the
  // drawing.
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
  // Moves from the anchor point to the icon's top left corner: at x 200, y 90 a 16 by 16 icon
  // starts at 192, 74.
  bars.DrawIcon(x - bars.iconWidth * 0.5f, y - bars.iconHeight, icon, 1.0f);
}
int32_t InGameInterface::lastNotice = 0;
std::u16string InGameInterface::lastNoticeArgument;
uint32_t InGameInterface::noticeCount = 0;
// Keeps the first 32 notices: once it is full, later ones are counted in noticeCount but not
// added.
std::vector<int32_t> InGameInterface::recentNotices;

// The notice is recorded before the panel is looked up, so the last notice and the count are right
// even while no hint panel exists.
void InGameInterface::ShowNotice(int32_t notice, const std::u16string& name) {
  lastNotice = notice;
  lastNoticeArgument = name;
  ++noticeCount;
  if (recentNotices.size() < 32) recentNotices.push_back(notice);
  if (HintPanel* hints = HintPanel::Current()) hints->PostEventWithText(notice, name);
}

std::vector<std::u16string> InGameInterface::chatLines;
// One bit per slot, for slots 0 to 9: a value of 5 means slots 0 and 2 are muted.
uint16_t InGameInterface::mutedSlots = 0;
uint8_t InGameInterface::chatSound = 1;

void InGameInterface::AddChatLine(const std::u16string& line) {
  // The oldest line leaves before the new one enters, so the list does not grow past kChatLines.
  if (chatLines.size() >= kChatLines) chatLines.erase(chatLines.begin());
  chatLines.push_back(line);
  // In white, unlike the scripts' red messages.
  TextLineArea::Area(TextLineArea::kMessages).AddMessage(line, Z_Color(1.0f, 1.0f, 1.0f));
}

void InGameInterface::ClearChat() { chatLines.clear(); }

// A slot outside 0 to 9 counts as not muted, and the range test also keeps the shift from running
// with a negative amount.
bool InGameInterface::IsMuted(int32_t slot) { return slot >= 0 && slot < 10 && (mutedSlots >> slot & 1u) != 0; }

void InGameInterface::SetMuted(int32_t slot, bool muted) {
  if (slot < 0 || slot >= 10) return;
  // The arithmetic is done in a wider integer type, hence the cast back to 16 bits. Setting a bit
  // that is already set, or clearing a clear one, changes nothing.
  if (muted) mutedSlots = uint16_t(mutedSlots | 1u << slot);
  else mutedSlots = uint16_t(mutedSlots & ~(1u << slot));
}

int32_t InGameInterface::countdownStartPlayer = -1;
int32_t InGameInterface::countdownReminderSeconds = -1;

void InGameInterface::AddHeroPortrait(int32_t unitType) {
  if (MainHud* hud = MainHud::Current()) hud->AddHeroSlot(unitType);
}

void InGameInterface::RemoveHeroPortrait(int32_t unitType) {
  if (MainHud* hud = MainHud::Current()) hud->RemoveHeroSlot(unitType);
}

void InGameInterface::ShowCountdownStart(int32_t player) {
  countdownStartPlayer = player;
  // Without the playerSide service the player counts as side 1 and gets that side's event.
  const int32_t side = HintPanel::services.playerSide ? HintPanel::services.playerSide(player) : 1;
  if (HintPanel* hints = HintPanel::Current())
    hints->PostEvent(side == 1 ? HintPanel::kCountdownSide1 : HintPanel::kCountdownOther);
}

void InGameInterface::ShowCountdownReminder(int32_t seconds) {
  countdownReminderSeconds = seconds;
  // Sixteen characters hold the longest 32-bit value, which takes eleven with its sign, plus the
  // terminator. The text is digits and perhaps a minus sign, so copying it character by character
  // into UTF-16 is exact.
  char text[16];
  std::snprintf(text, sizeof text, "%d", seconds);
  if (HintPanel* hints = HintPanel::Current())
    hints->PostEventWithText(HintPanel::kCountdownReminder, std::u16string(text, text + std::strlen(text)));
}

// ---------------------------------------------------------------------------
// State

uint8_t InGameInterface::consoleShown = 0;
// While this is 0, keys, characters and mouse buttons are dropped. Mouse moves and the wheel do
// not look at it.
uint8_t InGameInterface::inputEnabled = 0;
uint8_t InGameInterface::clickTracking = 0;
uint8_t InGameInterface::fullScreenMenuUp = 0;
uint8_t InGameInterface::frontEndMode = 0;
// Per button: 1 if its last press was passed to the game. The release reads it to follow the
// press; it stays set until the next press or a Reset.
uint8_t InGameInterface::pressToGame[3] = {};
int32_t InGameInterface::mouseX = 0;
int32_t InGameInterface::mouseY = 0;
int32_t InGameInterface::clickState = -1;
// Time of each button's last release that went to the interface; 0 stands for none yet. Releases
// passed to the game do not touch it.
uint32_t InGameInterface::lastUpTick[3] = {};
float InGameInterface::lastUpPos[3][2] = {};
// The text of the last end message; -1 means the message was put together from a player's name and
// a table text.
int32_t InGameInterface::endTextId = 0;
int32_t InGameInterface::consoleSide = 1;
// 0 while no message is set, -1 when the message came as finished text, else the id it was looked
// up by.
int32_t InGameInterface::messageTextId = 0;
std::u16string InGameInterface::messageText;
// A null entry means the window is not built. The entries are deleted through DestroyWindow, which
// also clears the pointer so that BuildWindow can make the window again.
UIScreen* InGameInterface::windows[kWindowCount] = {};
// Panels FadeConsoleOut took off the stack, the last one taken first. The list does not own them,
// so DestroyWindow has to strike a window from it before deletion.
std::vector<UIScreen*> InGameInterface::hiddenPanels;
MessageDialogWindow* (*InGameInterface::makeMessageDialog)() = nullptr;
InGameInterface::Services InGameInterface::services;

namespace {

// The message dialog's own object; its screen is the window pointer.
MessageDialogWindow* gMessageDialog = nullptr;

// The end message's random text is the player's own: never the
// synchronised generator, which every machine must draw alike.
Z_Random& EndTextRandom() {
  // Seeded once, on the first draw, from the clock; later calls go on with the same sequence.
  static Z_Random random = [] {
    Z_Random r;
    r.Seed(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return r;
  }();
  return random;
}

// Milliseconds cut to 32 bits, so the value wraps after about 49.7 days. Differences are taken
// with ElapsedTicks rather than by comparing two ticks directly.
uint32_t TickNow() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void RenderSize(int32_t& width, int32_t& height) {
  // Mouse positions are clamped to, and divided by, the size given here, so the shell's answer
  // must be in the same pixels as the input handlers' coordinates.
  if (InGameInterface::services.renderSize) {
    InGameInterface::services.renderSize(width, height);
    return;
  }
  // The size the UI manager reads mouse positions against.
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  width = w;
  height = h;
}

void DefaultGameMouseButton(int32_t button, bool down, int32_t x, int32_t y, uint32_t modifiers) {
  // The controller has already kept presses over its windows from the game.
  GameMouse::OnButton(button, down, x, y, modifiers, false);
}

UIScreen* ChatRecipients() {
  return InGameInterface::services.chatRecipients ? InGameInterface::services.chatRecipients() : nullptr;
}

bool Shown(const UIScreen* screen) { return screen && UIManager::IsScreenShown(screen); }
// A screen can be on the manager's stack and still be hidden, as the HUD is after SuspendHud; such
// a screen must not catch the mouse.
bool ShownAndVisible(UIScreen* screen) { return Shown(screen) && !screen->IsHidden(); }

// Builds a window of the hud's own classes, or asks the shell for a front-end one.
UIScreen* MakeWindow(int32_t window) {
  switch (window) {
    case InGameInterface::kHud: return new MainHud;
    case InGameInterface::kHeroPanel: return new HeroPortraitPanel;
    case InGameInterface::kHintPanel: return new HintPanel;
    case InGameInterface::kTooltip: return new TooltipWindow;
    case InGameInterface::kPlayersPanel: return new PlayersPanel;
    case InGameInterface::kCinematic: return new CinematicWindow;
    case InGameInterface::kMessageDialog:
      // A dialog that MessageDialog made earlier is used again, so there is one dialog object
      // whichever way it is first asked for. Without a factory the result is null and BuildWindow
      // reports the window as failed.
      if (!gMessageDialog && InGameInterface::makeMessageDialog) gMessageDialog = InGameInterface::makeMessageDialog();
      return gMessageDialog ? gMessageDialog->Screen() : nullptr;
    default: break;
  }
  const int32_t definition = InGameInterface::WindowDefinition(window);
  return InGameInterface::services.makeWindow ? InGameInterface::services.makeWindow(definition) : nullptr;
}

void TraceWindow(int32_t window, bool built) {
  char text[64];
  std::snprintf(text, sizeof text, "%d (definition %d)%s", window, InGameInterface::WindowDefinition(window),
                built ? "" : " failed");
  if (InGameInterface::services.trace) InGameInterface::services.trace("interface window", text);
}

}  // namespace

// The table is read by window index, so its order must match the window constants: window 0 gives
// definition 5. An index out of range gives -1.
int32_t InGameInterface::WindowDefinition(int32_t window) {
  static constexpr int32_t kDefinitions[kWindowCount] = {5, 12, 60, 10, 73, 57, 4, 11, 56, 19, 79, 20, 21, 22, 23};
  return window >= 0 && window < kWindowCount ? kDefinitions[window] : -1;
}

// Takes one window down for good: off the stack and out of the console's
// memory first, so nothing points at it once it is gone.
void InGameInterface::DestroyWindow(int32_t window) {
  UIScreen* screen = windows[window];
  if (!screen) return;
  // The entry is cleared before the screen is taken apart, so code that looks the window up during
  // the teardown finds null instead of a dying object.
  windows[window] = nullptr;
  std::erase(hiddenPanels, screen);
  if (Shown(screen)) UIManager::RemoveScreen(screen);
  screen->Release();
  // For the dialog the array entry is just the screen that gMessageDialog handed out, so the
  // dialog object is deleted in its place.
  if (window == kMessageDialog) {
    delete gMessageDialog;
    gMessageDialog = nullptr;
  } else {
    delete screen;
  }
}

bool InGameInterface::BuildWindow(int32_t window) {
  // A window that is already built counts as success. This lets CreateWindows run for each battle
  // while the windows that UnloadBattleWindows keeps are used again.
  if (windows[window]) return true;
  UIScreen* screen = MakeWindow(window);
  if (!screen) {
    TraceWindow(window, false);
    return false;
  }
  // Stored before the build because DestroyWindow works from the array entry: a failed build is
  // then cleaned up through the same path.
  windows[window] = screen;
  const bool built = services.buildWindow ? services.buildWindow(screen, WindowDefinition(window))
                                          : screen->Create(WindowDefinition(window));
  if (!built) {
    // A half-built window must not be reused by the next level.
    TraceWindow(window, false);
    DestroyWindow(window);
    return false;
  }
  TraceWindow(window, true);
  return true;
}

bool InGameInterface::Init() {
  Reset();
  return true;
}

// Puts input, click and mode state back to the start. Windows stay built; emptying hiddenPanels
// only forgets which of them FadeConsoleIn should bring back.
void InGameInterface::Reset() {
  consoleShown = inputEnabled = clickTracking = fullScreenMenuUp = frontEndMode = 0;
  for (int32_t b = 0; b < 3; ++b) {
    pressToGame[b] = 0;
    lastUpTick[b] = 0;
    lastUpPos[b][0] = lastUpPos[b][1] = 0.0f;
  }
  mouseX = mouseY = 0;
  clickState = -1;
  hiddenPanels.clear();
}

namespace {
// The level start's share of the loading bar. The loader may have passed it
// already (the interface is set up after the world): the value only rises.
void RaiseLoadingProgress(float value) {
  float current = LoadingProgress.load();
  // A failed exchange reloads current, so the loop ends as soon as another thread has stored as
  // much or more. With 0.70 stored, a call with 0.66 writes nothing.
  while (current < value && !LoadingProgress.compare_exchange_weak(current, value)) {
  }
}
}  // namespace

// Windows are built in index order, and the first failure ends the loop, leaving the ones after it
// unbuilt. The progress steps come before the window they name, so the bar moves ahead of the
// work.
bool InGameInterface::CreateWindows() {
  for (int32_t w = 0; w < kBattleWindowCount; ++w) {
    if (w == kHud) RaiseLoadingProgress(0.66f);
    if (w == kTooltip) RaiseLoadingProgress(0.67f);
    if (w == kPlayersPanel) RaiseLoadingProgress(0.68f);
    if (w == kQuitMenu) RaiseLoadingProgress(0.69f);
    if (w == kPlayersPanel) {
      const int32_t type = services.gameType ? services.gameType() : 0;
      const int32_t mode = services.gameMode ? services.gameMode() : 0;
      // The players panel is built for game type 3 in whatever mode, and for mode 0 in whatever
      // type: type 1 with mode 2 skips it. With both services missing the values are 0 and it is
      // built.
      if (type != 3 && mode != 0) continue;
    }
    if (!BuildWindow(w)) return false;
  }
  return true;
}

// Stops at the first failure, like CreateWindows. Windows that already exist are kept, so a
// repeated call builds just what is lacking.
bool InGameInterface::CreateEndWindows() {
  static constexpr int32_t kOrder[] = {kResults, kEnd79, kEnd20, kEnd21, kEnd23, kEnd22};
  for (int32_t w : kOrder)
    if (!BuildWindow(w)) return false;
  return true;
}

// The order matters: the reset comes before the windows are built, and the console side is set
// last because SetConsoleSide reaches only windows that exist.
void InGameInterface::PrepareForBattle() {
  Reset();
  fullScreenMenuUp = 0;
  // The mission script's Setup may already have written to them.
  TextLineArea::EnsureLevelAreas();
  CreateWindows();  // a window that failed is left out; the battle goes on
  // The cinematic window outlives its battle: no portrait or fade of the last one stays.
  if (auto* cinematic = dynamic_cast<CinematicWindow*>(windows[kCinematic])) cinematic->ResetForBattle();
  RaiseLoadingProgress(0.70f);
  if (services.registerScreens) services.registerScreens();
  if (services.acquireFrontEndTexts) services.acquireFrontEndTexts();
  RaiseLoadingProgress(0.71f);
  if (services.buildFrontEndScreens) services.buildFrontEndScreens();
  RaiseLoadingProgress(0.72f);
  consoleShown = 1;
  const int32_t mode = services.gameMode ? services.gameMode() : 0;
  // Modes 0 and 1 leave the side as it stands. In the other modes it comes from localSide, where a
  // missing service or an answer other than 2 means side 1.
  if (mode != 0 && mode != 1) SetConsoleSide(services.localSide && services.localSide() == 2 ? 2 : 1);
}

// Destroys the five listed windows; the rest stay built for the next battle. The chat recipients
// screen comes from the shell, so it is taken off the stack but not deleted.
void InGameInterface::UnloadBattleWindows() {
  static constexpr int32_t kPerBattle[] = {kHud, kHeroPanel, kHintPanel, kTooltip, kPlayersPanel};
  for (int32_t w : kPerBattle) DestroyWindow(w);
  if (Shown(ChatRecipients())) UIManager::RemoveScreen(ChatRecipients());
}

// The windows go before the minimap and the alerts are released. The message box is hidden, not
// destroyed, and can be shown again after the battle.
void InGameInterface::LeaveBattle() {
  inputEnabled = 0;
  Reset();
  UnloadBattleWindows();
  HideMessageBox();
  consoleShown = 0;
  fullScreenMenuUp = 0;
  TextLineArea::ResetLevelAreas();
  HudAlerts::Global().Reset();
  Minimap::Global().Release();
  countdownStartPlayer = countdownReminderSeconds = -1;
}

// Takes down battle and end windows alike. If DestroyWindow has already deleted the message
// dialog, gMessageDialog is null by then and the second delete does nothing.
void InGameInterface::Shutdown() {
  consoleShown = 0;
  inputEnabled = 0;
  for (int32_t w = 0; w < kBattleWindowCount; ++w) DestroyWindow(w);
  static constexpr int32_t kEnd[] = {kResults, kEnd79, kEnd20, kEnd21, kEnd23, kEnd22};
  for (int32_t w : kEnd) DestroyWindow(w);
  // A dialog made before any level (a message at start-up) goes too.
  delete gMessageDialog;
  gMessageDialog = nullptr;
  hiddenPanels.clear();
  // The minimap's textures go while their manager is still there.
  Minimap::Global().Release();
}

void InGameInterface::EnterFrontEnd() {
  Z_Rasterizer::EnableLighting(false);
  // These two are taken off the stack but stay built. The message box is cleared as well, so none
  // of the three is left over the front end.
  for (int32_t w : {kChatEntry, kQuitMenu})
    if (Shown(windows[w])) UIManager::RemoveScreen(windows[w]);
  HideMessageBox();
  SetInterfaceCamera();
  frontEndMode = 1;
}

void InGameInterface::SetInterfaceCamera() {
  Z_CameraSetup camera;
  // The field of view is in radians, 45 degrees, and the aspect is fixed at 5 to 4 whatever the
  // window's size.
  camera.projection.fieldOfView = 0.785398f;
  camera.projection.aspect = 1.25f;
  camera.projection.nearPlane = 1.0f;
  camera.projection.farPlane = 1000.0f;
  camera.Apply();
}

void InGameInterface::ApplyCameraBoundary() {
  auto* hud = dynamic_cast<MainHud*>(windows[kHud]);
  float rect[4] = {};
  // The HUD keeps its present boundary when there is no service or the service answers false; the
  // zeroed rectangle is never passed on.
  if (hud && services.cameraBoundary && services.cameraBoundary(rect)) hud->SetCameraBoundary(rect);
}

void InGameInterface::OnScreenResize() {
  UIManager::ResizeScreens();
  GameMouse::Cursors().Relayout();
  ApplyCameraBoundary();
  // Reaches windows that are created but off the manager's stack, such as panels put aside by
  // FadeConsoleOut, so they have the new layout when they are pushed again.
  for (UIScreen* window : windows)
    if (window && window->IsCreated() && !UIManager::IsScreenShown(window)) window->OnScreenResize();
  if (services.relayoutPointer) services.relayoutPointer();
  if (services.resizeFrontEndScreens) services.resizeFrontEndScreens();
}

namespace {

// The drag box's line list: the box and the box one pixel larger, four
// lines each.
class DragBoxLines : public ScreenPrimitive {
 public:
  // Expects the smaller corner first, since the outer box grows by lowering the first corner and
  // raising the second: 10, 20 to 30, 40 gives an outer box of 9, 19 to 31, 41. Passed the other
  // way round, the second box would shrink instead.
  void Place(float x0, float y0, float x1, float y1) {
    const float corners[2][4] = {{x0, y0, x1, y1}, {x0 - 1.0f, y0 - 1.0f, x1 + 1.0f, y1 + 1.0f}};
    for (int box = 0; box < 2; ++box) {
      const float* c = corners[box];
      // Vertices 0 to 3 are the inner box and 4 to 7 the outer one, each set running round its box
      // so that neighbours in the array share an edge.
      ScreenVertex* v = vertices + box * 4;
      v[0].x = c[0], v[0].y = c[1];
      v[1].x = c[2], v[1].y = c[1];
      v[2].x = c[2], v[2].y = c[3];
      v[3].x = c[0], v[3].y = c[3];
      for (int i = 0; i < 4; ++i) v[i].color = 0xFFFFFFFFu;
    }
  }
  // Writes each edge as a pair of indices, and the modulo closes the box: with baseIndex 100 the
  // outer box gives 104-105, 105-106, 106-107 and 107-104. The output must have room for the
  // counts reported below.
  void Emit(ScreenVertex* out, uint16_t* indices, uint16_t baseIndex) const override {
    for (int i = 0; i < 8; ++i) out[i] = vertices[i];
    for (uint16_t box = 0; box < 2; ++box)
      for (uint16_t i = 0; i < 4; ++i) {
        *indices++ = uint16_t(baseIndex + box * 4 + i);
        *indices++ = uint16_t(baseIndex + box * 4 + (i + 1) % 4);
      }
  }
  ScreenBatchKey GetBatchKey() const override { return ScreenBatchKey{0, false}; }
  // These counts must agree with what Emit writes: two boxes of four corners make 8 vertices, and
  // their 8 lines take two indices each, 16 in all.
  uint32_t VertexCount() const override { return 8; }
  uint32_t IndexCount() const override { return 16; }
  uint32_t LineCount() const override { return 8; }
  bool HasLines() const override { return true; }

 private:
  ScreenVertex vertices[8];
};

// Lives at file scope because the batch is given its address: the pointer stays good after
// DrawDragBox has returned.
DragBoxLines gDragBox;

}  // namespace

void InGameInterface::DrawDragBox() {
  if (!windows[kHud] || !GameMouse::IsDragging()) return;
  const GameMouse::Rect r = GameMouse::DragRect();
  // A drag can run in any direction, so the corners are sorted first, as Place requires.
  gDragBox.Place(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom));
  ScreenQuadBatch::Instance().Queue(&gDragBox);
}

// Shutdown destroys the windows, so the next battle builds them afresh, unlike the change of
// battle through LeaveBattle.
void InGameInterface::LeaveFrontEnd() {
  frontEndMode = 0;
  Shutdown();
}

void InGameInterface::Update(uint32_t now) {
  // The input's own cursor while it handles the mouse; else the last
  // position a handler saw.
  int32_t x = 0, y = 0;
  if (Z_Input::GetCursorClientPos(x, y)) {
    mouseX = x;
    mouseY = y;
  }
  int32_t width = 0, height = 0;
  RenderSize(width, height);
  // The inner max keeps the upper bound at 0 or more: a width of 0 would otherwise give -1, and
  // std::clamp is undefined when the upper bound lies below the lower. At 800 wide the last valid
  // x is 799.
  mouseX = std::clamp(mouseX, 0, std::max(width - 1, 0));
  mouseY = std::clamp(mouseY, 0, std::max(height - 1, 0));
  UIManager::UpdateScreens(now);
  const int32_t state = services.appState ? services.appState() : -1;
  // In these two states the screens are still updated, but game mouse, HUD and panels stand still.
  // A missing appState service gives -1 and the full update runs.
  if (state == 3 || state == 5) return;
  if (services.frontEndUpdate) services.frontEndUpdate();
  // The game mouse picks, hovers and runs its clicks before the console
  // reads the selection they make.
  if (services.gameMouseUpdate && !(services.frontEndFrameModes && services.frontEndFrameModes()))
    services.gameMouseUpdate();
  if (auto* hud = dynamic_cast<MainHud*>(windows[kHud])) {
    // The selection state is brought up to date first, and the panels and buttons are refreshed
    // after it. The hero and hint panels get their timed update only while there is a HUD.
    hud->UpdateSelectionState();
    hud->RefreshSelectionPanels();
    hud->RefreshCommandButtons();
    if (auto* heroes = dynamic_cast<HeroPortraitPanel*>(windows[kHeroPanel])) heroes->TimedUpdate(now);
    if (auto* hints = dynamic_cast<HintPanel*>(windows[kHintPanel])) hints->TimedUpdate(now);
  }
}

// ---------------------------------------------------------------------------
// Geometry

bool IsDoubleClick(const float position[2], const float previous[2], uint32_t elapsedMs) {
  // A gap of exactly 350 ms still counts as a double click.
  if (elapsedMs > 350) return false;
  const float dx = position[0] - previous[0], dy = position[1] - previous[1];
  // Compares squared distances and so needs no root: the limit is 0.015 of the screen size, about
  // 15 pixels on a side 1000 pixels long. Because positions are fractions, the same limit covers
  // more pixels across than down on a wide screen.
  return dx * dx + dy * dy <= 0.000225f;
}

void PixelToScreenFraction(int32_t x, int32_t y, int32_t width, int32_t height, float& fx, float& fy) {
  // An axis of size 0 gives 0 instead of a division by zero; pixel 400 of 800 gives 0.5.
  fx = width != 0 ? static_cast<float>(x) / static_cast<float>(width) : 0.0f;
  fy = height != 0 ? static_cast<float>(y) / static_cast<float>(height) : 0.0f;
}

void InGameInterface::GetMouseFraction(float& x, float& y) {
  int32_t width = 0, height = 0;
  RenderSize(width, height);
  PixelToScreenFraction(mouseX, mouseY, width, height, x, y);
}

bool InGameInterface::IsPointOverWindow(float x, float y) {
  // HUD, hero panel and chat entry are tested at the tracked mouse position, the players panel and
  // the front end at the point passed in. A caller with a fresh position must therefore store it
  // in mouseX and mouseY first, as OnMouseButton does.
  float mx = 0.0f, my = 0.0f;
  GetMouseFraction(mx, my);
  for (int32_t w : {kHud, kHeroPanel, kChatEntry})
    if (ShownAndVisible(windows[w]) && windows[w]->ContainsPoint(mx, my)) return true;
  if (ShownAndVisible(windows[kPlayersPanel]) && windows[kPlayersPanel]->ContainsPoint(x, y)) return true;
  // These three claim the whole screen while shown: the point counts as covered wherever it lies,
  // so no press reaches the game behind them.
  for (int32_t w : {kQuitMenu, kResults, kMessageDialog})
    if (Shown(windows[w])) return true;
  // Without the front end's answer: any screen that takes input there.
  return services.pointOverFrontEndScreen ? services.pointOverFrontEndScreen(x, y) : UIManager::ScreenAt(x, y) != nullptr;
}

void InGameInterface::PixelFraction(int32_t x, int32_t y, float& fx, float& fy) {
  int32_t width = 0, height = 0;
  RenderSize(width, height);
  PixelToScreenFraction(x, y, width, height, fx, fy);
}

bool InGameInterface::IsPixelOverWindow(int32_t x, int32_t y) {
  float fx = 0.0f, fy = 0.0f;
  PixelFraction(x, y, fx, fy);
  return IsPointOverWindow(fx, fy);
}

// True when the HUD exists but is hidden or off the stack. With no HUD built at all the answer is
// false, so this does not test for its existence.
bool InGameInterface::IsHudUnavailable() {
  UIScreen* hud = windows[kHud];
  return hud && (hud->IsHidden() || !Shown(hud));
}

// ---------------------------------------------------------------------------
// Input

void InGameInterface::OnKey(uint32_t key, bool pressed, uint32_t modifiers, void*) {
  if (!inputEnabled) return;
  // The contexts bind each key under the modifiers it takes: only the key
  // and the edge choose the route here.
  if (!pressed) {
    // Enter is the one key whose release the interface is told of; other releases end here.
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
    case 0x01:
      UIManager::KeyEscape(modifiers);
      // In the front end Escape also asks for a skip, after the screens have had the key.
      if (frontEndMode && services.frontEndPressSkip) services.frontEndPressSkip();
      break;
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

void InGameInterface::OnChar(char16_t character, void*) {
  if (!inputEnabled) return;
  UIManager::Char(character);
  if (frontEndMode && services.frontEndCharSkip) services.frontEndCharSkip();
}

// Does not depend on inputEnabled, so the tracked position is already right when input is switched
// on.
void InGameInterface::OnMouseMove(int32_t x, int32_t y, uint32_t modifiers, void*) {
  mouseX = x;
  mouseY = y;
  GameMouse::MouseMoved(x, y);
  UIManager::MouseMove(x, y, modifiers);
  if (services.frontEndUserActivity) services.frontEndUserActivity();
}

void InGameInterface::OnMouseButton(int32_t button, int32_t action, int32_t x, int32_t y, uint32_t m, void*) {
  // The input object's own double clicks are not used: the controller makes
  // them from the releases it routes to the interface.
  if (button < 0 || button > 2 || action < 0 || action > 1) return;
  if (!inputEnabled) return;
  using Route = void (*)(int32_t, int32_t, uint32_t);
  // Indexed by button: 0 left, 1 middle, 2 right.
  static const Route kDown[3] = {UIManager::LButtonDown, UIManager::MButtonDown, UIManager::RButtonDown};
  static const Route kUp[3] = {UIManager::LButtonUp, UIManager::MButtonUp, UIManager::RButtonUp};
  static const Route kDouble[3] = {UIManager::LDoubleClick, UIManager::MDoubleClick, UIManager::RDoubleClick};
  // The shell may replace the game's mouse handler; otherwise the press and release go to
  // GameMouse directly.
  auto gameMouse = services.gameMouseButton ? services.gameMouseButton : &DefaultGameMouseButton;
  mouseX = x;
  mouseY = y;
  if (action == 1) {
    kDown[button](x, y, m);
    // Cleared on each press, before the route is known: if the press stays with the interface, its
    // release will go there too.
    pressToGame[button] = 0;
    // In the front end a left or right press ends here and never reaches the game; a middle press
    // carries on to the window test.
    if (frontEndMode && button != 1) {
      if (services.frontEndPressSkip) services.frontEndPressSkip();
      return;
    }
    // Tested after the interface has handled the press, so a window that the press itself opened
    // already covers the point.
    if (!IsPixelOverWindow(x, y)) {
      pressToGame[button] = 1;
      gameMouse(button, true, x, y, m);
    }
    return;
  }
  // The release follows its press wherever the pointer is now: a drag begun on the map and let go
  // over a panel still ends in the game. Such a release takes no part in double clicks.
  if (pressToGame[button]) {
    gameMouse(button, false, x, y, m);
    return;
  }
  kUp[button](x, y, m);
  const uint32_t now = TickNow();
  const uint32_t elapsed = lastUpTick[button] != 0 ? ElapsedTicks(now, lastUpTick[button]) : 0;
  int32_t width = 0, height = 0;
  RenderSize(width, height);
  float position[2];
  PixelToScreenFraction(x, y, width, height, position[0], position[1]);
  // Copied before the stored position is overwritten, since IsDoubleClick needs both the old point
  // and the new one.
  const float previous[2] = {lastUpPos[button][0], lastUpPos[button][1]};
  lastUpTick[button] = now;
  lastUpPos[button][0] = position[0];
  lastUpPos[button][1] = position[1];
  // The ordinary release has already been sent, so a double click comes in addition to it. This
  // release is also the reference for the next one: three quick releases on one spot give two
  // double clicks.
  if (IsDoubleClick(position, previous, elapsed)) kDouble[button](x, y, m);
}

void InGameInterface::OnMouseWheel(int32_t notches, int32_t, int32_t, uint32_t, void*) {
  UIManager::MouseWheel(notches);
  GameCamera& camera = GameCamera::Instance();
  if (!camera.enabled) return;
  // Ten notches cover the whole zoom: more change nothing further.
  for (int32_t n = 0; n < notches && n < 10; ++n) camera.ZoomInStep();
  // Both counters start at 0, so at most one of the two loops runs: 3 notches give three steps in,
  // -12 give ten steps out.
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

// ---------------------------------------------------------------------------
// The console

void InGameInterface::FadeConsoleOut() {
  UIScreen* panels[] = {windows[kHud],         windows[kTooltip],      windows[kHeroPanel],
                        windows[kHintPanel],   windows[kPlayersPanel], ChatRecipients()};
  for (UIScreen* panel : panels) {
    // A panel that is not shown is not remembered, so FadeConsoleIn brings back just what was up
    // before.
    if (!Shown(panel)) continue;
    panel->Hide();
    UIManager::RemoveScreen(panel);
    panel->OnHide();
    // Inserted at the front, so the list runs backwards: HUD, tooltip, hero panel are kept as hero
    // panel, tooltip, HUD. Since FadeConsoleIn takes from the front, the HUD is pushed after them.
    hiddenPanels.insert(hiddenPanels.begin(), panel);
  }
  // Chat entry and quit menu are closed without being put in hiddenPanels, so they do not come
  // back with the console.
  for (int32_t w : {kChatEntry, kQuitMenu})
    if (Shown(windows[w])) UIManager::RemoveScreen(windows[w]);
  GameMouse::Cursors().Hide();
}

void InGameInterface::FadeConsoleIn() {
  while (!hiddenPanels.empty()) {
    UIScreen* panel = hiddenPanels.front();
    // Taken out of the list before it is pushed, so each panel returns once and the loop ends.
    hiddenPanels.erase(hiddenPanels.begin());
    UIManager::PushScreen(panel);
    panel->Show();
  }
  // The loop may just have shown the recipients screen along with the others; it is hidden again
  // here and has to be opened anew.
  if (UIScreen* recipients = ChatRecipients()) recipients->Hide();
  CursorSet& cursors = GameMouse::Cursors();
  cursors.Show();
  cursors.SetShape(0);
}

void InGameInterface::SetConsoleSide(int32_t side) {
  // Any value other than 2 is stored as side 1. Windows not yet built are passed over, so the side
  // has to be set again once they exist.
  consoleSide = side == 2 ? 2 : 1;
  if (auto* hud = dynamic_cast<MainHud*>(windows[kHud])) hud->SetSide(side, true);
  if (auto* cinematic = dynamic_cast<CinematicWindow*>(windows[kCinematic])) cinematic->SetSide(side);
  if (auto* tooltip = dynamic_cast<TooltipWindow*>(windows[kTooltip])) tooltip->SetSide(consoleSide);
}

void InGameInterface::ShowCinematicBars() { ShowScreen(windows[kCinematic], false); }

void InGameInterface::HideCinematicBars() {
  if (Shown(windows[kCinematic])) UIManager::RemoveScreen(windows[kCinematic]);
}

void InGameInterface::SuspendHud() {
  // Hides the HUD but leaves it on the stack, which is enough for IsHudUnavailable to answer true.
  if (windows[kHud]) windows[kHud]->Hide();
  if (auto* heroes = dynamic_cast<HeroPortraitPanel*>(windows[kHeroPanel])) heroes->shown = 0;
}

void InGameInterface::ShowScreen(UIScreen* screen, bool reset) {
  // A screen that is already up is left as it is: it is neither rewound nor pushed a second time.
  // Null is accepted, so callers may pass a window that failed to build.
  if (!screen || UIManager::IsScreenShown(screen)) return;
  screen->EnsureCreated();
  if (reset) {
    // From the first frame of its timeline.
    screen->RewindTimeline();
    screen->PlayTimeline();
    screen->ApplyTimelinePosition();
    screen->StopTimeline();
  }
  // Pushed last, once the screen is created and, with reset, already stands at the start of its
  // timeline.
  UIManager::PushScreen(screen);
}

// ---------------------------------------------------------------------------
// The message dialog

MessageDialogWindow* InGameInterface::MessageDialog() {
  // Made on first use, so a message can appear before any level has built its windows. The result
  // is null without a factory, and callers test for that.
  if (!gMessageDialog && makeMessageDialog) gMessageDialog = makeMessageDialog();
  return gMessageDialog;
}

namespace {

bool ShowDialog(const std::u16string* text, int32_t textId, int32_t mode, MessageDialogWindow::Callback first,
                MessageDialogWindow::Callback second, bool sideSkin, bool showExtra, bool modal) {
  // The text and id are stored before the dialog is looked for, so they tell which message was
  // asked for even when the function returns false.
  InGameInterface::messageTextId = text ? -1 : textId;
  InGameInterface::messageText = text ? *text : std::u16string();
  MessageDialogWindow* dialog = InGameInterface::MessageDialog();
  if (InGameInterface::services.trace) {
    char line[48];
    std::snprintf(line, sizeof line, "text %d, mode %d%s", InGameInterface::messageTextId, mode,
                  dialog && dialog->Screen() ? "" : " (no dialog)");
    InGameInterface::services.trace("message box", line);
  }
  if (!dialog || !dialog->Screen()) return false;
  InGameInterface::ShowScreen(dialog->Screen(), true);
  // The dialog's own table is there once it is built.
  if (!text) InGameInterface::messageText = dialog->TextOf(textId);
  // Runs for a dialog that was already up as well: ShowScreen then does nothing, and the new text,
  // mode and callbacks replace those of the earlier message, whose callbacks are not called here.
  dialog->SetMode(mode);
  dialog->SetText(InGameInterface::messageText);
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
  // In this mode the one button's callback goes in the second place and the first is null, whereas
  // kOk uses the first. Swapping them would leave the button without its callback.
  return ShowDialog(&text, -1, MessageDialogWindow::kSingle, nullptr, onButton, sideSkin, showExtra, modal);
}
bool InGameInterface::ShowNoticeByTextId(int32_t textId, DialogCallback onButton, bool sideSkin, bool showExtra,
                                         bool modal) {
  return ShowDialog(nullptr, textId, MessageDialogWindow::kSingle, nullptr, onButton, sideSkin, showExtra, modal);
}

// Neither callback is called here, and the dialog object is kept for the next message.
void InGameInterface::HideMessageBox() {
  messageTextId = 0;
  messageText.clear();
  if (gMessageDialog && Shown(gMessageDialog->Screen())) UIManager::RemoveScreen(gMessageDialog->Screen());
}

bool InGameInterface::IsMessageBoxShown() { return gMessageDialog && Shown(gMessageDialog->Screen()); }

// ---------------------------------------------------------------------------
// The end of the battle

namespace {

void ShowEnd(bool victory, bool toBriefing) {
  using S = InGameInterface;
  GameCamera::Instance().ClearInputState();
  const int32_t type = S::services.gameType ? S::services.gameType() : 0;
  // Timed means game type 3 with time still left, that is, the battle ended before its limit ran
  // out. A missing timeLimitLeft service makes it untimed.
  const bool timed = type == 3 && S::services.timeLimitLeft && S::services.timeLimitLeft() > 0;
  // The briefing callback is used only for a victory that leads there; a defeat takes the ordinary
  // one.
  auto confirm = victory && toBriefing ? S::services.confirmBattleEndToBriefing : S::services.confirmBattleEnd;
  std::u16string name;
  if (victory && timed) {
    S::endTextId = 511;
  } else if (!victory && timed && S::services.scoringWinner && S::services.scoringWinner(name)) {
    // Marks a message that has no single text id because it carries the winner's name, which
    // scoringWinner has just filled in.
    S::endTextId = -1;
  } else {
    // The other cases take a random text, counted from 4600 for a victory and from 4700 for a
    // defeat. This includes a timed defeat for which scoringWinner names nobody.
    S::endTextId = (victory ? 4600 : 4700) + EndTextRandom().Range(0, 2);
  }
  if (S::endTextId == -1) {
    // The name is joined to the text, never read as a format.
    MessageDialogWindow* dialog = S::MessageDialog();
    S::ShowMessage(name + u" " + (dialog ? dialog->TextOf(512) : std::u16string()), confirm, true, true, false);
  } else {
    S::ShowMessageByTextId(S::endTextId, confirm, true, true, false);
  }
  // Music, sound and narration follow even if no dialog could be shown, since the result of the
  // message call is not looked at.
  if (S::services.halveMusicVolume) S::services.halveMusicVolume();
  const int32_t side = S::services.localSide && S::services.localSide() == 2 ? 2 : 1;
  // Victory plays 369 for side 1 and 371 for side 2, defeat 370 and 372.
  if (S::services.playSound) S::services.playSound(victory ? (side == 1 ? 369 : 371) : (side == 1 ? 370 : 372));
  if (S::services.narrate) S::services.narrate(side, victory);
}

}  // namespace

void InGameInterface::ShowVictory(bool toBriefing) { ShowEnd(true, toBriefing); }
void InGameInterface::ShowDefeat() { ShowEnd(false, false); }

void InGameInterface::ShowReplayEnd() {
  endTextId = 4302;
  ShowMessageByTextId(4302, services.confirmBattleEnd, true, true, false);
}

void InGameInterface::ShowBattleResults() {
  // The setup runs only while the results window is missing; a later call goes straight to showing
  // it. The console is faded out before the end windows are built.
  if (!windows[kResults]) {
    // Without this OnKey and OnMouseButton would drop all input and the results screen could not
    // be operated.
    inputEnabled = 1;
    consoleShown = 1;
    FadeConsoleOut();
    CreateEndWindows();
  }
  consoleShown = 0;
  GameMouse::Cursors().Hide();
  // Starts from the first frame of its timeline. If the window could not be built the entry is
  // null and ShowScreen does nothing.
  ShowScreen(windows[kResults], true);
}
