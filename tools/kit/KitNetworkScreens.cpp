/*
 * Builds the definitions of six network screens in code and supplies the text rows they refer to.
 * DemoNetworkScreen resets the definition and picks a builder by entry; the builder adds its
 * widgets to a MenuBuilder, whose Into hands them to the definition. Most rectangles come from the
 * tables in Places, read through the same lookup that outside callers use, so a built control and
 * its published rectangle agree. Panels, titles and a few captions have their rectangles written
 * in the builders instead. Every screen but the browser then gets timed marks, set after Into.
 */
#include "tools/kit/KitNetworkScreens.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitFrontEndTexts.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitMenuBuilder.h"
#include "tools/kit/KitSessionTexts.h"
#include "tools/kit/KitScreen.h"
#include "ui/ScreenAction.h"
#include "ui/ScreenDefinition.h"
#include "ui/TimedEntry.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UICheckBoxDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIEffectDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UIKeySet.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"
#include "ui/UITextListDescriptor.h"

namespace kit {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kTextHeight = 0.035f;

// The numbers have gaps, so each value is written out. Effect passes its number to Add together
// with the matching descriptor class; the two have to agree.
enum BlockType : int32_t {
  kImage = 0, kButton = 1, kLabel = 2, kEditBox = 3, kTextList = 4, kListBox = 5, kDropDown = 6, kCheckBox = 8,
  kEffect = 13
};

// Caption and text ids of the network table.
enum : uint32_t {
  // Each of these ids has its row in DemoNetworkScreenTexts, so a new caption needs an entry in
  // both places.
  kTitleBrowser = 9040, kColumnGame = 9041, kColumnPlayers = 9042, kHostText = 9043, kJoinText = 9044,
  kBackText = 9045, kPickGameText = 9046, kPickGameHint = 9047, kMapCaption = 9048, kGameTypeCaption = 9049,
  kPlayersCaption = 9050, kResourcesCaption = 9051, kFateCaption = 9052, kHandicapCaption = 9053,
  kAlliesCaption = 9054, kTournamentCaption = 9055, kTimeLimitCaption = 9056, kTitleHost = 9057,
  kNameCaption = 9058, kPasswordOnText = 9059, kRandomMapText = 9060, kCreateText = 9061, kCancelText = 9062,
  kOkText = 9063, kTitlePassword = 9064, kLevelCaption = 9065, kTitleQuickHost = 9066, kTitleJoining = 9067,
  kRandomPlayersCaption = 9068
};


// Uses layer 3, where Picture keeps AddMenuImage's default layer.
void Panel(MenuBuilder& b, const DemoNetworkRect& r, int32_t image, int32_t id = 0) {
  AddMenuImage(b, id, r, image, 3);
}

void Picture(MenuBuilder& b, int32_t id, const DemoNetworkRect& r, int32_t image) { AddMenuImage(b, id, r, image); }

// Wrapping is off unless asked for. Captions stay on one line, while the labels that hold whole
// sentences (the browser's hint, the message text and the joining status) pass true.
void Label(MenuBuilder& b, int32_t id, const DemoNetworkRect& r, uint32_t textId, bool wrap = false) {
  AddMenuLabel(b, id, r, textId, kTextHeight, 0, 1, wrap);
}

void Button(MenuBuilder& b, int32_t id, const DemoNetworkRect& r, uint32_t textId) {
  AddMenuButton(b, id, r, textId, kTextHeight);
}

void CheckBox(MenuBuilder& b, int32_t id, const DemoNetworkRect& r, uint32_t textId) {
  AddMenuCheckBox(b, id, r, textId, kTextHeight);
}

// The password boxes are plain here: the screens switch their mask on.
void EditBox(MenuBuilder& b, int32_t id, const DemoNetworkRect& r) { AddMenuEditBox(b, id, r, kTextHeight, 64); }

void TextList(MenuBuilder& b, int32_t id, const DemoNetworkRect& r) { AddMenuTextList(b, id, r, kTextHeight, 0.045f); }

void DropDown(MenuBuilder& b, int32_t id, const DemoNetworkRect& r, std::initializer_list<uint32_t> items) {
  AddMenuDropDown(b, id, r, kTextHeight, 0.045f, items);
}

// The two text ids become the column captions, from left to right.
void GameList(MenuBuilder& b, int32_t id, const DemoNetworkRect& r) {
  AddMenuListBox(b, id, r, 0.045f, kTextHeight, {int32_t(kColumnGame), int32_t(kColumnPlayers)});
}

// A particle effect of the demo below the dialog (x in tenths of the
// screen's width from its middle), drawn under the interface's own view.
void Effect(MenuBuilder& b, int32_t id, float x) {
  auto& effect = b.Add<UIEffectDescriptor>(kEffect, id, 1);
  effect.effectIndex = int32_t(kDemoReadyIndicatorEffect);
  UIWidgetKey at;
  // x is an offset from the middle: -3 gives 0.5 - 0.3 = 0.2 of the width and 3 gives 0.8, so the
  // joining dialog's two effects stand at equal distances from the centre. The height is the same
  // for every effect.
  at.position = InterfaceEffectPoint(0.5f + 0.1f * x, 0.7f);
  at.color = at.disabledColor = Z_Color(kWhite);
  MenuStill(effect, at);
}

// Marks at the times given; the first stops the opening.
void Marks(ScreenDefinition& def, uint32_t lengthMs, std::initializer_list<float> times) {
  // The times are fractions of this length. With 600 ms and a mark at 0.5, the opening takes the
  // first 300 ms and the closing the last 300 ms.
  def.timelineLength = lengthMs;
  // Makes room for the entries before the loop indexes them, so the count has to be the number of
  // times given.
  def.PrepareTimedEntries(uint32_t(times.size()));
  uint32_t i = 0;
  for (float t : times) {
    TimedEntry& e = def.timedEntries[i];
    e.time = t;
    // Keys count from 1 in the order of the list: the joining dialog's marks at 0.3, 0.4 and 0.5
    // get the keys 1, 2 and 3.
    e.key = 1 + i;
    e.blocksInput = 0;
    e.unskippable = 0;
    // Only the first entry gets this action. Later marks carry a time and a key but no action, so
    // the timeline runs past them unless something else stops it.
    if (i == 0) {
      ScreenAction stop;
      stop.type = 1;
      e.actions.AddTail(stop);
    }
    ++i;
  }
  // Comes after the loop, so that it works on entries whose time, key and actions are complete.
  def.EnterTimedEntries();
}

// One control's id and its rectangle, in fractions of the screen.
struct Place {
  int32_t id;
  DemoNetworkRect rect;
};

// The tables are function-local statics: they are built on the first call and live until the
// program ends, so the returned reference stays valid. An unknown entry gets the static empty
// table for the same reason, as a temporary would be gone on return.
const std::vector<Place>& Places(uint32_t entry) {
  static const std::vector<Place> kNone;
  // The detail labels from 482 to 1733 step down by 0.05, from 0.36 to 0.76. The hint 1238 spans
  // 0.36 to 0.51 at the same left edge and so covers the rows of 482, 486 and 483: the hint and
  // the details share that space and have to be shown in turn.
  static const std::vector<Place> kBrowser = {
      {830, {0.06f, 0.14f, 0.5f, 0.6f}},   {1016, {0.06f, 0.84f, 0.16f, 0.06f}},
      {1017, {0.24f, 0.84f, 0.16f, 0.06f}}, {1020, {0.78f, 0.84f, 0.16f, 0.06f}},
      {491, {0.62f, 0.14f, 0.2f, 0.2f}},   {482, {0.6f, 0.36f, 0.36f, 0.04f}},
      {486, {0.6f, 0.41f, 0.36f, 0.04f}},  {483, {0.6f, 0.46f, 0.36f, 0.04f}},
      {806, {0.6f, 0.51f, 0.36f, 0.04f}},  {805, {0.6f, 0.56f, 0.36f, 0.04f}},
      {808, {0.6f, 0.61f, 0.36f, 0.04f}},  {807, {0.6f, 0.66f, 0.36f, 0.04f}},
      {1241, {0.6f, 0.71f, 0.36f, 0.04f}}, {1733, {0.6f, 0.76f, 0.36f, 0.04f}},
      {1237, {0.6f, 0.3f, 0.36f, 0.05f}},  {1238, {0.6f, 0.36f, 0.36f, 0.15f}}};
  // The random map's controls (1245, 1249, 1480) lie over the area of the level list (1246, 790),
  // so the two groups have to be shown in turn. Frames stand 0.02 outside what they hold: the list
  // 790 starts at 0.1, 0.36 and its frame 1246 at 0.08, 0.34. The same goes for the preview 1579
  // in 1247. Move such a pair together.
  static const std::vector<Place> kHost = {
      {762, {0.3f, 0.16f, 0.4f, 0.045f}},  {507, {0.1f, 0.22f, 0.18f, 0.045f}},
      {763, {0.3f, 0.22f, 0.4f, 0.045f}},  {752, {0.1f, 0.28f, 0.3f, 0.045f}},
      {2015, {0.5f, 0.28f, 0.3f, 0.045f}}, {1480, {0.3f, 0.36f, 0.3f, 0.045f}},
      {1249, {0.1f, 0.36f, 0.18f, 0.045f}}, {1245, {0.08f, 0.34f, 0.6f, 0.09f}},
      {1246, {0.08f, 0.34f, 0.5f, 0.44f}}, {790, {0.1f, 0.36f, 0.46f, 0.4f}},
      {1247, {0.6f, 0.34f, 0.3f, 0.3f}},   {1579, {0.62f, 0.36f, 0.26f, 0.26f}},
      {1248, {0.6f, 0.66f, 0.32f, 0.045f}}, {1039, {0.52f, 0.84f, 0.16f, 0.06f}},
      {1040, {0.72f, 0.84f, 0.16f, 0.06f}}};
  static const std::vector<Place> kQuickHost = {
      {769, {0.4f, 0.33f, 0.35f, 0.045f}},  {1177, {0.25f, 0.4f, 0.14f, 0.045f}},
      {1186, {0.4f, 0.4f, 0.35f, 0.045f}},  {1487, {0.4f, 0.47f, 0.25f, 0.045f}},
      {1412, {0.3f, 0.6f, 0.16f, 0.06f}},   {1413, {0.54f, 0.6f, 0.16f, 0.06f}}};
  // 1739 is 1738 moved by 0.001 to the right and down, which makes it the shadow of the text.
  static const std::vector<Place> kMessage = {
      {822, {0.25f, 0.33f, 0.5f, 0.05f}},  {1738, {0.25f, 0.4f, 0.5f, 0.14f}},
      {1739, {0.251f, 0.401f, 0.5f, 0.14f}}, {1059, {0.42f, 0.58f, 0.16f, 0.06f}}};
  static const std::vector<Place> kPassword = {
      {767, {0.3f, 0.44f, 0.4f, 0.045f}}, {1060, {0.3f, 0.56f, 0.16f, 0.06f}},
      {1061, {0.54f, 0.56f, 0.16f, 0.06f}}};
  static const std::vector<Place> kJoining = {{1232, {0.25f, 0.42f, 0.5f, 0.08f}},
                                              {1062, {0.42f, 0.56f, 0.16f, 0.06f}}};
  switch (entry) {
    case kDemoNetworkBrowserScreen: return kBrowser;
    case kDemoHostGameScreen: return kHost;
    case kDemoQuickHostScreen: return kQuickHost;
    case kDemoOnlineMessageScreen: return kMessage;
    case kDemoPasswordScreen: return kPassword;
    case kDemoJoiningScreen: return kJoining;
    default: return kNone;
  }
}

// Goes through the public lookup, so a control is built at exactly the rectangle that callers are
// told. An id without a row in Places yields a zero rectangle and no error: the widget would be
// added without any area.
DemoNetworkRect At(uint32_t entry, int32_t id) { return DemoNetworkControlRect(entry, id); }

// Sets no marks, so the timeline length stays at the 0 that DemoNetworkScreen stored.
void Browser(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoNetworkBrowserScreen;
  Panel(b, {0.03f, 0.03f, 0.94f, 0.94f}, int32_t(kDemoPanelAnimation));
  Label(b, 1, {0.3f, 0.05f, 0.4f, 0.06f}, kTitleBrowser);
  GameList(b, 830, At(e, 830));
  Button(b, 1016, At(e, 1016), kHostText);
  Button(b, 1017, At(e, 1017), kJoinText);
  Button(b, 1020, At(e, 1020), kBackText);
  Picture(b, 491, At(e, 491), int32_t(kDemoFrameAnimation));
  Label(b, 482, At(e, 482), kMapCaption);
  // Pairs of label id and caption, in the order of the rows on the screen and not of the ids: 486
  // stands at 0.41, 483 at 0.46 and 806 at 0.51.
  const std::pair<int32_t, uint32_t> details[8] = {{486, kGameTypeCaption},  {483, kPlayersCaption},
                                                   {806, kResourcesCaption}, {805, kFateCaption},
                                                   {808, kHandicapCaption},  {807, kAlliesCaption},
                                                   {1241, kTournamentCaption}, {1733, kTimeLimitCaption}};
  for (const auto& [id, text] : details) Label(b, id, At(e, id), text);
  Label(b, 1237, At(e, 1237), kPickGameText);
  Label(b, 1238, At(e, 1238), kPickGameHint, true);
  b.Into(def);
}

// Widgets added later are drawn over earlier ones, so the order of the calls below is part of the
// layout.
void Host(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoHostGameScreen;
  Panel(b, {0.05f, 0.05f, 0.9f, 0.9f}, int32_t(kDemoPanelAnimation));
  Label(b, 1, {0.3f, 0.07f, 0.4f, 0.06f}, kTitleHost);
  Label(b, 2, {0.1f, 0.16f, 0.18f, 0.045f}, kNameCaption);
  EditBox(b, 762, At(e, 762));
  CheckBox(b, 507, At(e, 507), kPasswordOnText);
  EditBox(b, 763, At(e, 763));
  CheckBox(b, 752, At(e, 752), kRandomMapText);
  // The frames: the random map's players (1245), the level list's (1246),
  // the preview's (1247); 1249 is the players' caption.
  Picture(b, 1245, At(e, 1245), int32_t(kDemoFrameAnimation));
  // Goes in before the list 790, so that the list is drawn over its frame; 1247 precedes the
  // preview 1579 in the same way.
  Picture(b, 1246, At(e, 1246), int32_t(kDemoFrameAnimation));
  Picture(b, 1247, At(e, 1247), int32_t(kDemoFrameAnimation));
  Label(b, 1249, At(e, 1249), kRandomPlayersCaption);
  TextList(b, 790, At(e, 790));
  Picture(b, 1579, At(e, 1579), int32_t(kDemoFrameAnimation));
  Label(b, 1248, At(e, 1248), kLevelCaption);
  Button(b, 1039, At(e, 1039), kCancelText);
  Button(b, 1040, At(e, 1040), kCreateText);
  // The lower drop-down first, so the upper one's open list covers it.
  DropDown(b, 1480, At(e, 1480), {9181, 9182, 9183, 9184, 9185, 9186, 9187});
  // Its bottom edge is at 0.28 + 0.045 = 0.325, just above 1480 at 0.36, and the two overlap
  // between 0.5 and 0.6 of the width. That is where the open list has to lie on top.
  DropDown(b, 2015, At(e, 2015), {4400, 4401, 4402, 4403, 4404});
  b.Into(def);
  Marks(def, kDemoDialogTimelineMs, {0.5f});
}

// A shorter form of Host with a name, an optional password and the random map's players. The ids 1
// to 3 are captions with no row in Places, which is why their rectangles are written here.
void QuickHost(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoQuickHostScreen;
  Panel(b, {0.2f, 0.22f, 0.6f, 0.5f}, int32_t(kDemoPanelAnimation));
  Label(b, 1, {0.3f, 0.25f, 0.4f, 0.05f}, kTitleQuickHost);
  Label(b, 2, {0.25f, 0.33f, 0.14f, 0.045f}, kNameCaption);
  EditBox(b, 769, At(e, 769));
  CheckBox(b, 1177, At(e, 1177), kPasswordOnText);
  EditBox(b, 1186, At(e, 1186));
  Label(b, 3, {0.25f, 0.47f, 0.14f, 0.045f}, kRandomPlayersCaption);
  Button(b, 1412, At(e, 1412), kCancelText);
  Button(b, 1413, At(e, 1413), kCreateText);
  // Offers the same seven item texts as the host dialog's 1480, so a change to one list belongs in
  // the other as well.
  DropDown(b, 1487, At(e, 1487), {9181, 9182, 9183, 9184, 9185, 9186, 9187});
  b.Into(def);
  Marks(def, kDemoDialogTimelineMs, {0.5f});
}

// Title and text get the text id 0, which has no row in DemoNetworkScreenTexts. The definition
// therefore brings no words for them, and they have to be set on the open screen.
void Message(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoOnlineMessageScreen;
  Panel(b, {0.2f, 0.3f, 0.6f, 0.38f}, int32_t(kDemoSideLooks[0][0]));
  Label(b, 822, At(e, 822), 0);
  // The text twice: a shadow under it.
  Label(b, 1739, At(e, 1739), 0, true);
  // Added after 1739 so that it covers the shadow. Both labels need the same words, or the shadow
  // shows through as a different text.
  Label(b, 1738, At(e, 1738), 0, true);
  Button(b, 1059, At(e, 1059), kOkText);
  Effect(b, 1324, 0.0f);
  b.Into(def);
  Marks(def, kDemoDialogTimelineMs, {0.5f});
}

// Has a single input, the edit box 767, between a caption with an inline rectangle and the two
// buttons.
void Password(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoPasswordScreen;
  Panel(b, {0.25f, 0.34f, 0.5f, 0.32f}, int32_t(kDemoSideLooks[0][0]));
  Label(b, 1, {0.3f, 0.37f, 0.4f, 0.05f}, kTitlePassword);
  EditBox(b, 767, At(e, 767));
  Button(b, 1060, At(e, 1060), kOkText);
  Button(b, 1061, At(e, 1061), kCancelText);
  Effect(b, 1325, 0.0f);
  b.Into(def);
  Marks(def, kDemoDialogTimelineMs, {0.5f});
}

// The status 1232 and the button 1062 start with the text id 0, so their words come while the
// dialog runs: the table below has "Cancel" and "Back" for the button and a first status line.
void Joining(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoJoiningScreen;
  Panel(b, {0.22f, 0.34f, 0.56f, 0.32f}, int32_t(kDemoSideLooks[0][0]));
  Label(b, 1, {0.3f, 0.36f, 0.4f, 0.05f}, kTitleJoining);
  Label(b, 1232, At(e, 1232), 0, true);
  Button(b, 1062, At(e, 1062), 0);
  Effect(b, 1322, -3.0f);
  Effect(b, 1323, 3.0f);
  b.Into(def);
  // Of the 1000 ms, the marks fall at 300, 400 and 500 ms, which leaves the last 500 ms for the
  // closing.
  Marks(def, kDemoJoiningTimelineMs, {kDemoJoiningMarks[0], kDemoJoiningMarks[1], kDemoJoiningMarks[2]});
}

}  // namespace

// A linear search in which the first match wins; ids are unique within each table. The same id
// under another entry is a different question, so both arguments matter. Captions with the ids 1
// to 3 have no row and give zeros.
DemoNetworkRect DemoNetworkControlRect(uint32_t entry, int32_t id) {
  for (const Place& p : Places(entry))
    if (p.id == id) return p.rect;
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

bool DemoNetworkScreen(uint32_t entry, ScreenDefinition& def) {
  // Runs before the entry is checked, so an unknown entry returns false with the definition
  // already emptied. Do not pass one whose contents are still needed.
  def.Reset();
  def.textTableId = kDemoNetworkTextTable;
  // The browser keeps this 0; the five dialogs replace it in Marks.
  def.timelineLength = 0;
  switch (entry) {
    case kDemoNetworkBrowserScreen: Browser(def); return true;
    case kDemoHostGameScreen: Host(def); return true;
    case kDemoQuickHostScreen: QuickHost(def); return true;
    case kDemoOnlineMessageScreen: Message(def); return true;
    case kDemoPasswordScreen: Password(def); return true;
    case kDemoJoiningScreen: Joining(def); return true;
    default: return false;
  }
}

// The rows are grouped by use and not by id. The literal ids all lie outside 4511 to 4548, the
// range copied from the session's texts, so the two sources cannot collide; a new literal row must
// stay out of that range.
std::vector<TextTableEntry> DemoNetworkScreenTexts() {
  std::vector<TextTableEntry> t = {
      {kTitleBrowser, u"Network games"},
      {kColumnGame, u"Game"},
      {kColumnPlayers, u"Players"},
      {kHostText, u"Host"},
      {kJoinText, u"Join"},
      {kBackText, u"Back"},
      {kPickGameText, u"No game chosen"},
      {kPickGameHint, u"Pick a game from the list to see what it plays."},
      {kMapCaption, u"Map:"},
      {kGameTypeCaption, u"Type:"},
      {kPlayersCaption, u"For:"},
      {kResourcesCaption, u"Resources:"},
      {kFateCaption, u"Fate:"},
      {kHandicapCaption, u"Handicaps:"},
      {kAlliesCaption, u"Allies nearby:"},
      {kTournamentCaption, u"Tournament:"},
      {kTimeLimitCaption, u"Minutes:"},
      {kTitleHost, u"Host a game"},
      {kNameCaption, u"Name"},
      {kPasswordOnText, u"Password"},
      {kRandomMapText, u"Random map"},
      {kCreateText, u"Create"},
      {kCancelText, u"Cancel"},
      {kOkText, u"OK"},
      {kTitlePassword, u"This game asks for a password"},
      {kLevelCaption, u"Map for"},
      {kTitleQuickHost, u"Quick game"},
      {kTitleJoining, u"Joining"},
      {kRandomPlayersCaption, u"Players"},
      // The joining dialog's button and status.
      {9000, u"Cancel"},
      {9015, u"Back"},
      {4100, u"Asking the host to let you in..."},
      // The message boxes' title behind a router (9033 is the staging room's words).
      {9038, u"Behind a router"},
      // The default name of a hosted game: the player's name at the mark.
      {5472, u"%s's game"},
      // The online message texts.
      {4210, u"Your computer reaches the network through a router; some games may not let you in."},
      {4211, u"Behind a router, the players you host may fail to reach you."},
      {4212, u"Behind a router, a game of more than two players may not take you. Join all the same?"},
      {5401, u"The connection to the online service was lost."},
      {5430, u"The online lobby could not be entered."},
      {5431, u"The online lobby is full."},
      {5432, u"The online lobby turned you away."},
      {5433, u"The online lobby asks for another version."},
  };
  // The joining failures' reasons, as the session words them.
  for (const TextTableEntry& e : DemoSessionTexts())
    if (e.id >= 4511 && e.id <= 4548) t.push_back(e);
  // Puts the grouped rows into rising id order, since 9068 is listed before 9000 and the session's
  // rows come last. std::sort may swap rows with equal ids, which does no harm while the ids are
  // unique.
  std::sort(t.begin(), t.end(), [](const TextTableEntry& a, const TextTableEntry& b) { return a.id < b.id; });
  return t;
}

}  // namespace kit
