#include "hud/InGameInterface.h"

#include "hud/FireAlerts.h"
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

bool InGameInterface::Init() { return true; }
void InGameInterface::Shutdown() {
  shown = 0;
  messageShown = 0;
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
