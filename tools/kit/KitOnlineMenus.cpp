/*
 * Builds the multiplayer menu, the group rooms, the private chat and the online hub, and supplies
 * their words and a separate list of message texts. DemoOnlineMenuScreen resets the definition and
 * calls the builder for the entry; the builder's helpers look up each control's rectangle by entry
 * and id in the tables of DemoOnlineMenuControls. The finished widgets reach the definition
 * through MenuBuilder's Into. Only the multiplayer menu has a timeline, whose marks separate its
 * states.
 */
#include "tools/kit/KitOnlineMenus.h"

#include <memory>

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitFrontEndTexts.h"
#include "tools/kit/KitMenuBuilder.h"
#include "ui/ScreenDefinition.h"
#include "ui/TimedEntry.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UICheckBoxDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UIKeySet.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"
#include "ui/UITextListDescriptor.h"

namespace kit {

namespace online_menus {

constexpr float kTextHeight = 0.04f;
enum Block : int32_t { kImage = 0, kButton = 1, kLabel = 2, kEditBox = 3, kTextList = 4, kDropDown = 6, kCheckBox = 8 };

// Words of the network table (the screens' own captions).
enum Words : uint32_t {
  // Counts up from 7340 to 7359 for kRoomsTitle. The lobby's words start at 7360 in the same text
  // table, so this block is full: one more word would take the id of the lobby's first column. The
  // order matters too, as MultiplayerMenu computes ids from kLocalHead.
  kTitleWord = 7340, kLocalWord, kOnlineWord, kBackWord, kLocalHead, kLocalText, kOnlineHead, kOnlineText, kBackHead,
  kBackText, kOkWord, kNickOnlyWord, kConnectWord, kLobbyWord, kRoomsWord, kCloseWord, kSendWord, kLeaveWord,
  kNameWord, kRoomsTitle
};



// Uses the public lookup, so the built widgets and the rectangles given to callers come from one
// table.
DemoMenuRect At(uint32_t entry, int32_t id) { return DemoOnlineMenuRect(entry, id); }

// Takes its rectangle directly, because the backgrounds with id 0 have no table row. The hub's
// strips do have rows and look theirs up first.
void Panel(MenuBuilder& b, int32_t id, const DemoMenuRect& r, uint32_t layer) {
  AddMenuImage(b, id, r, int32_t(kDemoPanelAnimation), layer);
}

void Label(MenuBuilder& b, uint32_t entry, int32_t id, uint32_t textId, bool wrap = false) {
  AddMenuLabel(b, id, At(entry, id), textId, kTextHeight, 1, 1, wrap);
}

void Button(MenuBuilder& b, uint32_t entry, int32_t id, uint32_t textId) {
  AddMenuButton(b, id, At(entry, id), textId, kTextHeight);
}


void TextList(MenuBuilder& b, uint32_t entry, int32_t id) { AddMenuTextList(b, id, At(entry, id), kTextHeight, 0.05f); }

void EditBox(MenuBuilder& b, uint32_t entry, int32_t id, uint32_t maxLength) {
  AddMenuEditBox(b, id, At(entry, id), kTextHeight, maxLength);
}

// Starts with an empty item list, so there is nothing to choose until the running screen fills it.
void DropDown(MenuBuilder& b, uint32_t entry, int32_t id) {
  AddMenuDropDown(b, id, At(entry, id), kTextHeight, 0.05f, {}, 0.2f);
}

void CheckBox(MenuBuilder& b, uint32_t entry, int32_t id, uint32_t textId) {
  AddMenuCheckBox(b, id, At(entry, id), textId, kTextHeight);
}

// The background of the menu and the group rooms, with a margin of 0.05 on each side.
const DemoMenuRect kWhole = {0.05f, 0.05f, 0.9f, 0.9f};

// Puts all the menu's states into one definition: the three choices, their descriptions, the login
// form and the name prompt. Several of them share the right-hand area from 0.45 on, so they have
// to be shown in turn.
void MultiplayerMenu(ScreenDefinition& def) {
  const uint32_t e = kDemoMultiplayerMenuScreen;
  MenuBuilder b;
  Panel(b, 0, kWhole, 3);
  Label(b, e, 1, kTitleWord);
  // Ids and words are paired by position: 924 gets kLocalWord, 925 kOnlineWord and 734 kBackWord.
  const int32_t choices[3] = {924, 925, 734};
  const uint32_t words[3] = {kLocalWord, kOnlineWord, kBackWord};
  for (int i = 0; i < 3; ++i) Button(b, e, choices[i], words[i]);
  // Heading and text alternate, in the same order as the six words from kLocalHead on, so i gives
  // both the word and the wrapping. For i = 0, 926 gets kLocalHead on one line; for i = 3, 929
  // gets 7344 + 3 = 7347, which is kOnlineText, wrapped. Reordering either list alone mixes up the
  // descriptions.
  const int32_t panels[6] = {926, 927, 928, 929, 735, 736};
  for (int i = 0; i < 6; ++i) Label(b, e, panels[i], kLocalHead + uint32_t(i), i % 2 == 1);
  // The name prompt and the login form.
  Label(b, e, 1737, 1303);
  CheckBox(b, e, 505, kNickOnlyWord);
  EditBox(b, e, 511, 40);
  EditBox(b, e, 512, 30);
  DropDown(b, e, 1492);
  Button(b, e, 1024, kOkWord);
  Button(b, e, 737, kConnectWord);
  b.Into(def);
  // Marks: the choices at the start, the login form a third of the way and
  // the name prompt two thirds of the way.
  def.timelineLength = 300;
  // The count has to match the loop below. In a timeline of 300 ms the marks fall at 0, 100 and
  // 200 ms and get the keys 1, 2 and 3.
  def.PrepareTimedEntries(3);
  const float times[3] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f};
  for (uint32_t i = 0; i < 3; ++i) {
    // No action is added to these entries, so unlike the first mark of the network dialogs they do
    // not stop the timeline by themselves.
    TimedEntry& t = def.timedEntries[i];
    t.time = times[i];
    t.key = 1 + i;
    t.blocksInput = 0;
    t.unskippable = 0;
  }
  def.EnterTimedEntries();
}

// Sets no marks, so the timeline length stays at 0, as it does for the private chat and the hub.
void GroupRooms(ScreenDefinition& def) {
  const uint32_t e = kDemoGroupRoomScreen;
  MenuBuilder b;
  Panel(b, 0, kWhole, 3);
  Label(b, e, 1, kRoomsTitle);
  TextList(b, e, 784);
  Button(b, e, 1029, kLobbyWord);
  Button(b, e, 1030, kBackWord);
  b.Into(def);
}

// The panel starts at 0.18, below the hub's tab strip, which ends at about 0.15.
void PrivateChat(ScreenDefinition& def) {
  const uint32_t e = kDemoPrivateChatScreen;
  MenuBuilder b;
  Panel(b, 0, {0.05f, 0.18f, 0.9f, 0.77f}, 3);
  Label(b, e, 1729, 2905);
  Label(b, e, 1730, 2905);
  TextList(b, e, 781);
  EditBox(b, e, 759, 99);
  Button(b, e, 1021, kCloseWord);
  Button(b, e, 1022, kSendWord);
  Button(b, e, 1023, kLeaveWord);
  b.Into(def);
}

void OnlineHub(ScreenDefinition& def) {
  const uint32_t e = kDemoOnlineHubScreen;
  MenuBuilder b;
  // The strips go in before the buttons, so that the tabs are drawn over them.
  for (int32_t id : {492, 493, 494}) Panel(b, id, At(e, id), 3);
  Button(b, e, 740, kLobbyWord);
  // The same twelve ids stand in DemoOnlineMenuControls, which places them. An id changed here
  // alone would find no row there and give a tab without any area. All twelve start with the same
  // caption.
  const int32_t tabs[12] = {741, 742, 743, 744, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009};
  for (int32_t id : tabs) Button(b, e, id, kNameWord);
  b.Into(def);
}

}  // namespace online_menus

const std::vector<DemoMenuControl>& DemoOnlineMenuControls(uint32_t entry) {
  static const std::vector<DemoMenuControl> kNone;
  // The three headings 926, 928 and 735 have one common rectangle, and the three texts 927, 929
  // and 736 another, so one description at a time can be shown. The name prompt's button 1024
  // likewise lies over the login form's fields.
  static const std::vector<DemoMenuControl> kMenu = {
      {1, {0.2f, 0.08f, 0.6f, 0.07f}},      {924, {0.08f, 0.25f, 0.3f, 0.07f}},  {925, {0.08f, 0.35f, 0.3f, 0.07f}},
      {734, {0.08f, 0.8f, 0.3f, 0.07f}},    {926, {0.45f, 0.25f, 0.45f, 0.06f}}, {927, {0.45f, 0.33f, 0.45f, 0.3f}},
      {928, {0.45f, 0.25f, 0.45f, 0.06f}},  {929, {0.45f, 0.33f, 0.45f, 0.3f}},  {735, {0.45f, 0.25f, 0.45f, 0.06f}},
      {736, {0.45f, 0.33f, 0.45f, 0.3f}},   {1737, {0.45f, 0.2f, 0.45f, 0.05f}}, {505, {0.45f, 0.27f, 0.45f, 0.05f}},
      {511, {0.45f, 0.35f, 0.4f, 0.06f}},   {512, {0.45f, 0.43f, 0.4f, 0.06f}},  {1492, {0.45f, 0.51f, 0.4f, 0.06f}},
      {1024, {0.45f, 0.45f, 0.2f, 0.07f}},  {737, {0.45f, 0.8f, 0.25f, 0.07f}}};
  static const std::vector<DemoMenuControl> kRooms = {{1, {0.2f, 0.08f, 0.6f, 0.07f}},
                                                     {784, {0.1f, 0.18f, 0.8f, 0.55f}},
                                                     {1029, {0.55f, 0.82f, 0.3f, 0.07f}},
                                                     {1030, {0.15f, 0.82f, 0.3f, 0.07f}}};
  // The entry box ends at 0.1 + 0.6 = 0.7 and Send runs from 0.72 to 0.9, which is also the right
  // edge of the chat list at 0.1 + 0.8.
  static const std::vector<DemoMenuControl> kChat = {
      {1729, {0.1f, 0.2f, 0.8f, 0.05f}},   {1730, {0.1f, 0.26f, 0.8f, 0.04f}},  {781, {0.1f, 0.32f, 0.8f, 0.42f}},
      {759, {0.1f, 0.76f, 0.6f, 0.06f}},   {1022, {0.72f, 0.76f, 0.18f, 0.06f}}, {1021, {0.1f, 0.85f, 0.25f, 0.07f}},
      {1023, {0.65f, 0.85f, 0.25f, 0.07f}}};
  // Filled by a function that runs once, on the first call, because the tab rectangles are
  // computed.
  static const std::vector<DemoMenuControl> kHub = [] {
    // 493, drawn first, is the strip behind the tabs; 492 and 494 edge it.
    std::vector<DemoMenuControl> out = {{492, {0.03f, 0.15f, 0.94f, 0.004f}},
                                        {493, {0.03f, 0.03f, 0.94f, 0.12f}},
                                        {494, {0.03f, 0.145f, 0.94f, 0.004f}},
                                        {740, {0.04f, 0.05f, 0.11f, 0.08f}}};
    const int32_t tabs[12] = {741, 742, 743, 744, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009};
    // Tabs are 0.065 wide at steps of 0.0675, which leaves gaps of 0.0025. The first starts at
    // 0.16, right of 740, which ends at 0.15. The last, i = 11, starts at 0.16 + 0.7425 = 0.9025
    // and ends at 0.9675, just inside the strip's edge at 0.97, so a thirteenth would not fit.
    for (int32_t i = 0; i < 12; ++i) out.push_back({tabs[i], {0.16f + 0.0675f * float(i), 0.06f, 0.065f, 0.07f}});
    return out;
  }();
  switch (entry) {
    case kDemoMultiplayerMenuScreen: return kMenu;
    case kDemoGroupRoomScreen: return kRooms;
    case kDemoPrivateChatScreen: return kChat;
    case kDemoOnlineHubScreen: return kHub;
    default: return kNone;
  }
}

// The first match wins, and ids are unique within a table. The id 1 stands for the title in both
// the menu and the group rooms, so the entry is needed to tell them apart.
DemoMenuRect DemoOnlineMenuRect(uint32_t entry, int32_t id) {
  for (const DemoMenuControl& c : DemoOnlineMenuControls(entry))
    if (c.id == id) return c.rect;
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

bool DemoOnlineMenuScreen(uint32_t entry, ScreenDefinition& def) {
  // Happens before the entry is checked, so an unknown entry returns false but still leaves the
  // definition emptied.
  def.Reset();
  def.textTableId = kDemoNetworkTextTable;
  def.timelineLength = 0;
  switch (entry) {
    case kDemoMultiplayerMenuScreen: online_menus::MultiplayerMenu(def); return true;
    case kDemoGroupRoomScreen: online_menus::GroupRooms(def); return true;
    case kDemoPrivateChatScreen: online_menus::PrivateChat(def); return true;
    case kDemoOnlineHubScreen: online_menus::OnlineHub(def); return true;
    default: return false;
  }
}

std::vector<TextTableEntry> DemoOnlineMenuTexts() {
  using namespace online_menus;
  // Written in rising id order, with no sorting here, so a new row belongs at its place by id.
  return {{27, u"Asking for your nicks..."},
          {28, u"Pick a nick"},
          {29, u"This account has no nicks"},
          {1303, u"Play under a nick"},
          {1308, u"Sign in with an account"},
          {2905, u"Talking with"},
          {kTitleWord, u"Multiplayer"},
          {kLocalWord, u"Local network"},
          {kOnlineWord, u"Internet"},
          {kBackWord, u"Back"},
          {kLocalHead, u"Local network"},
          {kLocalText, u"Host or join a game with players on this network."},
          {kOnlineHead, u"Internet"},
          {kOnlineText, u"Sign in to the online service, chat in the lobby and find a game."},
          {kBackHead, u"Back"},
          {online_menus::kBackText, u"Return to the main menu."},
          {kOkWord, u"OK"},
          {kNickOnlyWord, u"Nick only"},
          {kConnectWord, u"Connect"},
          {kLobbyWord, u"Lobby"},
          {kRoomsWord, u"Rooms"},
          {kCloseWord, u"Close"},
          {kSendWord, u"Send"},
          {kLeaveWord, u"Leave"},
          {kNameWord, u"Chat"},
          {kRoomsTitle, u"Group rooms"}};
}

// These ids are a number space of their own, returned as plain pairs: 29 is a hint about choosing
// a nick here, but "This account has no nicks" in DemoOnlineMenuTexts. Merging the two lists into
// one table would make such ids clash.
std::vector<std::pair<uint32_t, std::u16string>> DemoOnlineMessageTexts() {
  return {{8, u"A newer version of the game is out. Install it to play on the Internet."},
          {9, u"The update could not be started. Install the new version yourself."},
          {29, u"Looking up the account's nicks. Choose one, then connect."},
          {4000, u"The account sign-in was refused."},
          {5400, u"Could not connect to the online service."},
          {5401, u"The online service closed the connection."},
          {5402, u"That nick cannot be used. Choose another."},
          {5403, u"That nick is taken."},
          {5404, u"The sign-in could not be started."},
          {5430, u"Could not enter the lobby."},
          {5431, u"Could not enter the lobby: it is full."},
          {5432, u"Could not enter the lobby: you are banned."},
          {5433, u"Could not enter the lobby: it is closed."},
          {5434, u"Could not enter the lobby: it needs an invitation."},
          {5435, u"Could not enter the lobby: wrong password."},
          {5460, u"Type the account's password."},
          {5461, u"Type a nick or an e-mail address."}};
}

}  // namespace kit
