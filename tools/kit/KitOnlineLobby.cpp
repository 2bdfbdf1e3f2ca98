#include "tools/kit/KitOnlineLobby.h"

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitFrontEndTexts.h"
#include "tools/kit/KitMenuBuilder.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UIKeySet.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIProgressBarDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"
#include "ui/UITextListDescriptor.h"

namespace kit {

namespace online_lobby {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kTextHeight = 0.035f;
enum Block : int32_t {
  kImage = 0,
  kButton = 1,
  kLabel = 2,
  kEditBox = 3,
  kTextList = 4,
  kListBox = 5,
  kProgressBar = 11
};

// The screens' own words in the network table.
enum Words : uint32_t {
  kGameColumn = 7360, kPlayersColumn, kPingColumn, kHostWord, kJoinWord, kSendWord, kTalkWord, kLeaveWord,
  kRefreshWord, kStagingTitle
};

// The lobby: the controls, by id.
enum LobbyControl : int32_t {
  kGames = 832, kDetails = 836, kChat = 785, kEntry = 761, kPlayers = 786, kHost = 1031, kJoin = 1032,
  kSend = 1034, kPrivate = 1035, kLeave = 1036, kRefresh = 1811
};
// The online staging room: the controls, by id.
enum StagingControl : int32_t {
  kStagingChat = 787, kStagingEntry = 766, kStagingSend = 1041, kStagingPlayers = 788, kStagingLeave = 1042,
  kStagingLaunch = 1043, kStagingDetails = 837, kStagingIndicator = 819, kStagingTitleLabel = 1
};

DemoMenuRect At(uint32_t entry, int32_t id) {
  for (const DemoMenuControl& c : DemoOnlineLobbyControls(entry))
    if (c.id == id) return c.rect;
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

void Panel(MenuBuilder& b, const DemoMenuRect& r) {
  auto& panel = b.Add<UIImageDescriptor>(kImage, 0, 3);
  panel.imageIndex = int32_t(kDemoPanelAnimation);
  MenuStill(panel, MenuKey<UIWidgetKey>(r));
}

void Label(MenuBuilder& b, uint32_t entry, int32_t id, uint32_t textId) {
  auto& label = b.Add<UILabelDescriptor>(kLabel, id, 1);
  label.textId = textId;
  label.fontIndex = 0;
  label.textHeight = kTextHeight;
  label.horizontalAlign = 1;
  label.verticalAlign = 1;
  MenuStill(label, MenuText(At(entry, id), 0x00000000u));
}

void Button(MenuBuilder& b, uint32_t entry, int32_t id, uint32_t textId) {
  auto& button = b.Add<UIButtonDescriptor>(kButton, id, 1);
  button.textId = textId;
  button.fontIndex = 0;
  button.textHeight = kTextHeight;
  button.imageIndex = int32_t(kDemoButtonAnimations[0]);
  button.hoverImage = int32_t(kDemoButtonAnimations[1]);
  button.pressedImage = int32_t(kDemoButtonAnimations[2]);
  button.pressedHoverImage = int32_t(kDemoButtonAnimations[3]);
  button.hoverEnabled = 1;
  button.hoverColor = Z_Color(kWhite);
  MenuStill(button, MenuText(At(entry, id)));
}

void Bars(UIScrollBarDescriptor& vertical, UIScrollBarDescriptor& horizontal) {
  const int32_t first = int32_t(kDemoListPartAnimations) + int32_t(kDemoScrollBarCells);
  for (UIScrollBarDescriptor* bar : {&vertical, &horizontal}) {
    bar->arrowLength = bar->thumbLength = bar->thickness = 0.03f;
    bar->snapToStep = 0;
    for (int32_t p = 0; p < 7; ++p) bar->partAnimations[p] = first + p;
  }
  horizontal.vertical = 0;
}

void TextList(MenuBuilder& b, uint32_t entry, int32_t id) {
  auto& list = b.Add<UITextListDescriptor>(kTextList, id, 1);
  Bars(list.verticalBar, list.horizontalBar);
  const int32_t part = int32_t(kDemoListPartAnimations);
  list.backgroundImage = part + kDemoListBackgroundCell;
  list.selectionImage = part + kDemoSelectionBarCell;
  list.fontIndex = 0;
  list.textHeight = kTextHeight;
  list.rowHeight = 0.045f;
  UITextListKey key = MenuKey<UITextListKey>(At(entry, id));
  key.colors[0] = Z_Color(kWhite);
  MenuStill(list, key);
}

void EditBox(MenuBuilder& b, uint32_t entry, int32_t id) {
  const DemoMenuRect r = At(entry, id);
  const int32_t form = int32_t(kDemoFormPartAnimations);
  auto& edit = b.Add<UIEditBoxDescriptor>(kEditBox, id, 1);
  edit.caretColor = Z_Color(0xFFFF0000u);
  edit.selectionColor = Z_Color(kWhite);
  edit.caretHeight = edit.selectionHeight = r.height;
  edit.textHeight = kTextHeight;
  edit.maxLength = 99;
  edit.fontIndex = 0;
  edit.backgroundImage = form + kDemoEditBackgroundCell;
  edit.selectionImage = form + kDemoEditSelectionCell;
  edit.caretImage = form + kDemoEditCaretCell;
  MenuStill(edit, MenuText(r));
}

// Three columns (name, players, ping) in the order the games arrived:
// none of them sorts.
void GameTable(MenuBuilder& b, uint32_t entry) {
  auto& box = b.Add<UIListBoxDescriptor>(kListBox, kGames, 1);
  box.headerHeight = box.rowHeight = 0.045f;
  box.headerTextHeight = box.rowTextHeight = kTextHeight * 0.9f;
  box.fontIndex = 0;
  for (int32_t p = 0; p < 6; ++p) box.images[p] = int32_t(kDemoListBoxAnimations) + p;
  box.columns.reset(new UIListColumnDescriptor[3]);
  box.columnCount = 3;
  for (uint32_t c = 0; c < 3; ++c) {
    box.columns[c].textId = int32_t(kGameColumn + c);
    box.columns[c].textColor = Z_Color(kWhite);
    box.columns[c].sortable = 0;
  }
  Bars(box.verticalBar, box.horizontalBar);
  UIListBoxKey key = MenuKey<UIListBoxKey>(At(entry, kGames));
  const uint32_t colors[6] = {kWhite, kWhite, kWhite, 0xFF000000u, kWhite, kWhite};
  for (int i = 0; i < 6; ++i) key.colors[i] = Z_Color(colors[i]);
  MenuStill(box, key);
}

void Lobby(ScreenDefinition& def) {
  const uint32_t e = kDemoLobbyScreen;
  MenuBuilder b;
  Panel(b, {0.03f, 0.17f, 0.94f, 0.8f});
  GameTable(b, e);
  TextList(b, e, kDetails);
  TextList(b, e, kChat);
  TextList(b, e, kPlayers);
  EditBox(b, e, kEntry);
  Button(b, e, kHost, kHostWord);
  Button(b, e, kJoin, kJoinWord);
  Button(b, e, kRefresh, kRefreshWord);
  Button(b, e, kSend, kSendWord);
  Button(b, e, kPrivate, kTalkWord);
  Button(b, e, kLeave, kLeaveWord);
  b.Into(def);
}

void Staging(ScreenDefinition& def) {
  const uint32_t e = kDemoOnlineStagingScreen;
  MenuBuilder b;
  Panel(b, {0.05f, 0.05f, 0.9f, 0.9f});
  Label(b, e, kStagingTitleLabel, kStagingTitle);
  TextList(b, e, kStagingChat);
  TextList(b, e, kStagingPlayers);
  TextList(b, e, kStagingDetails);
  EditBox(b, e, kStagingEntry);
  Button(b, e, kStagingSend, kSendWord);
  Button(b, e, kStagingLeave, kLeaveWord);
  Button(b, e, kStagingLaunch, 2808);
  auto& indicator = b.Add<UIProgressBarDescriptor>(kProgressBar, kStagingIndicator, 1);
  indicator.fillImage = int32_t(kDemoButtonAnimations[1]);
  indicator.trackImage = int32_t(kDemoPanelAnimation);
  UIProgressBarKey key = MenuKey<UIProgressBarKey>(At(e, kStagingIndicator));
  key.colors[0] = Z_Color(0xFF404040u);
  MenuStill(indicator, key);
  b.Into(def);
}

}  // namespace online_lobby

const std::vector<DemoMenuControl>& DemoOnlineLobbyControls(uint32_t entry) {
  using namespace online_lobby;
  static const std::vector<DemoMenuControl> kNone;
  // Under the hub's tab strip, which ends at 0.15.
  static const std::vector<DemoMenuControl> kLobby = {
      {kGames, {0.05f, 0.19f, 0.6f, 0.36f}},    {kDetails, {0.67f, 0.19f, 0.28f, 0.36f}},
      {kHost, {0.05f, 0.57f, 0.14f, 0.06f}},    {kJoin, {0.2f, 0.57f, 0.14f, 0.06f}},
      {kRefresh, {0.35f, 0.57f, 0.14f, 0.06f}}, {kChat, {0.05f, 0.65f, 0.6f, 0.22f}},
      {kPlayers, {0.67f, 0.65f, 0.28f, 0.22f}}, {kEntry, {0.05f, 0.89f, 0.47f, 0.06f}},
      {kSend, {0.53f, 0.89f, 0.12f, 0.06f}},    {kPrivate, {0.67f, 0.89f, 0.13f, 0.06f}},
      {kLeave, {0.82f, 0.89f, 0.13f, 0.06f}}};
  static const std::vector<DemoMenuControl> kStaging = {
      {kStagingTitleLabel, {0.2f, 0.07f, 0.6f, 0.06f}}, {kStagingChat, {0.08f, 0.15f, 0.55f, 0.55f}},
      {kStagingPlayers, {0.66f, 0.15f, 0.26f, 0.3f}},   {kStagingDetails, {0.66f, 0.47f, 0.26f, 0.23f}},
      {kStagingEntry, {0.08f, 0.72f, 0.42f, 0.06f}},    {kStagingSend, {0.51f, 0.72f, 0.12f, 0.06f}},
      {kStagingIndicator, {0.08f, 0.8f, 0.55f, 0.02f}}, {kStagingLeave, {0.08f, 0.85f, 0.2f, 0.07f}},
      {kStagingLaunch, {0.72f, 0.85f, 0.2f, 0.07f}}};
  switch (entry) {
    case kDemoLobbyScreen: return kLobby;
    case kDemoOnlineStagingScreen: return kStaging;
    default: return kNone;
  }
}

bool DemoOnlineLobbyScreen(uint32_t entry, ScreenDefinition& def) {
  if (entry != kDemoLobbyScreen && entry != kDemoOnlineStagingScreen) return false;
  def.Reset();
  def.textTableId = kDemoNetworkTextTable;
  def.timelineLength = 0;
  if (entry == kDemoLobbyScreen) online_lobby::Lobby(def);
  else online_lobby::Staging(def);
  return true;
}

std::vector<TextTableEntry> DemoOnlineLobbyTexts() {
  using namespace online_lobby;
  return {{1113, u"About this game"},
          {1412, u"Kind of battle: "},
          {1417, u"Map: "},
          {1419, u"Seats: "},
          {4007, u"The host has not told us more."},
          {5470, u"%s has gone."},
          {5490, u"(away)"},
          {5491, u"(in a battle)"},
          {5492, u"(gathering a game)"},
          {kGameColumn, u"Game"},
          {kPlayersColumn, u"Seats"},
          {kPingColumn, u"Ping"},
          {kHostWord, u"Host"},
          {kJoinWord, u"Join"},
          {kSendWord, u"Send"},
          {kTalkWord, u"Talk"},
          {kLeaveWord, u"Leave"},
          {kRefreshWord, u"Refresh"},
          {kStagingTitle, u"Waiting for the launch"}};
}

}  // namespace kit
