/*
 * Builds the online lobby and the online staging room, and lists the words they add to the network
 * text table. DemoOnlineLobbyControls holds a table of ids and rectangles for each screen; the
 * widget helpers are given an entry and an id and find the rectangle there through At.
 * DemoOnlineLobbyScreen prepares the definition and calls Lobby or Staging, which collect widgets
 * in a MenuBuilder and pass them on with Into. A new control therefore needs a table row as well
 * as a call in its builder.
 */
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
  // Only the first value is written, and the rest count up to 7369 for kStagingTitle. A word
  // inserted in the middle renumbers those after it, so add new ones at the end.
  kGameColumn = 7360, kPlayersColumn, kPingColumn, kHostWord, kJoinWord, kSendWord, kTalkWord, kLeaveWord,
  kRefreshWord, kStagingTitle
};

// The lobby: the controls, by id.
enum LobbyControl : int32_t {
  // These are widget ids, while the similar names ending in Word are text ids: kHost is the button
  // 1031 and kHostWord its caption 7363.
  kGames = 832, kDetails = 836, kChat = 785, kEntry = 761, kPlayers = 786, kHost = 1031, kJoin = 1032,
  kSend = 1034, kPrivate = 1035, kLeave = 1036, kRefresh = 1811
};
// The online staging room: the controls, by id.
enum StagingControl : int32_t {
  kStagingChat = 787, kStagingEntry = 766, kStagingSend = 1041, kStagingPlayers = 788, kStagingLeave = 1042,
  kStagingLaunch = 1043, kStagingDetails = 837, kStagingIndicator = 819, kStagingTitleLabel = 1
};

// An id without a row gives a zero rectangle, so the widget is still built but has no area.
DemoMenuRect At(uint32_t entry, int32_t id) {
  for (const DemoMenuControl& c : DemoOnlineLobbyControls(entry))
    if (c.id == id) return c.rect;
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

// The background has id 0 and no table row, so its rectangle is passed in.
void Panel(MenuBuilder& b, const DemoMenuRect& r) { AddMenuImage(b, 0, r, int32_t(kDemoPanelAnimation), 3); }

void Label(MenuBuilder& b, uint32_t entry, int32_t id, uint32_t textId) {
  AddMenuLabel(b, id, At(entry, id), textId, kTextHeight);
}

void Button(MenuBuilder& b, uint32_t entry, int32_t id, uint32_t textId) {
  AddMenuButton(b, id, At(entry, id), textId, kTextHeight);
}


void TextList(MenuBuilder& b, uint32_t entry, int32_t id) {
  AddMenuTextList(b, id, At(entry, id), kTextHeight, 0.045f);
}

void EditBox(MenuBuilder& b, uint32_t entry, int32_t id) { AddMenuEditBox(b, id, At(entry, id), kTextHeight, 99); }

// Three columns (name, players, ping) in the order the games arrived:
// none of them sorts.
void GameTable(MenuBuilder& b, uint32_t entry) {
  // Kept as a reference, because the columns are changed after the helper has made them. The
  // loop's 3 has to match the number of captions given here.
  UIListBoxDescriptor& box =
      AddMenuListBox(b, kGames, At(entry, kGames), 0.045f, kTextHeight * 0.9f,
                     {int32_t(kGameColumn), int32_t(kPlayersColumn), int32_t(kPingColumn)});
  for (uint32_t c = 0; c < 3; ++c) box.columns[c].sortable = 0;
}

void Lobby(ScreenDefinition& def) {
  const uint32_t e = kDemoLobbyScreen;
  MenuBuilder b;
  // Starts at 0.17 and so leaves the hub's tab strip above it uncovered.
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
  // Built by hand, without a helper: a descriptor with its two images and one key, whose rectangle
  // comes from the table like the others.
  auto& indicator = b.Add<UIProgressBarDescriptor>(kProgressBar, kStagingIndicator, 1);
  indicator.fillImage = int32_t(kDemoButtonAnimations[1]);
  indicator.trackImage = int32_t(kDemoPanelAnimation);
  UIProgressBarKey key = MenuKey<UIProgressBarKey>(At(e, kStagingIndicator));
  key.colors[0] = Z_Color(0xFF404040u);
  // Comes last, once the key has both its rectangle and its colour.
  MenuStill(indicator, key);
  b.Into(def);
}

}  // namespace online_lobby

// The tables are static, so the returned reference stays valid; an unknown entry gets an empty
// one.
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
  // Columns line up on their right edges: the chat ends at 0.08 + 0.55 = 0.63, and so do Send at
  // 0.51 + 0.12 and the indicator. The entry box ends at 0.5, which leaves a gap of 0.01 before
  // Send.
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
  // Checked before Reset, so an unknown entry leaves the definition untouched, unlike in
  // DemoNetworkScreen.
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
  // The rows are written in rising id order and nothing sorts them here, so put a new row in its
  // place. Texts such as "Map: " end in a space, which keeps a value appended to them apart.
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
